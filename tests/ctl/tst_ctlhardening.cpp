// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl against hostile readers, hostile files and hostile surroundings: reader text that
// means to steer a terminal, paths that are not what they seem, signals and failing streams.

#include "ctlharness.h"

#include <QtTest>

#include <sys/stat.h>

namespace {

// True when `text` holds a control character other than the line ends and column separators
// vireoctl writes itself.
bool holdsRawControl(const QByteArray &text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = uchar(c);
        return (byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f;
    });
}

} // namespace

class tst_ctlhardening : public QObject, protected CtlHarness
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(begin()); }
    void cleanup() { end(); }

    // What a serial reader says of itself reaches the output escaped and within bounds, and
    // its serial number is what follows "S/N".
    void readerText_data()
    {
        QTest::addColumn<QString>("serialLine"); // as vireo-emu takes it, with \xHH escapes
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("shownSerial");
        QTest::addColumn<QString>("selector"); // empty: the port
        QTest::addColumn<QString>("result");

        QTest::newRow("colon") << "S/N: C30" << "2.9m" << "C30" << "C30" << "OK";
        QTest::newRow("equals sign") << "S/N=C30" << "2.9m" << "C30" << "cdc:C30" << "OK";
        QTest::newRow("blank") << "S/N C30" << "2.9m" << "C30" << "C30" << "OK";
        QTest::newRow("terminal escapes") << "S/N A\\tB\\x1b]0;owned\\x07\\x7f" << "2.9m\x1b[2J\r"
                                          << "A\\tB\\x1b]0;owned\\x07\\x7f" << "" << "OK";
        QTest::newRow("65 characters") << "S/N " + QString(65, 'S') << "2.9m" << QString(64, 'S') + "..." << ""
                                       << "REFUSED";
    }
    void readerText()
    {
        QFETCH(QString, serialLine);
        QFETCH(QString, firmware);
        QFETCH(QString, shownSerial);
        QFETCH(QString, selector);
        QFETCH(QString, result);

        const QString port = startSerial(firmware, QStringLiteral("unused"), {"--serial-line", serialLine});
        QVERIFY(!port.isEmpty());
        const Run list = ctl({"list", "--port", port, "-vv"}, QString());
        QCOMPARE(list.code, 0);
        QVERIFY2(!holdsRawControl(list.out) && !holdsRawControl(list.err), list.out + list.err);
        const QStringList listed = QString::fromUtf8(list.out).trimmed().split('\t');
        QCOMPARE(listed.value(2), shownSerial);
        QVERIFY2(listed.size() == (result == "OK" ? 6 : 7), list.out);
        if (result != "OK")
            QVERIFY2(listed.last().contains("longer than 64 characters"), list.out);

        const QString profile = writeFile("p.json", profileText("{'gain': 40}"));
        const Run write = ctl({"write", profile, "--device", selector.isEmpty() ? port : selector, "--port", port, "-v"},
                              QString());
        QVERIFY2(write.code == (result == "OK" ? 0 : 1), write.out + write.err);
        QVERIFY2(!holdsRawControl(write.out) && !holdsRawControl(write.err), write.out + write.err);
        const QStringList line = QString::fromUtf8(write.out).trimmed().split('\t');
        QCOMPARE(line.size(), 7);
        QCOMPARE(line.value(0), shownSerial);
        QCOMPARE(line.value(4), result);
    }

    // A profile is a regular file of at most 1 MiB: anything else is refused at once, exit 2,
    // before any reader is asked.
    void profileFileRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("endless device") << "/dev/zero" << "a device, not a regular file";
        QTest::newRow("FIFO without a writer") << "fifo" << "a FIFO, not a regular file";
        QTest::newRow("over 1 MiB") << "big" << "larger than 1 MiB";
    }
    void profileFileRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QString profile = kind;
        if (kind == "fifo") {
            profile = path("fifo.json");
            QCOMPARE(::mkfifo(QFile::encodeName(profile).constData(), 0600), 0);
        } else if (kind == "big") {
            profile = writeFile("big.json", profileText("{'gain': 40}") + QByteArray(1024 * 1024, ' '));
        }
        const Run run = ctl({"write", profile, "--all"}, "HID001=2.9m");
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains((profile + ": ").toUtf8()) && run.err.contains(refusal.toUtf8()), run.err);
        QVERIFY(hidLog("HID001").isEmpty());
    }

    // Messages about a profile's Mifare settings never repeat their values; a format line no
    // reader can take is refused as the profile is read.
    void profileValueRefused_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("secret");

        QTest::newRow("key as key type")
            << QByteArray("{'mifare': {'classicKeyType': 'A1B2C3D4E5F6', 'classicKey': 'FFFFFFFFFFFF'}}")
            << "settings.mifare.classicKeyType: must be \"A\" or \"B\"" << "A1B2C3D4E5F6";
        QTest::newRow("key not hex") << QByteArray("{'mifare': {'ultralightKey': 'A1B2C3DZ'}}")
                                     << "settings.mifare.ultralightKey: must be hex digits" << "A1B2";
        QTest::newRow("CR in the format line") << QByteArray("{'output': {'formatLine': '%UID%\\rAT+P'}}")
                                               << "settings.output.formatLine: has a control character" << "";
    }
    void profileValueRefused()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, message);
        QFETCH(QString, secret);
        const Run run = ctl({"write", writeFile("p.json", profileText(settings)), "--all"}, "HID001=2.9m");
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err);
        if (!secret.isEmpty())
            QVERIFY2(!run.err.contains(secret.toUtf8()), run.err);
        QVERIFY(hidLog("HID001").isEmpty());
    }

    // Saving never replaces what is not a regular file: a FIFO stays a FIFO, a link stays a
    // link to the file it named, and nothing is written.
    void saveRefusesWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("symbolic link") << "link";
    }
    void saveRefusesWhatIsNoFile()
    {
        QFETCH(QString, kind);
        const QString out = path("out.json");
        const QString target = writeFile("target.json", "old");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0644), 0);
        else
            QVERIFY(QFile::link(target, out));
        const Run run = ctl({"read", "-o", out, "--include-keys"}, "HID001=2.9m");
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("not a regular file; nothing written"), run.err);
        QCOMPARE(QFileInfo(out).isSymLink(), kind == "link");
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
    }

    // While vireoctl holds keys no crash can leave them in a core file.
    void noCoreDump()
    {
        const QString port = startSerial("2.9m", "CDC001", {"--reply-delay", "50"});
        QVERIFY(!port.isEmpty());
        const QString profile = writeFile(
            "keys.json", profileText("{'mifare': {'classicKeyType': 'A', 'classicKey': '0123456789AB'}}"));
        QFile::setPermissions(profile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QProcess process;
        QByteArray log;
        QVERIFY2(startUntilSent(process, {"write", profile, "--device", port, "--port", port}, QString(), "> AT+KA", &log),
                 log);
        const QString proc = QStringLiteral("/proc/%1/").arg(process.processId());
        QFile limits(proc + "limits");
        if (limits.open(QIODevice::ReadOnly)) {
            const QByteArray text = limits.readAll();
            QVERIFY2(text.contains(QByteArray("Max core file size        0                    0")), text);
        } else {
            // Unreadable to its own user: the process is not dumpable, and its /proc belongs to root.
            QCOMPARE(QFileInfo(proc + "limits").ownerId(), 0u);
        }
        process.kill();
        QVERIFY(process.waitForFinished(processLimitMs));
    }
};

QTEST_GUILESS_MAIN(tst_ctlhardening)
#include "tst_ctlhardening.moc"
