// SPDX-License-Identifier: GPL-3.0-or-later

// Configuration as code through the real vireoctl: a write that finds nothing to change sends
// nothing, the record of readers a write left uncommitted, the changes a result lists, check
// and its exit statuses, profiles laid over each other and read from standard input, and a
// keys file others may read.

#include "ctlharness.h"
#include "privatefile.h"

#include <QJsonArray>

#include <csignal>

namespace {

const QByteArray keysSettings = "{'mifare': {'classicKeyType': 'B', 'classicKey': 'A1B2C3D4E5F6'}}";

// The frames vireoctl -vv logged as sent to a serial reader: "ATH", "AT+G=40", ...
QStringList sentFrames(const QByteArray &log)
{
    QStringList frames;
    for (const QByteArray &line : log.split('\n')) {
        const int at = line.indexOf("> AT");
        if (at >= 0)
            frames.append(QString::fromLatin1(line.mid(at + 2)));
    }
    return frames;
}

// Set commands and the commit among the frames: every frame but the hello, the identification
// and the queries.
QStringList setCommands(const QStringList &frames)
{
    QStringList sets;
    for (const QString &frame : frames) {
        if (frame != QLatin1String("ATH") && frame != QLatin1String("ATI") && !frame.endsWith(QLatin1Char('?')))
            sets.append(frame);
    }
    return sets;
}

} // namespace

class tst_ctlconfig : public QObject, public CtlHarness
{
    Q_OBJECT

    // The reports a HID reader received during `run`, taken from the log's growth.
    QStringList hidReportsOf(const QString &serial, const std::function<void()> &run)
    {
        const int before = hidLog(serial).size();
        run();
        return hidLog(serial).mid(before);
    }

    QString privateFile(const QString &name, const QByteArray &content)
    {
        const QString file = writeFile(name, content);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return file;
    }

private slots:
    void init() { QVERIFY(begin()); }
    void cleanup() { end(); }

    // A second write of the same profile reads and stops: no set command and no commit on
    // either link, the result UNCHANGED; --force writes and commits all the same.
    void secondWriteChangesNothing_data()
    {
        QTest::addColumn<bool>("hid");
        QTest::newRow("HID") << true;
        QTest::newRow("serial") << false;
    }
    void secondWriteChangesNothing()
    {
        QFETCH(bool, hid);
        const QString readers = hid ? QStringLiteral("HID001=2.9m") : QString();
        const QString port = hid ? QString() : startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"));
        const QString serial = hid ? QStringLiteral("HID001") : QStringLiteral("CDC001");
        QStringList where{QStringLiteral("--device"), serial};
        if (!hid)
            where << QStringLiteral("--port") << port;
        const QString profile = writeFile(QStringLiteral("p.json"), profileText(sampleSettings));
        const QStringList write = QStringList{QStringLiteral("write"), profile, QStringLiteral("-vv")} + where;

        Run first;
        const QStringList firstReports = hidReportsOf(serial, [&] { first = ctl(write, readers); });
        QVERIFY2(first.code == 0, first.out + first.err);
        QCOMPARE(resultLines(first.out).value(serial).value(4), QStringLiteral("CHANGED"));

        Run second;
        const QStringList secondReports = hidReportsOf(serial, [&] { second = ctl(write, readers); });
        QVERIFY2(second.code == 0, second.out + second.err);
        const QStringList line = resultLines(second.out).value(serial);
        QCOMPARE(line.value(4), QStringLiteral("UNCHANGED"));
        QCOMPARE(line.value(5), QStringLiteral("-"));

        Run read;
        const QStringList readReports = hidReportsOf(serial, [&] {
            read = ctl(QStringList{QStringLiteral("read"), QStringLiteral("-vv")} + where, readers);
        });
        QCOMPARE(read.code, 0);
        if (hid) {
            // The same reports as a read: queries only.
            QCOMPARE(secondReports, readReports);
            QVERIFY(firstReports.contains(QStringLiteral("023f") + QString(124, QLatin1Char('0'))));
        } else {
            QCOMPARE(setCommands(sentFrames(second.err)), QStringList());
            QCOMPARE(setCommands(sentFrames(first.err)).last(), QStringLiteral("AT+P"));
        }

        Run forced;
        const QStringList forcedReports =
            hidReportsOf(serial, [&] { forced = ctl(write + QStringList{QStringLiteral("--force")}, readers); });
        QVERIFY2(forced.code == 0, forced.out + forced.err);
        QCOMPARE(resultLines(forced.out).value(serial).value(4), QStringLiteral("CHANGED"));
        if (hid)
            QCOMPARE(forcedReports.filter(QRegularExpression(QStringLiteral("^023f"))).size(), 1);
        else
            QVERIFY(setCommands(sentFrames(forced.err)).contains(QStringLiteral("AT+P")));
    }

    // A write stopped after its last set command and before its commit leaves the reader's
    // working settings right but uncommitted. The next check says so, and the next write
    // writes and commits in full; after that the reader is UNCHANGED.
    void interruptedBeforeCommit()
    {
        // The reader keeps its working settings between connections, as one that is not power
        // cycled does, and stops answering at the write's last set command.
        const QString port =
            startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"),
                        {QStringLiteral("--keep-working"), QStringLiteral("--silent-after"), QStringLiteral("+H")});
        QVERIFY(!port.isEmpty());
        const QString profile = writeFile(QStringLiteral("p.json"), profileText(sampleSettings));
        const QStringList where{QStringLiteral("--device"), QStringLiteral("CDC001"), QStringLiteral("--port"), port};

        QProcess process;
        QByteArray log;
        QVERIFY2(
            startUntilSent(process, QStringList{QStringLiteral("write"), profile} + where, QString(), "> AT+H1", &log),
            log);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(processLimitMs));
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(resultLines(process.readAllStandardOutput()).value(QStringLiteral("CDC001")).value(4),
                 QStringLiteral("INTERRUPTED"));
        QVERIFY(!sentFrames(log + process.readAllStandardError()).contains(QStringLiteral("AT+P")));

        const QFileInfo record(path(QStringLiteral("state/vireoctl/uncommitted")));
        QVERIFY2(record.exists(), log + process.readAllStandardError());
        QCOMPARE(filePermissions(record.filePath()), 0600);

        const Run check = ctl(QStringList{QStringLiteral("check"), profile} + where, QString());
        QCOMPARE(check.code, 4);
        const QStringList checked = resultLines(check.out).value(QStringLiteral("CDC001"));
        QCOMPARE(checked.value(4), QStringLiteral("DIFFERS"));
        QCOMPARE(checked.value(5), QStringLiteral("may hold uncommitted settings"));

        const Run again = ctl(QStringList{QStringLiteral("write"), profile, QStringLiteral("-vv")} + where, QString());
        QVERIFY2(again.code == 0, again.out + again.err);
        QCOMPARE(resultLines(again.out).value(QStringLiteral("CDC001")).value(4), QStringLiteral("CHANGED"));
        QVERIFY(sentFrames(again.err).contains(QStringLiteral("AT+P")));

        const Run last = ctl(QStringList{QStringLiteral("write"), profile} + where, QString());
        QCOMPARE(resultLines(last.out).value(QStringLiteral("CDC001")).value(4), QStringLiteral("UNCHANGED"));
    }

    // What a result lists: the settings that differ by their profile paths, with the reader's
    // value before and the profile's after; a key by its name alone, in both forms.
    void changesOfAResult()
    {
        const QString profile = writeFile(QStringLiteral("p.json"), profileText(sampleSettings));
        const QString keys = privateFile(QStringLiteral("keys.json"), profileText(keysSettings));
        const Run run = ctl({QStringLiteral("check"), profile, keys, QStringLiteral("--all"), QStringLiteral("--json")},
                            QStringLiteral("HID001=2.9m"));
        QCOMPARE(run.code, 4);
        QVERIFY2(!run.out.contains("A1B2C3D4E5F6") && !run.err.contains("A1B2C3D4E5F6"), run.out + run.err);
        const QList<QJsonObject> results = jsonLines(run.out);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().value(QStringLiteral("result")).toString(), QStringLiteral("DIFFERS"));
        const QJsonArray expected{
            QJsonObject{{"setting", "indicators.led"}, {"before", true}, {"after", false}},
            QJsonObject{{"setting", "gain"}, {"before", 30}, {"after", 40}},
            QJsonObject{{"setting", "scanning.intervalMs"}, {"before", 100}, {"after", 250}},
            QJsonObject{{"setting", "mifare.classicKey"}, {"secret", true}},
            QJsonObject{{"setting", "output.formatLine"}, {"before", "%UID%"}, {"after", "X%UID%"}},
        };
        QCOMPARE(results.first().value(QStringLiteral("changes")).toArray(), expected);

        const Run text =
            ctl({QStringLiteral("check"), profile, keys, QStringLiteral("--all")}, QStringLiteral("HID001=2.9m"));
        QCOMPARE(resultLines(text.out).value(QStringLiteral("HID001")).value(5),
                 QStringLiteral("indicators.led true\u2192false, gain 30\u219240, scanning.intervalMs 100\u2192250, "
                                "mifare.classicKey (secret), output.formatLine \"%UID%\"\u2192\"X%UID%\""));
    }

    // check reads and compares and never writes; its exit status is a condition for scripts.
    void checkExitStatus_data()
    {
        QTest::addColumn<QString>("readers");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("extraEnv");
        QTest::addColumn<int>("code");

        const QStringList all{QStringLiteral("--all")};
        QTest::newRow("every reader matches") << "HID001=2.9m" << (QStringList{"@held"} + all) << QStringList() << 0;
        QTest::newRow("one differs") << "HID001=2.9m,HID002=2.9m" << (QStringList{"@profile"} + all) << QStringList()
                                     << 4;
        QTest::newRow("one fails, one differs")
            << "HID001=2.9m,HID002=2.9m" << (QStringList{"@profile"} + all)
            << QStringList{QStringLiteral("VIREO_EMU_HID_UNPLUG_AFTER=3:0:HID001")} << 1;
        QTest::newRow("no reader matches")
            << "HID001=2.9m" << QStringList{"@profile", "--device", "NOSUCH"} << QStringList() << 3;
        QTest::newRow("invalid profile") << "HID001=2.9m" << (QStringList{"@invalid"} + all) << QStringList() << 2;
        QTest::newRow("no profile") << "HID001=2.9m" << all << QStringList() << 2;
    }
    void checkExitStatus()
    {
        QFETCH(QString, readers);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, extraEnv);
        QFETCH(int, code);

        // The stand-in's readers start at gain 30 and a 100 ms interval.
        const QMap<QString, QByteArray> profiles{
            {QStringLiteral("@held"), profileText("{'gain': 30, 'scanning': {'intervalMs': 100}}")},
            {QStringLiteral("@profile"), profileText(sampleSettings)},
            {QStringLiteral("@invalid"), profileText("{'gain': 50}")},
        };
        for (QString &argument : arguments) {
            if (profiles.contains(argument))
                argument = writeFile(argument.mid(1) + QStringLiteral(".json"), profiles.value(argument));
        }
        const Run run = ctl(QStringList{QStringLiteral("check")} + arguments, readers, extraEnv);
        QVERIFY2(run.code == code, run.out + run.err);
        // Queries only: no report sets anything, and nothing is committed.
        for (const QString &serial : {QStringLiteral("HID001"), QStringLiteral("HID002")}) {
            for (const QString &report : hidLog(serial))
                QVERIFY2(!report.startsWith(QLatin1String("023f")), qPrintable(report));
        }
        if (code == 4)
            QCOMPARE(resultLines(run.out).value(QStringLiteral("HID001")).value(4), QStringLiteral("DIFFERS"));
    }

    // Profiles are laid over each other left to right; "-" is standard input, which has no
    // mode to check.
    void overlaysAndStandardInput()
    {
        const QString site = writeFile(QStringLiteral("site.json"), profileText(sampleSettings));
        const QString later = writeFile(QStringLiteral("later.json"), profileText("{'gain': 42}"));
        const Run run = ctlWithInput({QStringLiteral("write"), site, QStringLiteral("-"), later,
                                      QStringLiteral("--device"), QStringLiteral("HID001"), QStringLiteral("--json")},
                                     QStringLiteral("HID001=2.9m"), profileText(keysSettings));
        QVERIFY2(run.code == 0, run.out + run.err);
        const QJsonObject result = jsonLines(run.out).value(0);
        QCOMPARE(result.value(QStringLiteral("result")).toString(), QStringLiteral("CHANGED"));

        const ReaderConfig reader = readConfig(QStringLiteral("HID001"), QStringLiteral("HID001=2.9m"), {});
        QCOMPARE(reader.gain, 42);
        QCOMPARE(reader.scanIntervalMs, 250);
        QCOMPARE(reader.formatLine, QStringLiteral("X%UID%"));

        const Run keysAgain = ctlWithInput({QStringLiteral("check"), QStringLiteral("-"), QStringLiteral("--all")},
                                           QStringLiteral("HID001=2.9m"), profileText(keysSettings));
        QVERIFY2(keysAgain.code == 0, keysAgain.out + keysAgain.err);

        const Run twice =
            ctlWithInput({QStringLiteral("check"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("--all")},
                         QStringLiteral("HID001=2.9m"), profileText(keysSettings));
        QCOMPARE(twice.code, 2);
    }

    // A keys file its group or others may read is refused before any reader is touched.
    void keysReadableByOthersRefused()
    {
        const QString site = writeFile(QStringLiteral("site.json"), profileText(sampleSettings));
        const QString keys = writeFile(QStringLiteral("keys.json"), profileText(keysSettings));
        QFile::setPermissions(keys, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        const Run run =
            ctl({QStringLiteral("write"), site, keys, QStringLiteral("--all")}, QStringLiteral("HID001=2.9m"));
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains("(mode 0640): chmod 600 " + keys.toUtf8()), run.err);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(hidLog(QStringLiteral("HID001")), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_ctlconfig)
#include "tst_ctlconfig.moc"
