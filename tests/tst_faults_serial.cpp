// SPDX-License-Identifier: GPL-3.0-or-later

// Faults on the serial link: a reader that is pulled out, answers late or not at all, rejects
// a command, sends garbage, floods the line or ends its lines wrongly, and a port that another
// program holds. The window runs against the emulated reader on a pseudo-terminal; where the
// end of the program matters (one box, the exit code) the real vireocfg runs as a process.

#include "boxcatcher.h"
#include "boxholder.h"
#include "processrecords.h"
#include "ptypeer.h"
#include "ptyreader.h"
#include "quitprobe.h"
#include "settingssandbox.h"
#include "vireoconfig.h"
#include "writefixture.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QSerialPort>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace {

const QString notResponding = QStringLiteral("The device is not responding");
const QString communicationError = QStringLiteral("Device communication error");
const QString disconnected = QStringLiteral("The device has been disconnected");
const QString configRead = QStringLiteral("Config read");
const QString written = QStringLiteral("Configuration has been written");

// The set command that carries the interval edited by editForm.
const char editedInterval[] = "+T1234";

// Every byte value but no line end: 0..255, then 255..0 (a lone CR and a lone LF inside).
QByteArray binaryGarbage()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    QByteArray reversed = bytes;
    std::reverse(reversed.begin(), reversed.end());
    return bytes + reversed;
}

// 64 KiB of every byte value, no line end anywhere in it.
QByteArray flood()
{
    QByteArray bytes;
    for (int i = 0; i < 64 * 1024; ++i)
        bytes += char(i & 0xFF);
    return bytes;
}

// One window on one emulated reader. The window goes first, so that the port closes
// before the pseudo-terminal does.
struct Link
{
    Link() : reader(QStringLiteral("2.9m"), QStringLiteral("ABC123"))
    {
        reader.model().committed = storedSettings();
        reader.model().discardWorking();
        QObject::connect(window.statusBar(), &QStatusBar::messageChanged, window.statusBar(),
                         [this](const QString &message) { messages << message; });
    }

    bool connect() { return window.connectDevice("S/N (CDC-AT @ " + reader.slavePath() + ")"); }
    QString status() const { return window.statusBar()->currentMessage(); }
    void trigger(const char *action) { window.findChild<QAction *>(QLatin1String(action))->trigger(); }
    bool toolBarEnabled() const { return window.findChild<QToolBar *>(QStringLiteral("mainToolBar"))->isEnabled(); }
    int interval() const { return window.findChild<QSpinBox *>(QStringLiteral("intervalSpin"))->value(); }

    // Runs `act` when the reader receives its first command starting with `prefix`.
    void onCommand(const QString &prefix, std::function<void(const QString &)> act)
    {
        auto done = std::make_shared<bool>(false);
        QObject::connect(&reader, &PtyReader::commandReceived, &reader, [=](const QString &command) {
            if (*done || !command.startsWith(prefix))
                return;
            *done = true;
            act(command);
        });
    }

    // Runs the event loop until the status bar shows `message`; false when it does not in time.
    bool waitForMessage(const QString &message)
    {
        QEventLoop loop;
        QObject::connect(window.statusBar(), &QStatusBar::messageChanged, &loop, [&](const QString &shown) {
            if (shown == message)
                loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (status() != message)
            loop.exec();
        return status() == message;
    }

    // Reads the reader's settings; false when the read did not finish.
    bool read() { return connect() && waitForMessage(configRead); }

    PtyReader reader;
    VireoConfig window;
    QStringList messages; // every status-bar message, in order
};

QString boxLine(const QString &text)
{
    return QStringLiteral("box\t%1\tVireo Config\t%2\tOk\tVireoConfig").arg(int(QMessageBox::Critical)).arg(text);
}

} // namespace

class tst_faults_serial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        enterSettingsSandbox();
        qRegisterMetaType<QProcess::ExitStatus>();
    }
    void cleanup() { takeQuitRequest(); }

    void writeInterrupted_data();
    void writeInterrupted();
    void replyWithinLimit_data();
    void replyWithinLimit();
    void replyPastLimit_data();
    void replyPastLimit();
    void errorFollowedByMoreLines_data();
    void errorFollowedByMoreLines();
    void garbageLines_data();
    void garbageLines();
    void floodWithoutLineEnd_data();
    void floodWithoutLineEnd();
    void loneLineEnds_data();
    void loneLineEnds();

    void programEndsOnUnplug_data();
    void programEndsOnUnplug();
    void portHeldByAnotherProgram();
    void portHeldByAnotherInstance();
};

// A write that stops before its last command leaves the reader's settings as they were and is
// never reported as written.
void tst_faults_serial::writeInterrupted_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("at"); // the first set command starting with this meets the fault
    QTest::addColumn<QString>("box");

    const struct
    {
        const char *name;
        const char *at;
    } positions[] = {{"first command", "+m"}, {"middle", "+T"}, {"last command", "+P"}};
    for (const auto &position : positions) {
        QTest::addRow("pulled out at the %s", position.name) << "unplug" << position.at << disconnected;
        QTest::addRow("ERROR at the %s", position.name) << "error" << position.at << communicationError;
        QTest::addRow("no reply to the %s", position.name) << "silence" << position.at << notResponding;
    }
}

void tst_faults_serial::writeInterrupted()
{
    QFETCH(QString, fault);
    QFETCH(QString, at);
    QFETCH(QString, box);

    BoxCatcher boxes;
    Link link;
    QVERIFY(link.read());
    const ReaderSettings before = link.reader.model().committed;
    editForm(link.window);
    if (fault == QLatin1String("error"))
        link.reader.addErrorOn(at);
    link.onCommand(at, [&link, fault](const QString &) {
        if (fault == QLatin1String("unplug"))
            link.reader.setDisconnectAfter(1); // this command is the last the reader takes
        else if (fault == QLatin1String("silence"))
            link.reader.setSilent(true);
    });
    link.reader.clearReceivedCommands();
    link.messages.clear();

    link.trigger("actionWrite");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 10000);
    QVERIFY(takeQuitRequest());

    QCOMPARE(boxes.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("Vireo Config"));
    QCOMPARE(boxes.boxes.first().text, box);
    QVERIFY2(link.reader.receivedCommands().last().startsWith(at),
             qPrintable(link.reader.receivedCommands().join(' ')));
    QCOMPARE(settingsText(link.reader.model().committed), settingsText(before));
    QVERIFY2(!link.messages.contains(written), qPrintable(link.messages.join(" | ")));
    QVERIFY(!link.toolBarEnabled());
    QCOMPARE(boxes.boxes.size(), 1);
}

// A reply that comes well inside the limit (half of it) keeps the exchange going.
void tst_faults_serial::replyWithinLimit_data()
{
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QString>("at");

    QTest::newRow("a query of the read") << false << "+T?";
    QTest::newRow("a set command of the write") << true << editedInterval;
}

void tst_faults_serial::replyWithinLimit()
{
    QFETCH(bool, writing);
    QFETCH(QString, at);

    BoxCatcher boxes;
    Link link;
    const int delay = link.window.replyTimeout().interval() / 2;
    QVERIFY(delay >= 250);
    QElapsedTimer sinceCommand;
    QObject::connect(&link.reader, &PtyReader::commandReceived, &link.reader, [&](const QString &command) {
        // The reply delay applies to the reply of the command just received.
        link.reader.setReplyDelay(command == at ? delay : 0);
        if (command == at)
            sinceCommand.start();
    });
    QVERIFY(link.read());
    if (writing) {
        editForm(link.window);
        link.trigger("actionWrite");
        QVERIFY(link.waitForMessage(written));
        QCOMPARE(link.reader.model().committed.interval, 1234);
    } else {
        QCOMPARE(link.interval(), 250);
    }
    // The reply really waited (less the 5 % a coarse timer may fire early).
    QVERIFY(sinceCommand.isValid());
    QVERIFY2(sinceCommand.elapsed() >= delay * 9 / 10, qPrintable(QString::number(sinceCommand.elapsed())));
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(link.toolBarEnabled());
    QVERIFY(!takeQuitRequest());
}

// A reply that comes after the limit: the time-out box, and the late reply, arriving while the
// user still reads the box, neither carries the exchange on nor brings up a second box.
void tst_faults_serial::replyPastLimit_data()
{
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QByteArray>("lateReply");

    QTest::newRow("a query of the read") << false << "+T?" << QByteArray("+T250\r\nOK\r\n");
    QTest::newRow("a set command of the write") << true << editedInterval << QByteArray("OK\r\n");
}

void tst_faults_serial::replyPastLimit()
{
    QFETCH(bool, writing);
    QFETCH(QString, at);
    QFETCH(QByteArray, lateReply);

    Link link;
    int commandsBeforeLateReply = -1;
    BoxHolder boxes([&] {
        commandsBeforeLateReply = link.reader.receivedCommands().size();
        link.reader.sendRaw(lateReply);
        // Until the program has either let go of the port or answered the late reply;
        // which of the two it was is judged after the box.
        (void)QTest::qWaitFor(
            [&] {
                return !link.window.serialPort().isOpen() ||
                       link.reader.receivedCommands().size() > commandsBeforeLateReply;
            },
            5000);
    });
    QVERIFY(link.read());
    const ReaderSettings before = link.reader.model().committed;
    link.onCommand(at, [&link](const QString &) { link.reader.setSilent(true); });
    link.messages.clear();
    if (writing)
        editForm(link.window);
    link.trigger(writing ? "actionWrite" : "actionRead");

    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 10000);
    QVERIFY(takeQuitRequest());
    QCOMPARE(boxes.boxes.first().text, notResponding);
    QCOMPARE(link.reader.receivedCommands().size(), commandsBeforeLateReply);
    QVERIFY(link.reader.receivedCommands().last().startsWith(at));
    QVERIFY2(!link.messages.contains(configRead) && !link.messages.contains(written),
             qPrintable(link.messages.join(" | ")));
    QCOMPARE(settingsText(link.reader.model().committed), settingsText(before));
    QCOMPARE(boxes.boxes.size(), 1);
}

// "ERROR" ends the exchange, whatever comes after it in the same read.
void tst_faults_serial::errorFollowedByMoreLines_data()
{
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("reading: ERROR twice") << false << QByteArray("ERROR\r\nERROR\r\n");
    QTest::newRow("reading: ERROR, then an answer and OK") << false << QByteArray("ERROR\r\n+T77\r\nOK\r\n");
    QTest::newRow("writing: ERROR twice") << true << QByteArray("ERROR\r\nERROR\r\n");
    QTest::newRow("writing: ERROR, then OK") << true << QByteArray("ERROR\r\nOK\r\n");
}

void tst_faults_serial::errorFollowedByMoreLines()
{
    QFETCH(bool, writing);
    QFETCH(QByteArray, reply);

    BoxCatcher boxes;
    Link link;
    QVERIFY(link.read());
    const ReaderSettings before = link.reader.model().committed;
    const QString at = writing ? QString::fromLatin1(editedInterval) : QStringLiteral("+T?");
    link.onCommand(at, [&link, reply](const QString &) {
        link.reader.setSilent(true);
        link.reader.sendRaw(reply);
    });
    link.messages.clear();
    if (writing)
        editForm(link.window);
    link.trigger(writing ? "actionWrite" : "actionRead");

    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(takeQuitRequest());
    QCOMPARE(boxes.boxes.first().text, communicationError);
    // Give what followed the ERROR every chance to be taken.
    QCoreApplication::processEvents();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(link.reader.receivedCommands().last(), at);
    QCOMPARE(link.interval(), writing ? 1234 : 250);
    QVERIFY2(!link.messages.contains(configRead) && !link.messages.contains(written),
             qPrintable(link.messages.join(" | ")));
    QCOMPARE(settingsText(link.reader.model().committed), settingsText(before));
}

// Lines of binary garbage in every phase: shown as card lines where the protocol takes any
// line for one, ignored elsewhere; the exchange goes on as if they had not come.
void tst_faults_serial::garbageLines_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("at"); // the garbage comes before the reply to this command
    QTest::addColumn<int>("shownAsCards");

    QTest::newRow("identification") << "read"
                                    << "I" << 0;
    QTest::newRow("read") << "read"
                          << "+T?" << 2;
    QTest::newRow("write") << "write" << editedInterval << 0;
    QTest::newRow("idle") << "idle"
                          << "" << 2;
}

void tst_faults_serial::garbageLines()
{
    QFETCH(QString, phase);
    QFETCH(QString, at);
    QFETCH(int, shownAsCards);

    const QByteArray garbage = binaryGarbage();
    const QByteArray lines = garbage.left(256) + "\r\n" + garbage.mid(256) + "\r\n";
    BoxCatcher boxes;
    Link link;
    if (!at.isEmpty())
        link.onCommand(at, [&link, lines](const QString &) { link.reader.sendRaw(lines); });
    QVERIFY(link.read());
    QCOMPARE(link.interval(), 250);
    if (phase == QLatin1String("write")) {
        editForm(link.window);
        link.trigger("actionWrite");
        QVERIFY(link.waitForMessage(written));
        QCOMPARE(link.reader.model().committed.interval, 1234);
        QCOMPARE(link.reader.model().committed.gain, 25);
        QCOMPARE(link.reader.model().committed.formatLine, QByteArray("W%UID%"));
    } else if (phase == QLatin1String("idle")) {
        const int commands = link.reader.receivedCommands().size();
        link.reader.sendRaw(lines);
        QTRY_COMPARE(link.messages.filter(QStringLiteral("Scanned: ")).size(), shownAsCards);
        QCOMPARE(link.reader.receivedCommands().size(), commands);
    }
    QCOMPARE(link.messages.filter(QStringLiteral("Scanned: ")).size(), shownAsCards);
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!takeQuitRequest());
}

// 64 KiB without a line end: the program keeps only a bounded part of it, and the line after
// the flood is understood. A flood that never ends is no reply: the time-out comes.
void tst_faults_serial::floodWithoutLineEnd_data()
{
    QTest::addColumn<bool>("idle");
    QTest::addColumn<QByteArray>("after"); // what follows the flood
    QTest::addColumn<QString>("box");

    QTest::newRow("read: line end, then the answer") << false << QByteArray("\r\n") << QString();
    QTest::newRow("idle: line end, then a card") << true << QByteArray("\r\n0412A7C3\r\n") << QString();
    QTest::newRow("read: no line end ever") << false << QByteArray() << notResponding;
}

void tst_faults_serial::floodWithoutLineEnd()
{
    QFETCH(bool, idle);
    QFETCH(QByteArray, after);
    QFETCH(QString, box);

    // The most the window holds at any time, looked at after each of its reads. The flood starts
    // with a piece shorter than a line may be, and the rest follows once the window has read some
    // of it: however the machine's load cuts the rest into reads, the first read leaves a partial
    // line that the window must hold.
    const int bound = 8 * 1024;
    constexpr int firstPiece = 1024;
    int mostPending = 0;
    QByteArray rest;
    bool answerAfterFlood = false;
    BoxCatcher boxes;
    Link link;
    QObject::connect(&const_cast<QSerialPort &>(link.window.serialPort()), &QSerialPort::readyRead, &link.reader, [&] {
        mostPending = qMax(mostPending, link.window.pendingBytes());
        if (rest.isEmpty())
            return;
        link.reader.sendRaw(std::exchange(rest, QByteArray()));
        if (std::exchange(answerAfterFlood, false)) {
            // The reader held its answer back so that it follows the whole flood.
            bool committed = false;
            link.reader.sendRaw(AtEngine::onTheWire(link.reader.engine().handle("+T?", &committed)));
            link.reader.setSilent(false);
        }
    });
    const QByteArray bytes = flood() + after;
    const auto sendFlood = [&link, &rest, bytes] {
        rest = bytes.mid(firstPiece);
        link.reader.sendRaw(bytes.left(firstPiece));
    };
    if (!idle) {
        link.onCommand(QStringLiteral("+T?"), [&link, &answerAfterFlood, sendFlood, box](const QString &) {
            link.reader.setSilent(true);
            answerAfterFlood = box.isEmpty();
            sendFlood();
        });
    }
    if (!box.isEmpty()) {
        QVERIFY(link.connect());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 10000);
        QVERIFY(takeQuitRequest());
        QCOMPARE(boxes.boxes.first().text, box);
        QVERIFY(!link.messages.contains(configRead));
    } else {
        QVERIFY(link.read());
        QCOMPARE(link.interval(), 250);
        if (idle) {
            sendFlood();
            QTRY_COMPARE(link.messages.filter(QStringLiteral("Scanned: ")), QStringList{"Scanned: 0412A7C3"});
        }
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(!takeQuitRequest());
        QCOMPARE(link.messages.filter(QStringLiteral("Scanned: ")).size(), idle ? 1 : 0);
    }
    QVERIFY2(mostPending > 0 && mostPending <= bound, qPrintable(QString::number(mostPending)));
}

// A reader that ends its lines with a lone CR or LF sends no line at all: the time-out comes
// once, and what it sent stays within bounds.
void tst_faults_serial::loneLineEnds_data()
{
    QTest::addColumn<QByteArray>("lineEnd");

    QTest::newRow("CR") << QByteArray("\r");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("LF CR") << QByteArray("\n\r");
}

void tst_faults_serial::loneLineEnds()
{
    QFETCH(QByteArray, lineEnd);

    BoxCatcher boxes;
    Link link;
    link.reader.setLineEnd(lineEnd);
    QVERIFY(link.connect());
    QTRY_VERIFY(link.reader.receivedCommands().contains(QStringLiteral("I")));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 10000);
    QVERIFY(takeQuitRequest());
    QCOMPARE(boxes.boxes.first().text, notResponding);
    QCOMPARE(link.reader.receivedCommands(), (QStringList{"H", "I"}));
    QVERIFY(link.messages.filter(QStringLiteral("Scanned: ")).isEmpty());
    QCOMPARE(link.window.phase(), int(VireoConfig::Identify));
    QCOMPARE(boxes.boxes.size(), 1);
}

// The real program loses its reader during a read, during a write (before its last command)
// and while idle: one box, the settings the reader keeps unchanged, exit code 0.
void tst_faults_serial::programEndsOnUnplug_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("at"); // the command the reader is pulled out at; empty: once idle

    QTest::newRow("during the read") << "read"
                                     << "+G?";
    QTest::newRow("during the write") << "write"
                                      << "+P";
    QTest::newRow("while idle") << "idle"
                                << "";
}

void tst_faults_serial::programEndsOnUnplug()
{
    QFETCH(QString, moment);
    QFETCH(QString, at);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PtyReader reader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
    QVERIFY(reader.isOpen());
    reader.model().committed = storedSettings();
    reader.model().discardWorking();
    const ReaderSettings before = reader.model().committed;
    if (!at.isEmpty()) {
        QObject::connect(&reader, &PtyReader::commandReceived, &reader, [&reader, at](const QString &command) {
            if (command == at)
                reader.setDisconnectAfter(1);
        });
    }

    const QString steps = moment == QLatin1String("write") ? "Config read:intervalSpin=1234,actionWrite" : "";
    QProcess program;
    program.setProcessEnvironment(probedEnvironment(dir.path(), {}, ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD, steps));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy finished(&program, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    program.start(VIREOCFG_BINARY, {"--port", reader.slavePath()});
    QVERIFY(program.waitForStarted());
    if (at.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(statusRecords(dir.path()).contains("status\tConfig read"), 30000);
        reader.hangUp();
    }
    QVERIFY2(finished.wait(30000), "the program did not end after losing its reader");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QCOMPARE(boxRecords(dir.path()), QStringList{boxLine(disconnected)});
    const QStringList seen = statusRecords(dir.path());
    QVERIFY2(!seen.contains("status\tConfiguration has been written"), qPrintable(seen.join(" | ")));
    QCOMPARE(seen.contains("status\tConfig read"), moment != QLatin1String("read"));
    if (!at.isEmpty())
        QCOMPARE(reader.receivedCommands().last(), at);
    QCOMPARE(settingsText(reader.model().committed), settingsText(before));
}

// A port that another program holds the way serial programs do (a lock file, exclusive
// mode): the program says "Connection failed", exits with 1 and writes nothing to it. Once
// the other program lets go, the same port connects.
void tst_faults_serial::portHeldByAnotherProgram()
{
    PtyPeer peer;
    QVERIFY(peer.isOpen());
    QSerialPort holder;
    holder.setPortName(peer.slavePath());
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess program;
    program.setProcessEnvironment(probedEnvironment(dir.path(), {}, ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD, ""));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(VIREOCFG_BINARY, {"--port", peer.slavePath()});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(boxRecords(dir.path()), QStringList{boxLine("Connection failed")});
    QCOMPARE(peer.received(), QByteArray());

    // The same port, let go of: the program connects and greets the reader.
    holder.close();
    QTemporaryDir again;
    QVERIFY(again.isValid());
    program.setProcessEnvironment(probedEnvironment(again.path(), {}, ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD, ""));
    program.start(VIREOCFG_BINARY, {"--port", peer.slavePath()});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().startsWith("ATH\r"), 30000);
    peer.closeMaster();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
}

// The user starts the program a second time on the port the first one is using.
void tst_faults_serial::portHeldByAnotherInstance()
{
    PtyReader reader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
    QVERIFY(reader.isOpen());
    QTemporaryDir firstDir;
    QTemporaryDir secondDir;
    QVERIFY(firstDir.isValid() && secondDir.isValid());

    QProcess first;
    first.setProcessEnvironment(probedEnvironment(firstDir.path(), {}, ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD, ""));
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy firstFinished(&first, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    first.start(VIREOCFG_BINARY, {"--port", reader.slavePath()});
    QTRY_VERIFY_WITH_TIMEOUT(statusRecords(firstDir.path()).contains("status\tConfig read"), 30000);
    const QStringList commands = reader.receivedCommands();

    QProcess second;
    second.setProcessEnvironment(probedEnvironment(secondDir.path(), {}, ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD, ""));
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy secondFinished(&second, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    second.start(VIREOCFG_BINARY, {"--port", reader.slavePath()});
    QVERIFY(secondFinished.wait(30000));
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(boxRecords(secondDir.path()), QStringList{boxLine("Connection failed")});
    QCOMPARE(reader.receivedCommands(), commands);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(boxRecords(firstDir.path()).isEmpty());

    reader.hangUp();
    QVERIFY(firstFinished.wait(30000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(boxRecords(firstDir.path()), QStringList{boxLine(disconnected)});
}

QTEST_MAIN(tst_faults_serial)
#include "tst_faults_serial.moc"
