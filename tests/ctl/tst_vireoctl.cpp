// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl end to end: the real binary against emulated readers on both links, HID through
// the preloaded hidapi stand-in, serial through vireo-emu ptys named with --port.

#include "capabilities.h"
#include "configprinting.h"
#include "ctlharness.h"
#include "exitcodes.h"
#include "privatefile.h"
#include "profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

class tst_vireoctl : public QObject, protected CtlHarness
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(begin()); }
    void cleanup() { end(); }

    // Every reader on both links, each with what its firmware makes it.
    void listJson()
    {
        const QString port = startSerial(QStringLiteral("2.8m"), QStringLiteral("CDC001"));
        QVERIFY(!port.isEmpty());
        const Run run = ctl({QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--port"), port},
                            QStringLiteral("HID001=2.9m,HID002=1.0F,=3.0e"));
        QCOMPARE(run.code, 0);
        const QList<QJsonObject> readers = jsonLines(run.out);
        // The loop below uses the same index for `readers` and the four entries of `expected`, so
        // the count has to be settled first.
        QCOMPARE(readers.size(), 4);
        // In the order vireoctl lists them: the HID readers as named in the environment, then the
        // serial port. A null node stands for the pty, whose name is known only at run time.
        const struct
        {
            const char *link, *node, *serial, *firmware;
            int capabilities;
        } expected[] = {
            {"hid", "/dev/hidraw0", "HID001", "2.9m", HF_Reader | EM_Reader | MF_Plus | MF_Ulev},
            {"hid", "/dev/hidraw1", "HID002", "1.0F", HF_Reader},
            {"hid", "/dev/hidraw2", "", "3.0e", EM_Reader},
            {"cdc", nullptr, "CDC001", "2.8m", HF_Reader | EM_Reader | MF_Ulev},
        };
        const struct
        {
            Capability flag;
            const char *name;
        } names[] = {{HF_Reader, "hf13MHz"}, {EM_Reader, "lf125kHz"}, {MF_Plus, "mifarePlus"}, {MF_Ulev, "ultralight"}};
        for (int i = 0; i < readers.size(); ++i) {
            const QJsonObject &reader = readers[i];
            QCOMPARE(reader.value("link").toString(), QLatin1String(expected[i].link));
            QCOMPARE(reader.value("node").toString(), expected[i].node ? QLatin1String(expected[i].node) : port);
            QCOMPARE(reader.value("serial").toString(), QLatin1String(expected[i].serial));
            // A containment check, as the firmware text may have more in it than the version.
            QVERIFY2(reader.value("firmware").toString().contains(QLatin1String(expected[i].firmware)),
                     qPrintable(reader.value("firmware").toString()));
            QVERIFY(reader.contains("model"));
            QVERIFY(!reader.contains("problem"));
            const QVariantList capabilities = reader.value("capabilities").toArray().toVariantList();
            for (const auto &name : names) {
                // Checks both directions: a name must be listed when its flag is set and be absent
                // when it is not. For 1.0F, hf13MHz has to appear and the other three must not.
                QCOMPARE(capabilities.contains(QString::fromLatin1(name.name)),
                         bool(expected[i].capabilities & name.flag));
            }
        }
    }

    // The profile holds what the reader has; keys only on request, and only in a 0600 file.
    void read_data()
    {
        QTest::addColumn<bool>("serialLink");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("withKeys");

        // There is no row for keys on standard output, because vireoctl refuses that combination;
        // exitCodes() covers it.
        QTest::newRow("hid, standard output") << false << false << false;
        QTest::newRow("cdc, standard output") << true << false << false;
        QTest::newRow("hid, file with keys") << false << true << true;
        QTest::newRow("cdc, file without keys") << true << true << false;
    }
    void read()
    {
        QFETCH(bool, serialLink);
        QFETCH(bool, toFile);
        QFETCH(bool, withKeys);

        QStringList arguments{QStringLiteral("read")};
        // The rows use one link at a time. The HID rows name no device, which works because a
        // single reader is attached; with two, read asks for a choice, as exitCodes() shows.
        if (serialLink) {
            const QString port = startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"));
            QVERIFY(!port.isEmpty());
            arguments << QStringLiteral("--port") << port << QStringLiteral("--device") << QStringLiteral("CDC001");
        }
        const QString file = path(QStringLiteral("profile.json"));
        if (toFile) {
            // An existing world-readable file is replaced by a private one.
            QVERIFY(!writeFile(QStringLiteral("profile.json"), "old").isEmpty());
            // These flags make mode 0644. The 0600 expected afterwards thus proves that the old
            // file's mode is not carried over to the new content.
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
            arguments << QStringLiteral("-o") << file;
        }
        if (withKeys)
            arguments << QStringLiteral("--include-keys");
        const Run run = ctl(arguments, serialLink ? QString() : QStringLiteral("HID001=2.9m"));
        QCOMPARE(run.code, 0);

        QByteArray text = run.out;
        if (toFile) {
            // With -o the profile goes to the file alone, so standard output has to stay empty.
            QVERIFY(run.out.isEmpty());
            QCOMPARE(filePermissions(file), 0600);
            QFile saved(file);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            text = saved.readAll();
        }
        Profile profile;
        ProfileError error;
        QVERIFY2(parseProfile(text, &profile, &error), qPrintable(error.text()));
        QCOMPARE(profile.source.serial, serialLink ? QStringLiteral("CDC001") : QStringLiteral("HID001"));
        QCOMPARE(profile.source.link, serialLink ? QStringLiteral("cdc") : QStringLiteral("hid"));
        // A fresh emulated reader.
        const ReaderConfig &s = profile.settings;
        QVERIFY(s.has(Setting::Gain) && s.has(Setting::FormatLine) && s.has(Setting::ScanInterval));
        QCOMPARE(s.gain, 30);
        QCOMPARE(s.scanIntervalMs, 100);
        QCOMPARE(s.formatLine, QStringLiteral("%UID%"));
        QCOMPARE(profile.hasKeys(), withKeys);
        // Searches the raw text in addition to asking hasKeys(), so key material would also be
        // noticed in a place the parser does not report.
        QCOMPARE(text.contains("FFFFFFFFFFFF"), withKeys);
        // The notice on standard error appears exactly when the keys were omitted, so the user can
        // tell a partial profile from a full one.
        QCOMPARE(run.err.contains("keys are left out"), !withKeys);
    }

    // Each reader ends with the profile over what it had, committed; one OK line each.
    void writeAll()
    {
        const QString hid = QStringLiteral("HID001=2.9m,HID002=1.4F,HID003=3.0e");
        const QString port = startSerial(QStringLiteral("2.8m"), QStringLiteral("CDC001"));
        QVERIFY(!port.isEmpty());
        const struct
        {
            QString device;
            QString firmware;
            Link link;
        } readers[] = {
            {QStringLiteral("HID001"), QStringLiteral("2.9m"), Link::Hid},
            {QStringLiteral("HID002"), QStringLiteral("1.4F"), Link::Hid},
            {QStringLiteral("HID003"), QStringLiteral("3.0e"), Link::Hid},
            {QStringLiteral("CDC001"), QStringLiteral("2.8m"), Link::CdcAt},
        };
        QMap<QString, ReaderConfig> before;
        for (const auto &reader : readers)
            before.insert(reader.device, readConfig(reader.device, hid, {port}));

        const QString profile = writeFile(QStringLiteral("p.json"), profileText(sampleSettings));
        const Run run =
            ctl({QStringLiteral("write"), profile, QStringLiteral("--all"), QStringLiteral("--port"), port}, hid);
        QVERIFY2(run.code == 0, run.out + run.err);
        const QMap<QString, QStringList> lines = resultLines(run.out);
        QCOMPARE(lines.size(), 4);

        Profile parsed;
        QVERIFY(parseProfile(profileText(sampleSettings), &parsed, nullptr));
        for (const auto &reader : readers) {
            const QStringList line = lines.value(reader.device);
            QCOMPARE(line.value(4), QStringLiteral("CHANGED"));
            QCOMPARE(line.value(1), reader.link == Link::Hid ? QStringLiteral("hid") : QStringLiteral("cdc"));
            QVersionNumber firmware = firmwareFromHidText(line.value(3));
            QString text;
            if (reader.link == Link::CdcAt)
                QVERIFY(firmwareFromCdcLine(line.value(3), &firmware, &text));
            const ProfilePlan plan = planProfile(parsed.settings, firmware, reader.link);
            const ReaderConfig expected = plan.apply(before.value(reader.device));
            const ReaderConfig after = readConfig(reader.device, hid, {port});
            QVERIFY2(expected == after, qPrintable(reader.device));
        }
        // The 125 kHz reader has no gain: skipped, with a warning.
        QVERIFY(lines.value(QStringLiteral("HID003")).value(5).contains(QLatin1String("skipped: Gain")));
        QVERIFY(run.err.contains("skipped Gain"));
    }

    // Exit statuses, one row per kind of outcome.
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("hid");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        const QString one = QStringLiteral("HID001=2.9m");
        QTest::newRow("version") << QStringList{"--version"} << one << 0 << "";
        QTest::newRow("help of a command") << QStringList{"write", "--help"} << one << 0 << "";
        QTest::newRow("list without readers") << QStringList{"list"} << "" << 0 << "no reader attached";
        QTest::newRow("read") << QStringList{"read"} << one << 0 << "";
        QTest::newRow("write") << QStringList{"write", "@good", "--all"} << one << 0 << "";
        QTest::newRow("dry run") << QStringList{"write", "@good", "--all", "--dry-run"} << one << 0 << "";
        QTest::newRow("profile with keys readable by others")
            << QStringList{"write", "@keys", "--all"} << one << 2 << "(mode 0644): chmod 600";
        QTest::newRow("strict refusal") << QStringList{"write", "@gain", "--all", "--strict"}
                                        << QStringLiteral("HID003=3.0e") << 1 << "";
        QTest::newRow("value the reader cannot take")
            << QStringList{"write", "@long", "--all"} << QStringLiteral("HID004=2.8m") << 1 << "";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << one << 2 << "unknown command";
        QTest::newRow("unknown option") << QStringList{"list", "--colour"} << one << 2 << "colour";
        QTest::newRow("keys to standard output")
            << QStringList{"read", "--include-keys"} << one << 2 << "--include-keys needs -o";
        QTest::newRow("write without readers named") << QStringList{"write", "@good"} << one << 2 << "--all";
        QTest::newRow("unknown profile field")
            << QStringList{"write", "@typo", "--all"} << one << 2 << "settings.scanning.intervall";
        QTest::newRow("profile value out of range")
            << QStringList{"write", "@range", "--all"} << one << 2 << "settings.gain";
        QTest::newRow("missing profile") << QStringList{"write", "@none", "--all"} << one << 2 << "none.json";
        QTest::newRow("several readers for read")
            << QStringList{"read"} << "HID001=2.9m,HID002=1.4F" << 2 << "choose one with --device";
        QTest::newRow("no reader matches") << QStringList{"read", "--device", "NOPE"} << one << 3 << "NOPE";
        QTest::newRow("no reader attached") << QStringList{"write", "@good", "--all"} << "" << 3 << "no reader";
        // A fleet's host without a reader: in order when asked so.
        QTest::newRow("no reader attached, allowed")
            << QStringList{"write", "@good", "--all", "--allow-none"} << "" << 0 << "no reader attached";
        QTest::newRow("check, no reader attached, allowed")
            << QStringList{"check", "@good", "--all", "--allow-none"} << "" << 0 << "no reader attached";
        QTest::newRow("allowed none, with a reader")
            << QStringList{"check", "@good", "--all", "--allow-none"} << one << 4 << "";
        QTest::newRow("none allowed only with --all")
            << QStringList{"write", "@good", "--device", "HID001", "--allow-none"} << one << 2 << "--allow-none";
    }
    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, hid);
        QFETCH(int, code);
        QFETCH(QString, message);

        const QMap<QString, QByteArray> profiles{
            {QStringLiteral("good"), profileText(sampleSettings)},
            {QStringLiteral("gain"), profileText("{'gain': 40}")},
            {QStringLiteral("long"), profileText("{'output': {'formatLine': '" + QByteArray(40, 'x') + "'}}")},
            {QStringLiteral("keys"), profileText("{'mifare': {'classicKeyType': 'B', 'classicKey': '0123456789AB'}}")},
            {QStringLiteral("typo"), profileText("{'scanning': {'intervall': 5}}")},
            {QStringLiteral("range"), profileText("{'gain': 50}")},
        };
        for (QString &argument : arguments) {
            if (argument.startsWith(QLatin1Char('@'))) {
                const QString name = argument.mid(1);
                argument =
                    profiles.contains(name) ? writeFile(name + ".json", profiles.value(name)) : path(name + ".json");
                QFile::setPermissions(argument, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
            }
        }
        const Run run = ctl(arguments, hid);
        QVERIFY2(run.code == code, run.out + run.err);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err);
    }

    // A setting the firmware lacks is skipped with a warning, or with --strict refuses the
    // reader before any setting is sent.
    // The usage names every exit status a script may branch on.
    void usageNamesEveryExitStatus()
    {
        const Run run = ctl({QStringLiteral("--help")}, QString());
        QCOMPARE(run.code, 0);
        const QString usage = QString::fromUtf8(run.out).simplified();
        for (int status : {ExitCode::Success, ExitCode::ReaderFailed, ExitCode::Usage, ExitCode::NoReader,
                           ExitCode::Differs, ExitCode::Interrupted}) {
            QVERIFY2(usage.contains(QRegularExpression(QStringLiteral("[:,] %1 [a-z]").arg(status))),
                     qPrintable(QStringLiteral("%1 missing from: %2").arg(status).arg(usage)));
        }
    }

    void lackingSetting_data()
    {
        QTest::addColumn<bool>("strict");
        QTest::newRow("skipped") << false;
        QTest::newRow("strict") << true;
    }
    void lackingSetting()
    {
        QFETCH(bool, strict);
        const QString profile =
            writeFile(QStringLiteral("p.json"), profileText("{'gain': 40, 'indicators': {'led': false}}"));
        QStringList arguments{QStringLiteral("write"), profile, QStringLiteral("--device"),
                              QStringLiteral("hid:HID003")};
        if (strict)
            arguments << QStringLiteral("--strict");
        const Run run = ctl(arguments, QStringLiteral("HID003=3.0e"));
        QCOMPARE(run.code, strict ? 1 : 0);
        const QStringList line = resultLines(run.out).value(QStringLiteral("HID003"));
        QCOMPARE(line.value(4), strict ? QStringLiteral("REFUSED") : QStringLiteral("CHANGED"));
        QVERIFY(line.value(5).contains(QLatin1String("skipped: Gain (the firmware lacks it)")));
        QVERIFY(run.err.contains("skipped Gain"));
        // Version 01 then the read's queries; a write would send its own version query and a commit (3F).
        const QStringList reports = hidLog(QStringLiteral("HID003"));
        const int commits = int(std::count_if(reports.begin(), reports.end(),
                                              [](const QString &r) { return r.startsWith(QLatin1String("023f")); }));
        QCOMPARE(commits, strict ? 0 : 1);
        const ReaderConfig after = readConfig(QStringLiteral("HID003"), QStringLiteral("HID003=3.0e"), {});
        QCOMPARE(after.led, strict);
    }

    // A reader pulled out in the middle of its write fails alone, and nothing of its write
    // is committed; the others finish.
    void unplugMidWrite_data()
    {
        QTest::addColumn<QString>("victim");
        QTest::newRow("HID reader") << "HID001";
        QTest::newRow("serial reader") << "CDC001";
    }
    void unplugMidWrite()
    {
        QFETCH(QString, victim);
        const bool serialVictim = victim == QLatin1String("CDC001");
        const QString hid = QStringLiteral("HID001=2.9m,HID002=1.4F");
        // The serial reader answers slowly enough to be pulled out between two commands.
        const QString port = startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"),
                                         {QStringLiteral("--reply-delay"), QStringLiteral("50")});
        QVERIFY(!port.isEmpty());
        const ReaderConfig before = readConfig(victim, hid, {port});
        QFile::remove(path(QStringLiteral("hid.log")));

        const QString profile = writeFile(QStringLiteral("p.json"), profileText(sampleSettings));
        const QStringList arguments{QStringLiteral("write"), profile, QStringLiteral("--all"), QStringLiteral("--port"),
                                    port};
        Run run;
        if (!serialVictim) {
            // The read of a 2.9m takes 12 reports; the 16th is in the middle of the write.
            run = ctl(arguments, hid, {QStringLiteral("VIREO_EMU_HID_UNPLUG_AFTER=16:0:HID001")});
        } else {
            QProcess process;
            QByteArray log;
            QVERIFY2(startUntilSent(process, arguments, hid, "> AT+G=40", &log), log);
            // The pty's master goes away: a hang-up on the reader's port.
            m_emulators.last()->kill();
            QVERIFY(process.waitForFinished(processLimitMs));
            run.code = process.exitCode();
            run.out = process.readAllStandardOutput();
        }
        QCOMPARE(run.code, 1);
        const QMap<QString, QStringList> lines = resultLines(run.out);
        QCOMPARE(lines.size(), 3);
        for (const QString &reader : {QStringLiteral("HID001"), QStringLiteral("HID002"), QStringLiteral("CDC001")})
            QCOMPARE(lines.value(reader).value(4),
                     reader == victim ? QStringLiteral("FAILED") : QStringLiteral("CHANGED"));
        const QString reason = lines.value(victim).value(5);
        QVERIFY2(reason.contains(QLatin1String("while writing")), qPrintable(reason));

        // Nothing of the write was committed.
        QString readPort = port;
        if (serialVictim) {
            QVERIFY2(reason.startsWith(QLatin1String("disconnected")), qPrintable(reason));
            readPort = startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"));
        } else {
            const QStringList reports = hidLog(QStringLiteral("HID001"));
            QVERIFY(reports.size() >= 16);
            QVERIFY(std::none_of(reports.begin(), reports.end(),
                                 [](const QString &r) { return r.startsWith(QLatin1String("023f")); }));
        }
        QCOMPARE(readConfig(victim, hid, {readPort}), before);
    }

    // --reply-timeout-ms holds for serial readers too; without it they keep their second.
    void serialReplyTimeout_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("answered");
        QTest::newRow("a reader that answers in 200 ms, its own second") << QStringList() << true;
        QTest::newRow("the same with 50 ms allowed")
            << QStringList{QStringLiteral("--reply-timeout-ms"), QStringLiteral("50")} << false;
    }
    void serialReplyTimeout()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, answered);
        const QString port = startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"),
                                         {QStringLiteral("--reply-delay"), QStringLiteral("200")});
        QVERIFY(!port.isEmpty());
        const Run run = ctl(QStringList{QStringLiteral("list"), QStringLiteral("--port"), port} + options, QString());
        QCOMPARE(run.code, 0);
        const QStringList fields = QString::fromUtf8(run.out).trimmed().split(QLatin1Char('\t'));
        QCOMPARE(fields.value(2), answered ? QStringLiteral("CDC001") : QStringLiteral("-"));
        QCOMPARE(fields.value(6).startsWith(QLatin1String("not responding")), !answered);
    }

    // SIGINT in the middle of a write: the reader closes without its commit, exit status 130.
    void interruptMidWrite()
    {
        const QString port = startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"),
                                         {QStringLiteral("--reply-delay"), QStringLiteral("50")});
        QVERIFY(!port.isEmpty());
        const ReaderConfig before = readConfig(QStringLiteral("CDC001"), QString(), {port});
        const QString profile = writeFile(QStringLiteral("p.json"), profileText(sampleSettings));

        QProcess process;
        // The gain command is the fifth of the write: interrupt once it is out.
        QByteArray log;
        QVERIFY2(startUntilSent(process,
                                {QStringLiteral("write"), profile, QStringLiteral("--device"), port,
                                 QStringLiteral("--port"), port},
                                QString(), "> AT+G=40", &log),
                 log);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(processLimitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        const QStringList line = resultLines(process.readAllStandardOutput()).value(QStringLiteral("CDC001"));
        QCOMPARE(line.value(4), QStringLiteral("INTERRUPTED"));
        QVERIFY(line.value(5).contains(QLatin1String("nothing committed")));
        QCOMPARE(readConfig(QStringLiteral("CDC001"), QString(), {port}), before);
    }
};

QTEST_GUILESS_MAIN(tst_vireoctl)
#include "tst_vireoctl.moc"
