// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// What the real program leaves behind when tests run it: the records that the preloaded
// probes, the hidapi stand-in and the emulator write, one per line.

// The lines of a record file; none when it does not exist.
QStringList fileLines(const QString &path);

// The environment of a probed run: offscreen, its settings under `dir`, `preloads` in front
// of the action probe (which takes `steps`, see preload_actionprobe.cpp, and records to
// dir/actions.log) and the box probe (recording to dir/boxes.log).
QProcessEnvironment probedEnvironment(const QString &dir, const QStringList &preloads, const QString &actionProbe,
                                      const QString &boxProbe, const QString &steps);

// The status-bar messages the action probe recorded, in order, each as "status\t<message>".
QStringList statusRecords(const QString &dir);

// The boxes the box probe recorded.
QStringList boxRecords(const QString &dir);

// True when the records show, in this order, the connection to firmware `firmware`,
// "Config read" and "Configuration has been written".
bool readThenWritten(const QStringList &statusRecords, const QString &firmware);
