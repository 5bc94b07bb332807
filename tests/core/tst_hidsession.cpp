// SPDX-License-Identifier: GPL-3.0-or-later

// The HID session without any window, against emulated readers behind the hidapi
// stand-in: the reports of a read and a write per firmware, byte for byte; the
// signals between them; the failures; a handler that polls again inside a signal;
// the session's own poll timer; and late binding of the values a write sends.
//
// Reports are written as in the protocol's table: the command byte and the data
// bytes in hex, the report id 02 before them and zeros up to 64 bytes implied.

#include "capabilities.h"
#include "hidemu.h"
#include "hidsession.h"

#include <QtTest>

#include <functional>

namespace {

// A knob turned on the emulated reader before the exchange, and an edit of the configuration to write.
using ReaderFault = std::function<void(HidReader *)>;
using ConfigEdit = std::function<void(ReaderConfig &)>;

constexpr int ReportSize = 64;

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// "4301" -> the whole 64-byte report 02 43 01 00 ... as hex.
QString report(const QString &token)
{
    QByteArray bytes = QByteArray(1, '\x02') + QByteArray::fromHex(token.toLatin1());
    bytes.append(QByteArray(ReportSize - bytes.size(), '\0'));
    return hex(bytes);
}

QStringList reports(const QString &tokens)
{
    QStringList result;
    for (const QString &token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result << report(token);
    return result;
}

QStringList written(const HidReader *reader)
{
    QStringList result;
    for (const QByteArray &bytes : reader->writtenReports())
        result << hex(bytes);
    return result;
}

// The configuration every write here sends; each firmware takes what it has.
ReaderConfig edits()
{
    ReaderConfig c;
    c.led = true;
    c.buzzer = true;
    c.lf125kHz = true;
    c.hf13MHz = true;
    c.gain = 25;
    c.scanMode = ScanMode::Automatic;
    c.scanIntervalMs = 1234;
    c.hostInterface = HostInterface::Cdc;
    c.keyboardOutput = KeyboardOutput::Blocked;
    c.classicKeyType = 'A';
    c.classicKey = QStringLiteral("0123456789AB");
    c.ultralightKey = QStringLiteral("CAFEBABE");
    c.plusKey = QStringLiteral("FFEEDDCCBBAA99887766554433221101");
    c.capitalize = false;
    c.formatLine = QStringLiteral("W%UID%");
    c.appendReturn = true;
    c.sak = false;
    c.outputSource = OutputSource::Block;
    c.blockNumber = 3;
    c.present = allSettings();
    return c;
}

QVersionNumber firmwareOf(const QString &text)
{
    return firmwareFromHidText(text);
}

// One session on one emulated reader, with every signal and every report written in one log:
// ">43" a report with command 0x43, "version", "+Led" a setting received, "?PlusKey=1" a setting
// available or not, "read", "written", "refused:5", "rejected:ClassicKey", "failed:0".
struct Bench
{
    explicit Bench(const QString &firmware, const HidSession::Policy &policy = HidSession::Policy()) : session(policy)
    {
        HidEmu::reset();
        reader = HidEmu::addReader(firmware, QStringLiteral("ABC123"));
        QObject::connect(reader, &HidReader::reportWritten, reader,
                         [this](const QByteArray &bytes) { log << QStringLiteral(">") + hex(bytes.mid(1, 1)); });
        QObject::connect(&session, &ReaderSession::versionReceived, &session, [this] { log << "version"; });
        QObject::connect(&session, &ReaderSession::settingReceived, &session, [this](Setting setting) {
            QVERIFY(session.reported().has(setting));
            log << QStringLiteral("+") + settingName(setting);
        });
        QObject::connect(&session, &ReaderSession::settingAvailable, &session, [this](Setting setting, bool on) {
            log << QStringLiteral("?%1=%2").arg(settingName(setting)).arg(int(on));
        });
        QObject::connect(&session, &ReaderSession::readFinished, &session, [this] { log << "read"; });
        QObject::connect(&session, &ReaderSession::writeFinished, &session, [this] { log << "written"; });
        QObject::connect(&session, &ReaderSession::writeFailed, &session,
                         [this](quint32 status) { log << QStringLiteral("refused:%1").arg(status); });
        QObject::connect(&session, &ReaderSession::answerRejected, &session,
                         [this](Setting setting) { log << QStringLiteral("rejected:") + settingName(setting); });
        QObject::connect(&session, &ReaderSession::failed, &session,
                         [this](LinkFailure failure) { log << QStringLiteral("failed:%1").arg(int(failure)); });
        if (!session.openPath(reader->path().toLocal8Bit()))
            qFatal("cannot open the emulated reader");
    }

    // Polls as the window's timer does until no answer is outstanding.
    void run()
    {
        for (int i = 0; i < pollLimit && session.pollsLeft() > 0; ++i)
            session.poll();
    }
    void read()
    {
        session.read();
        run();
    }
    void write(ConfigSource source = [] { return edits(); })
    {
        session.write(std::move(source));
        run();
    }

    static constexpr int pollLimit = 10000;
    HidSession session;
    HidReader *reader = nullptr;
    QStringList log;
};

} // namespace

Q_DECLARE_METATYPE(ReaderFault)
Q_DECLARE_METATYPE(ConfigEdit)

class tst_hidsession : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { HidEmu::reset(); }

    void chains_data();
    void chains();
    void followsSupport_data();
    void followsSupport();
    void states_data();
    void states();
    void signalOrder_data();
    void signalOrder();
    void failuresOnceAfterClose_data();
    void failuresOnceAfterClose();
    void nestedPollInsideSignal_data();
    void nestedPollInsideSignal();
    void ownPollTimer();
    void editBetweenPolls_data();
    void editBetweenPolls();
    void trafficLog();
    void keyRefused_data();
    void keyRefused();
    void readAnswerWithStatus_data();
    void readAnswerWithStatus();
};

// Every report of a read and of a write, in order, per firmware.
void tst_hidsession::chains_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("readReports");
    QTest::addColumn<QString>("writeReports");

    const QString keyA = "34410123456789AB";
    const QString ultralight = "3455CAFEBABE";
    const QString plus = "3458FFEEDDCCBBAA99887766554433221101";
    const QString line = "3A01" + hex("W%UID%") + "00";

    QTest::newRow("1.0F legacy output") << "1.0F"
                                        << "01 3000 3100 3200 330000 343F 4100 3500 3600 3700 3800 3900"
                                        << "01 3001 3101 3219 33D204 " + keyA + " 4101 3502 3601 3702 3802 393103 3F";
    QTest::newRow("1.4F Classic key only") << "1.4F"
                                           << "01 3000 3100 3200 330000 343F 4100 3500 3A00"
                                           << "01 3001 3101 3219 33D204 " + keyA + " 4101 3502 " + line + " 3F";
    QTest::newRow("1.6F all keys") << "1.6F"
                                   << "01 3000 3100 3200 330000 343F 4100 3500 3A00"
                                   << "01 3001 3101 3219 33D204 " + keyA + " " + ultralight + " " + plus +
                                          " 4101 3502 " + line + " 3F";
    QTest::newRow("2.8m both front ends, no LED")
        << "2.8m"
        << "01 4300 4200 3100 3200 330000 343F 4100 3500 3A00"
        << "01 4301 4201 3101 3219 33D204 " + keyA + " " + ultralight + " 4101 3502 " + line + " 3F";
    QTest::newRow("2.9m everything but the interface")
        << "2.9m"
        << "01 4300 4200 3000 3100 3200 330000 343F 4100 3500 3A00"
        << "01 4301 4201 3001 3101 3219 33D204 " + keyA + " " + ultralight + " " + plus + " 4101 3502 " + line + " 3F";
    QTest::newRow("3.0e 125 kHz, interface switch") << "3.0e"
                                                    << "01 3000 3100 330000 4100 3500 3A00"
                                                    << "01 3001 3101 33D204 4101 3502 " + line + " 4402 3F";
    QTest::newRow("3.1e 125 kHz, keyboard switch") << "3.1e"
                                                   << "01 3000 3100 330000 4100 3500 3A00"
                                                   << "01 3001 3101 33D204 4101 3502 " + line + " 3F";
}

void tst_hidsession::chains()
{
    QFETCH(QString, firmware);
    QFETCH(QString, readReports);
    QFETCH(QString, writeReports);

    Bench bench(firmware);
    bench.read();
    QCOMPARE(written(bench.reader), reports(readReports));
    QCOMPARE(bench.log.last(), QStringLiteral("read"));
    QCOMPARE(bench.session.versionText(), firmware);
    // What a read brings is what the firmware has and the link can ask for.
    Settings readable;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (support(*s, firmwareOf(firmware), Link::Hid) == Support::Yes)
            readable |= *s;
    }
    QCOMPARE(int(bench.session.reported().present), int(readable));

    bench.reader->clearWrittenReports();
    bench.write();
    QCOMPARE(written(bench.reader), reports(writeReports));
    QCOMPARE(bench.log.last(), QStringLiteral("written"));
    QCOMPARE(bench.reader->model().commitCount(), 1);
    QCOMPARE(bench.session.pollsLeft(), 0);
}

// The settings the set commands among `reports` carry, before the commit.
Settings settingsSet(const QList<QByteArray> &reports)
{
    const QHash<char, Setting> byKeyType = {
        {'A', Setting::ClassicKey}, {'B', Setting::ClassicKey}, {'U', Setting::UltralightKey}, {'X', Setting::PlusKey}};
    Settings set;
    for (const QByteArray &report : reports) {
        const quint8 command = quint8(report.at(1));
        if (command == 0x3F)
            break;
        if (command == 0x34)
            set |= byKeyType.value(report.at(2));
        else
            set |= HidSession::commandSettings(command);
    }
    return set;
}

// For every kind of firmware, a read asks for exactly what support() says the report protocol
// reads, and a write sends exactly what it says the protocol sets, then commits. The write
// uses key B: after key A, firmware before 1.5 takes no Ultralight key whatever it has.
void tst_hidsession::followsSupport_data()
{
    QTest::addColumn<QString>("firmware");
    for (const char *version : {"1.0", "1.1", "1.4", "1.5", "1.6", "2.8", "2.9", "3.0", "3.1"}) {
        for (const char *model : {"F", "n", "e", "m"}) {
            const QString firmware = QLatin1String(version) + QLatin1String(model);
            QTest::newRow(qPrintable(firmware)) << firmware;
        }
    }
}

void tst_hidsession::followsSupport()
{
    QFETCH(QString, firmware);
    Settings readable;
    Settings writable;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (support(*s, firmwareOf(firmware), Link::Hid) == Support::Yes)
            readable |= *s;
        if (carries(*s, firmwareOf(firmware), Link::Hid))
            writable |= *s;
    }

    Bench bench(firmware);
    bench.read();
    QCOMPARE(bench.log.last(), QStringLiteral("read"));
    QCOMPARE(bench.session.reported().present, readable);

    bench.reader->clearWrittenReports();
    bench.write([] {
        ReaderConfig c = edits();
        c.classicKeyType = 'B';
        return c;
    });
    QCOMPARE(bench.log.last(), QStringLiteral("written"));
    QCOMPARE(settingsSet(bench.reader->writtenReports()), writable);
    QCOMPARE(bench.reader->model().commitCount(), 1);
}

// The state through an exchange, as stateChanged tells it, and the state each outcome sees.
void tst_hidsession::states_data()
{
    QTest::addColumn<ReaderFault>("fault");
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("outcome");

    const ReaderFault none = [](HidReader *) {};
    QTest::newRow("read") << none << false << "Reading Idle"
                          << "read:Idle";
    QTest::newRow("write") << none << true << "Reading Idle Writing Idle"
                           << "read:Idle written:Idle";
    QTest::newRow("refused set command") << ReaderFault([](HidReader *r) { r->refuseCommand(0x32, 5); }) << true
                                         << "Reading Idle Writing Idle"
                                         << "read:Idle refused:Idle";
    QTest::newRow("refused key") << ReaderFault([](HidReader *r) { r->setKeyAnswerLetter('P'); }) << true
                                 << "Reading Idle Writing Idle"
                                 << "read:Idle keyRefused:Idle";
    QTest::newRow("no answer") << ReaderFault([](HidReader *r) {
        QObject::connect(r, &HidReader::reportWritten, r,
                         [r](const QByteArray &bytes) { r->setSilent(quint8(bytes.at(1)) == 0x33); });
    }) << false << "Reading Closed"
                               << "failed:Closed";
}

void tst_hidsession::states()
{
    QFETCH(ReaderFault, fault);
    QFETCH(bool, writing);
    QFETCH(QString, changes);
    QFETCH(QString, outcome);

    Bench bench(QStringLiteral("2.9m"));
    QCOMPARE(bench.session.state(), ReaderSession::State::Idle);
    const auto name = [](ReaderSession::State state) {
        return QString::fromLatin1(QMetaEnum::fromType<ReaderSession::State>().valueToKey(int(state)));
    };
    QStringList changed;
    QStringList outcomes;
    const auto seenBy = [&](const QString &signal) {
        return [&, signal] { outcomes << signal + ':' + name(bench.session.state()); };
    };
    QObject::connect(&bench.session, &ReaderSession::stateChanged, &bench.session,
                     [&](ReaderSession::State state) { changed << name(state); });
    QObject::connect(&bench.session, &ReaderSession::readFinished, &bench.session, seenBy("read"));
    QObject::connect(&bench.session, &ReaderSession::writeFinished, &bench.session, seenBy("written"));
    QObject::connect(&bench.session, &ReaderSession::writeFailed, &bench.session, seenBy("refused"));
    QObject::connect(&bench.session, &ReaderSession::keyRefused, &bench.session, seenBy("keyRefused"));
    QObject::connect(&bench.session, &ReaderSession::failed, &bench.session, seenBy("failed"));
    if (!writing)
        fault(bench.reader);
    bench.read();
    if (writing) {
        fault(bench.reader);
        bench.write();
    }
    QCOMPARE(changed.join(' '), changes);
    QCOMPARE(outcomes.join(' '), outcome);
    bench.session.close();
    QCOMPARE(bench.session.state(), ReaderSession::State::Closed);
}

// Each answer is stored and signalled before the next command goes out; an outcome ends the log.
void tst_hidsession::signalOrder_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("writing");
    QTest::addColumn<ReaderFault>("fault");
    QTest::addColumn<QString>("log");

    const ReaderFault none = [](HidReader *) {};
    QTest::newRow("2.9m read") << "2.9m" << false << none
                               << ">01 version >43 +Lf125kHz >42 +Hf13MHz >30 +Led >31 +Buzzer >32 +Gain "
                                  ">33 +ScanInterval >34 +ClassicKey ?UltralightKey=1 +UltralightKey ?PlusKey=1 "
                                  "+PlusKey >41 +ScanMode >35 +Capitalize >3A +FormatLine read";
    QTest::newRow("1.4F read, no Ultralight key")
        << "1.4F" << false << none
        << ">01 version >30 +Led >31 +Buzzer >32 +Gain >33 +ScanInterval >34 +ClassicKey "
           "?UltralightKey=0 >41 +ScanMode >35 +Capitalize >3A +FormatLine read";
    QTest::newRow("2.9m write") << "2.9m" << true << none
                                << ">01 version >43 +Lf125kHz >42 >30 +Led >31 +Buzzer >32 +Gain >33 +ScanInterval "
                                   ">34 +ClassicKey >34 +UltralightKey >34 ?PlusKey=1 +PlusKey >41 +ScanMode "
                                   ">35 +Capitalize >3A +FormatLine >3F written";
    QTest::newRow("3.0e write") << "3.0e" << true << none
                                << ">01 version >30 +Led >31 +Buzzer >33 +ScanInterval >41 +ScanMode >35 +Capitalize "
                                   ">3A +FormatLine >44 +HostInterface >3F written";
    QTest::newRow("1.0F write") << "1.0F" << true << none
                                << ">01 version >30 +Led >31 +Buzzer >32 +Gain >33 +ScanInterval >34 +ClassicKey "
                                   ">41 +ScanMode >35 +Capitalize >36 +AppendReturn >37 +Sak >38 +OutputSource "
                                   ">39 +BlockNumber >3F written";
    QTest::newRow("refused set command ends the write")
        << "3.1e" << true << ReaderFault([](HidReader *r) { r->refuseCommand(0x33, 3); })
        << ">01 version >30 +Led >31 +Buzzer >33 refused:3";
    QTest::newRow("refused commit") << "3.1e" << true << ReaderFault([](HidReader *r) { r->setCommitStatus(5); })
                                    << ">01 version >30 +Led >31 +Buzzer >33 +ScanInterval >41 +ScanMode "
                                       ">35 +Capitalize >3A +FormatLine >3F refused:5";
    QTest::newRow("key answer of no known type")
        << "1.4F" << false << ReaderFault([](HidReader *r) { r->setKeyAnswerLetter('Z'); })
        << ">01 version >30 +Led >31 +Buzzer >32 +Gain >33 +ScanInterval >34 rejected:ClassicKey";
    QTest::newRow("key refused ends the write silently")
        << "1.4F" << true << ReaderFault([](HidReader *r) { r->setKeyAnswerLetter('P'); })
        << ">01 version >30 +Led >31 +Buzzer >32 +Gain >33 +ScanInterval >34";
}

void tst_hidsession::signalOrder()
{
    QFETCH(QString, firmware);
    QFETCH(bool, writing);
    QFETCH(ReaderFault, fault);
    QFETCH(QString, log);

    Bench bench(firmware);
    fault(bench.reader);
    if (writing)
        bench.write();
    else
        bench.read();
    QCOMPARE(bench.log.join(QLatin1Char(' ')), log);
    QCOMPARE(bench.session.pollsLeft(), 0);
}

// A failure is told once, with the reader already closed, however often the handler polls
// again while it is out.
void tst_hidsession::failuresOnceAfterClose_data()
{
    QTest::addColumn<ReaderFault>("fault");
    QTest::addColumn<LinkFailure>("failure");
    QTest::addColumn<int>("lastCommand");

    QTest::newRow("read error") << ReaderFault([](HidReader *r) { r->failReadsAfter(3); })
                                << LinkFailure::CommunicationError << 0x31;
    QTest::newRow("no answer") << ReaderFault([](HidReader *r) {
        QObject::connect(r, &HidReader::reportWritten, r,
                         [r](const QByteArray &bytes) { r->setSilent(quint8(bytes.at(1)) == 0x33); });
    }) << LinkFailure::NotResponding
                               << 0x33;
    QTest::newRow("answer for another command")
        << ReaderFault([](HidReader *r) { r->answerWithCode(0x33, 0x32); }) << LinkFailure::NotResponding << 0x33;
}

void tst_hidsession::failuresOnceAfterClose()
{
    QFETCH(ReaderFault, fault);
    QFETCH(LinkFailure, failure);
    QFETCH(int, lastCommand);

    Bench bench(QStringLiteral("3.1e"));
    fault(bench.reader);
    int told = 0;
    QObject::connect(&bench.session, &ReaderSession::failed, &bench.session, [&](LinkFailure) {
        ++told;
        QVERIFY(!bench.session.handle());
        QCOMPARE(HidEmu::openHandles(), 0);
        for (int i = 0; i < 20; ++i)
            bench.session.poll();
    });
    const int readsBefore = HidEmu::calls().reads;
    bench.read();
    const int reads = HidEmu::calls().reads;
    for (int i = 0; i < 20; ++i)
        bench.session.poll();

    QCOMPARE(told, 1);
    QCOMPARE(bench.log.last(), QStringLiteral("failed:%1").arg(int(failure)));
    QVERIFY(!bench.log.contains(QStringLiteral("read")));
    QCOMPARE(bench.reader->writtenCommands().last(), lastCommand);
    QCOMPARE(HidEmu::calls().closes, 1);
    // Nothing is read once the reader is closed.
    QCOMPARE(HidEmu::calls().reads, reads);
    QVERIFY(reads > readsBefore);
}

// A handler that runs a nested event loop inside a signal (as the window's boxes do) sees no
// report handled twice, even with a copy of the answer just handled waiting: polled from
// outside, the loop runs the window's timer, which polls again; with the session's own timer
// nothing is polled until the handler returns.
void tst_hidsession::nestedPollInsideSignal_data()
{
    QTest::addColumn<QString>("at"); // the log entry whose handler runs the loop
    QTest::addColumn<bool>("ownTimer");

    for (const bool ownTimer : {false, true}) {
        const char *policy = ownTimer ? "own timer" : "polled from outside";
        QTest::addRow("version, %s", policy) << "version" << ownTimer;
        QTest::addRow("gain received, %s", policy) << "+Gain" << ownTimer;
        QTest::addRow("Ultralight key available, %s", policy) << "?UltralightKey=1" << ownTimer;
        QTest::addRow("the last setting received, %s", policy) << "+FormatLine" << ownTimer;
        QTest::addRow("read finished, %s", policy) << "read" << ownTimer;
    }
}

void tst_hidsession::nestedPollInsideSignal()
{
    QFETCH(QString, at);
    QFETCH(bool, ownTimer);

    Bench plain(QStringLiteral("2.9m"));
    plain.read();
    const QStringList expectedLog = plain.log;
    const QStringList expectedReports = written(plain.reader);

    HidSession::Policy policy;
    if (ownTimer) {
        policy.pollIntervalMs = 5;
        policy.replyPolls = 100;
    }
    Bench bench(QStringLiteral("2.9m"), policy);
    QByteArray lastAnswer;
    QObject::connect(bench.reader, &HidReader::reportRead, bench.reader,
                     [&lastAnswer](const QByteArray &bytes) { lastAnswer = bytes; });
    int readsInLoop = -1;
    const auto nestedLoop = [&] {
        if (bench.log.last() != at || readsInLoop >= 0)
            return;
        bench.reader->injectReport(lastAnswer);
        const int readsBefore = HidEmu::calls().reads;
        QEventLoop loop;
        QTimer windowTimer; // the window's poll timer, or any timer of the application
        int ticks = 0;
        QObject::connect(&windowTimer, &QTimer::timeout, &loop, [&] {
            if (!ownTimer)
                bench.session.poll();
            if (++ticks == 5)
                loop.quit();
        });
        windowTimer.start(policy.pollIntervalMs);
        loop.exec();
        readsInLoop = HidEmu::calls().reads - readsBefore;
    };
    // Connected after the bench's own handlers, so the log already holds this signal.
    QObject::connect(&bench.session, &ReaderSession::versionReceived, &bench.session, nestedLoop);
    QObject::connect(&bench.session, &ReaderSession::settingReceived, &bench.session, nestedLoop);
    QObject::connect(&bench.session, &ReaderSession::settingAvailable, &bench.session, nestedLoop);
    QObject::connect(&bench.session, &ReaderSession::readFinished, &bench.session, nestedLoop);
    bench.session.read();
    if (ownTimer)
        QTRY_COMPARE(bench.log.last(), QStringLiteral("read"));
    else
        bench.run();

    QCOMPARE(readsInLoop, ownTimer ? 0 : 5);
    QCOMPARE(bench.log, expectedLog);
    QCOMPARE(written(bench.reader), expectedReports);
    // Polled from outside, the nested polls read the copy and take it for no answer; with its own
    // timer the session reads it with the next command's polls, or leaves it when none follows.
    const bool lastOfTheRead = at == QLatin1String("+FormatLine") || at == QLatin1String("read");
    QCOMPARE(bench.reader->pendingAnswers(), ownTimer && lastOfTheRead ? 1 : 0);
}

// With a poll interval of its own the session completes a read and a write by itself, one
// read per command while the reader answers at once, and polls nothing while idle.
void tst_hidsession::ownPollTimer()
{
    HidSession::Policy policy;
    policy.pollIntervalMs = 5;
    policy.replyPolls = 100;
    Bench bench(QStringLiteral("2.9m"), policy);
    QSignalSpy reads(&bench.session, &ReaderSession::readFinished);
    QSignalSpy writes(&bench.session, &ReaderSession::writeFinished);
    QSignalSpy failures(&bench.session, &ReaderSession::failed);

    bench.session.read();
    QTRY_COMPARE(reads.count(), 1);
    bench.session.write([] { return edits(); });
    QTRY_COMPARE(writes.count(), 1);
    QCOMPARE(failures.count(), 0);
    QCOMPARE(HidEmu::calls().reads, HidEmu::calls().writes);
    QCOMPARE(bench.reader->model().commitCount(), 1);

    // Ten ticks of a timer as fast as the session's own: an idle session would have polled.
    const int readsWhenIdle = HidEmu::calls().reads;
    int ticks = 0;
    QTimer clock;
    clock.setInterval(policy.pollIntervalMs);
    connect(&clock, &QTimer::timeout, &clock, [&ticks] { ++ticks; });
    clock.start();
    QTRY_VERIFY(ticks >= 10);
    QCOMPARE(HidEmu::calls().reads, readsWhenIdle);
    QCOMPARE(bench.session.pollsLeft(), 0);
}

// A value edited while a write runs reaches every command built after the edit.
void tst_hidsession::editBetweenPolls_data()
{
    QTest::addColumn<int>("after"); // the edit comes once this command has been written
    QTest::addColumn<ConfigEdit>("edit");
    QTest::addColumn<QString>("reports"); // the reports written after the edit, up to the next poll's

    QTest::newRow("gain") << 0x31 << ConfigEdit([](ReaderConfig &c) { c.gain = 30; }) << "321E";
    QTest::newRow("interval") << 0x32 << ConfigEdit([](ReaderConfig &c) { c.scanIntervalMs = 4321; }) << "33E110";
    QTest::newRow("Classic key type and key") << 0x33 << ConfigEdit([](ReaderConfig &c) {
        c.classicKeyType = 'B';
        c.classicKey = QStringLiteral("A0A1A2A3A4A5");
    }) << "3442A0A1A2A3A4A5";
    // The 13.56 MHz answer is compared with the value of the moment: switched off after the
    // command went out, the answer (on) disagrees and firmware 2 sends it once more.
    QTest::newRow("13.56 MHz off while its answer is awaited")
        << 0x42 << ConfigEdit([](ReaderConfig &c) { c.hf13MHz = false; }) << "4202";
}

void tst_hidsession::editBetweenPolls()
{
    QFETCH(int, after);
    QFETCH(ConfigEdit, edit);
    QFETCH(QString, reports);

    Bench bench(QStringLiteral("2.9m"));
    bench.read();
    ReaderConfig desired = edits();
    bench.session.write([&desired] { return desired; });
    bool edited = false;
    for (int i = 0; i < Bench::pollLimit && !edited && bench.session.pollsLeft() > 0; ++i) {
        if (bench.reader->writtenCommands().last() == after) {
            edit(desired);
            edited = true;
            break;
        }
        bench.session.poll();
    }
    QVERIFY(edited);
    bench.reader->clearWrittenReports();
    bench.session.poll();
    QCOMPARE(written(bench.reader), ::reports(reports));
    bench.run();
    QCOMPARE(bench.log.last(), QStringLiteral("written"));
}

// Reports in and out are logged only when asked for, each naming the reader, key bytes masked.
void tst_hidsession::trafficLog()
{
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (qstrcmp(context.category, "vireo.link.hid") == 0)
                messages << text;
        });
    Bench bench(QStringLiteral("2.9m"));
    bench.read();
    const bool silentByDefault = messages.isEmpty();
    QLoggingCategory::setFilterRules(QStringLiteral("vireo.link.hid.debug=true"));
    bench.reader->clearWrittenReports();
    bench.write();
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    QVERIFY(silentByDefault);
    QCOMPARE(bench.log.last(), QStringLiteral("written"));
    const QString path = bench.reader->path();
    QCOMPARE(messages.size(), 2 * bench.reader->writtenReports().size());
    for (int i = 0; i < messages.size(); ++i) {
        const QString &message = messages.at(i);
        QVERIFY2(message.startsWith(path + (i % 2 ? " < 02 " : " > 02 ")), qPrintable(message));
        QVERIFY2(!message.contains("01 23 45") && !message.contains("CA FE") && !message.contains("FF EE DD"),
                 qPrintable(message));
        if (message.contains(" 02 34 "))
            QVERIFY2(message.contains("** **"), qPrintable(message));
    }
}

// A key the reader turns down ends a write with its own signal, and only a write: while
// reading, the same letter is an answer that makes no sense.
void tst_hidsession::keyRefused_data()
{
    QTest::addColumn<bool>("writing");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<QString>("logEnd");

    QTest::newRow("writing") << true << 1 << ">34";
    QTest::newRow("reading") << false << 0 << "rejected:ClassicKey";
}

void tst_hidsession::keyRefused()
{
    QFETCH(bool, writing);
    QFETCH(int, refusals);
    QFETCH(QString, logEnd);

    Bench bench(QStringLiteral("1.4F"));
    bench.reader->setKeyAnswerLetter('P');
    QSignalSpy refused(&bench.session, &ReaderSession::keyRefused);
    if (writing)
        bench.write();
    else
        bench.read();
    QCOMPARE(refused.size(), refusals);
    QCOMPARE(bench.log.last(), logEnd);
    QCOMPARE(bench.session.pollsLeft(), 0);
}

// A reader without a command answers it with a status: its data is no value. The setting stays
// as it was (absent after a fresh read), the traffic log says so, and the read goes on.
void tst_hidsession::readAnswerWithStatus_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("nextReport");

    QTest::newRow("gain") << 0x32 << "Gain"
                          << ">33";
    QTest::newRow("keys") << 0x34 << "ClassicKey"
                          << ">41";
    QTest::newRow("format line, the last") << 0x3A << "FormatLine"
                                           << "read";
    QTest::newRow("LED") << 0x30 << "Led"
                         << ">31";
}

void tst_hidsession::readAnswerWithStatus()
{
    QFETCH(int, command);
    QFETCH(QString, setting);
    QFETCH(QString, nextReport);

    QStringList sessionLog;
    static QStringList *messages = nullptr;
    messages = &sessionLog;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (qstrcmp(context.category, "vireo.session") == 0)
                messages->append(text);
        });
    QLoggingCategory::setFilterRules(QStringLiteral("vireo.session.debug=true"));
    Bench bench(QStringLiteral("2.9m"));
    // Data that would read as a plausible value.
    bench.reader->overrideNextAnswer(quint8(command), QByteArray(58, char(0x29)), 1);
    bench.read();
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    QCOMPARE(bench.log.last(), QStringLiteral("read"));
    const ReaderConfig &reported = bench.session.reported();
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (HidSession::commandSettings(quint8(command)).testFlag(*s)) {
            QVERIFY2(!reported.has(*s), qPrintable(settingName(*s)));
            QVERIFY(!bench.log.contains("+" + settingName(*s)));
        }
    }
    const int sent = int(bench.log.indexOf(QStringLiteral(">%1").arg(command, 2, 16, QLatin1Char('0')).toUpper()));
    QVERIFY(sent >= 0);
    QCOMPARE(bench.log.at(sent + 1), nextReport);
    const QString said = QStringLiteral("answered status 1 - %1 left as it was").arg(setting);
    QVERIFY2(std::any_of(sessionLog.begin(), sessionLog.end(), [&](const QString &m) { return m.contains(said); }),
             qPrintable(sessionLog.join('\n')));
}

QTEST_GUILESS_MAIN(tst_hidsession)
#include "tst_hidsession.moc"
