// SPDX-License-Identifier: GPL-3.0-or-later

// The real program against the real vireo-emu on a pseudo-terminal, as a user would
// try it: `vireocfg --port <pty>`. A preloaded probe acts as the user (it edits the
// form and triggers Write and Upgrade when the status bar says so); the emulator's
// command log and state file tell what reached the reader.

#include "processrecords.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_serialprocess : public QObject
{
    Q_OBJECT

private slots:
    void readWriteUpgrade_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QStringList>("setCommands");
        QTest::addColumn<QStringList>("stored");

        QTest::newRow("2.9m") << "2.9m"
                              << "intervalSpin=1234,gainSpin=25"
                              << QStringList{"AT+T1234", "AT+G=25", "AT+P"}
                              << QStringList{"interval=1234", "gain=25"};
        QTest::newRow("3.0e, interface CDC") << "3.0e"
                                             << "intervalSpin=777,ifaceCombo=1"
                                             << QStringList{"AT+T777", "AT+IF=C", "AT+P"}
                                             << QStringList{"interval=777", "iface=1"};
    }
    void readWriteUpgrade()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, edits);
        QFETCH(QStringList, setCommands);
        QFETCH(QStringList, stored);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString state = dir.filePath("reader.state");

        QProcess emu;
        emu.start(VIREO_EMU_BINARY, {"--firmware", firmware, "--serial", "ABC123", "--state", state, "--log"});
        QVERIFY(emu.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(emu.canReadLine(), 10000);
        const QString port = QString::fromLocal8Bit(emu.readLine()).trimmed();
        QVERIFY2(port.startsWith("/dev/"), qPrintable(port));

        const QProcessEnvironment env =
            probedEnvironment(dir.path(), {}, ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD,
                              "Config read:" + edits + ",actionWrite;Configuration has been written:actionUpgrade");

        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(VIREOCFG_BINARY, {"--port", port});
        QVERIFY(program.waitForStarted());
        QVERIFY2(program.waitForFinished(60000), "the program did not quit after the upgrade");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        emu.terminate();
        QVERIFY(emu.waitForFinished(10000));
        QCOMPARE(emu.exitCode(), 0);

        // What the user saw, in order, and that no box came up.
        const QStringList seen = statusRecords(dir.path());
        QVERIFY2(readThenWritten(seen, firmware), qPrintable(seen.join(" | ")));
        QCOMPARE(boxRecords(dir.path()), QStringList());

        // What reached the reader: a read, the edited values among the set commands, the
        // commit, and the upgrade command last.
        const QStringList received =
            QString::fromLatin1(emu.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(received.mid(0, 2) == (QStringList{"ATH", "ATI"}), qPrintable(received.join(' ')));
        QVERIFY2(received.contains("AT+F?"), qPrintable(received.join(' ')));
        for (const QString &command : setCommands)
            QVERIFY2(received.contains(command), qPrintable(command + " not in " + received.join(' ')));
        QCOMPARE(received.filter(QRegularExpression("^AT")).last(), QStringLiteral("AT+X"));
        QCOMPARE(received.last(), QStringLiteral("(upgrade mode: no more answers)"));

        // What the reader committed.
        const QStringList committed = fileLines(state);
        for (const QString &entry : stored)
            QVERIFY2(committed.contains(entry), qPrintable(entry + " not in " + committed.join(' ')));
    }
};

QTEST_MAIN(tst_serialprocess)
#include "tst_serialprocess.moc"
