// SPDX-License-Identifier: GPL-3.0-or-later

// The real program against an emulated HID reader: the hidapi stand-in is
// preloaded in place of the system library, a probe acts as the user (it edits
// the form and triggers Write and Upgrade when the status bar says so), and the
// reader's report log and state file tell what reached the reader.

#include "processrecords.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QList<int> commands(const QString &list)
{
    QList<int> result;
    for (const QString &code : list.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result << code.toInt();
    return result;
}

} // namespace

class tst_hidprocess : public QObject
{
    Q_OBJECT

private slots:
    void readWriteUpgrade_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QStringList>("stored");

        QTest::newRow("2.9m") << "2.9m"
                              << "intervalSpin=1234,gainSpin=25"
                              << "1 67 66 48 49 50 51 52 65 53 58  1 67 66 48 49 50 51 52 52 52 65 53 58 63  129"
                              << QStringList{"interval=1234", "gain=25", "iface=0"};
        QTest::newRow("3.0e, interface CDC")
            << "3.0e"
            << "intervalSpin=1234,ifaceCombo=1"
            << "1 48 49 51 65 53 58  1 48 49 51 65 53 58 68 63  129" << QStringList{"interval=1234", "iface=1"};
    }
    void readWriteUpgrade()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, edits);
        QFETCH(QString, sequence);
        QFETCH(QStringList, stored);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString hidLog = dir.filePath("hid.log");
        const QString state = dir.filePath("readers.state");

        QProcessEnvironment env =
            probedEnvironment(dir.path(), {HIDAPI_EMU_PRELOAD}, ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD,
                              "Config read:" + edits + ",actionWrite;Configuration has been written:actionUpgrade");
        env.insert("VIREO_EMU_HID", "ABC123=" + firmware);
        env.insert("VIREO_EMU_HID_LOG", hidLog);
        env.insert("VIREO_EMU_STATE", state);

        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(VIREOCFG_BINARY, QStringList());
        QVERIFY(program.waitForStarted());
        QVERIFY2(program.waitForFinished(60000), "the program did not quit after the upgrade");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        // What the user saw, in order, and that no box came up.
        const QStringList seen = statusRecords(dir.path());
        QVERIFY2(readThenWritten(seen, firmware), qPrintable(seen.join(" | ")));
        QCOMPARE(boxRecords(dir.path()), QStringList());

        // What reached the reader: the read chain, the write chain, the upgrade command.
        QList<int> sent;
        for (const QString &line : fileLines(hidLog)) {
            const QStringList fields = line.split(QLatin1Char(' '));
            QCOMPARE(fields.value(0), QStringLiteral("ABC123"));
            const QByteArray report = QByteArray::fromHex(fields.value(1).toLatin1());
            QCOMPARE(report.size(), 64);
            QCOMPARE(int(report.at(0)), 2);
            sent << quint8(report.at(1));
        }
        QCOMPARE(sent, commands(sequence));

        // What the reader committed.
        const QStringList committed = fileLines(state);
        QVERIFY(committed.contains("[ABC123]"));
        for (const QString &entry : stored)
            QVERIFY2(committed.contains(entry), qPrintable(entry + " not in " + committed.join(' ')));
    }
};

QTEST_MAIN(tst_hidprocess)
#include "tst_hidprocess.moc"
