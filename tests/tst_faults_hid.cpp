// SPDX-License-Identifier: GPL-3.0-or-later

// Faults on the HID link: a reader that is pulled out (hid_read fails), answers late or not at
// all, refuses the commit, or sends reports of another id or cut short. The window runs against
// the hidapi stand-in with its 50 ms poll driven by hand, so every count of polls is exact; where
// the end of the program matters (one box, the exit code) the real vireocfg runs as a process.

#include "boxcatcher.h"
#include "boxholder.h"
#include "hidemu.h"
#include "processrecords.h"
#include "quitprobe.h"
#include "settingssandbox.h"
#include "vireoconfig.h"
#include "writefixture.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

const char readerName[] = "ABC123 (HID @ /dev/hidraw0)";
const QString notResponding = QStringLiteral("The device is not responding");
const QString communicationError = QStringLiteral("Device communication error");
const QString configRead = QStringLiteral("Config read");
const QString written = QStringLiteral("Configuration has been written");

// The commands of a 2.9m reader's read and write.
const QList<int> readChain{1, 67, 66, 48, 49, 50, 51, 52, 65, 53, 58};
const QList<int> writeChain{1, 67, 66, 48, 49, 50, 51, 52, 52, 52, 65, 53, 58, 63};

// Polls the window can make before a test gives up on an exchange.
const int pollLimit = 1000;

// A full-length input report of another id, its bytes all set.
QString foreignReport(int id)
{
    return QString::fromLatin1(QByteArray(1, char(id)).toHex() + QByteArray(63, 'Z').toHex());
}

// One window on one emulated HID reader.
struct Link
{
    explicit Link(const QString &firmware = QStringLiteral("2.9m"))
    {
        HidEmu::reset();
        reader = HidEmu::addReader(firmware, QStringLiteral("ABC123"));
        reader->model().committed = storedSettings();
        reader->model().discardWorking();
        QObject::connect(window.statusBar(), &QStatusBar::messageChanged, window.statusBar(),
                         [this](const QString &message) { messages << message; });
    }

    // One poll step, as the window's 50 ms timer delivers it.
    void poll()
    {
        QTimerEvent event(window.pollTimer());
        QCoreApplication::sendEvent(&window, &event);
    }
    // Polls until no answer is outstanding and none is waiting, or a box has come up.
    void runExchange(const QList<CaughtBox> &boxes)
    {
        for (int i = 0; i < pollLimit && (window.pollsLeft() > 0 || reader->pendingAnswers() > 0) && boxes.isEmpty();
             ++i)
            poll();
    }
    bool connect() { return window.connectDevice(QLatin1String(readerName)); }
    void trigger(const char *action) { window.findChild<QAction *>(QLatin1String(action))->trigger(); }
    QString status() const { return window.statusBar()->currentMessage(); }
    bool toolBarEnabled() const { return window.findChild<QToolBar *>(QStringLiteral("mainToolBar"))->isEnabled(); }

    // Runs `act` when the program writes its first report with this command from now on.
    void onCommand(int command, std::function<void()> act)
    {
        auto done = std::make_shared<bool>(false);
        QObject::connect(reader, &HidReader::reportWritten, reader, [=](const QByteArray &report) {
            if (*done || quint8(report.at(1)) != command)
                return;
            *done = true;
            act();
        });
    }

    HidReader *reader = nullptr;
    VireoConfig window;
    QStringList messages; // every status-bar message, in order
};

} // namespace

class tst_faults_hid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { enterSettingsSandbox(); }
    void cleanup() { takeQuitRequest(); }

    void writeInterrupted_data();
    void writeInterrupted();
    void lateAnswerAfterTimeOut_data();
    void lateAnswerAfterTimeOut();
    void foreignAndShortReports_data();
    void foreignAndShortReports();
    void refusedSetCommand_data();
    void refusedSetCommand();
    void answerForAnotherCommand_data();
    void answerForAnotherCommand();

    void programEndsOnUnplug_data();
    void programEndsOnUnplug();
};

// A write that stops before its last command, or whose commit the reader refuses, leaves the
// reader's settings as they were and is never reported as written.
void tst_faults_hid::writeInterrupted_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("at"); // the command that meets the fault
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("status");

    const struct
    {
        const char *name;
        int at;
    } positions[] = {{"first set command", 67}, {"middle", 51}, {"last command before the commit", 58}};
    for (const auto &position : positions) {
        QTest::addRow("pulled out at the %s", position.name)
            << "unplug" << position.at << communicationError << QString();
        QTest::addRow("no answer to the %s", position.name) << "silence" << position.at << notResponding << QString();
    }
    QTest::newRow("commit refused") << "refuse" << 63 << QString() << "Config write error 5";
}

void tst_faults_hid::writeInterrupted()
{
    QFETCH(QString, fault);
    QFETCH(int, at);
    QFETCH(QString, box);
    QFETCH(QString, status);

    BoxCatcher boxes;
    Link link;
    QVERIFY(link.connect());
    link.runExchange(boxes.boxes);
    QCOMPARE(link.status(), configRead);
    const ReaderSettings before = link.reader->model().committed;
    editForm(link.window);
    link.reader->setCommitStatus(fault == QLatin1String("refuse") ? 5 : 0);
    link.onCommand(at, [&link, fault] {
        if (fault == QLatin1String("unplug"))
            link.reader->failReads();
        else if (fault == QLatin1String("silence"))
            link.reader->setSilent(true);
    });
    link.reader->clearWrittenReports();
    link.messages.clear();

    link.trigger("actionWrite");
    link.runExchange(boxes.boxes);

    QCOMPARE(link.reader->writtenCommands().last(), at);
    QCOMPARE(settingsText(link.reader->model().committed), settingsText(before));
    QVERIFY2(!link.messages.contains(written), qPrintable(link.messages.join(" | ")));
    QVERIFY(!link.toolBarEnabled());
    if (box.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(link.status(), status);
        QVERIFY(!takeQuitRequest());
        return;
    }
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("Vireo Config"));
    QCOMPARE(boxes.boxes.first().text, box);
    QVERIFY(takeQuitRequest());
    // The poll goes on while the program ends; it brings up nothing more.
    for (int i = 0; i < 20; ++i)
        link.poll();
    QCOMPARE(boxes.boxes.size(), 1);
}

// An answer that comes after the nine polls, while the user still reads the time-out box,
// neither carries the exchange on nor brings up a second box.
void tst_faults_hid::lateAnswerAfterTimeOut_data()
{
    QTest::addColumn<bool>("writing");

    QTest::newRow("read") << false;
    QTest::newRow("write") << true;
}

void tst_faults_hid::lateAnswerAfterTimeOut()
{
    QFETCH(bool, writing);

    constexpr int late = 20; // polls before the answer shows, more than twice the limit
    Link link;
    BoxHolder boxes([&link] {
        for (int i = 0; i < 2 * late; ++i)
            link.poll();
    });
    QVERIFY(link.connect());
    link.runExchange(boxes.boxes);
    QCOMPARE(link.status(), configRead);
    const ReaderSettings before = link.reader->model().committed;
    constexpr int at = 51;
    QObject::connect(link.reader, &HidReader::reportWritten, link.reader, [&link](const QByteArray &report) {
        // Applies to the answer to the report just written.
        link.reader->setAnswerDelay(quint8(report.at(1)) == at ? late : 0);
    });
    link.reader->clearWrittenReports();
    link.messages.clear();
    if (writing)
        editForm(link.window);

    link.trigger(writing ? "actionWrite" : "actionRead");
    link.runExchange(boxes.boxes);

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().text, notResponding);
    QVERIFY(takeQuitRequest());
    QCOMPARE(link.reader->writtenCommands().last(), at);
    QVERIFY2(!link.messages.contains(configRead) && !link.messages.contains(written),
             qPrintable(link.messages.join(" | ")));
    QCOMPARE(settingsText(link.reader->model().committed), settingsText(before));
}

// Input reports of another id count as polls without an answer; a report too short to hold
// the status is no answer; data missing from a short answer reads as zeros, never as what an
// earlier report left behind.
void tst_faults_hid::foreignAndShortReports_data()
{
    QTest::addColumn<bool>("writing");
    QTest::addColumn<int>("at");
    QTest::addColumn<QStringList>("reports"); // read before the reader's own answer to `at`, unpadded
    QTest::addColumn<bool>("ownAnswer");
    QTest::addColumn<QString>("form"); // "name=value" of a line edit or spin box; empty: none
    QTest::addColumn<QString>("box");  // empty: the exchange completes

    QStringList eight;
    for (int i = 0; i < 8; ++i)
        eight << foreignReport(i % 2 ? 1 : 3);
    QTest::newRow("eight reports of other ids before an answer")
        << false << 51 << eight << true << "intervalSpin=250" << QString();
    QTest::newRow("nine reports of other ids before an answer")
        << false << 51 << (eight << foreignReport(0)) << true << QString() << notResponding;
    // Binary garbage with the answers' id and a code no command has.
    QTest::newRow("garbage report before an answer")
        << false << 51 << QStringList{"02FF" + QString::fromLatin1(QByteArray(62, char(0xA5)).toHex())} << true
        << "intervalSpin=250" << QString();
    QTest::newRow("short answer after a long report")
        << false << 58 << QStringList{foreignReport(1), QStringLiteral("023A00000000") + QByteArray("AB").toHex()}
        << false << "fmtEdit=AB" << QString();
    QTest::newRow("answer of the header alone")
        << false << 58 << QStringList{"023A00000000"} << false << "fmtEdit=" << QString();
    QTest::newRow("report cut before its status, then the answer")
        << false << 51 << QStringList{"0233"} << true << "intervalSpin=250" << QString();
    QTest::newRow("report id alone, then the answer")
        << false << 51 << QStringList{"02"} << true << "intervalSpin=250" << QString();
    QTest::newRow("commit answer cut before its status")
        << true << 63 << QStringList{"023F"} << false << QString() << notResponding;
    // Answers nobody asked for count as empty polls, and report nothing.
    QTest::newRow("stray commit answer during a read")
        << false << 51 << QStringList{"023F00000000"} << true << "intervalSpin=250" << QString();
    QTest::newRow("stray answer of an earlier command during a write")
        << true << 51 << QStringList{"023200000000" + QByteArray("\x12").toHex()} << true << "intervalSpin=1234"
        << QString();
}

void tst_faults_hid::foreignAndShortReports()
{
    QFETCH(bool, writing);
    QFETCH(int, at);
    QFETCH(QStringList, reports);
    QFETCH(bool, ownAnswer);
    QFETCH(QString, form);
    QFETCH(QString, box);

    BoxCatcher boxes;
    Link link;
    const auto inject = [&link, at, reports, ownAnswer] {
        auto done = std::make_shared<bool>(false);
        QObject::connect(link.reader, &HidReader::reportWritten, link.reader, [=, &link](const QByteArray &report) {
            const bool hit = !*done && quint8(report.at(1)) == at;
            // Silence applies to the answer to the report just written.
            link.reader->setSilent(hit && !ownAnswer);
            if (!hit)
                return;
            *done = true;
            for (const QString &bytes : reports)
                link.reader->injectRawReport(QByteArray::fromHex(bytes.toLatin1()));
        });
    };
    if (writing) {
        QVERIFY(link.connect());
        link.runExchange(boxes.boxes);
        QCOMPARE(link.status(), configRead);
        editForm(link.window);
        link.reader->clearWrittenReports();
        link.messages.clear();
        inject();
        link.trigger("actionWrite");
    } else {
        inject();
        QVERIFY(link.connect());
    }
    const ReaderSettings before = link.reader->model().committed;
    link.runExchange(boxes.boxes);

    if (!form.isEmpty()) {
        const QString name = form.section(QLatin1Char('='), 0, 0);
        const QString value = form.section(QLatin1Char('='), 1);
        QObject *object = link.window.findChild<QObject *>(name);
        QVERIFY2(object, qPrintable(name));
        if (auto *spin = qobject_cast<QSpinBox *>(object))
            QCOMPARE(QString::number(spin->value()), value);
        else
            QCOMPARE(qobject_cast<QLineEdit *>(object)->text(), value);
    }
    if (box.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(link.status(), writing ? written : configRead);
        QVERIFY2(!link.messages.contains(writing ? configRead : written), qPrintable(link.messages.join(" | ")));
        QCOMPARE(link.reader->writtenCommands(), writing ? writeChain : readChain);
        QVERIFY(!takeQuitRequest());
        return;
    }
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().text, box);
    QVERIFY(takeQuitRequest());
    QCOMPARE(link.reader->writtenCommands().last(), at);
    QVERIFY2(!link.messages.contains(configRead) && !link.messages.contains(written),
             qPrintable(link.messages.join(" | ")));
    QCOMPARE(settingsText(link.reader->model().committed), settingsText(before));
}

// A set command the reader answers with a non-zero status ends the write there: the status is
// shown, the commit is not sent, and nothing the write sent is kept.
void tst_faults_hid::refusedSetCommand_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("at");
    QTest::addColumn<quint32>("status");

    for (int command : {67, 66, 48, 49, 50, 51, 52, 65, 53, 58})
        QTest::addRow("2.9m, command %d", command) << "2.9m" << command << quint32(3);
    QTest::newRow("1.0F, block number") << "1.0F" << 57 << quint32(7);
    QTest::newRow("3.0e, host interface") << "3.0e" << 68 << quint32(1);
    QTest::newRow("2.9m, status FFFFFFFF") << "2.9m" << 51 << quint32(0xFFFFFFFF);
}

void tst_faults_hid::refusedSetCommand()
{
    QFETCH(QString, firmware);
    QFETCH(int, at);
    QFETCH(quint32, status);

    BoxCatcher boxes;
    Link link(firmware);
    QVERIFY(link.connect());
    link.runExchange(boxes.boxes);
    QCOMPARE(link.status(), configRead);
    const ReaderSettings before = link.reader->model().committed;
    editForm(link.window);
    link.reader->refuseCommand(quint8(at), status);
    link.reader->clearWrittenReports();
    link.messages.clear();

    link.trigger("actionWrite");
    link.runExchange(boxes.boxes);

    QCOMPARE(link.reader->writtenCommands().last(), at);
    QVERIFY(!link.reader->writtenCommands().contains(63));
    QCOMPARE(link.status(), QStringLiteral("Config write error %1").arg(status));
    QVERIFY2(!link.messages.contains(written), qPrintable(link.messages.join(" | ")));
    QCOMPARE(settingsText(link.reader->model().committed), settingsText(before));
    QCOMPARE(link.reader->model().commitCount(), 0);
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!takeQuitRequest());
}

// An answer that carries another command's code is no answer: the exchange neither stalls nor
// goes on from the wrong step; the time-out comes and nothing is reported as done.
void tst_faults_hid::answerForAnotherCommand_data()
{
    QTest::addColumn<bool>("writing");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("code");

    QTest::newRow("read: a code no command has") << false << 51 << 0x7E;
    QTest::newRow("read: the host interface, never queried") << false << 51 << 68;
    QTest::newRow("read: the commit, status 0") << false << 53 << 63;
    QTest::newRow("write: the command before") << true << 51 << 50;
    QTest::newRow("write: the commit, status 0") << true << 58 << 63;
}

void tst_faults_hid::answerForAnotherCommand()
{
    QFETCH(bool, writing);
    QFETCH(int, at);
    QFETCH(int, code);

    BoxCatcher boxes;
    Link link;
    if (writing) {
        QVERIFY(link.connect());
        link.runExchange(boxes.boxes);
        QCOMPARE(link.status(), configRead);
        editForm(link.window);
        link.reader->clearWrittenReports();
        link.messages.clear();
    }
    const ReaderSettings before = link.reader->model().committed;
    link.reader->answerWithCode(quint8(at), quint8(code));
    if (writing)
        link.trigger("actionWrite");
    else
        QVERIFY(link.connect());
    link.runExchange(boxes.boxes);

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().text, notResponding);
    QVERIFY(takeQuitRequest());
    QCOMPARE(link.reader->writtenCommands().last(), at);
    QCOMPARE(link.reader->writtenCommands().count(at), 1);
    QVERIFY2(!link.messages.contains(configRead) && !link.messages.contains(written),
             qPrintable(link.messages.join(" | ")));
    QCOMPARE(settingsText(link.reader->model().committed), settingsText(before));
}

// The real program loses its reader (hid_read fails) during a read, during a write before its
// commit, and while idle: one box, the settings the reader keeps unchanged, exit code 0.
void tst_faults_hid::programEndsOnUnplug_data()
{
    QTest::addColumn<QString>("unplugAfter"); // VIREO_EMU_HID_UNPLUG_AFTER: reports written[:reads more]
    QTest::addColumn<bool>("writing");
    QTest::addColumn<int>("lastCommand");
    QTest::addColumn<bool>("readFinished");

    QTest::newRow("during the read") << "5" << false << 49 << false;
    // The read's 11 reports, then the write's up to the format line: the commit never goes out.
    QTest::newRow("during the write") << "24" << true << 58 << true;
    // The read's 11 reports, then 20 polls (about a second) with nothing going on.
    QTest::newRow("while idle") << "11:20" << false << 58 << true;
}

void tst_faults_hid::programEndsOnUnplug()
{
    QFETCH(QString, unplugAfter);
    QFETCH(bool, writing);
    QFETCH(int, lastCommand);
    QFETCH(bool, readFinished);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString state = dir.filePath("readers.state");
    const QByteArray stateBefore = "[ABC123]\ninterval=250\ngain=41\n";
    {
        QFile file(state);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stateBefore);
    }
    const QString hidLog = dir.filePath("hid.log");
    QProcessEnvironment env = probedEnvironment(dir.path(), {HIDAPI_EMU_PRELOAD}, ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD,
                                                writing ? "Config read:intervalSpin=1234,actionWrite" : "");
    env.insert("VIREO_EMU_HID", "ABC123=2.9m");
    env.insert("VIREO_EMU_HID_LOG", hidLog);
    env.insert("VIREO_EMU_STATE", state);
    env.insert("VIREO_EMU_HID_UNPLUG_AFTER", unplugAfter);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(VIREOCFG_BINARY, QStringList());
    QVERIFY2(program.waitForFinished(60000), "the program did not end after losing its reader");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QCOMPARE(boxRecords(dir.path()), QStringList{QStringLiteral("box\t%1\tVireo Config\t%2\tOk\tVireoConfig")
                                                     .arg(int(QMessageBox::Critical))
                                                     .arg(communicationError)});
    const QStringList seen = statusRecords(dir.path());
    QVERIFY2(!seen.contains("status\tConfiguration has been written"), qPrintable(seen.join(" | ")));
    QCOMPARE(seen.contains("status\tConfig read"), readFinished);

    QList<int> sent;
    for (const QString &line : fileLines(hidLog))
        sent << quint8(QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1()).at(1));
    QCOMPARE(sent.last(), lastCommand);
    QVERIFY(!sent.contains(63));
    QFile file(state);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stateBefore);
}

QTEST_MAIN(tst_faults_hid)
#include "tst_faults_hid.moc"
