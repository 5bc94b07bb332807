// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl against hostile readers, hostile files and hostile surroundings: reader text that
// means to steer a terminal, paths that are not what they seem, signals and failing streams.

#include "ctlharness.h"
#include "preparedprocess.h"

#include <QSerialPort>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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

    // Ends the serial reader started last (with --log) and returns the commands it received.
    QByteArray commandsOfLastSerial()
    {
        QProcess *emulator = m_emulators.last();
        emulator->terminate();
        emulator->waitForFinished(processLimitMs);
        return emulator->readAllStandardError();
    }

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

        QTest::newRow("colon") << "S/N: C30"
                               << "2.9m"
                               << "C30"
                               << "C30"
                               << "CHANGED";
        QTest::newRow("equals sign") << "S/N=C30"
                                     << "2.9m"
                                     << "C30"
                                     << "cdc:C30"
                                     << "CHANGED";
        QTest::newRow("blank") << "S/N C30"
                               << "2.9m"
                               << "C30"
                               << "C30"
                               << "CHANGED";
        QTest::newRow("terminal escapes") << "S/N A\\tB\\x1b]0;owned\\x07\\x7f"
                                          << "2.9m\x1b[2J\r"
                                          << "A\\tB\\x1b]0;owned\\x07\\x7f"
                                          << ""
                                          << "CHANGED";
        QTest::newRow("65 characters") << "S/N " + QString(65, 'S') << "2.9m" << QString(64, 'S') + "..."
                                       << ""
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
        QVERIFY2(listed.size() == (result == "CHANGED" ? 6 : 7), list.out);
        if (result != "CHANGED")
            QVERIFY2(listed.last().contains("longer than 64 characters"), list.out);

        const QString profile = writeFile("p.json", profileText("{'gain': 40}"));
        const Run write =
            ctl({"write", profile, "--device", selector.isEmpty() ? port : selector, "--port", port, "-v"}, QString());
        QVERIFY2(write.code == (result == "CHANGED" ? 0 : 1), write.out + write.err);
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

        QTest::newRow("endless device") << "/dev/zero"
                                        << "a device, not a regular file";
        QTest::newRow("FIFO without a writer") << "fifo"
                                               << "a FIFO, not a regular file";
        QTest::newRow("over 1 MiB") << "big"
                                    << "larger than 1 MiB";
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
            << "settings.mifare.classicKeyType: must be \"A\" or \"B\""
            << "A1B2C3D4E5F6";
        QTest::newRow("key not hex") << QByteArray("{'mifare': {'ultralightKey': 'A1B2C3DZ'}}")
                                     << "settings.mifare.ultralightKey: must be hex digits"
                                     << "A1B2";
        QTest::newRow("CR in the format line") << QByteArray("{'output': {'formatLine': '%UID%\\rAT+P'}}")
                                               << "settings.output.formatLine: has a control character"
                                               << "";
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
        const QString profile =
            writeFile("keys.json", profileText("{'mifare': {'classicKeyType': 'A', 'classicKey': '0123456789AB'}}"));
        QFile::setPermissions(profile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QProcess process;
        QByteArray log;
        QVERIFY2(
            startUntilSent(process, {"write", profile, "--device", port, "--port", port}, QString(), "> AT+KA", &log),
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

    // An interrupt stops the command in whatever phase it comes, the identification of a --port
    // reader included: nothing is committed after it, and the exit status is 130. SIGHUP (the
    // terminal closed) is one too.
    void interruptInAnyPhase_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("sentBefore"); // the signal comes once this is on the wire
        QTest::addColumn<bool>("bySerial");         // --device CDC001, which needs the identification

        QTest::newRow("SIGINT while identifying") << int(SIGINT) << QByteArray("> ATI") << true;
        QTest::newRow("SIGHUP while identifying") << int(SIGHUP) << QByteArray("> ATI") << true;
        QTest::newRow("SIGHUP while writing") << int(SIGHUP) << QByteArray("> AT+G=40") << false;
        QTest::newRow("SIGTERM while writing") << int(SIGTERM) << QByteArray("> AT+G=40") << false;
    }
    void interruptInAnyPhase()
    {
        QFETCH(int, signal);
        QFETCH(QByteArray, sentBefore);
        QFETCH(bool, bySerial);
        const QString port = startSerial("2.9m", "CDC001", {"--reply-delay", "100", "--log"});
        QVERIFY(!port.isEmpty());
        const QString profile = writeFile("p.json", profileText(sampleSettings));
        QProcess process;
        QByteArray log;
        const QStringList arguments{"write", profile, "--device", bySerial ? "CDC001" : port, "--port", port};
        QVERIFY2(startUntilSent(process, arguments, "HID001=2.9m", sentBefore, &log), log);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(processLimitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        if (!bySerial) {
            const QStringList line = resultLines(process.readAllStandardOutput()).value("CDC001");
            QCOMPARE(line.value(4), QStringLiteral("INTERRUPTED"));
        }
        const QByteArray received = commandsOfLastSerial();
        QVERIFY2(received.contains("ATI") && !received.contains("AT+P"), received);
    }

    // Each result line goes out as its reader is done, also into a pipe: a script sees the fast
    // reader while the slow one is still being written.
    void resultLineAsEachReaderIsDone()
    {
        // Some thirty commands at 200 ms: the serial reader is seconds from done.
        const QString port = startSerial("2.9m", "CDC001", {"--reply-delay", "200"});
        QVERIFY(!port.isEmpty());
        const QString profile = writeFile("p.json", profileText(sampleSettings));
        QProcess process;
        process.setProcessEnvironment(environment("HID001=2.9m"));
        process.start(VIREOCTL_BINARY, {"write", profile, "--all", "--port", port});
        QVERIFY(process.waitForStarted(processLimitMs));
        while (!process.canReadLine())
            QVERIFY2(process.waitForReadyRead(processLimitMs), process.readAllStandardError());
        QCOMPARE(process.state(), QProcess::Running);
        const QStringList line = resultLines(process.readLine()).value("HID001");
        QCOMPARE(line.value(4), QStringLiteral("CHANGED"));
        process.terminate();
        QVERIFY(process.waitForFinished(processLimitMs));
        QCOMPARE(process.exitCode(), 130);
    }

    // Standard output closed by its reader (EPIPE) ends the run as an interrupt does: the slow
    // reader is not committed for output nobody reads.
    void closedPipeStopsTheRun()
    {
        const QString port = startSerial("2.9m", "CDC001", {"--reply-delay", "200", "--log"});
        QVERIFY(!port.isEmpty());
        const QString profile = writeFile("p.json", profileText(sampleSettings));
        // Standard output is a pipe whose read end is closed before vireoctl starts: every write
        // to it fails with EPIPE.
        int ends[2] = {-1, -1};
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        const auto closeWriteEnd = qScopeGuard([&ends] { ::close(ends[1]); });
        PreparedProcess process([&ends] { ::dup2(ends[1], STDOUT_FILENO); });
        process.setProcessEnvironment(environment("HID001=2.9m"));
        process.start(VIREOCTL_BINARY, {"write", profile, "--all", "--port", port});
        QVERIFY(process.waitForFinished(processLimitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QVERIFY2(process.readAllStandardError().contains("standard output was closed"), "no message");
        QVERIFY(!commandsOfLastSerial().contains("AT+P"));
    }

    // Output that cannot be written is an error, not a success with nothing saved.
    void outputThatCannotBeWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("read") << QStringList{"read"};
        QTest::newRow("list") << QStringList{"list"};
        QTest::newRow("write") << QStringList{"write", "@profile", "--all"};
    }
    void outputThatCannotBeWritten()
    {
        QFETCH(QStringList, arguments);
        if (arguments.contains("@profile"))
            arguments.replace(1, writeFile("p.json", profileText("{'gain': 40}")));
        const Run run = ctl(arguments, "HID001=2.9m", {}, "/dev/full");
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("cannot write to standard output: No space left on device"), run.err);
    }

    // Started with standard output and error closed, vireoctl neither takes its own output for
    // an interrupt nor writes into a descriptor it opened: both readers are written.
    void closedStandardStreams()
    {
        const QString profile = writeFile("p.json", profileText("{'gain': 40, 'scanning': {'intervalMs': 777}}"));
        PreparedProcess process([] {
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
        });
        const Run run = ctlIn(process, {"write", profile, "--all"}, "HID001=2.9m,HID002=3.0e");
        QCOMPARE(run.code, 0);
        for (const char *serial : {"HID001", "HID002"}) {
            const QStringList reports = hidLog(serial);
            QVERIFY2(std::any_of(reports.begin(), reports.end(), [](const QString &r) { return r.startsWith("023f"); }),
                     serial);
        }
    }

    // A serial port that another program holds is named as in use, not as a permission error.
    void serialPortHeldByAnotherProgram()
    {
        const QString port = startSerial("2.9m", "CDC001");
        QVERIFY(!port.isEmpty());
        QSerialPort holder;
        holder.setPortName(port);
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        const Run run = ctl({"read", "--device", port, "--port", port}, QString());
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("in use by another program") && !run.err.contains("Permission"), run.err);
    }
};

QTEST_GUILESS_MAIN(tst_ctlhardening)
#include "tst_ctlhardening.moc"
