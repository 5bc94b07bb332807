// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Profiles, journals and logs are regular files. A path someone else controls may name a FIFO
// that blocks a reader for ever, a device that never ends (/dev/zero), or a link to a file the
// writer never meant to touch: these are refused before anything is read or written.

// Empty when `path` names nothing or a regular file (not through a symbolic link); otherwise
// what it is instead ("a directory", "a FIFO", "a symbolic link", ...).
QString notRegularFile(const QString &path);

// Reads the regular file at `path` (a link to one is followed), at most `maxBytes`, without
// blocking on a FIFO or a device; false with the reason in `error` when it cannot be read, is
// not a regular file or is larger. `mode`, when given, gets the permission bits of the file read
// (from its descriptor: a check of the path afterwards could look at another file).
bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *data, QString *error, int *mode = nullptr);

// "1 MiB", "64 KiB" or "<n> bytes", for messages.
QString byteSizeText(qint64 bytes);
