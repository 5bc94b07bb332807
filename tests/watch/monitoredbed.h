// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The hot-plug tests' set-up: a umockdev bed with a ReaderMonitor on it, made anew for each
// test function. Call prepare() from initTestCase(), start() from init() and stop() from
// cleanup(); a failed check fails the test function that called it.

#include "fakereaderbed.h"
#include "readermonitor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class MonitoredBed
{
public:
    // Short enough for a quick test, long enough that a burst of events falls within it.
    static constexpr int settleMs = 50;

    void prepare()
    {
        QVERIFY2(FakeReaderBed::inMockEnvironment(), "run this test under umockdev-wrapper");
        QVERIFY2(m_folder.isValid(), qPrintable(m_folder.errorString()));
        // Before the first bed: GLib reads TMPDIR once.
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }

    void start()
    {
        // The monitor's netlink socket is redirected to the bed that exists when it is opened.
        bed = std::make_unique<FakeReaderBed>();
        monitor = std::make_unique<ReaderMonitor>();
        monitor->setSettleMs(settleMs);
        QVERIFY2(monitor->start(), qPrintable(monitor->errorString()));
    }

    void stop()
    {
        monitor.reset();
        bed.reset();
    }

    std::unique_ptr<FakeReaderBed> bed;
    std::unique_ptr<ReaderMonitor> monitor;

private:
    // umockdev's ioctl sockets must fit a Unix socket path: the beds live here, not under TMPDIR.
    QTemporaryDir m_folder{QStringLiteral("/tmp/vireo-watch-XXXXXX")};
};
