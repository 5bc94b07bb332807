// SPDX-License-Identifier: GPL-3.0-or-later
// Every wait of vireoctl ends: a full output pipe and another run's lock are waited for within
// --timeout and no longer than a signal; output that goes nowhere is an error where the output
// is the command's product; a profile that cannot be saved is found out before the reader is
// asked.

#include "ctlharness.h"
#include "preparedprocess.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// How soon a signal must end a run that waits for room in its output.
constexpr int outputPromptlyMs = 10000;

// Bytes waiting in a pipe, from its read end.
int pipeFill(int readEnd)
{
    int waiting = 0;
    return ::ioctl(readEnd, FIONREAD, &waiting) == 0 ? waiting : -1;
}

} // namespace

class tst_ctlwaits : public QObject, protected CtlHarness
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(begin()); }
    void cleanup() { end(); }

    // A reader that floods its cards into an output nobody reads: the pipe fills, and each of
    // the signals still ends the run at once with 130.
    void signalWhileOutputIsFull_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalWhileOutputIsFull()
    {
        QFETCH(int, signal);
        QStringList cards;
        for (int i = 0; i < 8; ++i)
            cards << "--scan" << QStringLiteral("%1").arg(i, 24, 10, QLatin1Char('7'));
        const QString port = startSerial("2.9m", "CDC001", cards + QStringList{"--scan-every", "1"});
        QVERIFY(!port.isEmpty());

        int ends[2] = {-1, -1};
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        const auto closeEnds = qScopeGuard([&ends] {
            ::close(ends[0]);
            ::close(ends[1]);
        });
        PreparedProcess process([&ends] { ::dup2(ends[1], STDOUT_FILENO); });
        process.setProcessEnvironment(environment(QString()));
        process.start(VIREOCTL_BINARY, {"scan", "--device", port, "--port", port});
        QVERIFY(process.waitForStarted(processLimitMs));
        // vireoctl waits for room once the pipe holds nearly its 64 KiB and stops growing.
        int seen = -1;
        const auto full = [&] {
            const int now = pipeFill(ends[0]);
            return now > 56 * 1024 && now == std::exchange(seen, now);
        };
        QTRY_VERIFY_WITH_TIMEOUT(full() || process.state() != QProcess::Running, processLimitMs);
        QCOMPARE(process.state(), QProcess::Running);
        ::kill(pid_t(process.processId()), signal);
        // Well before the output's own limit (--timeout, 30 s) could end it.
        QVERIFY(process.waitForFinished(outputPromptlyMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
    }

    // Another run holds the record's lock for ever: the write gives up at --timeout, or at a
    // signal, and says why.
    void recordLockHeldByAnother_data()
    {
        QTest::addColumn<int>("signal"); // 0: none, the time-out ends it
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");

        QTest::newRow("time-out") << 0 << 1 << "FAILED";
        QTest::newRow("SIGTERM") << int(SIGTERM) << 130 << "INTERRUPTED";
    }
    void recordLockHeldByAnother()
    {
        QFETCH(int, signal);
        QFETCH(int, code);
        QFETCH(QString, result);

        const QString state = path(QStringLiteral("state/vireoctl"));
        QVERIFY(QDir().mkpath(state) && ::chmod(QFile::encodeName(state).constData(), 0700) == 0);
        const int lock = ::open(QFile::encodeName(state + "/uncommitted.lock").constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(lock >= 0);
        const auto unlock = qScopeGuard([lock] { ::close(lock); });
        QCOMPARE(::flock(lock, LOCK_EX), 0);

        const QString profile = writeFile(QStringLiteral("p.json"), profileText("{'gain': 40}"));
        QProcess process;
        QByteArray log;
        const QStringList arguments{"write", profile, "--all", "--timeout", signal ? "60" : "2"};
        QVERIFY2(startUntilSent(process, arguments, QStringLiteral("L1=2.9m"), "waiting for the lock", &log), log);
        if (signal)
            ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(processLimitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), code);
        const QStringList line = resultLines(process.readAllStandardOutput()).value(QStringLiteral("L1"));
        QCOMPARE(line.value(4), result);
        // Nothing was set: the note comes before the first set command.
        const QStringList reports = hidLog(QStringLiteral("L1"));
        QVERIFY(std::none_of(reports.begin(), reports.end(), [](const QString &r) { return r.startsWith("023f"); }));
    }

    // Started with standard output closed, a command whose output is its product fails and says
    // so; one whose output is a report on its work (write) still does that work.
    void closedOutputLosesTheProduct_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");

        QTest::newRow("read") << QStringList{"read"} << 1;
        QTest::newRow("list") << QStringList{"list"} << 1;
        QTest::newRow("write") << QStringList{"write", "@profile", "--all"} << 0;
    }
    void closedOutputLosesTheProduct()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        if (arguments.contains("@profile"))
            arguments.replace(1, writeFile("p.json", profileText("{'gain': 40}")));
        PreparedProcess process([] { ::close(STDOUT_FILENO); });
        const Run run = ctlIn(process, arguments, QStringLiteral("HID001=2.9m"));
        QCOMPARE(run.code, code);
        QCOMPARE(run.err.contains("standard output is closed"), code != 0);
    }

    // A profile that cannot be saved is found out before the reader is opened.
    void readChecksWhereItSavesFirst_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("message");

        QTest::newRow("missing folder") << "missing/p.json" << QByteArray("No such file or directory");
        QTest::newRow("a folder") << "." << QByteArray("not a regular file");
        QTest::newRow("a device") << "/dev/null" << QByteArray("not a regular file");
    }
    void readChecksWhereItSavesFirst()
    {
        QFETCH(QString, output);
        QFETCH(QByteArray, message);
        const Run run = ctl({"read", "-o", output.startsWith('/') ? output : path(output)}, QStringLiteral("L1=2.9m"));
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(message), run.err);
        QVERIFY(hidLog(QStringLiteral("L1")).isEmpty());
    }

    // A profile's name may be as long as a file name can be: the temporary file beside it fits.
    void longProfileName()
    {
        const QString name = QString(250, QLatin1Char('p'));
        const Run run = ctl({"read", "-o", path(name)}, QStringLiteral("L1=2.9m"));
        QVERIFY2(run.code == 0, run.err);
        QVERIFY(QFileInfo(path(name)).size() > 0);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".vireo")),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_ctlwaits)
#include "tst_ctlwaits.moc"
