// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's own behaviour: its state right after construction, its
// wiring, and the transport-independent halves of Read, Write and Upgrade,
// with and without a link. The link is a real serial port on a pseudo-terminal
// whose other end nobody answers from: only what the window sends is read.

#include "boxcatcher.h"
#include "ptypeer.h"
#include "quitprobe.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QtTest>

namespace {

// The window's name for the serial port at the far end of `reader`.
QString displayName(const PtyPeer &reader)
{
    // connectDevice() gets the device by this text, so the form must match what the window
    // expects. A slave path of /dev/pts/3 gives "S/N (CDC-AT @ /dev/pts/3)".
    return QStringLiteral("S/N (CDC-AT @ %1)").arg(reader.slavePath());
}

// Makes every lookup visible: "[context]source".
class ContextTagger : public QTranslator
{
public:
    // Answers every lookup, so a text that appears without a tag did not go through the
    // translator. "Exit" looked up in "VireoConfig" becomes "[VireoConfig]Exit". Disambiguation
    // and plural number are ignored.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QLatin1Char('[') + QLatin1String(context) + QLatin1Char(']') + QString::fromUtf8(sourceText);
    }
    // The base class calls itself empty as long as no catalogue is loaded, and installTranslator()
    // returns false for an empty translator.
    bool isEmpty() const override { return false; }
};

// Finds a widget or action by type and object name at any depth. A missing one ends the whole test
// program through qFatal(), because a QVERIFY in a helper would return only from the helper.
// Callers may therefore use the result without a null check.
template <typename T> T *child(const VireoConfig &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s in the window", name);
    return found;
}

QAction *action(const VireoConfig &window, const char *name)
{
    return child<QAction>(window, name);
}

// The widget's own enabled flag, whatever its parents say.
bool ownEnabled(const QWidget *widget)
{
    // Qt sets this attribute when the widget itself is disabled by setEnabled(false). isEnabled()
    // would also be false under a disabled parent and could not tell the two cases apart.
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

// A message shown without time-out has no clearing timer running behind it.
bool messageStays(const QStatusBar *bar)
{
    // QStatusBar keeps the timer for a timed message as its own child. Only direct children are
    // searched, so timers of widgets placed in the bar do not count.
    for (const QTimer *timer : bar->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive())
            return false;
    }
    return true;
}

// The reply time-out would end the test's link; no reader answers here.
// (QTRY_* evaluate their expression once more at the end, so reads accumulate.)
void holdReplyTimeout(const VireoConfig &window)
{
    // The window hands the timer out as const, hence the cast. Stopping it holds only until it is
    // started again, so the tests call this once more after an action that sends a command.
    const_cast<QTimer &>(window.replyTimeout()).stop();
}

// Ends the read the connection started, so that the window is idle again: the reader answers the
// hello, names itself, reports its keys, and gives every other query a bare "OK".
void finishFirstRead(PtyPeer &reader, const VireoConfig &window)
{
    reader.send("OK\r\nVireo RFID reader 2.9m\r\nS/N ABC123\r\nOK\r\n");
    QByteArray pending;
    const auto answerQueries = [&] {
        pending += reader.take();
        for (int end = int(pending.indexOf('\r')); end >= 0; end = int(pending.indexOf('\r'))) {
            const QByteArray frame = pending.left(end);
            pending.remove(0, end + 1);
            if (frame == "AT+K?")
                reader.send("+A" + QByteArray(12, 'F') + "\r\n+U" + QByteArray(8, 'F') + "\r\n+X" +
                            QByteArray(32, 'F') + "\r\n");
            reader.send("OK\r\n");
        }
        return window.statusBar()->currentMessage() == QLatin1String("Config read");
    };
    QTRY_VERIFY(answerQueries());
}

} // namespace

// Tests the window from outside, through its actions, child widgets and read accessors. Each test
// builds its own window, but message boxes and quit requests belong to the whole process: init()
// starts a fresh record of boxes, and takeQuitRequest() reports a quit and uses it up. Tests with
// a link first wait for the "ATI\r" that connecting sends and then stop the reply timer, so that
// the window stays in a known state.
class tst_window : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rightAfterConstruction();
    void iconsOfTheActions();
    void textsAreTranslatedInTheWindowContext();
    void aboutQtAndExit();

    void readAndWriteWithoutLinkDoNothing();
    void upgradeWithoutLink();

    void readWithLink();
    void formatLineLimit_data();
    void formatLineLimit();
    void formatLineWarningIsTranslated();
    void upgradeWithLinkQuits();
    void replyTimeoutReachesTheWindow();
    void lostPortIsNoActiveLink();

private:
    // Exists from init() to cleanup(), so a test finds only its own boxes in it, including those
    // opened while its window is being built.
    BoxCatcher *boxes = nullptr;
};

void tst_window::initTestCase()
{
    enterSettingsSandbox();
}

// Runs before every data row as well, so each row of formatLineLimit() starts with no boxes
// recorded.
void tst_window::init()
{
    boxes = new BoxCatcher;
}

// Also runs after a failed test, which may have returned before it used up its quit request.
void tst_window::cleanup()
{
    delete boxes;
    boxes = nullptr;
    // A test that failed half-way must not poison the next one's event loops.
    takeQuitRequest();
}

void tst_window::rightAfterConstruction()
{
    VireoConfig window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Vireo Configurator v1.4.0"));
    QCOMPARE(window.objectName(), QStringLiteral("VireoConfig"));
    QVERIFY(!window.isVisible());
    QVERIFY(!child<QWidget>(window, "mainToolBar")->isEnabled());
    // The Tools menu keeps the actions while the tool bar is disabled.
    for (const char *name : {"actionRead", "actionWrite", "actionUpgrade"})
        QVERIFY2(action(window, name)->isEnabled(), name);

    // Two hexadecimal digits stand for one byte, so the three default keys are 6, 4 and 16 bytes
    // long, each with all bits set.
    QCOMPARE(child<QLineEdit>(window, "keyEdit")->text(), QString(12, QLatin1Char('F')));
    QCOMPARE(child<QLineEdit>(window, "ulevEdit")->text(), QString(8, QLatin1Char('F')));
    QCOMPARE(child<QLineEdit>(window, "keyplusEdit")->text(), QString(32, QLatin1Char('F')));
    // Checked by the widget's own flag, so a disabled parent cannot make a widget pass here that
    // was never disabled itself.
    for (const char *name : {"blockSpin", "ulevGroup", "plusBox", "ifaceCombo", "emCheck", "hfCheck"})
        QVERIFY2(!ownEnabled(child<QWidget>(window, name)), name);
    for (const char *name : {"keyGroup", "authTab", "ledCheck", "gainSpin", "fmtEdit", "uidRadio", "blockRadio"})
        QVERIFY2(ownEnabled(child<QWidget>(window, name)), name);
    QCOMPARE(child<QStackedWidget>(window, "outputFormatSelector")->currentIndex(), 0);
    QCOMPARE(child<QLabel>(window, "deviceInfoLabel")->text(), QStringLiteral("Device: not connected"));
    QVERIFY(window.statusBar()->currentMessage().isEmpty());

    QCOMPARE(window.linkTransport(), int(VireoConfig::NoLink));
    QVERIFY(!window.hidHandle());
    QVERIFY(!window.serialPort().isOpen());
    QCOMPARE(window.serialPort().parent(), &window);
    QVERIFY(window.firmware().isNull());
    QVERIFY(window.firmwareText().isEmpty());
    QVERIFY(!window.usesLegacyFormat());
    // -1 is no valid timer id: no polling has been started.
    QCOMPARE(window.pollTimer(), -1);
    QCOMPARE(window.pollsLeft(), 0);
    QVERIFY(!window.writing());
    QCOMPARE(window.phase(), int(VireoConfig::Idle));
    QVERIFY(window.pendingCommands().isEmpty());
    QCOMPARE(window.pendingBytes(), 0);
    const QTimer &reply = window.replyTimeout();
    QCOMPARE(reply.parent(), &window);
    // Fires once per start. At 1000 ms it is well within the 5 seconds a QTRY_ macro waits, on
    // which replyTimeoutReachesTheWindow() depends.
    QVERIFY(reply.isSingleShot());
    QCOMPARE(reply.interval(), 1000);
    QVERIFY(!reply.isActive());
}

void tst_window::iconsOfTheActions()
{
    VireoConfig window;
    // The loops pass the object name as the failure text; otherwise the report would not say which
    // action failed.
    for (const char *name : {"actionExit", "actionWrite", "actionRead", "actionUpgrade"})
        QVERIFY2(!action(window, name)->icon().isNull(), name);
    for (const char *name : {"actionAbout", "actionAbout_Qt", "actionEnglish", "actionRussian"})
        QVERIFY2(action(window, name)->icon().isNull(), name);
}

void tst_window::textsAreTranslatedInTheWindowContext()
{
    ContextTagger tagger;
    // Installed before the window is built, as the title is looked up during construction.
    QCoreApplication::installTranslator(&tagger);
    {
        VireoConfig window;
        // The tag stands in front of the finished title, and the version carries none: the text
        // with %1 is looked up first and the number filled in afterwards.
        QCOMPARE(window.windowTitle(), QStringLiteral("[VireoConfig]Vireo Configurator v1.4.0"));
        action(window, "actionUpgrade")->trigger();
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("[VireoConfig]No active connection"));
        action(window, "actionAbout_Qt")->trigger();
    }
    QCoreApplication::removeTranslator(&tagger);
    // Can be checked after the window and the translator are gone, because the catcher keeps its
    // own record of the box.
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes.first().title, QStringLiteral("[VireoConfig]About Qt"));
}

void tst_window::aboutQtAndExit()
{
    VireoConfig window;
    action(window, "actionAbout_Qt")->trigger();
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes.first().title, QStringLiteral("About Qt"));
    QVERIFY(boxes->boxes.first().text.contains(QLatin1String(QT_VERSION_STR)));
    QVERIFY(!takeQuitRequest());

    QVERIFY(endsApplication([&window] { action(window, "actionExit")->trigger(); }));
}

void tst_window::readAndWriteWithoutLinkDoNothing()
{
    VireoConfig window;
    // A state that Read or Write would visibly change.
    window.setFirmware(QVersionNumber(2, 9, 6), QStringLiteral("2.9m"));
    // Applies the version to the form. This is what enables "ulevGroup", which is disabled after
    // construction; a Read would disable it again and so become visible.
    window.updateDeviceInfo();
    auto *toolBar = child<QWidget>(window, "mainToolBar");
    auto *ulevGroup = child<QWidget>(window, "ulevGroup");
    auto *ulevEdit = child<QLineEdit>(window, "ulevEdit");
    toolBar->setEnabled(true);
    ulevEdit->setText(QStringLiteral("12345678"));
    // 100 characters are more than the 58 that firmware 2.9.6 takes. A Write that went ahead in
    // spite of the missing link would open the warning box, and the check for no boxes would fail.
    child<QLineEdit>(window, "fmtEdit")->setText(QString(100, QLatin1Char('x')));
    const QString status = window.statusBar()->currentMessage();

    action(window, "actionRead")->trigger();
    action(window, "actionWrite")->trigger();

    QCOMPARE(window.firmwareText(), QStringLiteral("2.9m"));
    QVERIFY(ownEnabled(ulevGroup));
    QCOMPARE(ulevEdit->text(), QStringLiteral("12345678"));
    QVERIFY(toolBar->isEnabled());
    QVERIFY(!window.writing());
    QCOMPARE(window.phase(), int(VireoConfig::Idle));
    QCOMPARE(window.statusBar()->currentMessage(), status);
    QVERIFY(boxes->boxes.isEmpty());
    QVERIFY(!takeQuitRequest());
}

void tst_window::upgradeWithoutLink()
{
    VireoConfig window;
    // Starts with a timed message, so that the test can tell whether the new one replaces it and
    // also ends its timer. Otherwise the old 60 seconds would later clear the new text.
    window.statusBar()->showMessage(QStringLiteral("note"), 60000);
    action(window, "actionUpgrade")->trigger();
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("No active connection"));
    QVERIFY(messageStays(window.statusBar()));
    QVERIFY(boxes->boxes.isEmpty());
    QVERIFY(!takeQuitRequest());
}

void tst_window::readWithLink()
{
    PtyPeer reader;
    QVERIFY(reader.isOpen());
    VireoConfig window;
    QVERIFY(window.connectDevice(displayName(reader)));
    QByteArray sent;
    QTRY_VERIFY((sent += reader.take()).endsWith("ATI\r"));
    finishFirstRead(reader, window);

    window.setFirmware(QVersionNumber(2, 9, 6), QStringLiteral("2.9m"));
    window.updateDeviceInfo();
    auto *toolBar = child<QWidget>(window, "mainToolBar");
    auto *ulevGroup = child<QWidget>(window, "ulevGroup");
    auto *ulevEdit = child<QLineEdit>(window, "ulevEdit");
    ulevEdit->setText(QStringLiteral("12345678"));
    QVERIFY(toolBar->isEnabled());

    action(window, "actionRead")->trigger();

    QVERIFY(window.firmwareText().isEmpty());
    QCOMPARE(window.firmware(), QVersionNumber(2, 9, 6));
    QVERIFY(!ownEnabled(ulevGroup));
    QCOMPARE(ulevEdit->text(), QString());
    QVERIFY(!toolBar->isEnabled());
    QVERIFY(!window.writing());
    sent.clear();
    QTRY_COMPARE(sent += reader.take(), QByteArray("ATI\r"));
    holdReplyTimeout(window);
    QVERIFY(boxes->boxes.isEmpty());
}

void tst_window::formatLineLimit_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("refusedAt");       // 0: not refused for its length
    QTest::addColumn<QString>("refusedText"); // empty: not refused for what it holds

    const QVersionNumber older(2, 8, 3); // 32 characters
    const QVersionNumber newer(2, 9, 6); // 58 characters
    const QString ascii = QStringLiteral("x");
    const QString cyrillic = QString::fromUtf8("\u0416");   // one UTF-16 unit, outside Latin-1
    const QString latin1 = QString::fromUtf8("\u00e9");     // one unit, two bytes in UTF-8
    const QString astral = QString::fromUtf8("\U0001F600"); // two UTF-16 units

    QTest::newRow("32 at 32") << older << ascii.repeated(32) << 0 << QString();
    QTest::newRow("33 at 32") << older << ascii.repeated(33) << 32 << QString();
    QTest::newRow("58 at 58") << newer << ascii.repeated(58) << 0 << QString();
    QTest::newRow("59 at 58") << newer << ascii.repeated(59) << 58 << QString();
    QTest::newRow("empty") << newer << QString() << 0 << QString();
    // The line goes out as Latin-1: what it cannot carry is refused, never sent as "?".
    QTest::newRow("32 Cyrillic at 32") << older << cyrillic.repeated(32) << 0 << cyrillic;
    QTest::newRow("33 Cyrillic at 32") << older << cyrillic.repeated(33) << 32 << QString();
    QTest::newRow("58 accented at 58") << newer << latin1.repeated(58) << 0 << QString();
    QTest::newRow("59 accented at 58") << newer << latin1.repeated(59) << 58 << QString();
    QTest::newRow("16 astral at 32") << older << astral.repeated(16) << 0 << astral;
    QTest::newRow("16 astral and one at 32") << older << astral.repeated(16) + ascii << 32 << QString();
    QTest::newRow("17 astral at 32") << older << astral.repeated(17) << 32 << QString();
    QTest::newRow("29 astral at 58") << newer << astral.repeated(29) << 0 << astral;
    QTest::newRow("29 astral and one at 58") << newer << astral.repeated(29) + cyrillic << 58 << QString();
    QTest::newRow("accented, then Cyrillic") << newer << latin1 + ascii + cyrillic + latin1 << 0 << cyrillic;
    // The legacy output format has no length to check, but its format line still goes out here.
    QTest::newRow("legacy, overlong") << QVersionNumber(1, 0, 0) << ascii.repeated(100) << 0 << QString();
    QTest::newRow("legacy, Cyrillic") << QVersionNumber(1, 0, 0) << ascii + cyrillic << 0 << cyrillic;
    // A CR would end the command early and send the rest as a command of its own; a tab is no
    // better: no control character is sent (the box names none, it would not show).
    QTest::newRow("CR in the line") << newer << QStringLiteral("%UID%\rAT+P") << 0 << QStringLiteral("\r");
    QTest::newRow("tab, then Cyrillic") << older << QStringLiteral("x\t") + cyrillic << 0 << QStringLiteral("\t");
}

void tst_window::formatLineLimit()
{
    QFETCH(QVersionNumber, version);
    QFETCH(QString, line);
    QFETCH(int, refusedAt);
    QFETCH(QString, refusedText);

    PtyPeer reader;
    QVERIFY(reader.isOpen());
    VireoConfig window;
    QVERIFY(window.connectDevice(displayName(reader)));
    QByteArray sent;
    QTRY_VERIFY((sent += reader.take()).endsWith("ATI\r"));
    finishFirstRead(reader, window);
    holdReplyTimeout(window);
    window.setFirmware(version, QStringLiteral("test"));
    window.updateDeviceInfo();
    auto *toolBar = child<QWidget>(window, "mainToolBar");
    toolBar->setEnabled(true);
    child<QLineEdit>(window, "fmtEdit")->setText(line);

    action(window, "actionWrite")->trigger();

    if (refusedAt || !refusedText.isEmpty()) {
        QCOMPARE(boxes->boxes.size(), 1);
        const CaughtBox &box = boxes->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("Output Format"));
        if (refusedAt) {
            QCOMPARE(
                box.text,
                QStringLiteral("The format line is too long. Maximum allowed length is %1 characters.").arg(refusedAt));
        } else if (refusedText.size() == 1 && refusedText.at(0).unicode() < 0x20) {
            QCOMPARE(box.text,
                     QStringLiteral("The format line holds a control character, which the device cannot store."));
        } else {
            QCOMPARE(box.text,
                     QStringLiteral("The format line holds \"%1\", which the device cannot store.").arg(refusedText));
        }
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Nothing sent and nothing changed: the user shortens the line and writes again.
        QVERIFY(toolBar->isEnabled());
        QVERIFY(!window.writing());
        QCOMPARE(window.serialPort().bytesToWrite(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(reader.take(), QByteArray());
        QCOMPARE(child<QLineEdit>(window, "fmtEdit")->text(), line);
    } else {
        QVERIFY(boxes->boxes.isEmpty());
        QVERIFY(!toolBar->isEnabled());
        QVERIFY(window.writing());
        sent.clear();
        QTRY_VERIFY((sent += reader.take()).endsWith('\r'));
        QVERIFY(sent.startsWith("AT"));
    }
    holdReplyTimeout(window);
}

void tst_window::formatLineWarningIsTranslated()
{
    PtyPeer reader;
    QVERIFY(reader.isOpen());
    VireoConfig window;
    QVERIFY(window.connectDevice(displayName(reader)));
    QByteArray sent;
    QTRY_VERIFY((sent += reader.take()).endsWith("ATI\r"));
    finishFirstRead(reader, window);
    holdReplyTimeout(window);
    window.setFirmware(QVersionNumber(2, 8, 3), QStringLiteral("2.8m"));
    window.updateDeviceInfo();
    child<QLineEdit>(window, "fmtEdit")->setText(QString(33, QLatin1Char('x')));

    ContextTagger tagger;
    QCoreApplication::installTranslator(&tagger);
    action(window, "actionWrite")->trigger();
    QCoreApplication::removeTranslator(&tagger);

    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes.first().title, QStringLiteral("[VireoConfig]Output Format"));
    QCOMPARE(boxes->boxes.first().text,
             QStringLiteral("[VireoConfig]The format line is too long. Maximum allowed length is 32 characters."));
    QVERIFY(!window.writing());
}

void tst_window::upgradeWithLinkQuits()
{
    PtyPeer reader;
    QVERIFY(reader.isOpen());
    VireoConfig window;
    QVERIFY(window.connectDevice(displayName(reader)));
    QByteArray sent;
    QTRY_VERIFY((sent += reader.take()).endsWith("ATI\r"));
    finishFirstRead(reader, window);
    holdReplyTimeout(window);

    action(window, "actionUpgrade")->trigger();

    // The quit is posted, not made at once: a loop started now is not refused at its
    // start (-1), the quit reaches it, and it comes without waiting for any answer.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
    QVERIFY(loop.exec() != -1);
    QVERIFY(takeQuitRequest());
    sent.clear();
    QTRY_COMPARE(sent += reader.take(), QByteArray("AT+X\r"));
    QVERIFY(boxes->boxes.isEmpty());
    QVERIFY(window.statusBar()->currentMessage() != QLatin1String("No active connection"));
}

void tst_window::replyTimeoutReachesTheWindow()
{
    PtyPeer reader;
    QVERIFY(reader.isOpen());
    VireoConfig window;
    QVERIFY(window.connectDevice(displayName(reader)));
    // Nobody answers the first read: the reply timer ends the link with a critical box.
    QTRY_COMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::Critical);
    QVERIFY(takeQuitRequest());
}

void tst_window::lostPortIsNoActiveLink()
{
    PtyPeer reader;
    QVERIFY(reader.isOpen());
    VireoConfig window;
    QVERIFY(window.connectDevice(displayName(reader)));
    QByteArray sent;
    QTRY_VERIFY((sent += reader.take()).endsWith("ATI\r"));
    // With the reply timer stopped, the critical box below can come only from the lost port.
    holdReplyTimeout(window);

    // The port's error signal reaches the window, which gives the link up.
    reader.closeMaster();
    QTRY_COMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::Critical);
    // Uses up the quit that the lost link causes, so that the check at the end sees only what
    // Upgrade does.
    QVERIFY(takeQuitRequest());
    QTRY_VERIFY(!window.serialPort().isOpen());
    QCOMPARE(window.linkTransport(), int(VireoConfig::CdcAt));

    // The transport stays CDC-AT, but a closed port is no active link.
    auto *ulevEdit = child<QLineEdit>(window, "ulevEdit");
    // A Read over a live link empties this field, as readWithLink() shows, so unchanged text means
    // that Read did nothing.
    ulevEdit->setText(QStringLiteral("12345678"));
    action(window, "actionRead")->trigger();
    QCOMPARE(ulevEdit->text(), QStringLiteral("12345678"));
    action(window, "actionUpgrade")->trigger();
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("No active connection"));
    // Upgrade posts its quit instead of quitting at once, so the event loop must run before the
    // absence of a quit means anything.
    QCoreApplication::processEvents();
    QVERIFY(!takeQuitRequest());
}

QTEST_MAIN(tst_window)
#include "tst_window.moc"
