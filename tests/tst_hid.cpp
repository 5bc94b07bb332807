// SPDX-License-Identifier: GPL-3.0-or-later

// The HID report protocol of the real window against emulated readers behind the
// hidapi stand-in. The 50 ms poll is driven by hand (one timer event per poll),
// so every countdown and every chain runs the same way on every machine.

#include "boxcatcher.h"
#include "distinctivesettings.h"
#include "hidemu.h"
#include "quitprobe.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

namespace {

// The name under which the window opens the reader. Its first part must equal the serial number
// given to HidEmu::addReader(), or connectDevice() finds nothing.
const char readerName[] = "ABC123 (HID @ /dev/hidraw0)";
// Keeps runExchange() from looping for ever if an exchange never ends. The longest first read has
// 11 commands; at nine polls each that is 99, well below the limit.
const int pollLimit = 1000;

// What every reader holds before a test: values that differ from the form's
// initial state, so that each one that arrives is visible.
void setStoredSettings(ReaderModel &model)
{
    ReaderSettings &s = model.committed;
    // The shared set of values fills every field first, and the lines below replace those whose
    // arrival these tests follow.
    s = distinctiveSettings();
    s.led = false;
    s.buzzer = false;
    s.em = false;
    s.gain = 40;
    // 10000 is 0x2710, so the two bytes differ and a wrong byte order would show as another
    // number.
    s.interval = 10000;
    s.iface = 0;
    s.classicKey = QByteArray::fromHex("A0A1A2A3A4A5");
    s.ultralightKey = QByteArray::fromHex("01020304");
    s.formatLine = "%UID%:%SAK%";
    model.discardWorking();
}

// The user's edits before a write; every reader gets the same ones and takes what it has.
const char userEdits[] = "ledCheck=1;buzzCheck=1;emCheck=1;hfCheck=1;gainSpin=25;scanCombo=0;intervalSpin=1234;"
                         "keyARadio=1;keyEdit=B0B1B2B3B4B5;ulevEdit=0A0B0C0D;"
                         "keyplusEdit=FFEEDDCCBBAA99887766554433221100;capsCheck=0;crnlCheck=1;uidsakCheck=0;"
                         "uidRadio=1;blockSpin=3;fmtEdit=%UID%-W;ifaceCombo=1";

QString hex(const QByteArray &bytes)
{
    // Upper case, to compare directly with the hex strings written in the tables.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// A whole output report written as hex: the given bytes, then zeros to 64.
QString report(const QString &leadingHex)
{
    // Takes at most 64 bytes: the report id 02, the command code and up to 62 bytes of data. For
    // example 023002 stands for command 48 with the value 2, followed by 61 zeros.
    QByteArray bytes = QByteArray::fromHex(leadingHex.toLatin1());
    bytes.append(QByteArray(64 - bytes.size(), '\0'));
    return hex(bytes);
}

QList<int> commands(const QString &list)
{
    // An empty list string gives an empty list, which the tables use for "nothing was sent".
    QList<int> result;
    for (const QString &code : list.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result << code.toInt();
    return result;
}

// "name=value" or "name.enabled=value" of a form object, in the notation of the tables.
QString objectState(const QObject *object, const QString &property)
{
    // Tested before the kind of object, because each widget has this state. A name without a dot
    // arrives with an empty property and falls through to the value below.
    if (property == QLatin1String("enabled"))
        return QString::number(qobject_cast<const QWidget *>(object)->isEnabled());
    // The entries in order, joined with a bar, so one comparison covers both their number and
    // their text.
    if (property == QLatin1String("items")) {
        auto *combo = qobject_cast<const QComboBox *>(object);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items.join(QLatin1Char('|'));
    }
    // Check boxes and radio buttons share this base class, so both read as 1 or 0.
    if (auto *button = qobject_cast<const QAbstractButton *>(object))
        return QString::number(button->isChecked());
    if (auto *spin = qobject_cast<const QSpinBox *>(object))
        return QString::number(spin->value());
    if (auto *combo = qobject_cast<const QComboBox *>(object))
        return QString::number(combo->currentIndex());
    if (auto *edit = qobject_cast<const QLineEdit *>(object))
        return edit->text();
    if (auto *stack = qobject_cast<const QStackedWidget *>(object))
        return QString::number(stack->currentIndex());
    // A marker in place of a crash: the comparison then fails with the odd name visible in its
    // message.
    return QStringLiteral("<unknown kind>");
}

// The form's state for exactly the entries of `expected`, in the same notation and order.
QString formState(const VireoConfig &window, const QString &expected)
{
    // Only the names are taken from the expected string, the values come from the window.
    // Comparing the two strings then shows every difference of a row at once.
    QStringList actual;
    // Empty parts are skipped, so the tables can join pieces that end in a semicolon.
    for (const QString &entry : expected.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = entry.section(QLatin1Char('='), 0, 0);
        const QString name = key.section(QLatin1Char('.'), 0, 0);
        const QObject *object = window.findChild<QObject *>(name);
        actual << key + QLatin1Char('=') + (object ? objectState(object, key.section(QLatin1Char('.'), 1)) : "<none>");
    }
    return actual.join(QLatin1Char(';'));
}

// Applies the entries from left to right. Entries for the two key type buttons or the two output
// buttons should set the wanted one to 1, which clears its partner; setting one to 0 does not
// choose the other.
void editForm(VireoConfig &window, const QString &edits)
{
    for (const QString &entry : edits.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        // Everything after the first equals sign belongs to the value, so a format line may
        // contain further ones.
        const QString value = entry.section(QLatin1Char('='), 1);
        QObject *object = window.findChild<QObject *>(name);
        // A failure here leaves only this helper. The test is marked as failed but runs on, so
        // later messages of the same row may be mere consequences.
        QVERIFY2(object, qPrintable(name));
        if (auto *button = qobject_cast<QAbstractButton *>(object))
            button->setChecked(value == QLatin1String("1"));
        else if (auto *spin = qobject_cast<QSpinBox *>(object))
            spin->setValue(value.toInt());
        else if (auto *combo = qobject_cast<QComboBox *>(object))
            combo->setCurrentIndex(value.toInt());
        else if (auto *edit = qobject_cast<QLineEdit *>(object))
            edit->setText(value);
    }
}

// The reader's committed settings for exactly the keys of `expected` (names of the emulator's state file).
QString storedState(const ReaderSettings &s, const QString &expected)
{
    QStringList actual;
    for (const QString &entry : expected.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = entry.section(QLatin1Char('='), 0, 0);
        // The row knows how to turn one setting into text. It is looked up by the same name as in
        // the expected string, and an unknown name becomes a visible marker.
        const EmulatedSetting *row = emulatedSetting(qPrintable(key));
        const QString value = row ? QString::fromLatin1(row->valueText(s)) : QStringLiteral("<unknown key>");
        actual << key + QLatin1Char('=') + value;
    }
    return actual.join(QLatin1Char(';'));
}

} // namespace

// Each test has its own window on the stack, while the emulated reader lives in HidEmu, which owns
// it for the tests. The usual course is to connect, let the first read finish, clear the recorded
// reports, start an action and run the exchange. Then the reports written, the form and the
// committed settings are compared.
class tst_hid : public QObject
{
    Q_OBJECT

private:
    // One poll step, as the window's 50 ms timer delivers it.
    static void poll(VireoConfig &window)
    {
        // The event carries the window's own timer id, as a real tick would. The real timer needs
        // a running event loop to fire, so between these calls nothing polls by itself.
        QTimerEvent event(window.pollTimer());
        QCoreApplication::sendEvent(&window, &event);
    }
    // Polls until no answer is outstanding; the emulator answers every command at once.
    static void runExchange(VireoConfig &window)
    {
        // A handled answer sends the next command, which arms the countdown again, so this loop
        // runs a whole chain and not just one answer. It also ends after a time-out, so callers
        // check the status text to know which it was.
        for (int i = 0; i < pollLimit && window.pollsLeft() > 0; ++i)
            poll(window);
    }
    static QString statusText(const VireoConfig &window) { return window.statusBar()->currentMessage(); }
    static bool toolBarEnabled(const VireoConfig &window)
    {
        // The tool bar is disabled during an exchange and enabled by a good end, which makes it a
        // second witness beside the status text.
        return window.findChild<QToolBar *>(QStringLiteral("mainToolBar"))->isEnabled();
    }
    // The action runs before this returns: its first report is written, or its warning shown, when
    // the next line of the test starts. The name must exist in the window, as the result of the
    // search is used unchecked.
    static void trigger(VireoConfig &window, const char *action)
    {
        window.findChild<QAction *>(QLatin1String(action))->trigger();
    }
    // Connects (which sends the version query) and, unless told otherwise, completes the first read.
    static HidReader *connectReader(VireoConfig &window, const QString &firmware, bool completeRead = true)
    {
        // The reader and its stored settings must be in place before the connection, since
        // connecting already sends the first query.
        HidReader *reader = HidEmu::addReader(firmware, QStringLiteral("ABC123"));
        setStoredSettings(reader->model());
        // A null result makes the QVERIFY(reader) in the caller end the test before the pointer is
        // used.
        if (!window.connectDevice(QLatin1String(readerName)))
            return nullptr;
        // Without this the version query is still waiting for its poll, and the caller can change
        // how the reader answers the rest of the first read.
        if (completeRead)
            runExchange(window);
        return reader;
    }

private slots:
    void initTestCase() { enterSettingsSandbox(); }
    // The emulated readers and call counts are shared by the whole program. They are reset before
    // each row and again after it, which also covers a row that failed halfway; by then the row's
    // window is gone.
    void init() { HidEmu::reset(); }
    void cleanup() { HidEmu::reset(); }

    void outputReports_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expected");

        // The expected reports all have 64 bytes, whatever the length of the data, because
        // report() fills them with zeros.
        QTest::newRow("empty data, all zero") << 1 << "" << report("0201");
        QTest::newRow("one value byte") << 48 << "02" << report("023002");
        // The low byte goes first: 10000 is 0x2710 and is sent as 10 27.
        QTest::newRow("interval 10000") << 51 << "1027" << report("02331027");
        const QByteArray seventy = QByteArray::fromHex(
            "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F"
            "303132333435363738393A3B3C3D3E3F404142434445");
        // Report id and command take two of the 64 bytes and leave 62 for data. Of the 70 bytes 00
        // to 45 the last one sent is 3D.
        QTest::newRow("70 bytes cut to 62") << 58 << hex(seventy) << "023A" + hex(seventy.left(62));
    }
    void outputReports()
    {
        QFETCH(int, command);
        QFETCH(QString, data);
        QFETCH(QString, expected);

        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("2.9m"));
        QVERIFY(reader);
        // The first read has written its own reports, which would spoil the count of 2 below.
        reader->clearWrittenReports();
        // A long report first, so that a shorter one must clear what it leaves behind.
        window.hidSend(58, QByteArray(62, 'x'));
        const QByteArray bytes = QByteArray::fromHex(data.toLatin1());
        // A single byte takes the short way through hidSendValue(), so both ways of sending meet
        // the same table.
        const bool written = bytes.size() == 1 ? window.hidSendValue(quint8(command), quint8(bytes.at(0)))
                                               : window.hidSend(quint8(command), bytes);
        QVERIFY(written);
        QCOMPARE(reader->writtenReports().size(), 2);
        QCOMPARE(hex(reader->writtenReports().last()), expected);
        // Every send arms the countdown with nine polls, however many were left before.
        QCOMPARE(window.pollsLeft(), 9);
    }

    void sendWithoutDevice()
    {
        VireoConfig window;
        // The result is false, yet the countdown is armed before the send is found impossible.
        QVERIFY(!window.hidSend(1, {}));
        QCOMPARE(window.pollsLeft(), 9);
        // The poll does nothing without a device, so the armed countdown never runs out.
        BoxCatcher boxes;
        // More than twice the nine polls that would end in the time-out message if the countdown
        // ran.
        for (int i = 0; i < 20; ++i)
            poll(window);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // A failed write is not acted on: the answer that cannot come ends in the time-out.
    void failedWriteEndsInTimeOut()
    {
        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("2.9m"));
        QVERIFY(reader);
        // Set only after the first read, so the connection itself is sound and just the next write
        // fails.
        reader->setWriteFails(true);
        QVERIFY(!window.hidSendValue(48, 0));
        QCOMPARE(window.pollsLeft(), 9);
        // With no answer on its way, the ninth poll is the one that shows the message.
        for (int i = 0; i < 9; ++i)
            poll(window);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("The device is not responding"));
        // The message is followed by a request to end the program. It is fetched here and not left
        // over for a later test.
        QVERIFY(takeQuitRequest());
    }

    // One row per kind of reader. The firmware text alone decides which commands are sent and
    // which parts of the form are enabled; the stored settings are the same in every row.
    void readChain_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QString>("form");

        // The values set by setStoredSettings(), in the form's notation: key type B and the
        // Classic key.
        const QString keys = "keyBRadio=1;keyEdit=A0A1A2A3A4A5;";
        const QString formatLine = "capsCheck=1;outputFormatSelector=2;fmtEdit=%UID%:%SAK%";
        // The older output settings: instead of one format line, separate switches and a block
        // number. Their values come from the shared settings and are not set above.
        const QString legacyOutput = "capsCheck=1;outputFormatSelector=1;crnlCheck=0;uidsakCheck=1;blockRadio=1;"
                                     "blockSpin=9;blockSpin.enabled=1";
        const QString tuning = "gainSpin=40;gainSpin.enabled=1;scanCombo=1;intervalSpin=10000;";
        // A reader without 13.56 MHz has its gain and key fields disabled, while scanning mode and
        // interval are still read.
        const QString noHf = "gainSpin.enabled=0;keyGroup.enabled=0;ulevGroup.enabled=0;authTab.enabled=0;"
                             "scanCombo=1;intervalSpin=10000;";

        // The fullest chain. 67 and 66 ask for the two front ends, 48 for the LED, 50 for the
        // gain, 51 for the interval, 52 for the keys, 65 for the scanning mode and 58 for the
        // format line. The next command goes out only when the one before is answered.
        QTest::newRow("2.9m both front ends, all keys")
            << "2.9m"
            << "2.9.6"
            << "1 67 66 48 49 50 51 52 65 53 58"
            << "ledCheck=0;ledCheck.enabled=1;buzzCheck=0;emCheck=0;emCheck.enabled=1;hfCheck=1;hfCheck.enabled=1;" +
                   tuning + keys +
                   "ulevGroup.enabled=1;ulevEdit=01020304;plusBox.enabled=1;"
                   "keyplusEdit=00112233445566778899AABBCCDDEEFF;ifaceCombo.items=Keyboard Enabled|Keyboard Blocked;" +
                   formatLine;
        // Without 48 the LED box is disabled. The Plus field keeps its initial 32 F, which shows
        // that the stored Plus key is not taken over from the answer.
        QTest::newRow("2.8m no LED, no Plus key")
            << "2.8m"
            << "2.8.3"
            << "1 67 66 49 50 51 52 65 53 58"
            << "ledCheck.enabled=0;buzzCheck=0;emCheck=0;emCheck.enabled=1;hfCheck=1;hfCheck.enabled=1;" + tuning +
                   keys +
                   "ulevGroup.enabled=1;ulevEdit=01020304;plusBox.enabled=0;"
                   "keyplusEdit=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF;ifaceCombo.enabled=0;" +
                   formatLine;
        // No 67, 66, 50 or 52. The 125 kHz box is ticked although the stored value is off, so here
        // it follows from the firmware and not from an answer.
        QTest::newRow("3.0e 125 kHz, interface switch")
            << "3.0e"
            << "3.0.5"
            << "1 48 49 51 65 53 58"
            << "ledCheck=0;ledCheck.enabled=1;buzzCheck=0;emCheck=1;emCheck.enabled=0;hfCheck=0;" + noHf +
                   "ifaceCombo.enabled=1;ifaceCombo.items=HID|CDC;" + formatLine;
        // The same commands as 3.0e, but the selector has other entries. It therefore has to be
        // filled by version and not by the kind of reader alone.
        QTest::newRow("3.1e 125 kHz, keyboard switch")
            << "3.1e"
            << "3.1.5"
            << "1 48 49 51 65 53 58"
            << "ledCheck=0;buzzCheck=0;emCheck=1;hfCheck=0;" + noHf +
                   "ifaceCombo.enabled=1;ifaceCombo.items=Keyboard Enabled|Keyboard Blocked;" + formatLine;
        QTest::newRow("2.5e 125 kHz only, no LED")
            << "2.5e"
            << "2.5.2"
            << "1 49 51 65 53 58"
            << "ledCheck.enabled=0;buzzCheck=0;emCheck=1;emCheck.enabled=0;hfCheck=0;" + noHf + formatLine;
        // A single front end: 67 and 66 are not sent and both front-end boxes are fixed by the
        // firmware. One query 52 brings all three keys.
        QTest::newRow("1.6F Plus and Ultralight keys")
            << "1.6F"
            << "1.6.0"
            << "1 48 49 50 51 52 65 53 58"
            << "ledCheck=0;buzzCheck=0;emCheck=0;emCheck.enabled=0;hfCheck=1;hfCheck.enabled=0;" + tuning + keys +
                   "ulevGroup.enabled=1;ulevEdit=01020304;plusBox.enabled=1;"
                   "keyplusEdit=00112233445566778899AABBCCDDEEFF;" +
                   formatLine;
        // The same commands as 1.6F. The difference lies in the answer to 52, of which only the
        // Classic key is used here.
        QTest::newRow("1.4F Classic key only")
            << "1.4F"
            << "1.4.0"
            << "1 48 49 50 51 52 65 53 58"
            << "ledCheck=0;buzzCheck=0;hfCheck=1;" + tuning + keys +
                   "ulevGroup.enabled=0;ulevEdit=;plusBox.enabled=0;keyplusEdit=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF;" +
                   formatLine;
        // The commands 54 to 57 take the place of 58, and the other page of the output settings is
        // shown.
        QTest::newRow("1.0F legacy output")
            << "1.0F"
            << "1.0.0"
            << "1 48 49 50 51 52 65 53 54 55 56 57"
            << "ledCheck=0;buzzCheck=0;hfCheck=1;" + tuning + keys + "ulevGroup.enabled=0;" + legacyOutput;
        // An empty firmware text still has to give a working form, so it counts as the oldest
        // version.
        QTest::newRow("no version text is 1.0 legacy")
            << ""
            << "1.0.0"
            << "1 48 49 50 51 52 65 53 54 55 56 57"
            << "ledCheck=0;buzzCheck=0;hfCheck=1;" + tuning + keys + legacyOutput;
    }
    void readChain()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, version);
        QFETCH(QString, sequence);
        QFETCH(QString, form);

        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = connectReader(window, firmware);
        QVERIFY(reader);

        // The whole list is compared, from the version query on, so an extra, missing or repeated
        // query fails the row.
        QCOMPARE(reader->writtenCommands(), commands(sequence));
        // The third number stands for the kind of reader and is not tied to the letter alone: 2.9m
        // becomes 2.9.6, but 2.8m becomes 2.8.3.
        QCOMPARE(window.firmware().toString(), version);
        QCOMPARE(window.firmwareText(), firmware);
        QCOMPARE(formState(window, form), form);
        QCOMPARE(statusText(window), QStringLiteral("Config read"));
        QVERIFY(toolBarEnabled(window));
        QVERIFY(boxes.boxes.isEmpty());
        // The queries carry their query data: 0, two zero bytes for the interval, 0x3F for the keys.
        for (const QByteArray &written : reader->writtenReports()) {
            // Byte 0 is the report id, so the command code is at byte 1. The quint8 keeps codes
            // above 127 positive.
            const int command = quint8(written.at(1));
            const QString expectedData = command == 1 ? "" : command == 51 ? "0000" : command == 52 ? "3F" : "00";
            // The code is written as two hex digits, so command 1 gives 01. A missing zero would
            // shift everything behind it.
            QCOMPARE(hex(written), report("02" + QString::number(command, 16).rightJustified(2, '0') + expectedData));
        }
    }

    // The edits are the same in every row, so what a reader holds afterwards shows which commands
    // it was sent. Settings without a command must keep their old values.
    void writeChain_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QString>("stored");

        const QString keys = "keytype=A;classickey=B0B1B2B3B4B5;";
        const QString newUltralight = "ultralightkey=0A0B0C0D;";
        const QString oldUltralight = "ultralightkey=01020304;";
        const QString newPlus = "pluskey=FFEEDDCCBBAA99887766554433221100;";
        const QString oldPlus = "pluskey=00112233445566778899AABBCCDDEEFF;";
        // The caps and format entries are new. The others belong to commands 54 to 57, which are
        // not sent with a format line, so they still hold the stored values.
        const QString formatLine = "caps=0;format=%UID%-W;return=0;sak=1;uid=0;block=9";
        const QString oldKeys = "keytype=B;classickey=A0A1A2A3A4A5;";

        // 52 goes out three times, once per key, and 63 at the end makes the reader keep the
        // settings. The interface stays 0 although the form says 1, because no command 68 is sent.
        QTest::newRow("2.9m") << "2.9m"
                              << "1 67 66 48 49 50 51 52 52 52 65 53 58 63"
                              << "led=1;buzzer=1;em=1;hf=1;gain=25;scan=auto;interval=1234;iface=0;" + keys +
                                     newUltralight + newPlus + formatLine;
        // Two keys instead of three, and no 48: the LED stays off and the Plus key stays old
        // despite the edits.
        QTest::newRow("2.8m") << "2.8m"
                              << "1 67 66 49 50 51 52 52 65 53 58 63"
                              << "led=0;buzzer=1;em=1;hf=1;gain=25;scan=auto;interval=1234;iface=0;" + keys +
                                     newUltralight + oldPlus + formatLine;
        // The one row with 68, placed after the format line and before the commit. The edited
        // gain, keys and front-end boxes do not reach the reader, which has no commands for them
        // here.
        QTest::newRow("3.0e") << "3.0e"
                              << "1 48 49 51 65 53 58 68 63"
                              << "led=1;buzzer=1;em=0;hf=1;gain=40;scan=auto;interval=1234;iface=1;" + oldKeys +
                                     formatLine;
        // The selector means the keyboard switch on this version and not the interface, so the
        // same edit sends no 68 and leaves iface at 0.
        QTest::newRow("3.1e") << "3.1e"
                              << "1 48 49 51 65 53 58 63"
                              << "led=1;buzzer=1;em=0;hf=1;gain=40;scan=auto;interval=1234;iface=0;" + oldKeys +
                                     formatLine;
        QTest::newRow("2.5e") << "2.5e"
                              << "1 49 51 65 53 58 63"
                              << "led=0;buzzer=1;gain=40;scan=auto;interval=1234;iface=0;" + oldKeys + formatLine;
        QTest::newRow("1.6F") << "1.6F"
                              << "1 48 49 50 51 52 52 52 65 53 58 63"
                              << "led=1;buzzer=1;gain=25;scan=auto;interval=1234;" + keys + newUltralight + newPlus +
                                     formatLine;
        // One 52 for the Classic key. The edited Ultralight and Plus texts stay in the form.
        QTest::newRow("1.4F") << "1.4F"
                              << "1 48 49 50 51 52 65 53 58 63"
                              << "led=1;buzzer=1;gain=25;scan=auto;interval=1234;" + keys + oldUltralight + oldPlus +
                                     formatLine;
        // The switches and the block number now come from the edits, while the stored format line
        // is not touched.
        QTest::newRow("1.0F legacy") << "1.0F"
                                     << "1 48 49 50 51 52 65 53 54 55 56 57 63"
                                     << "led=1;buzzer=1;gain=25;scan=auto;interval=1234;" + keys + oldUltralight +
                                            "caps=0;format=%UID%:%SAK%;return=1;sak=0;uid=1;block=3";
    }
    void writeChain()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, sequence);
        QFETCH(QString, stored);

        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = connectReader(window, firmware);
        QVERIFY(reader);
        // The edits must wait for the end of the first read, whose answers would otherwise
        // overwrite them in the form.
        QCOMPARE(statusText(window), QStringLiteral("Config read"));

        editForm(window, QLatin1String(userEdits));
        reader->clearWrittenReports();
        trigger(window, "actionWrite");
        // Disabled as soon as the write starts, so a second action from the tool bar cannot cut
        // into the running chain.
        QVERIFY(!toolBarEnabled(window));
        runExchange(window);

        QCOMPARE(reader->writtenCommands(), commands(sequence));
        // The committed values are compared and not those in transfer, so the row also proves that
        // the commit took effect.
        QCOMPARE(storedState(reader->model().committed, stored), stored);
        // One write means one commit at the end, not one per setting.
        QCOMPARE(reader->model().commitCount(), 1);
        QCOMPARE(statusText(window), QStringLiteral("Configuration has been written"));
        QVERIFY(toolBarEnabled(window));
        QVERIFY(boxes.boxes.isEmpty());
    }

    // Set reports of a write, byte for byte.
    void writeReports_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("edits");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("expected");

        QTest::newRow("interval 10000") << "1.4F"
                                        << "intervalSpin=10000" << 51 << report("02331027");
        QTest::newRow("gain") << "1.4F"
                              << "gainSpin=33" << 50 << report("023221");
        // Off is sent as 2, since a value byte of 0 is the query for this command. Reading works
        // differently: an answer of 0 means off.
        QTest::newRow("LED off") << "1.4F"
                                 << "ledCheck=0" << 48 << report("023002");
        // The second entry of the list, Manual, goes out as 2 for the same reason, although the
        // reader answers 0 for it.
        QTest::newRow("Manual scanning") << "1.4F"
                                         << "scanCombo=1" << 65 << report("024102");
        // The key type comes first as a letter, 42 for B, followed by the six bytes of the key.
        QTest::newRow("Classic key B") << "1.4F"
                                       << "keyBRadio=1;keyEdit=0123456789AB" << 52 << report("0234420123456789AB");
        QTest::newRow("Classic key A") << "1.4F"
                                       << "keyARadio=1;keyEdit=FEDCBA987654" << 52 << report("023441FEDCBA987654");
        // 200 is C8 and needs the full unsigned byte; the value follows the byte 31, which the
        // block command carries in front.
        QTest::newRow("block output, block 200") << "1.0F"
                                                 << "blockRadio=1;blockSpin=200" << 57 << report("023931C8");
        QTest::newRow("UID output") << "1.0F"
                                    << "uidRadio=1" << 56 << report("023801");
        QTest::newRow("block radio") << "1.0F"
                                     << "blockRadio=1" << 56 << report("023802");
        // Six times the five characters of %UID% and one X make 31; the next line adds the 32nd.
        const QString line31 = "%UID%%UID%%UID%%UID%%UID%%UID%X";
        const QString line32 = line31 + "Y";
        // The 01 in front marks a set, as 00 would be the query. After 31 characters there is room
        // for an end mark within the 32 of this firmware.
        QTest::newRow("31 of 32 characters, terminated")
            << "2.8m"
            << "fmtEdit=" + line31 << 58 << report("023A01" + hex(line31.toLatin1()) + "00");
        // A full line has no end mark of its own. The zeros behind it are the rest of the report.
        QTest::newRow("32 of 32 characters") << "2.8m"
                                             << "fmtEdit=" + line32 << 58 << report("023A01" + hex(line32.toLatin1()));
        // This firmware takes 58 characters. With id, command and the leading 01 that makes 61 of
        // the 64 bytes.
        const QString line58 = QString(58, QLatin1Char('u'));
        QTest::newRow("58 of 58 characters") << "2.9m"
                                             << "fmtEdit=" + line58 << 58 << report("023A01" + hex(line58.toLatin1()));
        // An empty line is still a set: 01 and an end mark, and not the bare zero that would ask
        // for the line.
        QTest::newRow("empty line") << "2.9m"
                                    << "fmtEdit=" << 58 << report("023A0100");
        // The first entry goes out as 1 and the second as 2, so 0 is left for the query here too.
        QTest::newRow("interface CDC") << "3.0e"
                                       << "ifaceCombo=1" << 68 << report("024402");
        QTest::newRow("interface HID") << "3.0e"
                                       << "ifaceCombo=0" << 68 << report("024401");
        QTest::newRow("125 kHz off") << "2.9m"
                                     << "emCheck=0" << 67 << report("024302");
        // No edit at all: the write runs with the values just read. The commit carries no data.
        QTest::newRow("commit") << "3.1e"
                                << "" << 63 << report("023F");
    }
    void writeReports()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, edits);
        QFETCH(int, command);
        QFETCH(QString, expected);

        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = connectReader(window, firmware);
        QVERIFY(reader);
        editForm(window, edits);
        reader->clearWrittenReports();
        trigger(window, "actionWrite");
        runExchange(window);
        // Checked before the single report, so that a broken chain is reported as such and not as
        // a wrong byte.
        QCOMPARE(statusText(window), QStringLiteral("Configuration has been written"));

        QStringList sent;
        for (const QByteArray &written : reader->writtenReports()) {
            if (quint8(written.at(1)) == command)
                sent << hex(written);
        }
        // The first report with this command counts, which for 52 is the Classic key. value(0)
        // gives an empty text when none was sent, so the row fails and does not crash.
        QCOMPARE(sent.value(0), expected);
    }

    // Each key answer's letter decides the next key: Classic, Ultralight, Plus, then scanning mode.
    void keySequence_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("keyType");
        QTest::addColumn<QString>("letters");

        // The letters in the order they are sent: A or B with the Classic key, U with the
        // Ultralight key and X with the Plus key.
        QTest::newRow("2.9m A") << "2.9m"
                                << "A"
                                << "AUX";
        QTest::newRow("2.9m B") << "2.9m"
                                << "B"
                                << "BUX";
        QTest::newRow("2.8m A") << "2.8m"
                                << "A"
                                << "AU";
        QTest::newRow("1.6F B") << "1.6F"
                                << "B"
                                << "BUX";
        // Version 1.5 already has the Ultralight key but not yet the Plus key, which lies between
        // the 1.4F and 1.6F rows.
        QTest::newRow("1.5F A") << "1.5F"
                                << "A"
                                << "AU";
        QTest::newRow("1.4F A") << "1.4F"
                                << "A"
                                << "A";
        QTest::newRow("1.4F B") << "1.4F"
                                << "B"
                                << "B";
        // Ultralight readers before 1.5: only key B goes on to the Ultralight key.
        QTest::newRow("1.4n A") << "1.4n"
                                << "A"
                                << "A";
        // With key B this reader goes through all three keys, while key A stops after the first.
        // The row records this dependence on the letter.
        QTest::newRow("1.4n B") << "1.4n"
                                << "B"
                                << "BUX";
    }
    void keySequence()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, keyType);
        QFETCH(QString, letters);

        VireoConfig window;
        HidReader *reader = connectReader(window, firmware);
        QVERIFY(reader);
        // The three keys differ from the stored ones, so each value found in the reader later must
        // have come from this write.
        editForm(window, QStringLiteral("key%1Radio=1;keyEdit=0123456789AB;ulevEdit=CAFEBABE;"
                                        "keyplusEdit=000102030405060708090A0B0C0D0E0F")
                             .arg(keyType));
        // Only the Plus key's answer enables its box again.
        auto *plusBox = window.findChild<QWidget *>(QStringLiteral("plusBox"));
        // Disabled by hand, because the first read has already enabled it on readers with a Plus
        // key. Enabled again at the end, it proves that the Plus answer was handled.
        plusBox->setEnabled(false);
        reader->clearWrittenReports();
        trigger(window, "actionWrite");
        runExchange(window);

        QCOMPARE(plusBox->isEnabled(), letters.contains('X'));
        QString sentLetters;
        QList<int> sequence = reader->writtenCommands();
        for (const QByteArray &written : reader->writtenReports()) {
            // Byte 2, the first data byte of a key report, is the letter.
            if (quint8(written.at(1)) == 52)
                sentLetters += QLatin1Char(written.at(2));
        }
        // Comparing the string checks order, number and kind of the key reports together.
        QCOMPARE(sentLetters, letters);
        // Scanning mode follows the last key.
        QCOMPARE(sequence.value(sequence.lastIndexOf(52) + 1), 65);
        QCOMPARE(statusText(window), QStringLiteral("Configuration has been written"));
        const ReaderSettings &stored = reader->model().committed;
        QCOMPARE(hex(stored.classicKey), QStringLiteral("0123456789AB"));
        QCOMPARE(QString(QChar::fromLatin1(stored.classicKeyType)), keyType);
        // Keys that were not sent are not compared here; writeChain() covers that they stay
        // unchanged.
        if (letters.contains('U'))
            QCOMPARE(hex(stored.ultralightKey), QStringLiteral("CAFEBABE"));
        if (letters.contains('X'))
            QCOMPARE(hex(stored.plusKey), QStringLiteral("000102030405060708090A0B0C0D0E0F"));
    }

    // Firmware 2 may ignore the 13.56 MHz switch once: the write repeats it once, never twice.
    void hfResend_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("disagreeingAnswers");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("sequence");

        // The answer column matters only while disagreeing answers are left, so this row gets the
        // reader's true state.
        QTest::newRow("2.9m agrees") << "2.9m" << 0 << "00"
                                     << "1 67 66 48";
        // One 00 against the requested "on" makes the window send 66 again. The second answer
        // agrees and the chain moves on to 48.
        QTest::newRow("2.9m disagrees once") << "2.9m" << 1 << "00"
                                             << "1 67 66 66 48";
        // The second refusal is accepted as it is. Without this limit the write would repeat 66
        // for ever.
        QTest::newRow("2.9m disagrees always") << "2.9m" << 100 << "00"
                                               << "1 67 66 66 48";
        // The same single repeat on a reader without LED control, whose next command is 49.
        QTest::newRow("2.8m disagrees always") << "2.8m" << 100 << "00"
                                               << "1 67 66 66 49";
        // The repeat is tied to version 2, so here the contradiction is passed over at once.
        QTest::newRow("3.0m never repeats") << "3.0m" << 100 << "00"
                                            << "1 67 66 48";
        // Any non-zero state reads as on, which is what was asked for.
        QTest::newRow("2.9m answer 7F is on") << "2.9m" << 100 << "7F"
                                              << "1 67 66 48";
    }
    void hfResend()
    {
        QFETCH(QString, firmware);
        QFETCH(int, disagreeingAnswers);
        QFETCH(QString, answer);
        QFETCH(QString, sequence);

        VireoConfig window;
        HidReader *reader = connectReader(window, firmware);
        QVERIFY(reader);
        editForm(window, QStringLiteral("hfCheck=1"));
        // The answer to each 13.56 MHz set carries `answer` instead of the state asked for.
        int left = disagreeingAnswers;
        // Kept in a variable because the lambda below refers to it for as long as it is connected.
        const QByteArray answerData = QByteArray::fromHex(answer.toLatin1());
        // Runs while the report is being written, and so before the answer to it is picked up by a
        // poll. That is why the override hits the answer to this very command.
        const QMetaObject::Connection spoiler =
            connect(reader, &HidReader::reportWritten, reader, [&left, &answerData, reader](const QByteArray &written) {
                // The counter goes down only for command 66, since the second half is not
                // evaluated for others. One disagreeing answer is therefore used up by the first
                // 66.
                if (quint8(written.at(1)) == 66 && left-- > 0)
                    reader->overrideNextAnswer(66, answerData);
            });
        reader->clearWrittenReports();
        trigger(window, "actionWrite");
        runExchange(window);
        // The lambda holds references to local variables, and the reader outlives this function
        // until cleanup(). The connection must not survive them.
        disconnect(spoiler);

        const QList<int> expected = commands(sequence);
        // Only the start of the chain matters here, up to the command that follows the last 66.
        QCOMPARE(reader->writtenCommands().mid(0, expected.size()), expected);
        for (const QByteArray &written : reader->writtenReports()) {
            // The repeat must be the same request again: 1 for on, not a query and not the
            // opposite state.
            if (quint8(written.at(1)) == 66)
                QCOMPARE(hex(written), report("024201"));
        }
        QCOMPARE(statusText(window), QStringLiteral("Configuration has been written"));
    }

    // The retry counter starts afresh with every write (at its 125 kHz answer), so each write may repeat once.
    void hfResendOnEveryWrite()
    {
        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("2.9m"));
        QVERIFY(reader);
        editForm(window, QStringLiteral("hfCheck=1"));
        const QMetaObject::Connection spoiler =
            connect(reader, &HidReader::reportWritten, reader, [reader](const QByteArray &written) {
                // Each answer to 66 is falsified, without a counter, so both writes meet the same
                // contradiction.
                if (quint8(written.at(1)) == 66)
                    reader->overrideNextAnswer(66, QByteArray(1, '\0'));
            });
        for (int write = 1; write <= 2; ++write) {
            reader->clearWrittenReports();
            trigger(window, "actionWrite");
            runExchange(window);
            // A counter left over from the first write would make the second one go 1 67 66 48,
            // without the repeat.
            QCOMPARE(reader->writtenCommands().mid(0, 5), commands("1 67 66 66 48"));
            QCOMPARE(statusText(window), QStringLiteral("Configuration has been written"));
        }
        disconnect(spoiler);
    }

    // The version answer that opens a write rebuilds the interface selector; the user's choice stays.
    void interfaceChoiceSurvivesWrite_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("interfaceReport");

        QTest::newRow("3.0e CDC") << "3.0e" << 1 << report("024402");
        QTest::newRow("3.0e HID") << "3.0e" << 0 << report("024401");
        // An empty report column means that 68 must not be sent. The choice then concerns only the
        // form and still has to survive.
        QTest::newRow("3.1e keyboard blocked") << "3.1e" << 1 << QString();
        QTest::newRow("2.9m keyboard blocked") << "2.9m" << 1 << QString();
    }
    void interfaceChoiceSurvivesWrite()
    {
        QFETCH(QString, firmware);
        QFETCH(int, choice);
        QFETCH(QString, interfaceReport);

        VireoConfig window;
        HidReader *reader = connectReader(window, firmware);
        QVERIFY(reader);
        auto *iface = window.findChild<QComboBox *>(QStringLiteral("ifaceCombo"));
        // Set after the first read and before the write, whose version answer fills the selector
        // again.
        iface->setCurrentIndex(choice);
        reader->clearWrittenReports();
        trigger(window, "actionWrite");
        runExchange(window);

        // Entries that are the same as before keep the user's index; a plain refill would go back
        // to 0.
        QCOMPARE(iface->currentIndex(), choice);
        QString sent;
        for (const QByteArray &written : reader->writtenReports()) {
            if (quint8(written.at(1)) == 68)
                sent = hex(written);
        }
        QCOMPARE(sent, interfaceReport);
        // The report says 2 for the second entry, while the reader stores 1, the same number as
        // the index.
        if (!interfaceReport.isEmpty())
            QCOMPARE(reader->model().committed.iface, choice);
    }

    // A different selector (another firmware answering the write) starts from its first entry.
    void interfaceChoiceResetWhenEntriesChange()
    {
        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("3.0e"));
        QVERIFY(reader);
        auto *iface = window.findChild<QComboBox *>(QStringLiteral("ifaceCombo"));
        // The second entry of the HID and CDC pair. The new selector also has two entries, so
        // index 1 would still be valid and only a comparison of the texts can tell that it no
        // longer fits.
        iface->setCurrentIndex(1);
        // The reader changes its version between read and write. The write starts with a fresh
        // version query and so learns of it.
        reader->model().setFirmware(QStringLiteral("3.1e"));
        trigger(window, "actionWrite");
        runExchange(window);
        QCOMPARE(iface->itemText(0), QStringLiteral("Keyboard Enabled"));
        QCOMPARE(iface->currentIndex(), 0);
    }

    // Single answers and what they leave in the form.
    void answers_data()
    {
        // In each row one answer is replaced. The preset gives the form a state that differs from
        // the expected one, or that must survive, so the effect of the answer is visible.
        QTest::addColumn<bool>("writing");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("form");

        // Low byte first: 10 27 is 0x2710, which is 10000.
        QTest::newRow("interval 10 27") << false << "2.9m"
                                        << "" << 51 << "1027"
                                        << "intervalSpin=10000";
        // The highest value of two bytes must be shown as 65535, so they are read as unsigned.
        QTest::newRow("interval FF FF") << false << "2.9m"
                                        << "" << 51 << "FFFF"
                                        << "intervalSpin=65535";
        // The 58 characters fill the data of an answer completely, so the end of the data has to
        // end the text as well.
        QTest::newRow("format line without zero byte")
            << false << "2.9m"
            << "" << 58 << hex(QByteArray(58, 'q')) << "fmtEdit=" + QString(58, QLatin1Char('q'));
        // The 43 behind the zero byte must not appear.
        QTest::newRow("format line up to the zero byte") << false << "2.9m"
                                                         << "" << 58 << "41420043"
                                                         << "fmtEdit=AB";
        // The byte E9 is one character of its own. Read as UTF-8 it would be incomplete.
        QTest::newRow("format line, Latin-1") << false << "2.9m"
                                              << "" << 58 << "E9" << QString("fmtEdit=") + QChar(0xE9);
        QTest::newRow("scanning 0 is Manual") << false << "2.9m"
                                              << "scanCombo=0" << 65 << "00"
                                              << "scanCombo=1";
        // Any other value is automatic, whatever the form showed before.
        QTest::newRow("scanning 1 is Automatic") << false << "2.9m"
                                                 << "scanCombo=1" << 65 << "01"
                                                 << "scanCombo=0";
        QTest::newRow("scanning 2 is Automatic") << false << "2.9m"
                                                 << "scanCombo=1" << 65 << "02"
                                                 << "scanCombo=0";
        // Any value but 0 counts as on, not just 1.
        QTest::newRow("LED any non-zero") << false << "2.9m"
                                          << "" << 48 << "7F"
                                          << "ledCheck=1";
        QTest::newRow("gain") << false << "2.9m"
                              << "" << 50 << "2A"
                              << "gainSpin=42";
        QTest::newRow("key A, lower-case shown upper") << false << "2.9m"
                                                       << "keyBRadio=1" << 52 << "41ABCDEF012345"
                                                       << "keyARadio=1;keyEdit=ABCDEF012345";
        // 254 lies above 127, so a signed byte would turn it into a negative number.
        QTest::newRow("legacy block number") << false << "1.0F"
                                             << "" << 57 << "FE"
                                             << "blockSpin=254";
        // Answers differ from what is sent: a write uses 1 for UID and 2 for block, but in an
        // answer any non-zero value means UID and 0 means block.
        QTest::newRow("legacy UID") << false << "1.0F"
                                    << "blockRadio=1" << 56 << "05"
                                    << "uidRadio=1";
        QTest::newRow("legacy block") << false << "1.0F"
                                      << "uidRadio=1" << 56 << "00"
                                      << "blockRadio=1";
        // The length byte 02 leaves the text "2.", from which no version can be read. The form
        // then shows the older output page.
        QTest::newRow("version with two characters") << false << "2.9m"
                                                     << "" << 1 << "02322E"
                                                     << "outputFormatSelector=1";
        // The length byte 0A covers ten characters with the version in the middle, so it is
        // searched for and not expected at the start.
        QTest::newRow("version found inside a longer text") << false << "2.9m"
                                                            << "" << 1 << "0A76657220322E396D2078"
                                                            << "outputFormatSelector=2;ifaceCombo.enabled=1";
        // While writing, the 125 kHz and interface answers are stored, the 13.56 MHz answer only compared.
        QTest::newRow("writing: 125 kHz") << true << "2.9m"
                                          << "emCheck=1" << 67 << "00"
                                          << "emCheck=0";
        // Version 3.0m is used because 2.9m would repeat the command. The answer says off, but the
        // box keeps what the user asked for.
        QTest::newRow("writing: 13.56 MHz") << true << "3.0m"
                                            << "hfCheck=1" << 66 << "00"
                                            << "hfCheck=1";
        QTest::newRow("writing: interface") << true << "3.0e"
                                            << "ifaceCombo=0" << 68 << "02"
                                            << "ifaceCombo=1";
        // Only 2 selects the second entry; an unexpected value falls back to the first.
        QTest::newRow("writing: interface 5 is HID") << true << "3.0e"
                                                     << "ifaceCombo=1" << 68 << "05"
                                                     << "ifaceCombo=0";
    }
    void answers()
    {
        QFETCH(bool, writing);
        QFETCH(QString, firmware);
        QFETCH(QString, preset);
        QFETCH(int, command);
        QFETCH(QString, data);
        QFETCH(QString, form);

        VireoConfig window;
        // Not through connectReader(), because when reading, the preset and the replaced answer
        // must be in place before the connection starts the first read.
        HidReader *reader = HidEmu::addReader(firmware, QStringLiteral("ABC123"));
        setStoredSettings(reader->model());
        // A write needs an open device and a known firmware, so a complete read goes first.
        if (writing) {
            QVERIFY(window.connectDevice(QLatin1String(readerName)));
            runExchange(window);
        }
        // For a write this comes after the read, which would otherwise overwrite the preset. For a
        // read it comes before the connection.
        editForm(window, preset);
        // An empty data column stands for a refusal: status 1 and no data.
        reader->overrideNextAnswer(quint8(command), QByteArray::fromHex(data.toLatin1()), data.isEmpty() ? 1 : 0);
        if (writing)
            trigger(window, "actionWrite");
        else
            QVERIFY(window.connectDevice(QLatin1String(readerName)));
        runExchange(window);
        // Checked after the whole chain, so no later answer may have undone the effect.
        QCOMPARE(formState(window, form), form);
        // One unusual answer must not stop the chain; it still ends with its normal message.
        QCOMPARE(statusText(window),
                 writing ? QStringLiteral("Configuration has been written") : QStringLiteral("Config read"));
    }

    // Two zero bytes are the interval query: on this link the form offers no interval below 1 ms,
    // so a write never reports as written what the reader cannot be given.
    void intervalStartsAtOne()
    {
        VireoConfig window;
        auto *interval = window.findChild<QSpinBox *>(QStringLiteral("intervalSpin"));
        HidReader *reader = connectReader(window, QStringLiteral("2.9m"));
        QVERIFY(reader);
        // The spin box raises 0 to its minimum. Sent as 00 00, the value would be a query and set
        // nothing.
        interval->setValue(0);
        QCOMPARE(interval->value(), 1);
        reader->clearWrittenReports();
        trigger(window, "actionWrite");
        runExchange(window);
        QString sent;
        for (const QByteArray &written : reader->writtenReports()) {
            if (quint8(written.at(1)) == 51)
                sent = hex(written);
        }
        // 1 goes out as 01 00, the smallest value that can be told from the query.
        QCOMPARE(sent, report("02330100"));
        QCOMPARE(statusText(window), QStringLiteral("Configuration has been written"));
        QCOMPARE(reader->model().committed.interval, 1);
    }

    // The format line goes out and comes back as Latin-1; a character outside it is refused before
    // anything is sent, wherever the firmware has a format line on this link.
    void formatLineEncoding_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("refused"); // the character the warning names; empty: written

        // Both characters are in Latin-1, the second at its very end, so each takes one byte.
        QTest::newRow("accented, written and read back") << "2.9m" << QStringLiteral("\u00E9%UID%\u00FF") << QString();
        // A character with no place in Latin-1. The refused column holds what the message must
        // name, and not the whole line.
        QTest::newRow("Cyrillic refused") << "2.9m" << QStringLiteral("%UID%\u0416") << QStringLiteral("\u0416");
        // The same character, but this firmware has no format line, so it must not block the write
        // of the other settings.
        QTest::newRow("legacy output sends no format line") << "1.0F" << QStringLiteral("%UID%\u0416") << QString();
    }
    void formatLineEncoding()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, line);
        QFETCH(QString, refused);

        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = connectReader(window, firmware);
        QVERIFY(reader);
        auto *format = window.findChild<QLineEdit *>(QStringLiteral("fmtEdit"));
        format->setText(line);
        // Kept to show afterwards that the older output path left the stored line alone.
        const QByteArray before = reader->model().committed.formatLine;
        reader->clearWrittenReports();
        trigger(window, "actionWrite");
        // After a refusal nothing is outstanding and this does nothing, so both outcomes can share
        // the step.
        runExchange(window);

        if (!refused.isEmpty()) {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("Output Format"));
            QCOMPARE(boxes.boxes.first().text,
                     QStringLiteral("The format line holds \"%1\", which the device cannot store.").arg(refused));
            // Not even the version query that opens a write has gone out, so the reader has not
            // seen a half-finished change.
            QVERIFY(reader->writtenReports().isEmpty());
            QVERIFY(toolBarEnabled(window));
            // The line stays in the field for the user to correct.
            QCOMPARE(format->text(), line);
            return;
        }
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(statusText(window), QStringLiteral("Configuration has been written"));
        if (window.usesLegacyFormat()) {
            QCOMPARE(reader->model().committed.formatLine, before);
            return;
        }
        QCOMPARE(reader->model().committed.formatLine, line.toLatin1());
        // Emptied, so that the text compared below can come only from the reader.
        format->clear();
        trigger(window, "actionRead");
        runExchange(window);
        QCOMPARE(format->text(), line);
    }

    void versionTextLengths_data()
    {
        // The first data byte gives the length and the text follows. The length may disagree with
        // the bytes that are there.
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("text");

        // The length decides: the four characters behind it do not count.
        QTest::newRow("length 0") << "00322E396D"
                                  << "";
        QTest::newRow("length 4") << "04322E396D"
                                  << "2.9m";
        QTest::newRow("length 2 of 4") << "02322E396D"
                                       << "2.";
        QTest::newRow("Latin-1 text") << "05322E396DE9" << QString("2.9m") + QChar(0xE9);
        const QByteArray long57 = QByteArray(53, 'v') + "2.9m";
        // An answer of 64 bytes has two for id and command, four for the status and one for the
        // length, which leaves 57 for text. A larger length must be cut to that, or the read would
        // run past the report. The version stands at the very end to show that all 57 arrive.
        QTest::newRow("length 255 counts as 57") << "FF" + hex(long57) << QString::fromLatin1(long57);
    }
    void versionTextLengths()
    {
        QFETCH(QString, data);
        QFETCH(QString, text);

        VireoConfig window;
        HidReader *reader = HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
        reader->overrideNextAnswer(1, QByteArray::fromHex(data.toLatin1()));
        QVERIFY(window.connectDevice(QLatin1String(readerName)));
        // One poll is enough for the version answer, which is all that this test looks at.
        poll(window);
        QCOMPARE(window.firmwareText(), text);
    }

    // Nine polls without an answer make the time-out; an answer on the ninth poll is in time.
    void replyCountdown_data()
    {
        QTest::addColumn<int>("answerDelay"); // -1: the reader never answers
        QTest::addColumn<int>("reportId");
        QTest::addColumn<bool>("timeOut");

        // A delay of 8 means that eight polls find nothing and the ninth finds the answer.
        QTest::newRow("answer on the ninth poll") << 8 << 2 << false;
        QTest::newRow("answer on the tenth poll") << 9 << 2 << true;
        QTest::newRow("no answer") << -1 << 2 << true;
        // The answer comes at once but with another report id. It must not stop the countdown.
        QTest::newRow("report id 1 is no answer") << 0 << 1 << true;
        QTest::newRow("report id 0 is no answer") << 0 << 0 << true;
    }
    void replyCountdown()
    {
        QFETCH(int, answerDelay);
        QFETCH(int, reportId);
        QFETCH(bool, timeOut);

        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
        // The -1 of the table is no delay but a reader that stays silent; the next line keeps it
        // from being passed on as a number.
        reader->setSilent(answerDelay < 0);
        reader->setAnswerDelay(qMax(answerDelay, 0));
        reader->setReportId(quint8(reportId));
        QVERIFY(window.connectDevice(QLatin1String(readerName)));
        // Connecting has sent the version query and armed the countdown.
        QCOMPARE(window.pollsLeft(), 9);

        for (int i = 1; i <= 8; ++i)
            poll(window);
        // Eight polls without an answer leave one. The message belongs to the ninth and must not
        // come earlier.
        QCOMPARE(window.pollsLeft(), 1);
        QVERIFY(boxes.boxes.isEmpty());
        // The ninth poll has to look for an answer before it gives up, or a reader that answers
        // just in time would be reported as dead.
        poll(window);
        if (!timeOut) {
            QVERIFY(boxes.boxes.isEmpty());
            QVERIFY(!takeQuitRequest());
            QCOMPARE(reader->writtenCommands(), commands("1 67")); // the answer moved the chain on
            return;
        }
        // One critical box with these exact texts, followed by the request to quit.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Vireo Config"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("The device is not responding"));
        QCOMPARE(int(boxes.boxes[0].buttons), int(QMessageBox::Ok));
        QVERIFY(takeQuitRequest());
        // The time-out sends nothing more: neither a second try nor the next command of the chain.
        QCOMPARE(reader->writtenCommands(), commands("1"));
        if (answerDelay > 0)
            return; // the late answer would still be handled; the program is quitting by then
        // The countdown is spent: later polls do not repeat the message.
        for (int i = 0; i < 20; ++i)
            poll(window);
        QCOMPARE(boxes.boxes.size(), 1);
    }

    // The whole chain still completes when every answer comes on the ninth poll.
    void slowReaderCompletesRead()
    {
        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
        // Each of the 11 answers uses its countdown to the last poll, 99 polls in all. The read
        // completes only because every new command starts again at nine.
        reader->setAnswerDelay(8);
        QVERIFY(window.connectDevice(QLatin1String(readerName)));
        runExchange(window);
        QCOMPARE(statusText(window), QStringLiteral("Config read"));
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(!takeQuitRequest());
    }

    void readErrorClosesDevice()
    {
        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("2.9m"));
        QVERIFY(reader);
        // The device worked until now, so this is a reader that fails later, as when it is
        // unplugged.
        reader->failReads();
        trigger(window, "actionRead");
        // The first failed read is enough; the countdown is not waited for.
        poll(window);

        // The window must forget the handle as well as close it, as later polls test it to see
        // whether there is a device.
        QCOMPARE(window.hidHandle(), nullptr);
        QCOMPARE(HidEmu::openHandles(), 0);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Vireo Config"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Device communication error"));
        QVERIFY(takeQuitRequest());
        // Later polls find no device: no second box, no time-out.
        for (int i = 0; i < 20; ++i)
            poll(window);
        QCOMPARE(boxes.boxes.size(), 1);
        // Closed once by the error and not again by the polls that follow it.
        QCOMPARE(HidEmu::calls().closes, 1);
    }

    // The same through the real 50 ms timer: one box although the timer keeps firing under it.
    void readErrorThroughTimer()
    {
        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
        // A few reads succeed first, so the error arrives in the middle of the exchange and
        // through the real timer.
        reader->failReadsAfter(3);
        QVERIFY(window.connectDevice(QLatin1String(readerName)));
        // This macro keeps the event loop running while it waits, and so lets the window's timer
        // fire.
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QVERIFY(takeQuitRequest());
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Device communication error"));
        QCOMPARE(window.hidHandle(), nullptr);
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void realTimerRead()
    {
        VireoConfig window;
        HidReader *reader = HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
        setStoredSettings(reader->model());
        QVERIFY(window.connectDevice(QLatin1String(readerName)));
        QVERIFY(window.pollTimer() > 0);
        // Eleven answers at 50 ms per poll take a little over half a second, well within the five
        // seconds this macro waits by default.
        QTRY_COMPARE(statusText(window), QStringLiteral("Config read"));
        QCOMPARE(reader->writtenCommands(), commands("1 67 66 48 49 50 51 52 65 53 58"));
    }

    // A key answer from a reader without the Plus key leaves the Plus box as it was.
    void plusBoxKeptWithoutPlusKey()
    {
        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("2.9m"));
        QVERIFY(reader);
        const QString plusState = "plusBox.enabled=1;keyplusEdit=00112233445566778899AABBCCDDEEFF";
        // Makes sure that the first read did fill the box, otherwise the final check would prove
        // nothing.
        QCOMPARE(formState(window, plusState), plusState);
        // The same connection now answers as a reader without a Plus key. A fresh window would
        // show the box disabled for it, as in readChain().
        reader->model().setFirmware(QStringLiteral("2.8m"));
        trigger(window, "actionRead");
        runExchange(window);
        // The new version was really taken over, so the unchanged box is not due to a read that
        // never happened.
        QCOMPARE(window.firmware().toString(), QStringLiteral("2.8.3"));
        QCOMPARE(statusText(window), QStringLiteral("Config read"));
        QCOMPARE(formState(window, plusState), plusState);
    }

    void invalidKeyAnswer_data()
    {
        QTest::addColumn<bool>("writing");
        QTest::addColumn<char>("letter");
        QTest::addColumn<bool>("warning");

        // A read accepts only the letters A and B. U is sent with a key in a write, but as the
        // answer to a query it is invalid like any other.
        QTest::newRow("reading Z") << false << 'Z' << true;
        QTest::newRow("reading U") << false << 'U' << true;
        QTest::newRow("reading P") << false << 'P' << true;
        QTest::newRow("writing Z") << true << 'Z' << true;
        // The comparison is exact, so a lower-case a is not taken for key type A.
        QTest::newRow("writing lower-case a") << true << 'a' << true;
        // While writing, P is a known letter with nothing to follow it: the chain stops, but
        // without a warning.
        QTest::newRow("writing P ends silently") << true << 'P' << false;
    }
    void invalidKeyAnswer()
    {
        QFETCH(bool, writing);
        QFETCH(char, letter);
        QFETCH(bool, warning);

        BoxCatcher boxes;
        VireoConfig window;
        // For a read the first exchange is left unfinished, so the changed letter meets its key
        // query. For a write it must be complete.
        HidReader *reader = connectReader(window, QStringLiteral("2.9m"), writing);
        QVERIFY(reader);
        reader->setKeyAnswerLetter(letter);
        if (writing)
            trigger(window, "actionWrite");
        runExchange(window);

        // The exchange stops at the key answer, the tool bar stays disabled, the program goes on.
        QCOMPARE(reader->writtenCommands().last(), 52);
        // Still disabled, as the exchange has not come to its proper end.
        QVERIFY(!toolBarEnabled(window));
        QVERIFY(!takeQuitRequest());
        if (!warning) {
            QVERIFY(boxes.boxes.isEmpty());
            return;
        }
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Mifare Classic Key"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("The data reported by the device is invalid"));
        QCOMPARE(int(boxes.boxes[0].buttons), int(QMessageBox::Ok));
        // The menu still works: a new read goes through.
        reader->setKeyAnswerLetter(0);
        // Triggered as an action, which works although the tool bar is disabled. The letter has
        // been put back to normal just before.
        trigger(window, "actionRead");
        runExchange(window);
        QCOMPARE(statusText(window), QStringLiteral("Config read"));
    }

    void commitStatus_data()
    {
        // The status is a 32-bit number without sign, hence the third row, where all bits set must
        // not be shown as -1.
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("toolBar");

        QTest::newRow("0") << quint32(0) << "Configuration has been written" << true;
        // The error code appears in the message, and the tool bar stays disabled as after other
        // broken exchanges.
        QTest::newRow("5") << quint32(5) << "Config write error 5" << false;
        QTest::newRow("-1") << quint32(0xFFFFFFFF) << "Config write error 4294967295" << false;
    }
    void commitStatus()
    {
        QFETCH(quint32, status);
        QFETCH(QString, message);
        QFETCH(bool, toolBar);

        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("3.1e"));
        QVERIFY(reader);
        reader->setCommitStatus(status);
        trigger(window, "actionWrite");
        runExchange(window);
        // The error belongs to the commit itself, so the chain must have got as far as 63.
        QCOMPARE(reader->writtenCommands().last(), 63);
        QCOMPARE(statusText(window), message);
        QCOMPARE(toolBarEnabled(window), toolBar);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // A refused interface answer leaves the selector alone and ends the write before the commit.
    void interfaceAnswerWithError()
    {
        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("3.0e"));
        QVERIFY(reader);
        auto *iface = window.findChild<QComboBox *>(QStringLiteral("ifaceCombo"));
        iface->setCurrentIndex(1);
        // The answer carries status 7 along with the value 1, which would select the first entry.
        // The selector stays at 1, so the status is looked at before the value.
        reader->overrideNextAnswer(68, QByteArray(1, 1), 7);
        trigger(window, "actionWrite");
        runExchange(window);
        QCOMPARE(iface->currentIndex(), 1);
        QCOMPARE(reader->writtenCommands().last(), 68);
        QCOMPARE(statusText(window), QStringLiteral("Config write error 7"));
        // Without the commit the reader does not keep the settings of this write, so a failed
        // interface change leaves no half-written configuration.
        QCOMPARE(reader->model().commitCount(), 0);
    }

    // An answer with a code the handler does not know is no answer: the countdown goes on to the time-out.
    void unknownCommandIgnored()
    {
        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
        // The reader gives no answer of its own, so the injected report is the only one that
        // arrives.
        reader->setSilent(true);
        QVERIFY(window.connectDevice(QLatin1String(readerName)));
        // The report has a correct id, status 0 and data that look like a version answer, but the
        // command code 77 is unknown. The code alone must decide.
        reader->injectReport(QByteArray::fromHex("02770000000004322E396D"));
        poll(window);
        // One poll was counted off, as if nothing had arrived.
        QCOMPARE(window.pollsLeft(), 8);
        for (int i = 0; i < 20; ++i)
            poll(window);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("The device is not responding"));
        QVERIFY(takeQuitRequest());
        QCOMPARE(reader->writtenCommands(), commands("1"));
        // The version text in the unknown report was not used.
        QVERIFY(window.firmware().isNull());
        QVERIFY(!toolBarEnabled(window));
    }

    // Answers nobody waits for, outside an exchange, change nothing and send nothing, whatever
    // the mode of the last exchange.
    void answerOutsideExchange_data()
    {
        // An injected answer consists of the id 02, the command, four status bytes with the lowest
        // first, and the data. Each carries a value that differs from the form wherever the form
        // is compared, so taking it over would show.
        QTest::addColumn<bool>("writing");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QString>("message"); // empty: not looked at

        QTest::newRow("LED answer") << false << "2.9m"
                                    << "02300000000001"
                                    << "ledCheck=0"
                                    << ""
                                    << "Config read";
        QTest::newRow("interface answer while reading") << false << "3.0e"
                                                        << "02440000000002"
                                                        << "ifaceCombo=0"
                                                        << ""
                                                        << "";
        // Status 1 in place of 0: a refusal that nobody waits for must not be reported as a failed
        // write either.
        QTest::newRow("refused interface answer") << false << "3.0e"
                                                  << "02440100000002"
                                                  << "ifaceCombo=0"
                                                  << ""
                                                  << "";
        // The code of the upgrade command, arriving without a request, has no effect on the form
        // and triggers no command.
        QTest::newRow("upgrade code") << false << "2.9m"
                                      << "02810000000001"
                                      << "ledCheck=0"
                                      << ""
                                      << "";
        // Without both front ends the front-end answers are ignored while reading.
        QTest::newRow("reading: 125 kHz answer, one front end") << false << "1.6F"
                                                                << "02430000000001"
                                                                << "emCheck=0"
                                                                << ""
                                                                << "";
        // The value is 0 while the box is ticked, the reverse of the row above, so a change would
        // be visible here too.
        QTest::newRow("reading: 13.56 MHz answer, one front end") << false << "1.6F"
                                                                  << "02420000000000"
                                                                  << "hfCheck=1"
                                                                  << ""
                                                                  << "";
        QTest::newRow("writing: 125 kHz answer, one front end") << true << "1.6F"
                                                                << "02430000000001"
                                                                << "emCheck=0"
                                                                << ""
                                                                << "";
        // After a write the message is compared as well: the stray answer must not replace the
        // result of the finished write.
        QTest::newRow("writing: 13.56 MHz answer, one front end") << true << "1.6F"
                                                                  << "02420000000001"
                                                                  << "hfCheck=1"
                                                                  << ""
                                                                  << "Configuration has been written";
        // No write outcome is made up from a stray end-of-write answer.
        QTest::newRow("reading: end-of-write answer") << false << "2.9m"
                                                      << "023F0000000000"
                                                      << ""
                                                      << ""
                                                      << "Config read";
        // Status 5 would read as a write error, although no write took place.
        QTest::newRow("reading: end-of-write error") << false << "2.9m"
                                                     << "023F0500000000"
                                                     << ""
                                                     << ""
                                                     << "Config read";
    }
    void answerOutsideExchange()
    {
        QFETCH(bool, writing);
        QFETCH(QString, firmware);
        QFETCH(QString, answer);
        QFETCH(QString, form);
        QFETCH(QString, sequence);
        QFETCH(QString, message);

        VireoConfig window;
        HidReader *reader = connectReader(window, firmware);
        QVERIFY(reader);
        // A finished write leaves the window in writing mode, in which the same answers could be
        // treated differently.
        if (writing) {
            trigger(window, "actionWrite");
            runExchange(window);
            QCOMPARE(statusText(window), QStringLiteral("Configuration has been written"));
        }
        reader->clearWrittenReports();
        reader->injectReport(QByteArray::fromHex(answer.toLatin1()));
        // A single poll picks up the injected report. runExchange() would not poll at all, as no
        // answer is outstanding.
        poll(window);
        QCOMPARE(formState(window, form), form);
        QCOMPARE(reader->writtenCommands(), commands(sequence));
        if (!message.isEmpty())
            QCOMPARE(statusText(window), message);
    }

    // A key that is not all hex digits of its full length never goes out, whatever put its text
    // there: here the accessibility interface, which passes the editor's own filter by.
    void incompleteKeyIsRefused_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("digits");

        // The right length does not help if the characters are not hex digits.
        QTest::newRow("Classic, not hex") << "keyEdit"
                                          << "ZZZZZZZZZZZZ"
                                          << "Mifare Classic Key" << 12;
        QTest::newRow("Classic, short") << "keyEdit"
                                        << "12"
                                        << "Mifare Classic Key" << 12;
        // Thirteen digits: the surplus one is not cut off silently, as the key written would then
        // differ from the one shown.
        QTest::newRow("Classic, long") << "keyEdit"
                                       << "0123456789ABC"
                                       << "Mifare Classic Key" << 12;
        QTest::newRow("Ultralight, one bad digit") << "ulevEdit"
                                                   << "1234567G"
                                                   << "Mifare Ultralight / NTAG Key" << 8;
        // An empty field is refused too, and is not taken as a wish to keep the old key.
        QTest::newRow("Plus, empty") << "keyplusEdit"
                                     << ""
                                     << "Mifare Plus Key" << 32;
    }

    void incompleteKeyIsRefused()
    {
        QFETCH(QString, editor);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(int, digits);

        BoxCatcher boxes;
        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("2.9m"));
        QVERIFY(reader);
        auto *edit = window.findChild<QLineEdit *>(editor);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(accessible);
        accessible->setText(QAccessible::Value, text);
        // First proves that the unfit text is really in the field, as the editor may filter other
        // ways of entry.
        QCOMPARE(edit->text(), text);
        reader->clearWrittenReports();

        // No exchange is run after this. The check comes before the first report, so the message
        // is already there.
        trigger(window, "actionWrite");

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(boxes.boxes.first().title, title);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("The key must be %1 hexadecimal digits.").arg(digits));
        // All keys are checked before anything is sent. A warning in the middle of the chain would
        // leave some settings transferred.
        QVERIFY(reader->writtenReports().isEmpty());
        QVERIFY(toolBarEnabled(window));
        // The text is left as it is, so the user can see and correct it.
        QCOMPARE(edit->text(), text);
    }

    void upgrade()
    {
        VireoConfig window;
        HidReader *reader = connectReader(window, QStringLiteral("2.9m"));
        QVERIFY(reader);
        reader->clearWrittenReports();
        trigger(window, "actionUpgrade");
        // The upgrade command goes out alone, with no version query before it and no commit after
        // it.
        QCOMPARE(reader->writtenReports().size(), 1);
        // Code 81 with no data; the rest of the report is zero.
        QCOMPARE(hex(reader->writtenReports().first()), report("0281"));
        QVERIFY(reader->inUpgradeMode());
        // The quit is queued: it happens once control is back in the event loop.
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        // The program ends after the command, since the reader has left its normal mode and would
        // not answer the polls as before.
        QVERIFY(takeQuitRequest());
    }
};

// Supplies main() with the application object the window needs; the moc output follows because the
// test class is declared in this source file.
QTEST_MAIN(tst_hid)
#include "tst_hid.moc"
