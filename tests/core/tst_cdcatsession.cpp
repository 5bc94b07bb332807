// SPDX-License-Identifier: GPL-3.0-or-later

// The CDC-AT session without any window: a QSerialPort on the emulated reader's
// pseudo-terminal, the session reading it. What goes over the wire byte for byte, what the
// session reports and in which order, how it fails, and a handler that spins an event loop.

#include "capabilities.h"
#include "cdcatsession.h"
#include "configprinting.h"
#include "distinctivesettings.h"
#include "logging.h"
#include "ptyreader.h"
#include "readertext.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QtTest>

#include <memory>

// Runs a CDC-AT session against an emulated reader through a real serial port and compares both
// ends: the bytes the reader received and the signals the session emitted. Most tests build a
// SerialLink, call startRead(), wait on a QSignalSpy and then look at the wire, the reported
// settings or the reader's own model. Tests of a write first let a read finish, because the
// session learns the firmware there. Replies arrive through the event loop, so results have to be
// waited for. Line splitting is tested with bytes handed straight to the session, and the masking
// and escaping of text without a session.
Q_DECLARE_METATYPE(Setting)

namespace {

// The settings a serial reader's queries show; the legacy output options are another test's.
ReaderSettings sessionSettings()
{
    // The expected texts further down spell these values out, for example Gain=41,
    // ScanInterval=250 and FormatLine=%UID%-x, in readAndWrite_data() as well as in the journals
    // of signalOrder_data(). Changing a value here means changing those rows too.
    return withDefaultOutputOptions(distinctiveSettings());
}

// What a write sends: every setting different from sessionSettings().
ReaderConfig writtenConfig()
{
    // Each value has its form on the wire in the expected writes: gain 25 becomes "+G=25", the
    // interval 1234 becomes "+T1234", Automatic becomes "+SCAN2", Hid becomes "+IF=H", and the key
    // type goes directly before the digits, as in "+KA0123456789AB".
    ReaderConfig c;
    c.led = false;
    c.buzzer = false;
    c.lf125kHz = false;
    // Stays on, as the reader already has it (Hf13MHz=1 in the first read). The "agrees" row of
    // readBack() relies on this: the reader answers +h1, the configuration says true, and no
    // correction follows.
    c.hf13MHz = true;
    c.gain = 25;
    c.scanMode = ScanMode::Automatic;
    c.scanIntervalMs = 1234;
    c.hostInterface = HostInterface::Hid;
    c.keyboardOutput = KeyboardOutput::Enabled;
    c.classicKeyType = 'A';
    c.classicKey = QStringLiteral("0123456789AB");
    c.ultralightKey = QStringLiteral("CAFEBABE");
    c.plusKey = QStringLiteral("FFEEDDCCBBAA99887766554433221100");
    // An empty format line is still sent, as "+F=" with nothing behind it. readAndWrite() checks
    // that the reader's committed line is then empty, so the old one was really cleared.
    c.formatLine = QString();
    // With everything marked as present, what a write leaves out is due to the firmware and not to
    // a gap in the configuration.
    c.present = allSettings();
    return c;
}

// "H I +m?" as the frames on the wire: "ATH\rATI\rAT+m?\r".
QByteArray frames(const QString &commands)
{
    // Blanks separate the commands, so a command that itself contains a blank cannot be written
    // this way. Each frame ends in a lone CR, whereas the reader's lines end in CR LF.
    QByteArray wire;
    for (const QString &command : commands.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        wire += "AT" + command.toLatin1() + "\r";
    return wire;
}

QString describe(const ReaderConfig &c)
{
    return describeSettings(c);
}

// Traffic and signals in the order they happen. The session's own traffic log gives the
// frames and lines ("> ATI", "< OK", without the port name in front); the signals add
// themselves. Only one journal at a time: it takes the process's message handler.
class Journal
{
public:
    // The port's name is copied here and later used to recognise the log lines, so the port needs
    // its name before a journal is made. SerialLink sets it in its constructor.
    Journal(const CdcAtSession &session, const QSerialPort &port) : portName(port.portName())
    {
        // Set before the handler is installed, because take() is static and finds its journal
        // through this pointer alone.
        current = this;
        QLoggingCategory::setFilterRules(QStringLiteral("vireo.link.cdc.debug=true"));
        previous = qInstallMessageHandler(&Journal::take);
        // Session and journal live in one thread, so these connections call the lambdas directly
        // during the emit. That is what puts a signal between the log lines around it. The lambdas
        // capture this, but their context is the session: the connections last as long as the
        // session does, so it must not emit once the journal is gone.
        QObject::connect(&session, &ReaderSession::versionReceived, &session, [this] { entries << "versionReceived"; });
        QObject::connect(&session, &ReaderSession::identified, &session, [this] { entries << "identified"; });
        QObject::connect(&session, &ReaderSession::settingAvailable, &session, [this](Setting s, bool available) {
            entries << QStringLiteral("available %1 %2").arg(settingName(s)).arg(int(available));
        });
        QObject::connect(&session, &ReaderSession::settingReceived, &session,
                         [this](Setting s) { entries << "received " + settingName(s); });
        QObject::connect(&session, &ReaderSession::cardScanned, &session,
                         [this](const QString &card) { entries << "card " + card; });
        QObject::connect(&session, &ReaderSession::readFinished, &session, [this] { entries << "readFinished"; });
        QObject::connect(&session, &ReaderSession::writeFinished, &session, [this] { entries << "writeFinished"; });
        QObject::connect(&session, &ReaderSession::failed, &session,
                         [this](LinkFailure f) { entries << QStringLiteral("failed %1").arg(int(f)); });
    }
    ~Journal()
    {
        // The earlier handler goes back in first, so that no message reaches take() while the
        // journal is being taken down.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        current = nullptr;
    }

    // Log lines and signals share one list, since two lists would lose the order between them.
    QStringList entries;
    // Log lines that did not name the port.
    QStringList strays;

private:
    // Static because Qt takes a plain function pointer as message handler. A line such as "pts/3 >
    // ATI" on port "pts/3" is stored as "> ATI", which keeps the expected journals independent of
    // the pseudo-terminal the system hands out.
    static void take(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (current && qstrcmp(context.category, "vireo.link.cdc") == 0) {
            const QString prefix = current->portName + ' ';
            if (message.startsWith(prefix))
                current->entries << message.mid(prefix.size());
            else
                current->strays << message;
            // Lines of the session's category end here and do not show up in the test output.
            // Messages of other categories go on to the earlier handler below, so Qt Test still
            // sees warnings.
            return;
        }
        if (previous)
            previous(type, context, message);
    }

    static Journal *current;
    // Shared by the whole process. A second journal made while one exists would get take() itself
    // as the previous handler, and a message of another category would then call take() from
    // take() without end.
    static QtMessageHandler previous;
    QString portName;
};
Journal *Journal::current = nullptr;
QtMessageHandler Journal::previous = nullptr;

// One session on one emulated reader. The reader goes last, so that the port closes
// before the pseudo-terminal does.
struct SerialLink
{
    // Members are built in the order of their declaration: reader, port, session. The session
    // therefore gets the address of a finished port, and on destruction it goes before the port it
    // points to. The serial number given here is the "S/N ABC123" line of the journals.
    explicit SerialLink(const QString &firmware) : reader(firmware, QStringLiteral("ABC123")), session(&port)
    {
        // The model keeps a committed and a working set. Only the committed one is assigned, so
        // the working one is discarded right after it; otherwise it could still hold the values
        // from before.
        reader.model().committed = sessionSettings();
        reader.model().discardWorking();
        QObject::connect(&reader, &PtyReader::bytesReceived, &reader, [this](const QByteArray &b) { wire += b; });
        port.setPortName(reader.slavePath());
        port.setBaudRate(115200);
        // This connection is how the session gets its data. nestedEventLoop() calls the same slot
        // by hand to hand bytes over early.
        QObject::connect(&port, &QSerialPort::readyRead, &session, &CdcAtSession::readAvailable);
    }

    // Opens the port and reads the reader's settings, as a program does after connecting.
    void startRead()
    {
        // A failing QVERIFY2 leaves startRead() only, not the test that called it. The test
        // carries on with a session that has sent nothing and then also fails in its next wait.
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        // Both calls come before any reply. ATH and ATI go out at once; the first query follows
        // after the identification has ended with its OK, since the firmware decides which
        // settings are asked for.
        session.greet();
        session.read();
    }

    PtyReader reader;
    QSerialPort port;
    CdcAtSession session;
    QByteArray wire; // every byte the reader received
};

// The reader's answer to `command` from now on is `bytes`, in one piece, instead of its own.
void replaceReply(PtyReader &reader, const QString &command, const QByteArray &bytes)
{
    // Runs for each command the reader gets, given without its "AT", and switches the reader's own
    // answer off for the matching one and on again for the others. Empty bytes send nothing, which
    // makes plain silence. The connection stays for the reader's lifetime, and with a second call
    // on the same reader the handler connected last would decide about the silence, so use it once
    // per reader.
    QObject::connect(&reader, &PtyReader::commandReceived, &reader, [&reader, command, bytes](const QString &got) {
        reader.setSilent(got == command);
        if (got == command)
            reader.sendRaw(bytes);
    });
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row it added. Slots without such a partner run once.
class tst_cdcatsession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readAndWrite_data();
    void readAndWrite();
    void followsSupport_data();
    void followsSupport();
    void readBack_data();
    void readBack();
    void signalOrder_data();
    void signalOrder();
    void failures_data();
    void failures();
    void hangUp_data();
    void hangUp();
    void nestedEventLoop_data();
    void nestedEventLoop();
    void linesInPiecesOfAnySize();
    void keysMaskedInTheLog_data();
    void keysMaskedInTheLog();
    void serialNumberLine_data();
    void serialNumberLine();
    void readerTextPrintable_data();
    void readerTextPrintable();
    void failureInWords();
};

void tst_cdcatsession::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant and needs their types registered before it
    // records them. failures() and nestedEventLoop() read them back with value<>().
    qRegisterMetaType<Setting>();
    qRegisterMetaType<LinkFailure>();
}

// Per firmware: the bytes of the first read, what it reported, and the bytes of a write.
void tst_cdcatsession::readAndWrite_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("readWire");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QByteArray>("writeWire");

    const QString keys = "ClassicKey=B:A1B2C3D4E5F6 UltralightKey=0A0B0C0D PlusKey=00112233445566778899AABBCCDDEEFF";
    // The order matters as much as the content. A read asks for the interval before the keys,
    // while a write sends the keys before the interval, and "+P" commits after the last set
    // command. The rows are compared byte for byte, so a reordering fails here.
    QTest::newRow("1.0F") << "1.0F" << frames("H I +L? +Z? +G? +T? +K? +SCAN? +F?")
                          << "Led=1 Buzzer=1 Gain=41 ScanMode=manual ScanInterval=250 ClassicKey=B:A1B2C3D4E5F6 "
                             "FormatLine=%UID%-x"
                          << frames("+L0 +Z0 +G=25 +KA0123456789AB +T1234 +SCAN2 +F= +P");
    // The single query "+K?" brings both keys this reader shows, the Classic and the Ultralight
    // one. The write has a separate command for each, and its last frame is the read-back "+h?"
    // after the commit.
    QTest::newRow("2.8m") << "2.8m" << frames("H I +m? +h? +Z? +G? +T? +K? +SCAN? +F?")
                          << "Buzzer=1 Lf125kHz=1 Hf13MHz=1 Gain=41 ScanMode=manual ScanInterval=250 "
                             "ClassicKey=B:A1B2C3D4E5F6 UltralightKey=0A0B0C0D FormatLine=%UID%-x"
                          << frames("+m0 +h1 +Z0 +G=25 +KA0123456789AB +KUCAFEBABE +T1234 +SCAN2 +F= +P +h?");
    QTest::newRow("2.9m") << "2.9m" << frames("H I +m? +h? +L? +Z? +G? +T? +K? +SCAN? +H? +F?")
                          << "Led=1 Buzzer=1 Lf125kHz=1 Hf13MHz=1 Gain=41 ScanMode=manual ScanInterval=250 "
                             "KeyboardOutput=blocked " +
                                 keys + " FormatLine=%UID%-x"
                          << frames("+m0 +h1 +L0 +Z0 +G=25 +KA0123456789AB +KUCAFEBABE "
                                    "+KXFFEEDDCCBBAA99887766554433221100 +T1234 +SCAN2 +F= +H1 +P +h?");
    // Firmware 3.0 has its host interface asked for with "+IF?" and set with "+IF=H"; in the 3.1
    // row "+H?" and "+H1" for the keyboard output take that place. Neither row has gain or key
    // commands, and no read-back follows the commit.
    QTest::newRow("3.0e") << "3.0e" << frames("H I +L? +Z? +T? +SCAN? +IF? +F?")
                          << "Led=1 Buzzer=1 ScanMode=manual ScanInterval=250 HostInterface=cdc FormatLine=%UID%-x"
                          << frames("+L0 +Z0 +T1234 +SCAN2 +F= +IF=H +P");
    QTest::newRow("3.1e") << "3.1e" << frames("H I +L? +Z? +T? +SCAN? +H? +F?")
                          << "Led=1 Buzzer=1 ScanMode=manual ScanInterval=250 KeyboardOutput=blocked "
                             "FormatLine=%UID%-x"
                          << frames("+L0 +Z0 +T1234 +SCAN2 +F= +H1 +P");
}

void tst_cdcatsession::readAndWrite()
{
    QFETCH(QString, firmware);
    QFETCH(QByteArray, readWire);
    QFETCH(QString, reported);
    QFETCH(QByteArray, writeWire);

    SerialLink link(firmware);
    QSignalSpy read(&link.session, &ReaderSession::readFinished);
    QSignalSpy written(&link.session, &ReaderSession::writeFinished);
    QSignalSpy failed(&link.session, &ReaderSession::failed);
    QList<ReaderSession::State> states;
    QObject::connect(&link.session, &ReaderSession::stateChanged, &link.session,
                     [&](ReaderSession::State state) { states << state; });
    // Samples the state from inside the outcome's handler. If the session emitted readFinished
    // before leaving Reading, the list would hold Reading where the second Idle in a row is
    // expected.
    const auto stateAtOutcome = [&] { states << link.session.state(); };
    QObject::connect(&link.session, &ReaderSession::readFinished, &link.session, stateAtOutcome);
    QObject::connect(&link.session, &ReaderSession::writeFinished, &link.session, stateAtOutcome);
    link.startRead();
    QTRY_COMPARE(read.size(), 1);
    QCOMPARE(link.wire, readWire);
    QCOMPARE(link.session.phase(), CdcAtSession::Idle);
    QCOMPARE(link.session.versionText(), firmware);
    QCOMPARE(describe(link.session.reported()), reported);
    // A timer still running in an idle session would report a reader that was never asked anything
    // as not responding.
    QVERIFY(!link.session.replyTimeout().isActive());

    // The write is compared from its first byte, which also shows that it sends no second ATH and
    // ATI.
    link.wire.clear();
    // The session gets a function and not a finished configuration, because it may ask for the
    // current values a second time when it reads a setting back; readBack() counts these calls.
    link.session.write([] { return writtenConfig(); });
    QVERIFY(link.session.isWriting());
    QTRY_COMPARE(written.size(), 1);
    QCOMPARE(link.wire, writeWire);
    QCOMPARE(link.session.phase(), CdcAtSession::Idle);
    QVERIFY(!link.session.replyTimeout().isActive());
    // The wire shows what was sent. This shows that it took effect on the reader and that the
    // commit came after the set command.
    QCOMPARE(link.reader.model().committed.interval, 1234);
    QCOMPARE(link.reader.model().committed.formatLine, QByteArray());
    // Still the one from the first read: the read-back within a write does not count as a finished
    // read.
    QCOMPARE(read.size(), 1);
    QVERIFY(failed.isEmpty());
    // Each outcome is told in the Idle state it changed to.
    using S = ReaderSession::State;
    // Idle comes from the greeting, Reading and Idle from the read, the next Idle is the sample
    // taken at readFinished, and Writing, Idle and the sampled Idle come from the write.
    QCOMPARE(states, QList<S>({S::Idle, S::Reading, S::Idle, S::Idle, S::Writing, S::Idle, S::Idle}));
    link.session.close();
    QCOMPARE(link.session.state(), S::Closed);
}

// The settings the set commands on `wire` carry, and whether a commit followed them.
Settings settingsSet(const QByteArray &wire, bool *committed)
{
    // Longer prefixes first: "+KU" before "+K".
    const QVector<QPair<QByteArray, Setting>> prefixes = {
        {"+m", Setting::Lf125kHz},       {"+h", Setting::Hf13MHz},     {"+L", Setting::Led},
        {"+Z", Setting::Buzzer},         {"+G=", Setting::Gain},       {"+KU", Setting::UltralightKey},
        {"+KX", Setting::PlusKey},       {"+K", Setting::ClassicKey},  {"+T", Setting::ScanInterval},
        {"+SCAN", Setting::ScanMode},    {"+F=", Setting::FormatLine}, {"+IF=", Setting::HostInterface},
        {"+H", Setting::KeyboardOutput},
    };
    // Upper and lower case matter: "+h" is the 13.56 MHz switch, "+H" the keyboard output.
    // "AT+KUCAFEBABE" stops at "+KU", while "AT+KA0123456789AB" matches neither "+KU" nor "+KX"
    // and falls through to "+K".
    Settings set;
    *committed = false;
    // The wire ends in CR, so the split leaves an empty last piece, which matches no prefix.
    for (const QByteArray &frame : wire.split('\r')) {
        if (frame == "AT+P")
            *committed = true;
        for (const auto &prefix : prefixes) {
            // The question mark rules out queries such as the read-back "+h?". Set commands after
            // the commit are left out too, so a correction after the read-back cannot stand in for
            // a setting the write itself forgot.
            if (frame.startsWith("AT" + prefix.first) && !frame.endsWith('?') && !*committed) {
                set |= prefix.second;
                break;
            }
        }
    }
    return set;
}

// For every kind of firmware, a read asks for exactly what support() says the text protocol
// reads, and a write sends exactly what it says the protocol sets, then commits.
void tst_cdcatsession::followsSupport_data()
{
    QTest::addColumn<QString>("firmware");
    // Nine versions with four model letters give 36 rows, each named after its firmware text, so a
    // failure names the combination at once.
    for (const char *version : {"1.0", "1.1", "1.4", "1.5", "1.6", "2.8", "2.9", "3.0", "3.1"}) {
        for (const char *model : {"F", "n", "e", "m"}) {
            const QString firmware = QLatin1String(version) + QLatin1String(model);
            QTest::newRow(qPrintable(firmware)) << firmware;
        }
    }
}

void tst_cdcatsession::followsSupport()
{
    QFETCH(QString, firmware);
    const QVersionNumber version = firmwareFromHidText(firmware);
    Settings readable;
    Settings writable;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        // Just Support::Yes counts as readable. With another answer the setting stays out of the
        // set, and the comparison below fails if the session reports it all the same.
        if (support(*s, version, Link::CdcAt) == Support::Yes)
            readable |= *s;
        if (carries(*s, version, Link::CdcAt))
            writable |= *s;
    }

    SerialLink link(firmware);
    QSignalSpy read(&link.session, &ReaderSession::readFinished);
    QSignalSpy written(&link.session, &ReaderSession::writeFinished);
    link.startRead();
    QTRY_COMPARE(read.size(), 1);
    // The sets have to be equal, so a setting too many fails just like a missing one.
    QCOMPARE(link.session.reported().present, readable);

    link.wire.clear();
    link.session.write([] { return writtenConfig(); });
    QTRY_COMPARE(written.size(), 1);
    bool committed = false;
    // This compares sets and says nothing about the order of the commands, which readAndWrite()
    // and signalOrder() pin down.
    QCOMPARE(settingsSet(link.wire, &committed), writable);
    QVERIFY(committed);
}

// Firmware 2 gets its 13.56 MHz switch read back after the commit, and compared with what
// the configuration says at that moment, not when the write started.
void tst_cdcatsession::readBack_data()
{
    QTest::addColumn<bool>("readerLosesHf");
    QTest::addColumn<bool>("hfAtReadBack");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("committedHf");

    // The write sent +h1, the reader answers 1 and the configuration still says true, so nothing
    // follows the query.
    QTest::newRow("agrees") << false << true << frames("+P +h?") << true;
    // The correction is committed as well, or it is gone at the next power-off.
    QTest::newRow("reader lost it") << true << true << frames("+P +h? +h1 +P") << true;
    // The write queued +h1 while the configuration still said true. The reader answers 1, the
    // configuration now says false, so +h0 goes out, and a second +P makes it last.
    QTest::newRow("changed during the write") << false << false << frames("+P +h? +h0 +P") << false;
}

void tst_cdcatsession::readBack()
{
    QFETCH(bool, readerLosesHf);
    QFETCH(bool, hfAtReadBack);
    QFETCH(QByteArray, tail);
    QFETCH(bool, committedHf);

    SerialLink link(QStringLiteral("2.8m"));
    QSignalSpy read(&link.session, &ReaderSession::readFinished);
    link.startRead();
    QTRY_COMPARE(read.size(), 1);

    if (readerLosesHf) {
        // Only the write's own commit loses the switch.
        auto lost = std::make_shared<bool>(false);
        // The correction brings a second commit. Without the flag that one would switch hf off
        // again and the final check for true would fail. Both sets of the model are cleared, so
        // that the reader holds the loss in its working values as well as in the committed ones.
        // The flag is shared because the lambda outlives this block.
        QObject::connect(&link.reader, &PtyReader::committed, &link.reader, [&link, lost] {
            if (!*lost)
                link.reader.model().committed.hf = link.reader.model().working.hf = false;
            *lost = true;
        });
    }
    // What the configuration says changes once the write has started.
    ReaderConfig desired = writtenConfig();
    int asked = 0;
    QSignalSpy written(&link.session, &ReaderSession::writeFinished);
    link.wire.clear();
    // The function is first called inside write(), while desired still has hf13MHz on. The
    // assignment after the call therefore reaches the second request alone, the one made for the
    // comparison.
    link.session.write([&] {
        ++asked;
        return desired;
    });
    desired.hf13MHz = hfAtReadBack;
    QTRY_COMPARE(written.size(), 1);
    // Only the end is compared here; the commands before the commit are the business of
    // readAndWrite().
    QVERIFY2(link.wire.endsWith(tail), link.wire.constData());
    // The query of the first read was cleared from the wire, so this counts the write's own. A
    // correction is not read back once more.
    QCOMPARE(link.wire.count("AT+h?\r"), 1);
    // Once for the queue, once for the comparison.
    QCOMPARE(asked, 2);
    QCOMPARE(link.reader.model().committed.hf, committedHf);
}

// Every frame out and line in, and the signals among them, for a read and a write.
void tst_cdcatsession::signalOrder_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QStringList>("journal");

    // ATH and ATI leave together, so the first OK belongs to ATH. The version is announced with
    // the banner line, the identification with the serial number line and thus before ATI's own
    // OK. From there on the next query waits for the OK of the one before, and a value is reported
    // as soon as its line is in.
    QTest::newRow("3.0e read") << "3.0e" << false
                               << QStringList{"> ATH",
                                              "> ATI",
                                              "< OK",
                                              "< Vireo RFID reader 3.0e",
                                              "versionReceived",
                                              "< S/N ABC123",
                                              "available Capitalize 0",
                                              "identified",
                                              "< OK",
                                              "> AT+L?",
                                              "< +L1",
                                              "received Led",
                                              "< OK",
                                              "> AT+Z?",
                                              "< +Z1",
                                              "received Buzzer",
                                              "< OK",
                                              "> AT+T?",
                                              "< +T250",
                                              "received ScanInterval",
                                              "< OK",
                                              "> AT+SCAN?",
                                              "< +SCAN=0",
                                              "received ScanMode",
                                              "< OK",
                                              "> AT+IF?",
                                              "< +IF=C",
                                              "received HostInterface",
                                              "< OK",
                                              "> AT+F?",
                                              "< +F=%UID%-x",
                                              "received FormatLine",
                                              "< OK",
                                              "readFinished"};
    // Key digits never reach the log; a key answer shows its setting available first.
    QTest::newRow("1.6F keys") << "1.6F" << false
                               << QStringList{"> ATH",
                                              "> ATI",
                                              "< OK",
                                              "< Vireo RFID reader 1.6F",
                                              "versionReceived",
                                              "< S/N ABC123",
                                              "available Capitalize 0",
                                              "identified",
                                              "< OK",
                                              "> AT+L?",
                                              "< +L1",
                                              "received Led",
                                              "< OK",
                                              "> AT+Z?",
                                              "< +Z1",
                                              "received Buzzer",
                                              "< OK",
                                              "> AT+G?",
                                              "< +G=41",
                                              "received Gain",
                                              "< OK",
                                              "> AT+T?",
                                              "< +T250",
                                              "received ScanInterval",
                                              "< OK",
                                              "> AT+K?",
                                              "< +B************",
                                              "received ClassicKey",
                                              "< +U********",
                                              "available UltralightKey 1",
                                              "received UltralightKey",
                                              "< +X********************************",
                                              "available PlusKey 1",
                                              "received PlusKey",
                                              "< OK",
                                              "> AT+SCAN?",
                                              "< +SCAN=0",
                                              "received ScanMode",
                                              "< OK",
                                              "> AT+F?",
                                              "< +F=%UID%-x",
                                              "received FormatLine",
                                              "< OK",
                                              "readFinished"};
    // Each command waits for its OK. Firmware 3 has no read-back, so the OK to the commit ends the
    // write.
    QTest::newRow("3.1e write") << "3.1e" << true
                                << QStringList{"> AT+L0", "< OK",       "> AT+Z0", "< OK",    "> AT+T1234",
                                               "< OK",    "> AT+SCAN2", "< OK",    "> AT+F=", "< OK",
                                               "> AT+H1", "< OK",       "> AT+P",  "< OK",    "writeFinished"};
    // The key type stays readable and only the digits are starred, one star each. The answer "+h1"
    // to the read-back brings no "received" entry, and writeFinished waits for the OK behind it.
    QTest::newRow("2.8m write, keys masked") << "2.8m" << true
                                             << QStringList{"> AT+m0",
                                                            "< OK",
                                                            "> AT+h1",
                                                            "< OK",
                                                            "> AT+Z0",
                                                            "< OK",
                                                            "> AT+G=25",
                                                            "< OK",
                                                            "> AT+KA************",
                                                            "< OK",
                                                            "> AT+KU********",
                                                            "< OK",
                                                            "> AT+T1234",
                                                            "< OK",
                                                            "> AT+SCAN2",
                                                            "< OK",
                                                            "> AT+F=",
                                                            "< OK",
                                                            "> AT+P",
                                                            "< OK",
                                                            "> AT+h?",
                                                            "< +h1",
                                                            "< OK",
                                                            "writeFinished"};
}

void tst_cdcatsession::signalOrder()
{
    QFETCH(QString, firmware);
    QFETCH(bool, writing);
    QFETCH(QStringList, journal);

    SerialLink link(firmware);
    QSignalSpy read(&link.session, &ReaderSession::readFinished);
    QSignalSpy written(&link.session, &ReaderSession::writeFinished);
    std::unique_ptr<Journal> log;
    // A read is logged from its first frame, so the journal has to exist before startRead(). For a
    // write it is made after the read has finished, or the read's traffic would come first in the
    // list.
    if (!writing)
        log.reset(new Journal(link.session, link.port));
    link.startRead();
    QTRY_COMPARE(read.size(), 1);
    if (writing) {
        log.reset(new Journal(link.session, link.port));
        link.session.write([] { return writtenConfig(); });
        QTRY_COMPARE(written.size(), 1);
    }
    QCOMPARE(log->entries, journal);
    // A line without the port's name in front would be useless in a log of several readers; none
    // may turn up.
    QVERIFY2(log->strays.isEmpty(), qPrintable(log->strays.join('\n')));
}

// A refused command or a reader that goes silent: one failure, reported after the link was
// closed, and nothing after it, even when a handler of the failure runs an event loop (as a
// message box does) while the reader goes on sending.
void tst_cdcatsession::failures_data()
{
    // The command in "at" is written as the reader reports it, without "AT". "wireEnd" is the end
    // of the wire, so it also proves that no further command followed the one that failed.
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QByteArray>("reply"); // empty: silence
    QTest::addColumn<LinkFailure>("failure");
    QTest::addColumn<QByteArray>("wireEnd");

    QTest::newRow("ERROR to the identification")
        << false << "I" << QByteArray("ERROR\r\n") << LinkFailure::CommunicationError << frames("H I");
    // The value and the OK arrive in the same piece as the error. They must be dropped: neither
    // may "+G=30" be reported nor may the OK set off the next query.
    QTest::newRow("ERROR to a query, more lines in the same read")
        << false << "+G?" << QByteArray("ERROR\r\n+G=30\r\nOK\r\n") << LinkFailure::CommunicationError
        << frames("+Z? +G?");
    QTest::newRow("ERROR to a set command")
        << true << "+G=25" << QByteArray("ERROR\r\n") << LinkFailure::CommunicationError << frames("+h1 +Z0 +G=25");
    QTest::newRow("silence after the identification")
        << false << "I" << QByteArray() << LinkFailure::NotResponding << frames("H I");
    // A value alone does not complete a query. Without the closing OK the time-out still has to
    // strike.
    QTest::newRow("a value, then silence")
        << false << "+T?" << QByteArray("+T250\r\n") << LinkFailure::NotResponding << frames("+G? +T?");
    QTest::newRow("silence during a write")
        << true << "+KA0123456789AB" << QByteArray() << LinkFailure::NotResponding << frames("+G=25 +KA0123456789AB");
}

void tst_cdcatsession::failures()
{
    QFETCH(bool, writing);
    QFETCH(QString, at);
    QFETCH(QByteArray, reply);
    QFETCH(LinkFailure, failure);
    QFETCH(QByteArray, wireEnd);

    SerialLink link(QStringLiteral("2.8m"));
    if (!writing)
        replaceReply(link.reader, at, reply);
    QSignalSpy read(&link.session, &ReaderSession::readFinished);
    QSignalSpy written(&link.session, &ReaderSession::writeFinished);
    QSignalSpy received(&link.session, &ReaderSession::settingReceived);
    struct Seen
    {
        bool portOpen, timing;
        int pendingBytes;
    };
    QList<Seen> seen;
    int receivedAtFailure = -1;
    QObject::connect(&link.session, &ReaderSession::failed, &link.session, [&](LinkFailure) {
        // Recorded before the nested loop starts, so it shows the link exactly as a handler finds
        // it: port closed, timer stopped, buffer empty. A second failure inside the loop would add
        // a second record.
        seen << Seen{link.port.isOpen(), link.session.replyTimeout().isActive(), link.session.pendingBytes()};
        receivedAtFailure = received.size();
        // A late reply and another failure while the user reads the box.
        link.reader.sendRaw("+G=30\r\nERROR\r\nOK\r\n");
        QEventLoop box;
        // The zero timer ends the box after it has handled what is pending, so the test needs no
        // user and no fixed delay.
        QTimer::singleShot(0, &box, &QEventLoop::quit);
        box.exec();
    });
    // Connected after the handler above, and slots run in the order of their connection. The spy
    // therefore counts the failure only when the box has closed, and the wait below cannot end
    // while the nested loop is still running.
    QSignalSpy failed(&link.session, &ReaderSession::failed);
    link.startRead();
    if (writing) {
        QTRY_COMPARE(read.size(), 1);
        replaceReply(link.reader, at, reply);
        link.session.write([] { return writtenConfig(); });
    }
    // The silent rows have to sit out a whole reply time-out after the commands before it, hence a
    // limit derived from that time-out.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 3 * CdcAtSession::replyTimeoutMs);
    QCOMPARE(failed.first().first().value<LinkFailure>(), failure);
    QCOMPARE(link.session.lastFailure(), failure);
    QCOMPARE(link.session.state(), ReaderSession::State::Closed);
    QCOMPARE(seen.size(), 1);
    QVERIFY(!seen.first().portOpen);
    QVERIFY(!seen.first().timing);
    QCOMPARE(seen.first().pendingBytes, 0);

    // Gives late bytes and a possible second failure one more chance to be delivered before the
    // counts are checked again.
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
    QVERIFY2(link.wire.endsWith(wireEnd), link.wire.constData());
    QVERIFY(!link.port.isOpen());
    QVERIFY(!link.session.replyTimeout().isActive());
    // The one finished read in the writing rows is the one that had to come before the write.
    QCOMPARE(read.size(), writing ? 1 : 0);
    QVERIFY(written.isEmpty());
    // Nothing after the failure was taken in, neither in its own read nor later.
    QCOMPARE(received.size(), receivedAtFailure);
}

// A handler that runs a nested event loop while more lines arrive: every line is taken in
// once, every query goes out once, nothing stays behind, and the read ends as it would have.
// The port keeps what arrives meanwhile to itself until the handler returns; an owner may
// also hand it over at once, which makes the session take in lines inside the handler.
void tst_cdcatsession::nestedEventLoop_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("handedOverInside");
    QTest::addColumn<int>("spins");

    QTest::newRow("first setting, the port keeps the card") << "first setting" << false << 1;
    // The 2.9m reader is asked ten queries for settings, and "+K?" brings three keys, which makes
    // 10 - 1 + 3 = 12 settings and as many cards.
    QTest::newRow("every setting, the port keeps the cards") << "every setting" << false << 12;
    QTest::newRow("identification, the port keeps the card") << "identified" << false << 1;
    QTest::newRow("first setting, handed over inside") << "first setting" << true << 1;
    QTest::newRow("every setting, handed over inside") << "every setting" << true << 12;
}

void tst_cdcatsession::nestedEventLoop()
{
    QFETCH(QString, where);
    QFETCH(bool, handedOverInside);
    QFETCH(int, spins);

    SerialLink link(QStringLiteral("2.9m"));
    QSignalSpy read(&link.session, &ReaderSession::readFinished);
    QSignalSpy received(&link.session, &ReaderSession::settingReceived);
    QSignalSpy cards(&link.session, &ReaderSession::cardScanned);
    int spun = 0;
    int arrivedInside = 0;
    // Stands for a handler that blocks in an event loop. It counts up before it waits, so with
    // "first setting" a setting that arrives during the wait finds spun at 1 and does not spin
    // again.
    const auto spin = [&] {
        // A card the reader scans now arrives while the handler still runs.
        const QByteArray card = "CARD" + QByteArray::number(++spun);
        link.reader.injectCard(QString::fromLatin1(card));
        // The 2 is for the CR LF behind the card: "CARD1" needs 7 bytes. Other lines may be
        // waiting as well, hence "at least". QSerialPort does not emit readyRead again from within
        // a slot connected to it, so the bytes stay in the port while this waits. If they do not
        // come within five seconds, arrivedInside stays behind and the test fails.
        if (QTest::qWaitFor([&] { return link.port.bytesAvailable() >= card.size() + 2; }, 5000))
            ++arrivedInside;
        // Re-enters the session while it is still emitting a signal. It must neither take the
        // current line in twice nor skip the ones after it.
        if (handedOverInside)
            link.session.readAvailable();
    };
    if (where == QLatin1String("identified")) {
        QObject::connect(&link.session, &ReaderSession::identified, &link.session, spin);
    } else {
        const bool every = where == QLatin1String("every setting");
        // "every" is captured by value because it ends with this block, while the lambda goes on
        // being called during the read.
        QObject::connect(&link.session, &ReaderSession::settingReceived, &link.session, [&, every] {
            if (every || spun == 0)
                spin();
        });
    }
    link.startRead();
    QTRY_COMPARE(read.size(), 1);
    // Waited for separately, as the card injected at the last setting can come in after the read
    // has finished.
    QTRY_COMPARE(cards.size(), spins);

    QCOMPARE(spun, spins);
    QCOMPARE(arrivedInside, spins);
    // A line taken in twice would show up here as a query sent twice or too early.
    QCOMPARE(link.wire, frames("H I +m? +h? +L? +Z? +G? +T? +K? +SCAN? +H? +F?"));
    QStringList cardsSeen;
    for (const QList<QVariant> &c : cards)
        cardsSeen << c.first().toString();
    QStringList expected;
    for (int i = 1; i <= spins; ++i)
        expected << QStringLiteral("CARD%1").arg(i);
    QCOMPARE(cardsSeen, expected);
    QList<Setting> settings;
    for (const QList<QVariant> &r : received)
        settings << r.first().value<Setting>();
    QCOMPARE(settings,
             (QList<Setting>{Setting::Lf125kHz, Setting::Hf13MHz, Setting::Led, Setting::Buzzer, Setting::Gain,
                             Setting::ScanInterval, Setting::ClassicKey, Setting::UltralightKey, Setting::PlusKey,
                             Setting::ScanMode, Setting::KeyboardOutput, Setting::FormatLine}));
    QCOMPARE(read.size(), 1);
    QCOMPARE(link.session.pendingBytes(), 0);
    QCOMPARE(link.port.bytesAvailable(), 0);
}

// A reader that hangs up mid-read: a session told to watch its port says Disconnected at once,
// once, with the port closed; one that is not (the window's) leaves it to the reply time-out.
void tst_cdcatsession::hangUp_data()
{
    QTest::addColumn<bool>("reportPortErrors");
    QTest::addColumn<LinkFailure>("failure");

    QTest::newRow("reported as a disconnection") << true << LinkFailure::Disconnected;
    // Without reportPortErrors() the session does not speak up about the lost port. The query in
    // flight stays unanswered, so the reply time-out ends the read.
    QTest::newRow("left to the owner, then the time-out") << false << LinkFailure::NotResponding;
}

void tst_cdcatsession::hangUp()
{
    QFETCH(bool, reportPortErrors);
    QFETCH(LinkFailure, failure);

    SerialLink link(QStringLiteral("2.8m"));
    if (reportPortErrors)
        link.session.reportPortErrors();
    QSignalSpy failed(&link.session, &ReaderSession::failed);
    QSignalSpy read(&link.session, &ReaderSession::readFinished);
    link.reader.setDisconnectAfter(3);
    link.startRead();
    // The limit leaves room for the reply time-out that the second row has to wait for.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    QCOMPARE(failed.first().first().value<LinkFailure>(), failure);
    QCOMPARE(link.session.lastFailure(), failure);
    QVERIFY(!link.port.isOpen());
    QCOMPARE(read.size(), 0);
}

// The same bytes give the same lines however the port cuts them, line ends and an overlong
// line included: the splitter goes on from where it stopped looking, never past a line end.
void tst_cdcatsession::linesInPiecesOfAnySize()
{
    // Only CR LF ends a line. "BC\r\r\n" gives "BC" without the extra CR, the empty line after it
    // gives nothing, and the lone CR and LF in "D\rE\n" stay part of the text. The 5000 characters
    // are dropped as overlong, yet "F" right behind them arrives. "G\r" stays waiting for its LF.
    const QByteArray stream = "A\r\nBC\r\r\n\r\nD\rE\n\r\n" + QByteArray(5000, 'x') + "\r\nF\r\nG\r";
    const QStringList lines{"A", "BC", "D\rE\n", "F"};
    QBuffer device;
    QVERIFY(device.open(QIODevice::ReadWrite));
    // Piece sizes go up one by one to 80, which puts a cut at each place in the short lines, and
    // then double: 160, 320, 640, 1280, 2560. The next, 5120, is longer than the stream of 5023
    // bytes.
    for (int piece = 1; piece <= stream.size(); piece = piece < 80 ? piece + 1 : piece * 2) {
        // A new session for each size, so nothing is left over from the run before. It has asked
        // for nothing, so it reports the lines as cards, which makes the splitter's output
        // visible. The buffer merely serves as its device; the bytes go in through receive().
        CdcAtSession session(&device);
        QStringList scanned;
        QObject::connect(&session, &ReaderSession::cardScanned, &session,
                         [&scanned](const QString &card) { scanned << card; });
        for (int at = 0; at < stream.size(); at += piece)
            session.receive(stream.mid(at, piece));
        QCOMPARE(scanned, lines);
        // The two bytes are "G\r". The CR is kept, so that the LF in the next call can still
        // complete the line end.
        QCOMPARE(session.pendingBytes(), 2);
        session.receive("\n");
        QCOMPARE(scanned, lines + QStringList{"G"});
        QCOMPARE(session.pendingBytes(), 0);
    }
}

void tst_cdcatsession::keysMaskedInTheLog_data()
{
    // The rows describe the pattern: a plus sign, possibly a K, a type letter, then hex digits in
    // either case, which turn into one star each. Where a part is missing, the text stays as it
    // is.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("logged");

    QTest::newRow("Classic key command") << QByteArray("AT+KA0123456789AB") << "AT+KA************";
    QTest::newRow("Plus key answer, lower case")
        << QByteArray("+X00112233445566778899aabbccddeeff") << "+X" + QString(32, '*');
    QTest::newRow("Ultralight key answer") << QByteArray("+U0A0B0C0D") << "+U********";
    // G is not a hex digit, so the masking ends there and the 4 behind it stays visible.
    QTest::newRow("digits end at a non-digit") << QByteArray("+B12G4") << "+B**G4";
    QTest::newRow("only the first key") << QByteArray("+KA12 +KB34") << "+KA** +KB34";
    QTest::newRow("a key inside a format line") << QByteArray("+F=+A12") << "+F=+A**";
    QTest::newRow("no digits after the type") << QByteArray("+AZ +A") << "+AZ +A";
    QTest::newRow("no key type") << QByteArray("+KK1234 +G=25 +K") << "+KK1234 +G=25 +K";
    // The expected text is built with fromLatin1() because QString reads a plain char literal as
    // UTF-8, in which the single byte 0xe9 is not a valid character.
    QTest::newRow("Latin-1 kept") << QByteArray("+F=\xe9+U1") << QString::fromLatin1("+F=\xe9+U*");
}

void tst_cdcatsession::keysMaskedInTheLog()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, logged);
    QCOMPARE(maskedCdcText(frame), logged);
}

// The serial number is what follows "S/N", without the separator a firmware puts there.
void tst_cdcatsession::serialNumberLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("serial");

    QTest::newRow("blank") << QByteArray("S/N C30") << "C30";
    QTest::newRow("colon and blank") << QByteArray("S/N: C30") << "C30";
    QTest::newRow("equals sign") << QByteArray("S/N=C30") << "C30";
    QTest::newRow("hash, blanks after") << QByteArray("S/N # C30  ") << "C30";
    QTest::newRow("blanks inside kept") << QByteArray("S/N: C 30") << "C 30";
    QTest::newRow("no serial") << QByteArray("S/N") << "";
    QTest::newRow("separator only") << QByteArray("S/N: ") << "";
    // The session keeps the serial number as the reader sent it. Making such characters visible is
    // the task of ReaderText::printable(), tested below.
    QTest::newRow("control characters kept") << QByteArray("S/N A\tB\x1b") << "A\tB\x1b";
    // The lengths are given because a char pointer alone would end at the NUL: 7 bytes for the
    // line, 3 characters for the serial number.
    QTest::newRow("NUL kept") << QByteArray("S/N A\0B", 7) << QString::fromLatin1("A\0B", 3);
}

void tst_cdcatsession::serialNumberLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, serial);

    SerialLink link(QStringLiteral("2.9m"));
    link.reader.setSerialLine(line);
    QSignalSpy identified(&link.session, &ReaderSession::identified);
    link.startRead();
    // Waiting after startRead() is soon enough: replies are delivered by the event loop, which
    // first runs inside wait().
    QVERIFY(identified.wait());
    QCOMPARE(link.session.serialNumber(), serial);
    QCOMPARE(link.session.serialNumber().size(), serial.size());

    QString parsed;
    // The banner has no "S/N", so it must be refused rather than taken for a serial number.
    QVERIFY(!ReaderText::serialFromCdcLine("Vireo RFID reader 2.9m", &parsed));
}

// Reader text as terminals, logs and tab-separated lines show it.
void tst_cdcatsession::readerTextPrintable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "ABC123 2.9m"
                           << "ABC123 2.9m";
    QTest::newRow("tab, CR, LF") << "A\tB\rC\nD"
                                 << "A\\tB\\rC\\nD";
    QTest::newRow("title escape") << "\x1b]0;owned\x07"
                                  << "\\x1b]0;owned\\x07";
    QTest::newRow("clear screen") << "\x1b[2J"
                                  << "\\x1b[2J";
    QTest::newRow("NUL and DEL") << QString::fromLatin1("A\0B\x7f", 4) << "A\\x00B\\x7f";
    // 0x9b is the single-character form of "ESC [" and can start a terminal sequence without an
    // escape character, so escaping the range below 0x20 would not be enough.
    QTest::newRow("C1 control") << QString(QChar(0x9b)) << "\\x9b";
    // Without the doubling, a backslash followed by t would look the same as a tab, which is shown
    // as \t.
    QTest::newRow("backslash doubled") << "A\\t"
                                       << "A\\\\t";
    QTest::newRow("Latin-1 letters kept") << QString::fromLatin1("caf\xe9") << QString::fromLatin1("caf\xe9");
    // Shown as it is, the override would turn the rest around and the text would read "R1exe.jpg".
    QTest::newRow("bidirectional override") << QString::fromUtf8("R1\u202Egpj.exe") << "R1\\u202egpj.exe";
    QTest::newRow("bidirectional isolates and marks")
        << QString::fromUtf8("\u2066A\u2069\u200F\u061C") << "\\u2066A\\u2069\\u200f\\u061c";
    // The en dash U+2013 lies close to the escaped U+200F and U+202E, so this also guards against
    // escaping the whole block instead of the direction characters.
    QTest::newRow("other letters kept") << QString::fromUtf8("\u00e9\u4e2d\u2013")
                                        << QString::fromUtf8("\u00e9\u4e2d\u2013");
}

void tst_cdcatsession::readerTextPrintable()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ReaderText::printable(text), shown);
}

// The names logs and vireoctl's result lines give the failures.
void tst_cdcatsession::failureInWords()
{
    QCOMPARE(ReaderSession::failureText(LinkFailure::NotResponding), QStringLiteral("not responding"));
    QCOMPARE(ReaderSession::failureText(LinkFailure::CommunicationError), QStringLiteral("communication error"));
    QCOMPARE(ReaderSession::failureText(LinkFailure::Disconnected), QStringLiteral("disconnected"));
}

// Serial port, timers and signals need an event loop but no GUI, so the test runs on a machine
// without a display. The moc file has to be included because the class with Q_OBJECT is declared
// in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_cdcatsession)
#include "tst_cdcatsession.moc"
