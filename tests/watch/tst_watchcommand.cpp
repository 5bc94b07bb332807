// SPDX-License-Identifier: GPL-3.0-or-later
// The real `vireoctl watch` on a umockdev bed: the program runs as a child of the test, whose
// uevents reach its libudev monitor and whose emulated readers answer it on the bed's nodes.
// Runs under umockdev-wrapper.

#include "fakereaderbed.h"
#include "readermodel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/input-event-codes.h>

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
    explicit WatchRun(const QStringList &arguments, const QString &command = QStringLiteral("watch"))
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
        process.start(QStringLiteral(VIREOCTL_BINARY), QStringList{command} + arguments);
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
    void provisioningServiceCommandLine();
    void scanOnTheHidLink();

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
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("H1\thid\t")) &&
                     lines.at(0).contains(QStringLiteral("\tCHANGED")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("C1\tcdc\t")) &&
                     lines.at(1).contains(QStringLiteral("\tCHANGED")),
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

// The provisioning service's command line, as systemd runs it for the node `instance` (%I): vireoctl
// where the build has it, the keys from the credentials folder. The site's profile is `profile`.
QStringList serviceCommandLine(const QString &instance, const QString &profile, const QString &credentials)
{
    QFile unit(QStringLiteral(VIREO_PROVISION_UNIT));
    if (!unit.open(QIODevice::ReadOnly))
        return {};
    QStringList command;
    for (const QByteArray &line : unit.readAll().split('\n')) {
        if (line.startsWith("ExecStart="))
            command = QString::fromUtf8(line.mid(int(qstrlen("ExecStart=")))).split(QLatin1Char(' '));
    }
    for (QString &word : command) {
        word.replace(QStringLiteral("${CREDENTIALS_DIRECTORY}"), credentials);
        word.replace(QStringLiteral("%I"), instance);
        if (word == QLatin1String("/etc/vireo/profile.json"))
            word = profile;
    }
    if (!command.isEmpty() && command.first() == QLatin1String("vireoctl"))
        command.first() = QStringLiteral(VIREOCTL_BINARY);
    return command;
}

// Two instances of the service for one reader at once (a reader with two nodes, a re-plug): the
// reader is claimed, so one writes it with the keys from its credential and the other, which
// waited, finds it on the profile.
void tst_watchcommand::provisioningServiceCommandLine()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString profile = folder.filePath(QStringLiteral("profile.json"));
    const QString credentials = folder.filePath(QStringLiteral("credentials"));
    QVERIFY(QDir().mkdir(credentials));
    {
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(profileText);
        // As systemd makes a credential: readable by the service's user alone.
        QFile keys(credentials + QStringLiteral("/keys.json"));
        QVERIFY(keys.open(QIODevice::WriteOnly));
        keys.write(R"({"format": "vireo-reader-profile", "schema": 1,
                       "settings": {"mifare": {"classicKeyType": "B", "classicKey": "A1B2C3D4E5F6"}}})");
        QVERIFY(keys.setPermissions(QFileDevice::ReadOwner));
    }
    FakeReaderBed bed;
    const int reader = bed.plug(FakeReader::hid(QStringLiteral("P1")));
    QVERIFY2(reader >= 0, qPrintable(bed.errorString()));
    const QString instance = bed.location(reader).mid(int(qstrlen("/dev/")));
    const QStringList command = serviceCommandLine(instance, profile, credentials);
    QVERIFY2(command.size() > 2 && command.at(1) == QLatin1String("write"), qPrintable(command.join(' ')));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.filePath(QStringLiteral("state")));
    QProcess first;
    QProcess second;
    for (QProcess *service : {&first, &second}) {
        service->setProcessEnvironment(environment);
        service->start(command.first(), command.mid(1));
    }
    QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning,
                             resultTimeoutMs);
    QStringList results;
    for (QProcess *service : {&first, &second}) {
        const QByteArray err = service->readAllStandardError();
        QVERIFY2(service->exitStatus() == QProcess::NormalExit && service->exitCode() == 0, err.constData());
        results << QString::fromUtf8(service->readAllStandardOutput()).section(QLatin1Char('\t'), 4, 4);
    }
    results.sort();
    QCOMPARE(results, (QStringList{QStringLiteral("CHANGED"), QStringLiteral("UNCHANGED")}));
    QCOMPARE(bed.model(reader).commitCount(), 1);
    QCOMPARE(bed.model(reader).committed.gain, profileGain);
    QCOMPARE(bed.model(reader).committed.classicKeyType, 'B');
}

// vireoctl scan on a HID reader: its keyboard taken for the run (grabbed, released at the end),
// a card ended by Return and one by the pause, each a line.
void tst_watchcommand::scanOnTheHidLink()
{
    FakeReaderBed bed;
    const int reader = bed.plug(FakeReader::hid(QStringLiteral("S1")));
    QVERIFY2(reader >= 0, qPrintable(bed.errorString()));
    const int keyboard = bed.addKeyboard(reader);
    QVERIFY2(keyboard >= 0, qPrintable(bed.errorString()));

    WatchRun run({QStringLiteral("--device"), bed.location(reader), QStringLiteral("--count"), QStringLiteral("2")},
                 QStringLiteral("scan"));
    QTRY_VERIFY2_WITH_TIMEOUT(bed.grabsHeld(keyboard) == 1 || run.finished(), run.err.constData(), resultTimeoutMs);
    QVERIFY(bed.type(keyboard, {{KEY_0, 1}, {KEY_0, 0}, {KEY_4, 1}, {KEY_4, 0}, {KEY_ENTER, 1}, {KEY_ENTER, 0}}));
    QVERIFY(
        bed.type(keyboard, {{KEY_LEFTSHIFT, 1}, {KEY_F, 1}, {KEY_F, 0}, {KEY_LEFTSHIFT, 0}, {KEY_9, 1}, {KEY_9, 0}}));
    QTRY_VERIFY_WITH_TIMEOUT(run.finished(), resultTimeoutMs);
    QVERIFY2(run.process.exitCode() == 0, run.err.constData());
    const QStringList lines = run.lines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).section(QLatin1Char('\t'), 0, 2), QStringLiteral("S1\thid\t04"));
    QCOMPARE(lines.at(1).section(QLatin1Char('\t'), 0, 2), QStringLiteral("S1\thid\tF9"));
    QCOMPARE(bed.grabsHeld(keyboard), 0);
    QCOMPARE(bed.grabsTaken(keyboard), 1);
}

QTEST_GUILESS_MAIN(tst_watchcommand)
#include "tst_watchcommand.moc"
