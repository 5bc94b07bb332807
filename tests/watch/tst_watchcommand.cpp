// SPDX-License-Identifier: GPL-3.0-or-later
// The real `vireoctl watch` on a umockdev bed: the program runs as a child of the test, whose
// uevents reach its libudev monitor and whose emulated readers answer it on the bed's nodes.
// Runs under umockdev-wrapper.

#include "fakereaderbed.h"
#include "readermodel.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int resultTimeoutMs = 20000;
constexpr int profileGain = 40;
const QByteArray profileText =
    QByteArrayLiteral(R"({"format": "vireo-reader-profile", "schema": 1, "settings": {"gain": 40}})");

// One `vireoctl watch` run, its output gathered as it comes.
class WatchRun
{
public:
    explicit WatchRun(const QStringList &arguments)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
        process.start(QStringLiteral(VIREOCTL_BINARY), QStringList{QStringLiteral("watch")} + arguments);
    }
    ~WatchRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QStringList lines() const { return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    bool finished() const { return process.state() == QProcess::NotRunning; }

    QProcess process;
    QByteArray out;
    QByteArray err;
};

} // namespace

class tst_watchcommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void provisionsEachReaderOnceAndSkipsAReplug();

private:
    bool waitUntilWatching(WatchRun &run);

    QTemporaryDir bedFolder{QStringLiteral("/tmp/vireo-watchctl-XXXXXX")};
};

void tst_watchcommand::initTestCase()
{
    QVERIFY2(FakeReaderBed::inMockEnvironment(), "run this test under umockdev-wrapper");
    QVERIFY2(bedFolder.isValid(), qPrintable(bedFolder.errorString()));
    qputenv("TMPDIR", QFile::encodeName(bedFolder.path()));
}

bool tst_watchcommand::waitUntilWatching(WatchRun &run)
{
    // The monitor listens once the program says it waits; a reader plugged in before would be
    // one already attached, which watch leaves alone.
    QDeadlineTimer deadline(resultTimeoutMs);
    while (!run.err.contains("waiting for readers") && !run.finished() && !deadline.hasExpired())
        QTest::qWait(10);
    return run.err.contains("waiting for readers") && !run.finished();
}

void tst_watchcommand::provisionsEachReaderOnceAndSkipsAReplug()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString profile = folder.filePath(QStringLiteral("front-desk.json"));
    const QString journal = folder.filePath(QStringLiteral("done.jsonl"));
    {
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(profileText);
    }
    FakeReaderBed bed;

    // Readers on both links, one after the other, and one of another vendor between them.
    {
        WatchRun run({profile, QStringLiteral("-v"), QStringLiteral("--count"), QStringLiteral("2"),
                      QStringLiteral("--journal"), journal});
        QVERIFY2(waitUntilWatching(run), run.err.constData());
        FakeReader stranger = FakeReader::hid(QStringLiteral("X1"));
        stranger.vendorId = 0x0484;
        const int strangerIndex = bed.plug(stranger);
        const int hid = bed.plug(FakeReader::hid(QStringLiteral("H1")));
        QVERIFY2(hid >= 0, qPrintable(bed.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(run.lines().size() == 1, run.err.constData(), resultTimeoutMs);
        FakeReader cdcReader = FakeReader::cdc(QStringLiteral("C1"));
        cdcReader.firmware = QStringLiteral("2.8m");
        const int cdc = bed.plug(cdcReader);
        QVERIFY2(cdc >= 0, qPrintable(bed.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(run.finished(), resultTimeoutMs);

        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(run.process.exitCode() == 0, run.err.constData());
        const QStringList lines = run.lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("H1\thid\t")) && lines.at(0).contains(QStringLiteral("\tCHANGED")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("C1\tcdc\t")) && lines.at(1).contains(QStringLiteral("\tCHANGED")),
                 qPrintable(lines.at(1)));
        QCOMPARE(bed.model(hid).committed.gain, profileGain);
        QCOMPARE(bed.model(cdc).committed.gain, profileGain);
        QCOMPARE(bed.commandCount(strangerIndex), 0);
        bed.remove(hid);
    }

    // The same reader plugged in again, in a later run: the journal says it is done.
    {
        WatchRun run({profile, QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--journal"), journal});
        QVERIFY2(waitUntilWatching(run), run.err.constData());
        const int again = bed.plug(FakeReader::hid(QStringLiteral("H1")));
        QVERIFY2(again >= 0, qPrintable(bed.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(run.err.contains("already provisioned, skipped"), resultTimeoutMs);
        const int next = bed.plug(FakeReader::hid(QStringLiteral("H2")));
        QVERIFY2(next >= 0, qPrintable(bed.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(run.finished(), resultTimeoutMs);

        QVERIFY2(run.process.exitCode() == 0, run.err.constData());
        const QStringList lines = run.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("H2\thid\t")), qPrintable(lines.at(0)));
        QCOMPARE(bed.commandCount(again), 0);
        QCOMPARE(bed.model(next).committed.gain, profileGain);
    }

    // Three readers in the journal, none of them with a key.
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray records = file.readAll();
    QCOMPARE(records.count('\n'), 3);
    QVERIFY(!records.contains("Key"));
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

QTEST_GUILESS_MAIN(tst_watchcommand)
#include "tst_watchcommand.moc"
