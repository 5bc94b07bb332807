// SPDX-License-Identifier: GPL-3.0-or-later
// File > Open Profile... / Save Profile... and Help > Save Log... on the real window against
// emulated readers on both links: what a saved profile holds and how it is stored, what an
// opened one does to the form (and that nothing reaches the reader before Write), a profile
// carried from one reader to another, and the traffic log. The file dialog is the test's own.

#include "boxcatcher.h"
#include "configprinting.h"
#include "distinctivesettings.h"
#include "filechooser.h"
#include "formstate.h"
#include "hidemu.h"
#include "privatefile.h"
#include "processrecords.h"
#include "profile.h"
#include "ptyreader.h"
#include "settingssandbox.h"
#include "trafficlog.h"
#include "vireoconfig.h"

#include "cdcatsession.h"
#include "hidsession.h"
#include "logging.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

// Upper limit for waiting on a whole read or write. The waits run the event loop and end as soon
// as their condition holds, so a generous value costs time only when a test fails.
constexpr int exchangeTimeoutMs = 20000;
// These words serve as data column values and to pick the link, and save() also compares them with
// the link recorded in the profile, so they must stay equal to what the program writes there.
const char cdcLink[] = "cdc";
const char hidLink[] = "hid";

// Reader settings that differ from the form's initial state wherever they can, SAK output aside.
ReaderSettings profileSettings()
{
    // With SAK off, the legacy row of open_data() can turn it on and see uidsakCheck=1 among the
    // changes, and the 1.0F row of save_data() expects Sak=0.
    ReaderSettings s = distinctiveSettings();
    s.sak = false;
    return s;
}

// The key digits of profileSettings() as the links carry them: none may reach a log.
const QStringList secretKeys = {QStringLiteral("A1B2C3D4E5F6"), QStringLiteral("0A0B0C0D"),
                                QStringLiteral("00112233445566778899AABBCCDDEEFF"), QStringLiteral("A1 B2 C3 D4 E5 F6"),
                                QStringLiteral("0A 0B 0C 0D")};

// The present settings of a configuration as "Name=value" words, in the form's order.
QString describe(const ReaderConfig &c)
{
    return describeSettings(c);
}

// What changed between two form states, as "name=value" words.
QString changes(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    // QMap iterates in key order, so the words come out sorted by widget name and expected strings
    // must be written in that order. A gain going from 41 to 25 yields "gainSpin=25".
    QStringList words;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A name missing from `before` counts as an empty value there, so it is listed unless it
        // is empty in `after` too. Names that vanish from `after` are not reported.
        if (before.value(it.key()) != it.value())
            words << it.key() + QLatin1Char('=') + it.value();
    }
    return words.join(QLatin1Char(' '));
}

// Entries of a menu: action names and "separator".
QString entries(const QMenu *menu)
{
    // The names follow the order of the menu, so comparing the joined string checks the position
    // of the entries as well as their presence.
    QStringList names;
    for (const QAction *action : menu->actions())
        names << (action->isSeparator() ? QStringLiteral("separator") : action->objectName());
    return names.join(QLatin1Char(' '));
}

// One emulated reader on either link, with the settings given.
struct Reader
{
    // The settings are placed straight in the model instead of being sent over the link, so they
    // do not count in sent(). Exactly one of `pty` and `hid` is set, and sent() relies on that to
    // pick its counter.
    Reader(const QString &link, const QString &firmware, const QString &serial, const ReaderSettings &settings)
    {
        // The display name is what readWindow() passes to connectDevice(), so its layout must
        // match what the window accepts. The serial link shows the literal "S/N" in place of a
        // serial number, while the HID name starts with the real one.
        if (link == QLatin1String(cdcLink)) {
            pty = std::make_unique<PtyReader>(firmware, serial);
            model = &pty->model();
            displayName = QStringLiteral("S/N (CDC-AT @ %1)").arg(pty->slavePath());
        } else {
            hid = HidEmu::addReader(firmware, serial);
            model = &hid->model();
            path = hid->path();
            displayName = QStringLiteral("%1 (HID @ %2)").arg(serial, path);
        }
        // Committed settings go in first and working ones are discarded after, so no working state
        // from before the assignment is left on the reader.
        model->committed = settings;
        model->discardWorking();
    }

    // Commands or reports the program has sent so far.
    int sent() const { return pty ? pty->receivedCommands().size() : hid->writtenReports().size(); }

    // Owned here, unlike `hid`, which comes from the emulation and is dropped by HidEmu::reset()
    // in init() and cleanup(). `model` points into whichever of the two exists and lives no longer
    // than it.
    std::unique_ptr<PtyReader> pty;
    HidReader *hid = nullptr;
    ReaderModel *model = nullptr;
    QString path;
    QString displayName;
};

// A window connected to `reader` that has read its configuration.
std::unique_ptr<VireoConfig> readWindow(const Reader &reader)
{
    // Returns null when the connection is refused or the read does not finish in time, so callers
    // check the result before use. They declare the reader before the window, which makes the
    // window go first at the end of the scope, while its reader still exists.
    auto window = std::make_unique<VireoConfig>();
    if (!window->connectDevice(reader.displayName))
        return nullptr;
    const QStatusBar *status = window->statusBar();
    // The wait keeps this thread's event loop running, which lets the window and an emulated
    // reader in the same process exchange data.
    if (!QTest::qWaitFor([status] { return status->currentMessage() == QLatin1String("Config read"); },
                         exchangeTimeoutMs))
        return nullptr;
    return window;
}

// The names are object names from the form. An unknown one gives null, and the callers use the
// result directly, so a renamed action must be renamed here too.
QAction *action(const VireoConfig &window, const char *name)
{
    return window.findChild<QAction *>(QLatin1String(name));
}

// Writes `profile` to the reader behind `reader` without any window, as a headless program
// does: read, lay the profile's settings over what the reader has, write that, done.
bool writeHeadless(const QString &link, const Reader &reader, const Profile &profile)
{
    // Declared before `session` so that it is destroyed after it: the serial session works on a
    // pointer to this port.
    QSerialPort port;
    std::unique_ptr<ReaderSession> session;
    if (link == QLatin1String(cdcLink)) {
        port.setPortName(reader.pty->slavePath());
        port.setBaudRate(115200);
        // The session is owned by `session` from the next line on. The typed pointer is kept
        // because greet() and readAvailable() are called on the serial class, not on the common
        // base.
        auto *cdc = new CdcAtSession(&port);
        session.reset(cdc);
        // Connected before the port opens, so that bytes arriving right after opening already have
        // a receiver.
        QObject::connect(&port, &QSerialPort::readyRead, cdc, &CdcAtSession::readAvailable);
        if (!port.open(QIODevice::ReadWrite))
            return false;
        cdc->greet();
    } else {
        // Tighter polling than a real device would need keeps the exchange with the emulated
        // reader short.
        HidSession::Policy fast;
        fast.pollIntervalMs = 5;
        fast.replyPolls = 100;
        auto *hid = new HidSession(fast);
        session.reset(hid);
        if (!hid->openPath(reader.path.toLocal8Bit()))
            return false;
    }
    // Both spies exist before read() and write() are called, so a signal emitted during the call
    // itself is still recorded.
    QSignalSpy read(session.get(), &ReaderSession::readFinished);
    QSignalSpy written(session.get(), &ReaderSession::writeFinished);
    session->read();
    // wait() reports only signals that arrive while it waits. If the read had already finished
    // inside read(), it would time out and return false, and the isEmpty() check then tells that
    // case from a real failure.
    if (!read.wait(exchangeTimeoutMs) && read.isEmpty())
        return false;
    // The plan depends on the firmware, which the session has reported by now, and on the link,
    // since both decide which settings the reader has. Planning therefore cannot move above the
    // read.
    const ProfilePlan plan =
        planProfile(profile.settings, session->firmware(), link == QLatin1String(cdcLink) ? Link::CdcAt : Link::Hid);
    // A refused plan ends here, before anything is written, so the target keeps its settings.
    if (plan.isRefused())
        return false;
    // Starting from what the target reported means that settings the profile does not carry keep
    // the target's values instead of falling back to defaults.
    const ReaderConfig desired = plan.apply(session->reported());
    // The lambda holds its own copy of the configuration, so it stays valid whenever the session
    // calls it.
    session->write([desired] { return desired; });
    if (!written.wait(exchangeTimeoutMs) && written.isEmpty())
        return false;
    session->close();
    return true;
}

// Drives the standard file dialogs the way a user does: `act` runs on each one once it shows.
class DialogDriver : public QObject
{
public:
    // The filter sits on the application because the dialog is created inside the program's own
    // action handler, where a test has no pointer to it. It works as long as this object lives. In
    // the initializer, the inner `act` is the parameter and the outer one the member.
    explicit DialogDriver(std::function<void(QFileDialog *)> act) : act(std::move(act))
    {
        qApp->installEventFilter(this);
    }
    ~DialogDriver() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the events of the whole application. The cast gives null for anything
        // that is not a file dialog, so other widgets pass untouched.
        auto *dialog = qobject_cast<QFileDialog *>(watched);
        if (dialog && event->type() == QEvent::Show) {
            // A filter runs before the dialog has handled its own Show event, so acting here would
            // be too early. The zero timer postpones `act` until the event loop runs again. With
            // the dialog as its context the timer is dropped if the dialog dies, and the guard
            // covers a dialog already being torn down.
            QPointer<QFileDialog> guard(dialog);
            QTimer::singleShot(0, dialog, [this, guard] {
                if (guard)
                    act(guard);
            });
        }
        // Returning false lets the event go on to its receiver. Returning true for the Show event
        // would keep the dialog from handling it.
        return false;
    }

private:
    std::function<void(QFileDialog *)> act;
};

// What the program would have printed on standard error: the handler in place before the log.
QStringList forwarded;
// The handler that was installed when initTestCase() ran. Messages outside the vireo categories go
// on to it, so Qt Test still sees warnings from Qt and the tests.
QtMessageHandler testHandler = nullptr;

// Records messages as "category: message", the same shape a log line has after its time stamp, so
// standardErrorFollowsTheRules() can compare the two directly.
void recordingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category may be null, hence the first check. The length 6 is that of "vireo.", dot
    // included, so "vireo.link.cdc" matches and a category named "vireox" does not.
    if (context.category && qstrncmp(context.category, "vireo.", 6) == 0)
        forwarded << QLatin1String(context.category) + QLatin1String(": ") + message;
    else if (testHandler)
        testHandler(type, context, message);
}

} // namespace

// Drives real windows with emulated readers. Qt Test calls initTestCase() once, then init() and
// cleanup() around each data row, so rows start with a new folder, new box catcher, cancelling
// dialog and empty log. The log, the message handler, the dialog hook, QSettings and the HID
// emulation are shared by the whole process, which is why they are reset there. Most tests follow
// one path: build a Reader, let readWindow() connect and read, set the answers, trigger an action,
// then compare form, files, boxes and sent commands.
class tst_profiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menus();
    void dialogs();
    void standardDialogs();
    void save_data();
    void save();
    void keysQuestionWithoutAnswerSavesNothing_data();
    void keysQuestionWithoutAnswerSavesNothing();
    void open_data();
    void open();
    void openInvalid_data();
    void openInvalid();
    void roundTrip_data();
    void roundTrip();

    void log_data();
    void log();
    void logIsBounded();
    void logEscapesReaderText();
    void standardErrorFollowsTheRules_data();
    void standardErrorFollowsTheRules();
    void programStandardError_data();
    void programStandardError();

private:
    // The test's file dialog: answers with `chosenFile`, records what it was asked.
    void answerDialogsWith(const QString &file);

    // Created in init() and deleted in cleanup(). Its `answer` must be set before the action is
    // triggered, since the box comes up and is dealt with while trigger() is still running.
    BoxCatcher *boxes = nullptr;
    // Replaced in init(), which removes the previous row's folder along with its files.
    std::unique_ptr<QTemporaryDir> dir;
    // Read when a dialog is asked for, not when the hook is installed. An empty string stands for
    // a cancelled dialog.
    QString chosenFile;
    // Runs parallel to `starts`: entry i of both belongs to the same dialog. Both grow through a
    // row and are emptied in init() alone, so a test may change its answer midway and still check
    // the full sequence.
    QList<FileRequest> requests;
    QStringList starts;
};

// The order here matters: settings are redirected before anything uses them, and the recorder is
// installed before the traffic log, because the log passes messages on to the handler it finds in
// place.
void tst_profiles::initTestCase()
{
    // Has to precede all use of QSettings, because cleanup() clears the whole store after each
    // row.
    enterSettingsSandbox();
    // For the spies on QProcess::finished.
    qRegisterMetaType<QProcess::ExitStatus>();
    // As main() does at start-up, with a recorder in place of standard error before it.
    testHandler = qInstallMessageHandler(recordingHandler);
    QVERIFY(TrafficLog::install());
    // A second call must hand back the existing log, not stack another one on top of the first.
    QCOMPARE(TrafficLog::install(), TrafficLog::instance());
}

// Puts the shared state into a known condition before each row, so that no row depends on which
// ones ran before it.
void tst_profiles::init()
{
    boxes = new BoxCatcher;
    HidEmu::reset();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    requests.clear();
    starts.clear();
    // Until a test names a file, a dialog counts as cancelled, so an unexpected one neither writes
    // anything nor blocks the run.
    answerDialogsWith(QString());
    // The log outlives the rows. log() compares the number of logged commands with those its own
    // reader received, so lines from an earlier row would break the count.
    TrafficLog::instance()->clear();
    forwarded.clear();
}

void tst_profiles::cleanup()
{
    delete boxes;
    boxes = nullptr;
    // An empty function brings back the standard dialogs, and it also drops the lambda that refers
    // to this object.
    setFileDialog(FileDialog());
    HidEmu::reset();
    // The last used folder is kept in QSettings. Without clearing it, dialogs() could not expect
    // its first dialog to open in the home folder.
    QSettings().clear();
}

// Installing the hook again is harmless to what has been recorded: `requests` and `starts` are
// left alone.
void tst_profiles::answerDialogsWith(const QString &file)
{
    chosenFile = file;
    setFileDialog([this](QWidget *, const FileRequest &request, const QString &start) {
        requests << request;
        starts << start;
        return chosenFile;
    });
}

// The entries sit above Exit and above About; open and save follow the tool bar: usable
// once a read has filled the form, not while an exchange runs.
void tst_profiles::menus()
{
    // A window with no reader: nothing has filled the form, so there is nothing to save or to lay
    // a profile over, but the log can be saved at any time.
    VireoConfig unconnected;
    const QMenu *file = unconnected.findChild<QMenu *>(QStringLiteral("menuFile"));
    const QMenu *help = unconnected.findChild<QMenu *>(QStringLiteral("menuHelp"));
    QCOMPARE(entries(file), QStringLiteral("actionOpenProfile actionSaveProfile separator actionExit"));
    QCOMPARE(entries(help), QStringLiteral("actionSaveLog separator actionAbout actionAbout_Qt"));
    QCOMPARE(action(unconnected, "actionOpenProfile")->text(), QStringLiteral("Open Profile..."));
    QCOMPARE(action(unconnected, "actionSaveProfile")->text(), QStringLiteral("Save Profile..."));
    QCOMPARE(action(unconnected, "actionSaveLog")->text(), QStringLiteral("Save Log..."));
    QVERIFY(!action(unconnected, "actionOpenProfile")->isEnabled());
    QVERIFY(!action(unconnected, "actionSaveProfile")->isEnabled());
    QVERIFY(action(unconnected, "actionSaveLog")->isEnabled());

    Reader reader(cdcLink, QStringLiteral("2.9m"), QStringLiteral("ABC123"), profileSettings());
    const std::unique_ptr<VireoConfig> window = readWindow(reader);
    QVERIFY(window);
    QVERIFY(action(*window, "actionOpenProfile")->isEnabled());
    QVERIFY(action(*window, "actionSaveProfile")->isEnabled());
    // trigger() returns with the exchange still under way, because the event loop does not run
    // again until the timed comparison below. The two checks in between therefore see the busy
    // state.
    action(*window, "actionWrite")->trigger();
    QVERIFY(!action(*window, "actionOpenProfile")->isEnabled());
    QVERIFY(!action(*window, "actionSaveProfile")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(), QStringLiteral("Configuration has been written"),
                              exchangeTimeoutMs);
    QVERIFY(action(*window, "actionOpenProfile")->isEnabled());
    QVERIFY(action(*window, "actionSaveProfile")->isEnabled());
    QVERIFY(boxes->boxes.isEmpty());
}

// What each dialog asks for, and the folder it opens in: the one of the last file chosen.
void tst_profiles::dialogs()
{
    // Firmware 3.0e has no Mifare keys, so saving asks no question and the file dialog is the one
    // thing that shows.
    Reader reader(cdcLink, QStringLiteral("3.0e"), QStringLiteral("ABC123"), profileSettings());
    const std::unique_ptr<VireoConfig> window = readWindow(reader);
    QVERIFY(window);

    QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("a/b")));
    const QString inB = dir->filePath(QStringLiteral("a/b/one.json"));
    answerDialogsWith(inB);
    action(*window, "actionSaveProfile")->trigger();
    answerDialogsWith(QString()); // cancelled: nothing remembered, nothing read
    action(*window, "actionOpenProfile")->trigger();
    answerDialogsWith(dir->filePath(QStringLiteral("a/traffic.log")));
    action(*window, "actionSaveLog")->trigger();
    // The answer is still a/traffic.log, so this save goes to the same file. The test looks at the
    // folder the dialog starts in, not at the content.
    action(*window, "actionSaveProfile")->trigger();

    // Checked first because the at() calls below need four entries. A failed comparison leaves the
    // function at once.
    QCOMPARE(requests.size(), 4);
    // Traced in order: nothing is remembered yet, so home; a/b after saving one.json; still a/b
    // after the cancelled open; then a, after the log went there.
    QCOMPARE(starts, QStringList({QDir::homePath(), dir->filePath(QStringLiteral("a/b")),
                                  dir->filePath(QStringLiteral("a/b")), dir->filePath(QStringLiteral("a"))}));
    const FileRequest &save = requests.at(0);
    QCOMPARE(int(save.mode), int(FileRequest::Save));
    QCOMPARE(save.caption, QStringLiteral("Save Profile"));
    QCOMPARE(save.filter, QStringLiteral("Profiles (*.json)"));
    QCOMPARE(save.defaultSuffix, QStringLiteral("json"));
    const FileRequest &open = requests.at(1);
    QCOMPARE(int(open.mode), int(FileRequest::Open));
    QCOMPARE(open.caption, QStringLiteral("Open Profile"));
    QCOMPARE(open.filter, QStringLiteral("Profiles (*.json)"));
    const FileRequest &log = requests.at(2);
    QCOMPARE(int(log.mode), int(FileRequest::Save));
    QCOMPARE(log.caption, QStringLiteral("Save Log"));
    QCOMPARE(log.filter, QStringLiteral("Log files (*.log)"));
    QCOMPARE(log.defaultSuffix, QStringLiteral("log"));
    QVERIFY(QFileInfo::exists(inB));
    QVERIFY(boxes->boxes.isEmpty()); // a 3.0e has no keys to ask about
}

// The standard dialogs, as the program shows them: the profile filter, the remembered
// folder, the suffix added to a name typed without one.
void tst_profiles::standardDialogs()
{
    // Undoes the test dialog set in init(), so that real QFileDialog objects appear.
    setFileDialog(FileDialog());
    Reader reader(cdcLink, QStringLiteral("3.0e"), QStringLiteral("ABC123"), profileSettings());
    const std::unique_ptr<VireoConfig> window = readWindow(reader);
    QVERIFY(window);
    // Set directly because no file has been chosen yet in this row; otherwise the first dialog
    // would start in the home folder instead of the temporary one.
    QSettings().setValue(QLatin1String(lastFolderKey), dir->path());

    QStringList seen;
    // Stays in place for both dialogs below. Each trigger() blocks in the dialog's own event loop
    // until this function accepts it.
    DialogDriver driver([&seen](QFileDialog *dialog) {
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(dialog->windowTitle(), dialog->directory().absolutePath(), dialog->nameFilters().join('|'),
                         QString::number(dialog->acceptMode()));
        // The save dialog gets a bare name, so "typed.json" can exist afterwards only if the
        // suffix was added. The open dialog must name an existing file and gets it in full.
        dialog->selectFile(dialog->acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("typed")
                                                                           : QStringLiteral("typed.json"));
        // Through QDialog, where accept() is public; the dialog's own runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    action(*window, "actionSaveProfile")->trigger();
    const QString saved = dir->filePath(QStringLiteral("typed.json"));
    QVERIFY(QFileInfo::exists(saved));
    QCOMPARE(filePermissions(saved), 0600);
    // The file was saved from this very form, so opening it must not change a single field.
    const QMap<QString, QString> before = formState(*window);
    action(*window, "actionOpenProfile")->trigger();
    QCOMPARE(formState(*window), before);

    const QString folder = QDir(dir->path()).absolutePath();
    // The last number is QFileDialog::AcceptMode: 1 for saving, 0 for opening.
    QCOMPARE(seen, QStringList({"Save Profile " + folder + " Profiles (*.json) 1",
                                "Open Profile " + folder + " Profiles (*.json) 0"}));
    QVERIFY(boxes->boxes.isEmpty());
}

// The expected text follows the order of describe(). Which words appear depends on firmware and
// link: the same 2.9m shows KeyboardOutput over CDC but Capitalize over HID.
void tst_profiles::save_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("includeKeys");
    QTest::addColumn<QString>("settings"); // what the file holds

    // Starts with a space so that it can be inserted between other words. Key rows differ from the
    // others by this piece alone.
    const QString keys = " ClassicKey=B:A1B2C3D4E5F6 UltralightKey=0A0B0C0D PlusKey=00112233445566778899AABBCCDDEEFF";
    const QString cdc29 = "Led=1 Buzzer=1 Lf125kHz=1 Hf13MHz=1 Gain=41 ScanMode=manual ScanInterval=250 "
                          "KeyboardOutput=blocked";
    QTest::newRow("cdc 2.9m") << cdcLink << "2.9m" << false << cdc29 + " FormatLine=%UID%-x";
    QTest::newRow("cdc 2.9m, keys") << cdcLink << "2.9m" << true << cdc29 + keys + " FormatLine=%UID%-x";
    QTest::newRow("hid 2.9m, keys") << hidLink << "2.9m" << true
                                    << "Led=1 Buzzer=1 Lf125kHz=1 Hf13MHz=1 Gain=41 ScanMode=manual ScanInterval=250" +
                                           keys + " Capitalize=1 FormatLine=%UID%-x";
    // This firmware has one key and the older output settings, so block number and source take the
    // place of a format line, and there are no separate frequency settings.
    QTest::newRow("hid 1.0F, keys")
        << hidLink << "1.0F" << true
        << "Led=1 Buzzer=1 Gain=41 ScanMode=manual ScanInterval=250 "
           "ClassicKey=B:A1B2C3D4E5F6 Capitalize=1 AppendReturn=0 Sak=0 OutputSource=block BlockNumber=9";
    // The key column is false because no question comes up here. Gain and the keys are absent, and
    // the host interface appears instead.
    QTest::newRow("cdc 3.0e, no keys to ask about")
        << cdcLink << "3.0e" << false
        << "Led=1 Buzzer=1 ScanMode=manual ScanInterval=250 HostInterface=cdc "
           "FormatLine=%UID%-x";
}

// After a read the file holds what the form shows of the settings this reader has here; it
// replaces an older file and ends 0600; keys only when the user says yes.
void tst_profiles::save()
{
    QFETCH(QString, link);
    QFETCH(QString, firmware);
    QFETCH(bool, includeKeys);
    QFETCH(QString, settings);

    Reader reader(link, firmware, QStringLiteral("ABC123"), profileSettings());
    const std::unique_ptr<VireoConfig> window = readWindow(reader);
    QVERIFY(window);
    // Taken after the initial read, so the comparison at the end shows that saving works from the
    // form and sends nothing.
    const int sentBefore = reader.sent();

    const QString path = dir->filePath(QStringLiteral("reader.json"));
    // The old file is given mode 0644 on purpose: writing into it in place would leave it readable
    // by others, and the later check for 0600 would fail.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older");
    old.close();
    QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther));
    answerDialogsWith(path);
    boxes->answer = includeKeys ? QMessageBox::Yes : QMessageBox::No;
    action(*window, "actionSaveProfile")->trigger();

    // The question belongs to readers with keys. For 3.0e the test insists that no box appears at
    // all.
    const bool readerHasKeys = firmware != QLatin1String("3.0e");
    QCOMPARE(boxes->boxes.size(), readerHasKeys ? 1 : 0);
    if (readerHasKeys) {
        const CaughtBox &question = boxes->boxes.first();
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.title, QStringLiteral("Save Profile"));
        QCOMPARE(question.text, QStringLiteral("Include the Mifare keys in the profile?"));
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    }

    QCOMPARE(filePermissions(path), 0600);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    Profile profile;
    ProfileError error;
    // Reading the file back with the program's own parser proves that what was saved can be opened
    // again. A refusal prints the parser's reason.
    QVERIFY2(parseProfile(file.readAll(), &profile, &error), qPrintable(error.text()));
    // When the user answered No, the expected text has no key words, so a key that slipped into
    // the file would show up as a difference.
    QCOMPARE(describe(profile.settings), settings);
    QCOMPARE(profile.source.link, link);
    // As the HID listing names the reader, or as the serial reader said it is.
    QCOMPARE(profile.source.serial, QStringLiteral("ABC123"));
    QCOMPARE(profile.source.firmware, firmware);
    // Carries the program's version, as do the log headers checked further down, so all of them
    // change together with a release.
    QCOMPARE(profile.source.savedBy, QStringLiteral("vireocfg 1.4.0"));
    // The time itself cannot be predicted, so it is enough that it parses as an ISO date.
    QVERIFY(QDateTime::fromString(profile.source.savedAt, Qt::ISODate).isValid());
    QCOMPARE(reader.sent(), sentBefore);
}

// The starting point is always profileSettings(), and `changes` lists only fields whose value
// differs from it, sorted by widget name. A setting the reader lacks shows up in the box instead.
void tst_profiles::open_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("settings"); // the profile's "settings" member
    QTest::addColumn<QString>("changes");     // in the form
    QTest::addColumn<QString>("box");         // the information box, empty for none
    QTest::addColumn<bool>("written");        // false: the Write check stops the form
    QTest::addColumn<int>("mode");            // of the profile file

    QTest::newRow("cdc 2.9m, every setting there")
        << cdcLink << "2.9m"
        << QByteArray(R"({"indicators": {"led": false}, "gain": 25, "scanning": {"mode": "automatic",
            "intervalMs": 1234}, "mifare": {"plusKey": "0123456789ABCDEF0123456789ABCDEF"},
            "output": {"formatLine": "W%UID%"}})")
        << "fmtEdit=W%UID% gainSpin=25 intervalSpin=1234 keyplusEdit=0123456789ABCDEF0123456789ABCDEF ledCheck=0 "
           "scanCombo=Automatic"
        << "" << true << 0600;
    // Three settings are missing on this firmware. Key type and key count as one entry, and
    // capitalize is listed even though the profile sets it to false; interval and format line
    // still go in.
    QTest::newRow("cdc 3.0e, gain, keys and capitalize lacking")
        << cdcLink << "3.0e"
        << QByteArray(R"({"gain": 25, "scanning": {"intervalMs": 500}, "mifare": {"classicKeyType": "A",
            "classicKey": "112233445566"}, "output": {"capitalize": false, "formatLine": "A%UID%"}})")
        << "fmtEdit=A%UID% intervalSpin=500"
        << "The device does not have these settings of the profile:\n\u2022 Gain\n\u2022 Mifare Classic Key\n"
           "\u2022 Capitalize"
        << true << 0600;
    QTest::newRow("hid 2.9m, capitalize there, keyboard output not on this link")
        << hidLink << "2.9m" << QByteArray(R"({"keyboardOutput": "enabled", "output": {"capitalize": false},
            "mifare": {"ultralightKey": "11223344"}})")
        << "capsCheck=0 ulevEdit=11223344"
        << "The device does not have these settings of the profile:\n\u2022 Interface" << true << 0600;
    // The profile is valid, as zero is an interval it may hold, but this reader cannot take it.
    // The box has a different wording for that, and the gain is still applied.
    QTest::newRow("hid 2.9m, a zero interval not taken")
        << hidLink << "2.9m" << QByteArray(R"({"scanning": {"intervalMs": 0}, "gain": 20})") << "gainSpin=20"
        << "The device cannot take these values of the profile:\n\u2022 Scan Interval" << true << 0600;
    // The block number moves from 9 to 7 even though the source becomes uid, so a value not in use
    // is carried too.
    QTest::newRow("hid 1.0F, legacy output, no format line")
        << hidLink << "1.0F"
        << QByteArray(R"({"output": {"formatLine": "X"}, "legacyOutput": {"source": "uid", "block": 7,
            "appendReturn": true, "sak": true}})")
        << "blockRadio=0 blockSpin=7/d crnlCheck=1 uidRadio=1 uidsakCheck=1"
        << "The device does not have these settings of the profile:\n\u2022 Format" << true << 0600;
    // The format line has 38 characters: 5 for %UID% and three groups of 11. Opening accepts it
    // without a box, and the limit of this firmware shows at Write.
    QTest::newRow("cdc 2.8m, a format line too long for the firmware")
        << cdcLink << "2.8m" << QByteArray(R"({"output": {"formatLine": "%UID%-0123456789-0123456789-0123456789"}})")
        << "fmtEdit=%UID%-0123456789-0123456789-0123456789"
        << "" << false << 0600;
    // The starting key type is B, so both radio buttons change. The warning needs keys and a
    // readable file together: other rows hold keys too, but with mode 0600 they bring no such box.
    QTest::newRow("cdc 2.9m, keys in a file others may read")
        << cdcLink << "2.9m" << QByteArray(R"({"mifare": {"classicKeyType": "A", "classicKey": "112233445566"}})")
        << "keyARadio=1 keyBRadio=0 keyEdit=112233445566"
        << "The profile holds reader keys, yet other users may read %1 (mode 0644)." << true << 0644;
}

// The profile's settings this reader has go into the form, the others are listed once; the
// reader hears of it only at Write, with the usual checks.
void tst_profiles::open()
{
    QFETCH(QString, link);
    QFETCH(QString, firmware);
    QFETCH(QByteArray, settings);
    QFETCH(QString, changes);
    QFETCH(QString, box);
    QFETCH(bool, written);
    QFETCH(int, mode);

    Reader reader(link, firmware, QStringLiteral("ABC123"), profileSettings());
    const std::unique_ptr<VireoConfig> window = readWindow(reader);
    QVERIFY(window);
    const QString path = dir->filePath(QStringLiteral("in.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The row supplies just the settings object; the closing brace added here ends the outer one.
    file.write(R"({"format": "vireo-reader-profile", "schema": 1, "settings": )" + settings + "}");
    file.close();
    // Set with chmod after closing, because the mode of a newly created file depends on the umask
    // of whoever runs the test.
    QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    const QMap<QString, QString> before = formState(*window);
    const int sentBefore = reader.sent();
    answerDialogsWith(path);
    action(*window, "actionOpenProfile")->trigger();
    const QMap<QString, QString> after = formState(*window);
    // The leading :: picks the function, since the local variable of the same name hides it.
    QCOMPARE(::changes(before, after), changes);
    QCOMPARE(reader.sent(), sentBefore);
    QCOMPARE(boxes->boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(boxes->boxes.first().icon, QMessageBox::Information);
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Open Profile"));
        // The path is known only at run time, so a row marks its place with %1. arg() on text
        // without a marker would print a warning, hence the check.
        QCOMPARE(boxes->boxes.first().text, box.contains(QLatin1String("%1")) ? box.arg(path) : box);
    }
    // Emptied so that the counts below cover the boxes of the write alone.
    boxes->clear();

    action(*window, "actionWrite")->trigger();
    // The check refuses the form before any exchange begins, so box and counter can be examined
    // right away without waiting.
    if (!written) {
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Output Format"));
        QCOMPARE(reader.sent(), sentBefore);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(), QStringLiteral("Configuration has been written"),
                              exchangeTimeoutMs);
    // What the reader took is what the form showed.
    action(*window, "actionRead")->trigger();
    // The status text is that of the write until the new read finishes, so this cannot be
    // satisfied by the message of the first read.
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(), QStringLiteral("Config read"), exchangeTimeoutMs);
    // The whole form is compared, which also catches a setting that the profile did not mention
    // but the write changed.
    QCOMPARE(formState(*window), after);
    QVERIFY(boxes->boxes.isEmpty());
}

void tst_profiles::openInvalid_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("jsonPath"); // at fault, as the box names it

    // Left open at the end: each row that uses it adds its settings object and one more brace to
    // close the profile.
    const QByteArray head = R"({"format": "vireo-reader-profile", "schema": 1, "settings": )";
    QTest::newRow("unknown member") << head + R"({"scanning": {"intervall": 100}}})"
                                    << "settings.scanning.intervall";
    QTest::newRow("value out of range") << head + R"({"gain": 50}})"
                                        << "settings.gain";
    QTest::newRow("key of the wrong length") << head + R"({"mifare": {"classicKey": "FFFF"}}})"
                                             << "settings.mifare.classicKey";
    QTest::newRow("another format") << QByteArray(R"({"format": "something-else", "schema": 1})") << "format";
    // The value looks like HTML. openInvalid() requires the box to be plain text, so that such
    // content is shown as typed and not rendered.
    QTest::newRow("markup in a value") << head + R"({"scanning": {"mode": "<img src=x><b>7</b>"}}})"
                                       << "settings.scanning.mode";
    // Broken or empty input has no member to blame, so the path is empty and the check for it in
    // the box is skipped.
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "";
    QTest::newRow("empty file") << QByteArray() << "";
}

// A profile that cannot be used: one box naming the file and where in it; the form stays.
void tst_profiles::openInvalid()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, jsonPath);

    Reader reader(cdcLink, QStringLiteral("2.9m"), QStringLiteral("ABC123"), profileSettings());
    const std::unique_ptr<VireoConfig> window = readWindow(reader);
    QVERIFY(window);
    const QString path = dir->filePath(QStringLiteral("bad.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    Profile unused;
    ProfileError error;
    // Parsing here first yields the error whose text the box must repeat, so the wording is not
    // copied into the test.
    QVERIFY(!parseProfile(content, &unused, &error));
    QCOMPARE(error.path, jsonPath);

    const QMap<QString, QString> before = formState(*window);
    answerDialogsWith(path);
    action(*window, "actionOpenProfile")->trigger();
    QCOMPARE(formState(*window), before);
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(boxes->boxes.first().title, QStringLiteral("Open Profile"));
    QCOMPARE(boxes->boxes.first().text, path + QStringLiteral(" is not a valid profile: ") + error.text());
    QCOMPARE(boxes->boxes.first().textFormat, Qt::PlainText);
    if (!jsonPath.isEmpty())
        QVERIFY(boxes->boxes.first().text.contains(jsonPath + QLatin1String(": ")));

    // A file that cannot be read at all says so, and leaves the form alone too.
    boxes->clear();
    answerDialogsWith(dir->filePath(QStringLiteral("gone.json")));
    action(*window, "actionOpenProfile")->trigger();
    QCOMPARE(formState(*window), before);
    QCOMPARE(boxes->boxes.size(), 1);
    // Just the beginning is compared, because the reason after the colon comes from the system.
    QVERIFY(boxes->boxes.first().text.startsWith(
        QStringLiteral("The file %1 cannot be read: ").arg(dir->filePath(QStringLiteral("gone.json")))));
}

void tst_profiles::roundTrip_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("firmware");

    QTest::newRow("cdc 2.9m") << cdcLink << "2.9m";
    QTest::newRow("cdc 3.0e") << cdcLink << "3.0e";
    QTest::newRow("hid 2.9m") << hidLink << "2.9m";
    QTest::newRow("hid 1.0F") << hidLink << "1.0F";
}

// Window -> file -> another reader, written without a window -> window read: the same form.
void tst_profiles::roundTrip()
{
    QFETCH(QString, link);
    QFETCH(QString, firmware);

    // The two readers start with different settings, so equal forms at the end can only come from
    // the profile having been carried over.
    Reader source(link, firmware, QStringLiteral("ABC123"), profileSettings());
    Reader target(link, firmware, QStringLiteral("XYZ789"), ReaderSettings());
    QMap<QString, QString> sourceForm;
    const QString path = dir->filePath(QStringLiteral("carried.json"));
    {
        const std::unique_ptr<VireoConfig> window = readWindow(source);
        QVERIFY(window);
        sourceForm = formState(*window);
        answerDialogsWith(path);
        // Keys must be in the file. Without them the target would keep its own, and the key fields
        // of the two forms would differ.
        boxes->answer = QMessageBox::Yes;
        action(*window, "actionSaveProfile")->trigger();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    Profile profile;
    ProfileError error;
    QVERIFY2(parseProfile(file.readAll(), &profile, &error), qPrintable(error.text()));

    QVERIFY(writeHeadless(link, target, profile));
    // Shows that the reader really committed something and that writeHeadless() did not merely
    // report success.
    QVERIFY(target.model->commitCount() > 0);

    const std::unique_ptr<VireoConfig> window = readWindow(target);
    QVERIFY(window);
    QCOMPARE(formState(*window), sourceForm);
}

void tst_profiles::log_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("keyAnswer"); // how the answer to the key query shows in the log

    // The key type stays readable and the twelve digits become twelve stars. The line break makes
    // sure nothing follows them.
    QTest::newRow("cdc") << cdcLink << "vireo.link.cdc"
                         << "< +B************\n";
    // A hex dump masks byte by byte: 42 is the letter B for the key type, and the bytes after it
    // show as stars.
    QTest::newRow("hid") << hidLink << "vireo.link.hid"
                         << "< 02 34 00 00 00 00 42 ** ** ** ** ** ** ** **";
}

// The exchange of a read reaches the saved log, keys masked, 0600.
void tst_profiles::log()
{
    QFETCH(QString, link);
    QFETCH(QString, category);
    QFETCH(QString, keyAnswer);

    Reader reader(link, QStringLiteral("2.9m"), QStringLiteral("ABC123"), profileSettings());
    const std::unique_ptr<VireoConfig> window = readWindow(reader);
    QVERIFY(window);
    const QString path = dir->filePath(QStringLiteral("traffic.log"));
    answerDialogsWith(path);
    action(*window, "actionSaveLog")->trigger();
    QVERIFY(boxes->boxes.isEmpty());

    QCOMPARE(filePermissions(path), 0600);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QLatin1String("# vireocfg 1.4.0 traffic log, saved ")));
    // Each command the reader received, in a line of its own.
    int commands = 0;
    // A match adds 1, as a bool converts to 0 or 1. " > " marks what the program sent and " < "
    // what came back, so answers are not counted.
    for (const QString &line : text.split(QLatin1Char('\n')))
        commands += line.contains(category + QLatin1String(": ")) && line.contains(QLatin1String(" > "));
    // Equality works in both directions: a command missing from the log fails, and so does one
    // logged twice.
    QCOMPARE(commands, reader.sent());
    QVERIFY2(text.contains(keyAnswer), qPrintable(text));
    // The list holds keys both as plain digits and as spaced hex bytes, because the two links
    // write them differently. Ignoring case covers lower-case hex.
    for (const QString &key : secretKeys)
        QVERIFY2(!text.contains(key, Qt::CaseInsensitive), qPrintable(key));
    // Nothing of it on standard error: no rules asked for it.
    QVERIFY(forwarded.isEmpty());
}

// The oldest lines go first; the file says how many.
// Control characters a reader sent are saved escaped: a log shown in a terminal cannot steer it.
void tst_profiles::logEscapesReaderText()
{
    // noquote() is essential: QDebug would otherwise put quotes around the string and escape it
    // itself, and the test would no longer show what the log does.
    qCDebug(vireoLinkCdc).noquote() << "ttyACM0 <" << QStringLiteral("A\tB\x1b]0;x\x07\r");
    const QString last = TrafficLog::instance()->lines().last();
    // Tab and carriage return get their short forms \t and \r, while escape and bell become \x1b
    // and \x07. Printable characters such as "]0;x" stay as they are.
    QVERIFY2(last.endsWith(QLatin1String("ttyACM0 < A\\tB\\x1b]0;x\\x07\\r")), qPrintable(last));
}

void tst_profiles::logIsBounded()
{
    TrafficLog *log = TrafficLog::instance();
    constexpr int bound = 8;
    // Set before the window reads, so that lines are dropped during the exchange and not just at
    // the end.
    log->setCapacity(bound);
    Reader reader(cdcLink, QStringLiteral("2.9m"), QStringLiteral("ABC123"), profileSettings());
    const std::unique_ptr<VireoConfig> window = readWindow(reader);
    QVERIFY(window);
    // Lines and count are copied before the capacity goes back to normal, and it goes back before
    // the comparisons, since a failing one would leave the shared log with room for eight lines.
    const QStringList kept = log->lines();
    const int dropped = log->dropped();
    log->setCapacity(TrafficLog::defaultCapacity);
    QCOMPARE(kept.size(), bound);
    // A command accounts for at least two lines, itself and its answer, and eight lines are kept.
    // With 20 commands, at least 40 - 8 = 32 must have been dropped.
    QVERIFY(dropped >= 2 * reader.sent() - bound);

    const QString path = dir->filePath(QStringLiteral("traffic.log"));
    answerDialogsWith(path);
    action(*window, "actionSaveLog")->trigger();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The file ends in a line break, so splitting leaves one empty piece. Taking that and the two
    // header lines away leaves exactly the kept lines for the comparison below.
    QCOMPARE(lines.takeLast(), QString());
    QVERIFY(lines.takeFirst().startsWith(QLatin1String("# vireocfg 1.4.0 traffic log")));
    QCOMPARE(lines.takeFirst(), QStringLiteral("# %1 earlier lines dropped").arg(dropped));
    QCOMPARE(lines, kept);
    QVERIFY(kept.last().contains(QLatin1String("vireo.link.cdc: ")));

    // A line of garbage is cut.
    log->append(QString(3 * TrafficLog::maxLineLength, QLatin1Char('x')));
    QCOMPARE(log->lines().last().size(), int(TrafficLog::maxLineLength));
}

void tst_profiles::standardErrorFollowsTheRules_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("shown"); // the categories standard error shows

    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("HID traffic") << "vireo.link.hid.debug=true"
                                 << "vireo.link.hid";
    QTest::newRow("everything") << "vireo.*.debug=true"
                                << "vireo.link.hid vireo.session";
    // Rules are separated by line breaks and the last match wins, so the second line takes the
    // session back out of what the first one switched on.
    QTest::newRow("everything but the session") << "vireo.*.debug=true\nvireo.session.debug=false"
                                                << "vireo.link.hid";
}

// The log keeps everything; standard error gets what the logging rules ask for, no more.
void tst_profiles::standardErrorFollowsTheRules()
{
    QFETCH(QString, rules);
    QFETCH(QString, shown);

    // Filter rules apply to the whole process. They are set before the window exists and reset
    // after it has been destroyed, so messages from closing it fall under the same rules.
    QLoggingCategory::setFilterRules(rules);
    Reader reader(hidLink, QStringLiteral("2.9m"), QStringLiteral("ABC123"), profileSettings());
    {
        const std::unique_ptr<VireoConfig> window = readWindow(reader);
        QVERIFY(window);
    }
    QLoggingCategory::setFilterRules(QString());

    QStringList expected;
    QSet<QString> categories;
    for (const QString &line : TrafficLog::instance()->lines()) {
        // "HH:mm:ss.zzz category: message"
        const QString entry = line.section(QLatin1Char(' '), 1);
        // The entry starts after the time stamp, so what precedes its first colon is the category.
        const QString category = entry.section(QLatin1Char(':'), 0, 0);
        categories << category;
        // Splitting compares whole names, not parts of them. For an empty `shown` the list holds
        // one empty word, which matches no category.
        if (shown.split(QLatin1Char(' ')).contains(category))
            expected << entry;
    }
    // Both categories must have occurred in the log, otherwise a row that expects one of them to
    // be absent would prove nothing.
    QVERIFY(categories.contains(QStringLiteral("vireo.link.hid")));
    QVERIFY(categories.contains(QStringLiteral("vireo.session")));
    // Compares order and number as well, so a message forwarded twice or out of turn fails.
    QCOMPARE(forwarded, expected);
}

void tst_profiles::programStandardError_data()
{
    QTest::addColumn<QString>("rules"); // QT_LOGGING_RULES, empty: unset
    QTest::addColumn<bool>("traffic");  // the exchange shows on standard error

    QTest::newRow("unset") << "" << false;
    QTest::newRow("serial traffic") << "vireo.link.cdc.debug=true" << true;
}

// The real program, which keeps the log from its start: standard error as the rules say.
void tst_profiles::programStandardError()
{
    QFETCH(QString, rules);
    QFETCH(bool, traffic);

    PtyReader reader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
    reader.model().committed = profileSettings();
    reader.model().discardWorking();
    // The probe triggers Exit once the status bar says the configuration was read, so the program
    // quits by itself after one exchange.
    QProcessEnvironment env =
        probedEnvironment(dir->path(), {}, ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD, "Config read:actionExit");
    // The child inherits the environment of whoever runs the tests. Own logging rules would change
    // what is shown, and a message pattern would change the line format parsed below.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    if (!rules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);

    // The reader answers from this process's event loop while the program runs.
    QProcess program;
    program.setProcessEnvironment(env);
    // The spy is in place before the start, and the wait below runs the event loop. A blocking
    // waitForFinished() would stop the emulated reader from answering, and the program would never
    // get its configuration.
    QSignalSpy finished(&program, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    program.start(QStringLiteral(VIREOCFG_BINARY), {QStringLiteral("--port"), reader.slavePath()});
    QVERIFY(program.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(statusRecords(dir->path()).contains(QStringLiteral("status\tConfig read")));

    QStringList logged;
    // Other libraries may write to standard error too, so just the program's own categories are
    // considered.
    for (const QString &line : QString::fromUtf8(program.readAllStandardError()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("vireo.")))
            logged << line;
    }
    if (!traffic) {
        QCOMPARE(logged, QStringList());
        return;
    }
    // Again at least two lines for a command, the one sent and its answer.
    QVERIFY2(logged.size() >= 2 * reader.receivedCommands().size(), qPrintable(logged.join('\n')));
    for (const QString &line : qAsConst(logged))
        QVERIFY2(line.startsWith(QLatin1String("vireo.link.cdc: ")), qPrintable(line));
    QVERIFY(logged.first().endsWith(QLatin1String(" > ATH")));
    // The port's label is not known beforehand. It is the second word of the first line, as in
    // "vireo.link.cdc: label > ATH", and is put into the expected line.
    QVERIFY(
        logged.contains(QStringLiteral("vireo.link.cdc: %1 < +B************").arg(logged.first().section(' ', 1, 1))));
    for (const QString &key : secretKeys)
        QVERIFY2(!logged.join('\n').contains(key, Qt::CaseInsensitive), qPrintable(key));
}

// Escape or closing the box on the keys question is no answer: nothing is written.
void tst_profiles::keysQuestionWithoutAnswerSavesNothing_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Escape") << true;
    QTest::newRow("closed") << false;
}

void tst_profiles::keysQuestionWithoutAnswerSavesNothing()
{
    QFETCH(bool, byEscape);

    // A 2.9m reader has keys, so saving is sure to ask the question.
    Reader reader(hidLink, QStringLiteral("2.9m"), QStringLiteral("ABC123"), profileSettings());
    const std::unique_ptr<VireoConfig> window = readWindow(reader);
    QVERIFY(window);
    const QString path = dir->filePath(QStringLiteral("unanswered.json"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older");
    old.close();
    answerDialogsWith(path);
    boxes->answer = QMessageBox::NoButton; // the catcher closes the box
    if (byEscape) {
        // Queued before the action, because trigger() blocks in the box's own event loop, and that
        // is where the timer fires and finds the box as the active modal widget.
        QTimer::singleShot(0, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                QTest::keyClick(box, Qt::Key_Escape);
        });
    }
    action(*window, "actionSaveProfile")->trigger();

    // One box means that the question is not repeated and no message follows the cancelled save.
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes.first().text, QStringLiteral("Include the Mifare keys in the profile?"));
    // Opening again goes by path, so a file that had been replaced, and not just overwritten,
    // would be noticed as well.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("older"));
}

// Creates the application object that windows, dialogs and the event filter need, then runs the
// slots. The moc output is included below because the class is defined in this source file.
QTEST_MAIN(tst_profiles)
#include "tst_profiles.moc"
