// SPDX-License-Identifier: GPL-3.0-or-later

// The serial (CDC-AT) protocol end to end: the real window and QSerialPort against
// the emulated reader on a pseudo-terminal.

#include "boxcatcher.h"
#include "distinctivesettings.h"
#include "ptyreader.h"
#include "quitprobe.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

namespace {

// Every answer the window takes shows in the form; the legacy output options are another test's.
ReaderSettings windowSettings()
{
    // The same settings are the reader's start state and the source of the values the tests
    // expect, such as gain 41, interval 250 and manual scanning.
    return withDefaultOutputOptions(distinctiveSettings());
}

// One window connected to one emulated reader. The window goes before the reader,
// so that the port is closed before the pseudo-terminal goes away.
struct Session
{
    explicit Session(const QString &firmware) : reader(firmware, QStringLiteral("ABC123"))
    {
        // Both sets start equal: working is what set commands change and committed is what is kept
        // after "+P", so a difference between them can come only from the test itself.
        reader.model().committed = windowSettings();
        reader.model().working = reader.model().committed;
    }

    // Ends the whole program on a missing widget. QVERIFY cannot be used here, since it expands to
    // a plain return and this function returns a value; the callers in turn need no null check.
    template <class T> T *find(const char *name) const
    {
        T *child = window.findChild<T *>(QLatin1String(name));
        if (!child)
            qFatal("no widget %s", name);
        return child;
    }
    QCheckBox *check(const char *name) const { return find<QCheckBox>(name); }
    QSpinBox *spin(const char *name) const { return find<QSpinBox>(name); }
    QComboBox *combo(const char *name) const { return find<QComboBox>(name); }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(name); }
    QRadioButton *radio(const char *name) const { return find<QRadioButton>(name); }
    QGroupBox *group(const char *name) const { return find<QGroupBox>(name); }
    QWidget *widget(const char *name) const { return find<QWidget>(name); }
    QAction *action(const char *name) const { return find<QAction>(name); }
    QToolBar *toolBar() const { return find<QToolBar>("mainToolBar"); }
    QString status() const { return window.statusBar()->currentMessage(); }

    // Builds the device text the window expects for a serial reader, for example "S/N (CDC-AT @
    // /dev/pts/3)". A true result means just that the port is open; the exchange itself runs in
    // the event loop, so callers wait for the status message.
    bool connect() { return window.connectDevice("S/N (CDC-AT @ " + reader.slavePath() + ")"); }

    // From now on the reader answers `command` with `lines` instead of its own reply. The lines
    // leave after the replies already due (such as the "OK" to "ATH" before "ATI").
    void replaceReply(const QString &command, const QByteArrayList &lines)
    {
        QByteArray bytes;
        // Each line gets a plain CR LF whatever setLineEnd() was given, so {"S/N ABC123", "OK"}
        // leaves as "S/N ABC123\r\nOK\r\n". A final "OK" must be in the list if the command is to
        // be completed.
        for (const QByteArray &line : lines)
            bytes += line + "\r\n";
        // Relies on the signal arriving before the reader answers, so that the silence set in the
        // handler already covers this command. The bytes are captured by value because the handler
        // outlives this function.
        QObject::connect(&reader, &PtyReader::commandReceived, &reader, [this, command, bytes](const QString &got) {
            // Runs for each command and so also switches the silence off again: the command after
            // the replaced one gets its normal reply.
            reader.setSilent(got == command);
            if (got == command)
                reader.sendAsReply(bytes);
        });
    }

    // The "Scanned: " messages the spy saw, without that prefix.
    static QStringList scannedCards(const QSignalSpy &messages)
    {
        // The spy holds whatever the status bar showed, "Config read" and empty messages included,
        // hence the filter. A repeated card is kept twice and the order is that of arrival.
        const QString prefix = QStringLiteral("Scanned: ");
        QStringList cards;
        for (const QList<QVariant> &message : messages) {
            const QString text = message.first().toString();
            if (text.startsWith(prefix))
                cards << text.mid(prefix.size());
        }
        return cards;
    }

    // Drops the commands received so far and runs the action.
    void run(const char *actionName)
    {
        // Cleared first, so that receivedCommands() afterwards lists what the action sent and
        // nothing from the read at connection time.
        reader.clearReceivedCommands();
        action(actionName)->trigger();
    }

    // The form as a user sees it: value of each setting, "/d" when the control
    // itself is disabled.
    QString formState() const
    {
        // isEnabledTo() with the direct parent looks at the widget's own flag, so a disabled auth
        // tab does not mark what lies inside it; the tab has its own "auth" part at the end.
        const auto mark = [](const QWidget *w) {
            return w->isEnabledTo(w->parentWidget()) ? QString() : QStringLiteral("/d");
        };
        // Value and mark are separate: "1/d" is a ticked box that the user cannot change, like
        // "em=1/d" for a 125 kHz reader.
        const auto box = [&](const char *name) {
            const QCheckBox *c = check(name);
            return QString(c->isChecked() ? "1" : "0") + mark(c);
        };
        const QComboBox *iface = combo("ifaceCombo");
        QStringList items;
        for (int i = 0; i < iface->count(); ++i)
            items << iface->itemText(i);
        QStringList parts;
        // The parts are joined by semicolons and answerLines() splits them there again, so no
        // value used in the tests may contain one. For the three keys the mark is that of the
        // surrounding group, since the group is what gets disabled.
        parts << "led=" + box("ledCheck") << "buzz=" + box("buzzCheck") << "em=" + box("emCheck")
              << "hf=" + box("hfCheck") << "gain=" + QString::number(spin("gainSpin")->value()) + mark(spin("gainSpin"))
              << "scan=" + QString::number(combo("scanCombo")->currentIndex())
              << "interval=" + QString::number(spin("intervalSpin")->value())
              << "iface=" + QString::number(iface->currentIndex()) + ":" + items.join(',') + mark(iface)
              << "key=" + QString(radio("keyBRadio")->isChecked() ? "B" : "A") + ":" + edit("keyEdit")->text() +
                     mark(group("keyGroup"))
              << "ulev=" + edit("ulevEdit")->text() + mark(group("ulevGroup"))
              << "plus=" + edit("keyplusEdit")->text() + mark(group("plusBox")) << "fmt=" + edit("fmtEdit")->text()
              << "caps=" + box("capsCheck")
              << "auth=" + QString(widget("authTab")->isEnabledTo(widget("authTab")->parentWidget()) ? "1" : "0");
        return parts.join(';');
    }

    // What a user changes before writing; only controls the user can reach.
    struct Edit
    {
        // The edits in writeAndReadBack() are filled by position, so a new or moved field must be
        // changed there too. scan and iface are combo box indexes, not protocol values: scan 0 is
        // automatic and goes out as "+SCAN2", scan 1 goes out as "+SCAN0".
        bool led, buzz, em, hf;
        int gain, scan, interval, iface;
        bool keyB;
        QString key, ulev, plus, fmt;
    };
    void apply(const Edit &e)
    {
        // isEnabled() takes the parents into account, unlike the "/d" mark, because a user cannot
        // reach a control in a disabled tab either. The expected commands of writeAndReadBack()
        // rest on these checks: a skipped control keeps its value.
        const auto set = [](QCheckBox *c, bool on) {
            if (c->isEnabled())
                c->setChecked(on);
        };
        set(check("ledCheck"), e.led);
        set(check("buzzCheck"), e.buzz);
        set(check("emCheck"), e.em);
        set(check("hfCheck"), e.hf);
        if (spin("gainSpin")->isEnabled())
            spin("gainSpin")->setValue(e.gain);
        // Scanning mode, interval and format line are set without a check, since each reader in
        // the tables has them; their commands appear in each expected write.
        combo("scanCombo")->setCurrentIndex(e.scan);
        spin("intervalSpin")->setValue(e.interval);
        if (combo("ifaceCombo")->isEnabled())
            combo("ifaceCombo")->setCurrentIndex(e.iface);
        // Covers radio button and key text together, as both go out in a single command, such as
        // "+KA0123456789AB".
        if (group("keyGroup")->isEnabled()) {
            radio(e.keyB ? "keyBRadio" : "keyARadio")->setChecked(true);
            edit("keyEdit")->setText(e.key);
        }
        // On a 1.4F reader the field is disabled, stays empty, and the form still reads "ulev=/d"
        // after the edit.
        if (edit("ulevEdit")->isEnabled())
            edit("ulevEdit")->setText(e.ulev);
        if (edit("keyplusEdit")->isEnabled())
            edit("keyplusEdit")->setText(e.plus);
        edit("fmtEdit")->setText(e.fmt);
    }

    // Members are destroyed in reverse order of declaration, which is what puts the window before
    // the reader. Swapping these two lines would take the pseudo-terminal away under an open port.
    PtyReader reader;
    VireoConfig window;
    // Collects the message boxes the window opens, so that a test can look at their texts
    // afterwards; an empty list at the end of a test means that no error was reported.
    BoxCatcher boxes;
};

// Empty parts are skipped, so literals joined over several lines may end in a space. An item that
// itself has a space, such as "iface=0:Keyboard Enabled,Keyboard Blocked", cannot be written this
// way and needs a QStringList.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts);
}

// Upper case to match the key fields, which show the digits as they were set: the bytes 0A 0B 0C
// 0D become "0A0B0C0D".
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

class tst_cdcat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fullRead_data();
    void fullRead();
    void writeAndReadBack_data();
    void writeAndReadBack();
    void verifyHfAfterWrite_data();
    void verifyHfAfterWrite();
    void formatLineRoundTrip();
    void extraCarriageReturns_data();
    void extraCarriageReturns();

    void identification_data();
    void identification();
    void answerLines_data();
    void answerLines();
    void linesIgnoredWhileWriting();

    void lineSplitting_data();
    void lineSplitting();
    void cardLineDuringQuery();
    void everyNonEmptyLineRestartsReplyTimer();

    void noReplyTimesOut();
    void lateReplyWithinTimeout();
    void errorAnswerQuits_data();
    void errorAnswerQuits();
    void upgradeQuitsWithoutWaiting();
};

void tst_cdcat::initTestCase()
{
    // Needed before the first Session, because each one makes a real window.
    enterSettingsSandbox();
}

// Readers of every kind: firmware, the commands of the first read, the form after it.
void tst_cdcat::fullRead_data()
{
    // Commands are written without their leading "AT", in the order the reader got them. "H" and
    // "I" open each list; what follows depends on the version found in the answer to "I".
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("form");

    // A single "+K?" covers all three keys: the form ends up with the Classic, Ultralight and Plus
    // keys although no other key query is sent.
    QTest::newRow("2.9m both front ends, keyboard combo")
        << "2.9m" << words("H I +m? +h? +L? +Z? +G? +T? +K? +SCAN? +H? +F?")
        << "led=1;buzz=1;em=1;hf=1;gain=41;scan=1;interval=250;iface=1:Keyboard Enabled,Keyboard Blocked;"
           "key=B:A1B2C3D4E5F6;ulev=0A0B0C0D;plus=00112233445566778899AABBCCDDEEFF;fmt=%UID%-x;caps=0/d;auth=1";
    // What is not asked keeps the form's own value: no "+L?" leaves the LED unticked and disabled,
    // and the Plus field shows its 32 F digits instead of the reader's key.
    QTest::newRow("2.8m both front ends, no LED, no Plus")
        << "2.8m" << words("H I +m? +h? +Z? +G? +T? +K? +SCAN? +F?")
        << "led=0/d;buzz=1;em=1;hf=1;gain=41;scan=1;interval=250;iface=0:HID,CDC/d;"
           "key=B:A1B2C3D4E5F6;ulev=0A0B0C0D;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=1";
    // With a single front end the "+m?" and "+h?" queries are left out, so "em=1/d" and "hf=0/d"
    // follow from the version, not from an answer. Gain 18 is the lowest value of its range,
    // untouched here.
    QTest::newRow("3.0e 125 kHz, HID/CDC switch")
        << "3.0e" << words("H I +L? +Z? +T? +SCAN? +IF? +F?")
        << "led=1;buzz=1;em=1/d;hf=0/d;gain=18/d;scan=1;interval=250;iface=1:HID,CDC;"
           "key=A:FFFFFFFFFFFF/d;ulev=/d;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=0";
    // Differs from 3.0e in the last control alone: "+H?" takes the place of "+IF?" and the
    // selector offers the keyboard entries.
    QTest::newRow("3.1e 125 kHz, keyboard combo")
        << "3.1e" << words("H I +L? +Z? +T? +SCAN? +H? +F?")
        << "led=1;buzz=1;em=1/d;hf=0/d;gain=18/d;scan=1;interval=250;iface=1:Keyboard Enabled,Keyboard Blocked;"
           "key=A:FFFFFFFFFFFF/d;ulev=/d;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=0";
    QTest::newRow("1.6F 13.56 MHz with Ultralight and Plus keys")
        << "1.6F" << words("H I +L? +Z? +G? +T? +K? +SCAN? +F?")
        << "led=1;buzz=1;em=0/d;hf=1/d;gain=41;scan=1;interval=250;iface=0:HID,CDC/d;"
           "key=B:A1B2C3D4E5F6;ulev=0A0B0C0D;plus=00112233445566778899AABBCCDDEEFF;fmt=%UID%-x;caps=0/d;auth=1";
    // The commands are the same as for 1.6F. The difference lies in the answers: this reader sends
    // no Ultralight or Plus line, so those groups stay disabled.
    QTest::newRow("1.4F 13.56 MHz, Classic key only")
        << "1.4F" << words("H I +L? +Z? +G? +T? +K? +SCAN? +F?")
        << "led=1;buzz=1;em=0/d;hf=1/d;gain=41;scan=1;interval=250;iface=0:HID,CDC/d;"
           "key=B:A1B2C3D4E5F6;ulev=/d;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=1";
    // Although this reader uses the legacy output options, "+F?" is still sent over serial and its
    // answer fills the format field.
    QTest::newRow("1.0F legacy output options, format line kept over serial")
        << "1.0F" << words("H I +L? +Z? +G? +T? +K? +SCAN? +F?")
        << "led=1;buzz=1;em=0/d;hf=1/d;gain=41;scan=1;interval=250;iface=0:HID,CDC/d;"
           "key=B:A1B2C3D4E5F6;ulev=/d;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=1";
    // The shortest read: buzzer, interval, scanning mode and format line are all that is asked
    // after the identification.
    QTest::newRow("2.8e 125 kHz only, buzzer only")
        << "2.8e" << words("H I +Z? +T? +SCAN? +F?")
        << "led=0/d;buzz=1;em=1/d;hf=0/d;gain=18/d;scan=1;interval=250;iface=0:HID,CDC/d;"
           "key=A:FFFFFFFFFFFF/d;ulev=/d;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=0";
}

void tst_cdcat::fullRead()
{
    QFETCH(QString, firmware);
    QFETCH(QStringList, commands);
    QFETCH(QString, form);

    Session s(firmware);
    QVERIFY2(s.reader.isOpen(), qPrintable(s.reader.errorString()));
    // The tool bar is the user's way to start a read or write, and it must stay shut until the
    // first read has gone through.
    QVERIFY(!s.toolBar()->isEnabled());
    QVERIFY(s.connect());
    // This message ends the read, so the checks below see a finished exchange and need no waiting
    // of their own.
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));

    // The whole list is compared, so a query that is missing, doubled, out of order or sent to a
    // reader without that feature fails the row.
    QCOMPARE(s.reader.receivedCommands(), commands);
    QCOMPARE(s.formState(), form);
    QVERIFY(s.toolBar()->isEnabled());
    QCOMPARE(s.window.phase(), int(VireoConfig::Idle));
    QCOMPARE(s.window.firmwareText(), firmware);
    QCOMPARE(s.window.usesLegacyFormat(), firmware == QLatin1String("1.0F"));
    QVERIFY(s.boxes.boxes.isEmpty());
}

// Read, change everything the user can reach, write, read again; twice, so that
// every switch is written both ways.
void tst_cdcat::writeAndReadBack_data()
{
    // Both lists are complete writes in the order sent. The first belongs to edits[0] and the
    // second to edits[1] in the test function; a changed edit needs its commands changed in each
    // row.
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QStringList>("firstWrite");
    QTest::addColumn<QStringList>("secondWrite");

    // Traced for the first edit: buzzer off gives "+Z0", interval 1234 gives "+T1234", scan index
    // 0 gives "+SCAN2", the empty format gives "+F=" and selector index 0 gives "+H1". "+P" then
    // commits, and "+h?" reads the 13.56 MHz switch back.
    QTest::newRow("2.9m") << "2.9m"
                          << words("+m0 +h1 +L0 +Z0 +G=25 +KA0123456789AB +KUCAFEBABE "
                                   "+KXFFEEDDCCBBAA99887766554433221100 +T1234 +SCAN2 +F= +H1 +P +h?")
                          << words("+m1 +h0 +L1 +Z1 +G=48 +KBDEADBEEF0001 +KU12345678 "
                                   "+KX0123456789ABCDEF0123456789ABCDEF +T0 +SCAN0 +F=#%UID% +H0 +P +h?");
    // The 2.9m list without "+L", "+KX" and "+H": what this reader lacks is not written, even
    // though the edit holds values for it.
    QTest::newRow("2.8m") << "2.8m" << words("+m0 +h1 +Z0 +G=25 +KA0123456789AB +KUCAFEBABE +T1234 +SCAN2 +F= +P +h?")
                          << words("+m1 +h0 +Z1 +G=48 +KBDEADBEEF0001 +KU12345678 +T0 +SCAN0 +F=#%UID% +P +h?");
    // Selector index 0 goes out as "+IF=H" and index 1 as "+IF=C", where the keyboard selector
    // sends "+H1" and "+H0". The edit's gain and keys are skipped for a 125 kHz reader.
    QTest::newRow("3.0e") << "3.0e" << words("+L0 +Z0 +T1234 +SCAN2 +F= +IF=H +P")
                          << words("+L1 +Z1 +T0 +SCAN0 +F=#%UID% +IF=C +P");
    QTest::newRow("3.1e") << "3.1e" << words("+L0 +Z0 +T1234 +SCAN2 +F= +H1 +P")
                          << words("+L1 +Z1 +T0 +SCAN0 +F=#%UID% +H0 +P");
    // With one front end there are no "+m" and "+h" commands, and so nothing to read back after
    // "+P".
    QTest::newRow("1.6F") << "1.6F"
                          << words("+L0 +Z0 +G=25 +KA0123456789AB +KUCAFEBABE "
                                   "+KXFFEEDDCCBBAA99887766554433221100 +T1234 +SCAN2 +F= +P")
                          << words("+L1 +Z1 +G=48 +KBDEADBEEF0001 +KU12345678 "
                                   "+KX0123456789ABCDEF0123456789ABCDEF +T0 +SCAN0 +F=#%UID% +P");
    QTest::newRow("1.4F") << "1.4F" << words("+L0 +Z0 +G=25 +KA0123456789AB +T1234 +SCAN2 +F= +P")
                          << words("+L1 +Z1 +G=48 +KBDEADBEEF0001 +T0 +SCAN0 +F=#%UID% +P");
    QTest::newRow("1.0F") << "1.0F" << words("+L0 +Z0 +G=25 +KA0123456789AB +T1234 +SCAN2 +F= +P")
                          << words("+L1 +Z1 +G=48 +KBDEADBEEF0001 +T0 +SCAN0 +F=#%UID% +P");
    QTest::newRow("2.8e") << "2.8e" << words("+Z0 +T1234 +SCAN2 +F= +P") << words("+Z1 +T0 +SCAN0 +F=#%UID% +P");
}

void tst_cdcat::writeAndReadBack()
{
    QFETCH(QString, firmware);
    QFETCH(QStringList, firstWrite);
    QFETCH(QStringList, secondWrite);

    Session s(firmware);
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));

    // Each switch is the opposite in the two edits, so a value that merely stayed where it was
    // cannot pass twice. One front end is on in each. The second edit also takes two limits: gain
    // 48 and interval 0.
    const Session::Edit edits[] = {
        {false, false, false, true, 25, 0, 1234, 0, false, "0123456789AB", "CAFEBABE",
         "FFEEDDCCBBAA99887766554433221100", ""},
        {true, true, true, false, 48, 1, 0, 1, true, "DEADBEEF0001", "12345678", "0123456789ABCDEF0123456789ABCDEF",
         "#%UID%"},
    };
    const QStringList expected[] = {firstWrite, secondWrite};
    for (int round = 0; round < 2; ++round) {
        s.apply(edits[round]);
        // Taken before the write, from the form after the edit; disabled controls are in it with
        // the values they kept.
        const QString written = s.formState();

        s.run("actionWrite");
        // In the second round the status bar shows "Config read" from the round before, so this
        // cannot be satisfied by an old message.
        QTRY_COMPARE(s.status(), QStringLiteral("Configuration has been written"));
        QCOMPARE(s.reader.receivedCommands(), expected[round]);
        QVERIFY(s.toolBar()->isEnabled());
        QCOMPARE(s.window.phase(), int(VireoConfig::Idle));

        // What the reader keeps, checked against its own idea of its features.
        const ReaderModel &m = s.reader.model();
        // Compares the committed set, not the working one, so a write that forgot "+P" would fail
        // here.
        const ReaderSettings &kept = m.committed;
        // The checks depend on the emulated reader's own features and not on what the form has
        // enabled. A control wrongly disabled by the window therefore still shows up as a
        // difference.
        if (m.has(ReaderModel::IndLed))
            QCOMPARE(kept.led, s.check("ledCheck")->isChecked());
        QCOMPARE(kept.buzzer, s.check("buzzCheck")->isChecked());
        // The two front-end switches are settable just where both exist; a reader with one has no
        // choice to keep.
        if (m.hasAll(ReaderModel::HfReader | ReaderModel::EmReader)) {
            QCOMPARE(kept.em, s.check("emCheck")->isChecked());
            QCOMPARE(kept.hf, s.check("hfCheck")->isChecked());
        }
        // Gain and Classic key belong to the 13.56 MHz front end. The key type is stored as the
        // letter that also stands in the command: 'A' for "+KA", 'B' for "+KB".
        if (m.has(ReaderModel::HfReader)) {
            QCOMPARE(kept.gain, s.spin("gainSpin")->value());
            QCOMPARE(kept.classicKeyType, s.radio("keyBRadio")->isChecked() ? 'B' : 'A');
            QCOMPARE(hex(kept.classicKey), s.edit("keyEdit")->text());
        }
        if (m.hasAll(ReaderModel::HfReader | ReaderModel::MfUlev))
            QCOMPARE(hex(kept.ultralightKey), s.edit("ulevEdit")->text());
        if (m.hasAll(ReaderModel::HfReader | ReaderModel::MfPlus))
            QCOMPARE(hex(kept.plusKey), s.edit("keyplusEdit")->text());
        QCOMPARE(kept.interval, s.spin("intervalSpin")->value());
        // Index 0 is automatic, index 1 manual, so the flag is the reverse of the index.
        QCOMPARE(kept.automaticScan, s.combo("scanCombo")->currentIndex() == 0);
        // The model keeps one index for both kinds of selector, although they are written with
        // different commands.
        if (m.has(ReaderModel::IfSwitch) || m.has(ReaderModel::IfCombo))
            QCOMPARE(kept.iface, s.combo("ifaceCombo")->currentIndex());
        QCOMPARE(QString::fromLatin1(kept.formatLine), s.edit("fmtEdit")->text());

        s.run("actionRead");
        QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
        // The form already held these values, so this shows that the read brought nothing
        // different. That the values really reached the reader is shown by the comparisons with
        // the model above.
        QCOMPARE(s.formState(), written);
    }
    QVERIFY(s.boxes.boxes.isEmpty());
}

// A firmware 2 reader with both front ends has its 13.56 MHz switch read back after
// a write; a reader that lost it gets the switch once more.
void tst_cdcat::verifyHfAfterWrite_data()
{
    // The end of the received command list, from the commit on. What comes before it is the
    // ordinary write that writeAndReadBack() checks.
    QTest::addColumn<bool>("readerLosesHf");
    QTest::addColumn<QStringList>("tail");

    QTest::newRow("read-back agrees") << false << words("+P +h?");
    // The correction is committed as well, or it is gone at the next power-off.
    QTest::newRow("read-back disagrees") << true << words("+P +h? +h1 +P");
}

void tst_cdcat::verifyHfAfterWrite()
{
    QFETCH(bool, readerLosesHf);
    QFETCH(QStringList, tail);

    Session s("2.8m");
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    if (readerLosesHf) {
        // Only the write's own commit loses the switch; a later commit keeps what it is given.
        auto lost = std::make_shared<bool>(false);
        // Emitted at "+P", thus before the window's "+h?". Clearing both sets makes the reader
        // answer 0 to it, whichever it answers from. The flag is shared because the handler is
        // called again for the second "+P" and must then leave the corrected value alone.
        QObject::connect(&s.reader, &PtyReader::committed, &s.reader, [&s, lost] {
            if (*lost)
                return;
            *lost = true;
            s.reader.model().committed.hf = false;
            s.reader.model().working.hf = false;
        });
    }
    // The write is done only once the last command has been answered.
    QStringList statusWhenReceived;
    // Notes the status bar text as each command arrives. If the window announced success before
    // the read-back or the correction, the text would be in this list.
    QObject::connect(&s.reader, &PtyReader::commandReceived, &s.reader,
                     [&](const QString &) { statusWhenReceived << s.status(); });
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);

    // Nothing is edited first: the form still has the 13.56 MHz switch on from the read, which is
    // the value the read-back is held against.
    s.run("actionWrite");
    QTRY_COMPARE(s.status(), QStringLiteral("Configuration has been written"));
    QVERIFY(s.toolBar()->isEnabled());
    QCOMPARE(s.window.phase(), int(VireoConfig::Idle));
    const QStringList received = s.reader.receivedCommands();
    // Compares as many commands from the end as the row gives: the last two when the reader
    // agrees, the last four when the switch is sent and committed again.
    QCOMPARE(received.mid(received.size() - tail.size()), tail);
    // The correction is not read back a second time, so a reader that keeps losing the switch
    // cannot hold the window in a loop.
    QCOMPARE(received.count("+h?"), 1);
    QVERIFY(!statusWhenReceived.contains("Configuration has been written"));
    // One message for the whole write, with or without the correction.
    QCOMPARE(messages.size(), 1);
    // With the row that loses the switch this holds only through the extra "+h1", and the next
    // line only through the extra "+P".
    QVERIFY(s.reader.model().working.hf);
    QCOMPARE(s.reader.model().committed.hf, s.check("hfCheck")->isChecked());
    QVERIFY(s.boxes.boxes.isEmpty());
}

// A format line beyond ASCII goes out as Latin-1 and comes back the same, so the next write
// sends what the user wrote.
void tst_cdcat::formatLineRoundTrip()
{
    // Both characters lie within Latin-1, so each becomes one byte, E9 and FF. Sent as UTF-8 they
    // would take two bytes each and the byte comparison below would fail.
    const QString line = QStringLiteral("\u00E9%UID%\u00FF");
    Session s("2.9m");
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    s.edit("fmtEdit")->setText(line);
    s.run("actionWrite");
    QTRY_COMPARE(s.status(), QStringLiteral("Configuration has been written"));
    QCOMPARE(s.reader.model().committed.formatLine, QByteArray("\xE9%UID%\xFF"));

    // Emptied first, otherwise the text typed above would still be there and the last comparison
    // would pass without a read.
    s.edit("fmtEdit")->clear();
    s.run("actionRead");
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    QCOMPARE(s.edit("fmtEdit")->text(), line);
    QVERIFY(s.boxes.boxes.isEmpty());
}

// Lines ended by CR LF with more CRs before it: the CRs belong to the line end, and the
// read and the write go through as with plain CR LF.
void tst_cdcat::extraCarriageReturns_data()
{
    // Used for the reader's lines in the whole session, from the first answer on.
    QTest::addColumn<QByteArray>("lineEnd");

    QTest::newRow("CR CR LF") << QByteArray("\r\r\n");
    QTest::newRow("CR CR CR LF") << QByteArray("\r\r\r\n");
}

void tst_cdcat::extraCarriageReturns()
{
    QFETCH(QByteArray, lineEnd);

    Session s("2.9m");
    // Set before connecting, so that the identification goes through these line ends too.
    s.reader.setLineEnd(lineEnd);
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    // The version text runs to the end of its line, so a CR left over from the line end would show
    // up here.
    QCOMPARE(s.window.firmwareText(), QStringLiteral("2.9m"));
    QCOMPARE(s.spin("gainSpin")->value(), 41);
    QCOMPARE(s.edit("keyEdit")->text(), QStringLiteral("A1B2C3D4E5F6"));

    // Any value other than the 250 that was read will do; it proves that the acknowledgements of
    // the write were understood as well.
    s.spin("intervalSpin")->setValue(777);
    s.run("actionWrite");
    QTRY_COMPARE(s.status(), QStringLiteral("Configuration has been written"));
    QCOMPARE(s.reader.model().committed.interval, 777);
    QVERIFY(s.toolBar()->isEnabled());
    QVERIFY(s.boxes.boxes.isEmpty());
}

// The identification reply as the window takes it: the version line wherever it is,
// the "S/N" line closing it, the queries chosen from the version known at that moment.
void tst_cdcat::identification_data()
{
    // completes tells whether the identification is closed and the queries follow. An empty
    // version stands for no version found, and scanned lists the lines that were shown as cards
    // instead.
    QTest::addColumn<QByteArrayList>("reply");
    QTest::addColumn<bool>("completes");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("scanned");

    const QStringList hfOnlyQueries = words("H I +L? +Z? +G? +T? +K? +SCAN? +F?");
    // The "S/N" line closes the identification while no version is known, which leads to the same
    // queries as for a 13.56 MHz reader. The version line then comes during the queries, where it
    // is no answer, and is shown as a card.
    QTest::newRow("S/N line before the version line: queries of the version known before")
        << QByteArrayList{"S/N ABC123", "Vireo RFID reader 2.9m", "OK"} << true << hfOnlyQueries << QString()
        << QString() << QStringList{"Vireo RFID reader 2.9m"};
    // The text begins at the version, so "Fw " is cut off and the rest of the line stays. A bare
    // "S/N" without a number closes the identification as well.
    QTest::newRow("version text runs to the end of the line, read as Latin-1")
        << QByteArrayList{"Fw 2.3F build 5 \xE9t\xE9", "S/N", "OK"} << true << hfOnlyQueries
        << QStringLiteral("2.3F build 5 \u00E9t\u00E9") << "2.3.0" << QStringList();
    // In "12.9m" the match begins at the 2, giving 2.9m and its full set of queries; the later
    // 1.4F is part of the text and no more.
    QTest::newRow("first match in the line decides")
        << QByteArrayList{"Fw 12.9m or 1.4F", "S/N ABC123", "OK"} << true
        << words("H I +m? +h? +L? +Z? +G? +T? +K? +SCAN? +H? +F?") << "2.9m or 1.4F"
        << "2.9.6" << QStringList();
    // The first line has no match at all, so the search goes on in the next line instead of ending
    // with no version.
    QTest::newRow("model letters are case-sensitive and only F, m, n, e")
        << QByteArrayList{"Fw 2.9M 2.9x", "Vireo 1.4F", "S/N ABC123", "OK"} << true << hfOnlyQueries << "1.4F"
        << "1.4.0" << QStringList();
    // A line is looked at for a version first. This one has it, so it counts as the version line
    // and its "S/N" is not used; no queries follow "I".
    QTest::newRow("a version line holding S/N does not close the identification")
        << QByteArrayList{"S/N 1.4F", "OK"} << false << words("H I") << "1.4F"
        << "1.4.0" << QStringList();
    QTest::newRow("no S/N line: nothing is queried")
        << QByteArrayList{"Vireo RFID reader 2.9m", "OK"} << false << words("H I") << "2.9m"
        << "2.9.6" << QStringList();
}

void tst_cdcat::identification()
{
    QFETCH(QByteArrayList, reply);
    QFETCH(bool, completes);
    QFETCH(QStringList, commands);
    QFETCH(QString, versionText);
    QFETCH(QString, version);
    QFETCH(QStringList, scanned);

    Session s("2.9m");
    // Just the answer to "I" is replaced. To the queries the reader replies as a 2.9m, even where
    // the window believes it is talking to another version.
    s.replaceReply(QStringLiteral("I"), reply);
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);
    QVERIFY(s.connect());
    if (completes) {
        QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
        QCOMPARE(s.reader.receivedCommands(), commands);
        QVERIFY(s.toolBar()->isEnabled());
    } else {
        // No status message marks this case, so the test waits for the version text and then for
        // the buffer to be empty, when the last line has been taken.
        QTRY_COMPARE(s.window.firmwareText(), versionText);
        QTRY_COMPARE(s.window.pendingBytes(), 0);
        // The window is still identifying with nothing left to send, and the tool bar stays shut.
        QCOMPARE(s.window.phase(), int(VireoConfig::Identify));
        QVERIFY(s.window.pendingCommands().isEmpty());
        QVERIFY(!s.toolBar()->isEnabled());
        QCOMPARE(s.reader.receivedCommands(), commands);
    }
    QCOMPARE(s.window.firmwareText(), versionText);
    QCOMPARE(s.window.firmware().toString(), version);
    QCOMPARE(Session::scannedCards(messages), scanned);
    if (completes) {
        QVERIFY(s.boxes.boxes.isEmpty());
        return;
    }
    // An identification that never closes does not leave the window waiting: the time-out comes.
    QTRY_COMPARE(s.boxes.boxes.size(), 1);
    QCOMPARE(s.boxes.boxes.first().text, QStringLiteral("The device is not responding"));
    // After the box the window asks the application to quit. The request is checked and also
    // cleared, or the event loops of the next row would return at once.
    QVERIFY(takeQuitRequest());
}

// Lines given as the reader's answer to the last query "+F?", before its "OK":
// each lands in the form by its shape alone, or is shown as a card, or is ignored.
void tst_cdcat::answerLines_data()
{
    // expected holds parts as formState() writes them, and just the listed ones are checked.
    // scanned is compared in full, so an empty list also states that no line was taken for a card.
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("scanned");

    // Before these lines a 2.9m reader has answered led=1, buzz=1, em=1, hf=1, gain=41, scan=1 (manual),
    // interval=250, iface=1, key B:A1B2C3D4E5F6.
    QTest::newRow("only the exact value 1 checks a box")
        << "2.9m" << QByteArrayList{"+L1 ", "+Z 1", "+m01", "+h"} << words("led=0 buzz=0 em=0 hf=0") << QStringList();
    // The two commands differ in case alone. "+H1" moves the selector from 1 to 0 and leaves the
    // 13.56 MHz box ticked; the next row is the reverse.
    QTest::newRow("+H is not +h") << "2.9m" << QByteArrayList{"+H1"}
                                  << QStringList{"hf=1", "iface=0:Keyboard Enabled,Keyboard Blocked"} << QStringList();
    QTest::newRow("+h is not +H") << "2.9m" << QByteArrayList{"+h0"}
                                  << QStringList{"hf=0", "iface=1:Keyboard Enabled,Keyboard Blocked"} << QStringList();
    // The selector already stands at 1 from the read, so "+H1" first moves it to 0; otherwise an
    // ignored "+H2" would look the same.
    QTest::newRow("+H with another value selects index 1")
        << "2.9m" << QByteArrayList{"+H1", "+H2"} << QStringList{"iface=1:Keyboard Enabled,Keyboard Blocked"}
        << QStringList();
    QTest::newRow("gain that is no number gives the minimum")
        << "2.9m" << QByteArrayList{"+G=abc"} << words("gain=18") << QStringList();
    // 99 becomes 48, the top of the range from 18 to 48.
    QTest::newRow("gain clamped to its range")
        << "2.9m" << QByteArrayList{"+G=99"} << words("gain=48") << QStringList();
    QTest::newRow("gain without = is ignored") << "2.9m" << QByteArrayList{"+G25"} << words("gain=41") << QStringList();
    QTest::newRow("Classic key A") << "2.9m" << QByteArrayList{"+A112233445566"} << words("key=A:112233445566")
                                   << QStringList();
    // Each key line sets both type and digits, so the later one decides.
    QTest::newRow("Classic key B") << "2.9m" << QByteArrayList{"+A112233445566", "+B665544332211"}
                                   << words("key=B:665544332211") << QStringList();
    // "+B=" and 11 digits make 14 characters, the right length for a key line. The "=" in the
    // third place is what rules it out.
    QTest::newRow("14 characters with = third are no key line")
        << "2.9m" << QByteArrayList{"+B=11223344556", "+A=11223344556"} << words("key=B:A1B2C3D4E5F6") << QStringList();
    // 10 and 14 digits: neither a short nor a long key is padded or cut to 12.
    QTest::newRow("Classic key lines of another length are ignored")
        << "2.9m" << QByteArrayList{"+A1122334455", "+A11223344556677"} << words("key=B:A1B2C3D4E5F6") << QStringList();
    QTest::newRow("key lines with other than hex digits are ignored")
        << "2.9m" << QByteArrayList{"+A11223344556G", "+B 12233445566"} << words("key=B:A1B2C3D4E5F6") << QStringList();
    // The digits go into the field as they came and are not turned into upper case.
    QTest::newRow("lower-case key digits are taken")
        << "2.9m" << QByteArrayList{"+A0a1b2c3d4e5f"} << words("key=A:0a1b2c3d4e5f") << QStringList();
    QTest::newRow("interval") << "2.9m" << QByteArrayList{"+T77"} << words("interval=77") << QStringList();
    QTest::newRow("+SCAN=1 and +SCAN=2 are automatic")
        << "2.9m" << QByteArrayList{"+SCAN=1"} << words("scan=0") << QStringList();
    // "+SCAN=2" first moves the combo box to index 0, so that index 1 at the end can come only
    // from "+SCAN=0".
    QTest::newRow("+SCAN=0 is manual") << "2.9m" << QByteArrayList{"+SCAN=2", "+SCAN=0"} << words("scan=1")
                                       << QStringList();
    QTest::newRow("+SCAN without = is ignored")
        << "2.9m" << QByteArrayList{"+SCAN2"} << words("scan=1") << QStringList();
    QTest::newRow("+IF=H selects HID") << "3.0e" << QByteArrayList{"+IF=H"} << QStringList{"iface=0:HID,CDC"}
                                       << QStringList();
    // The reader's own answer has already selected CDC, hence "+IF=H" first. The lower-case letter
    // counts like the upper-case one.
    QTest::newRow("+IF=c selects CDC") << "3.0e" << QByteArrayList{"+IF=H", "+IF=c"} << QStringList{"iface=1:HID,CDC"}
                                       << QStringList();
    QTest::newRow("+IF= with another value selects HID")
        << "3.0e" << QByteArrayList{"+IF=x"} << QStringList{"iface=0:HID,CDC"} << QStringList();
    // Leading and trailing blanks, the tab and a second "+F=" belong to the value: everything
    // after the first "+F=" is taken.
    QTest::newRow("format line taken unchanged")
        << "2.9m" << QByteArrayList{"+F= %UID%\t+F= "} << QStringList{"fmt= %UID%\t+F= "} << QStringList();
    // Latin-1, the way the line goes out: each byte is one character.
    QTest::newRow("format line read as Latin-1")
        << "2.9m" << QByteArrayList{"+F=\xE9\xC3\xA9"} << QStringList{QStringLiteral("fmt=\u00E9\u00C3\u00A9")}
        << QStringList();
    QTest::newRow("empty format line") << "2.9m" << QByteArrayList{"+F="} << QStringList{"fmt="} << QStringList();
    // A 1.4F reader has no Ultralight or Plus key: only their lines enable the groups.
    QTest::newRow("Ultralight line enables its group")
        << "1.4F" << QByteArrayList{"+U12345678"} << words("ulev=12345678") << QStringList();
    // Since both lines are ignored, the group stays disabled too, not just the field empty.
    QTest::newRow("Ultralight line of 7 or 9 digits ignored")
        << "1.4F" << QByteArrayList{"+U1234567", "+U123456789"} << words("ulev=/d") << QStringList();
    QTest::newRow("Plus line enables its group") << "1.4F" << QByteArrayList{"+X0123456789ABCDEF0123456789ABCDEF"}
                                                 << words("plus=0123456789ABCDEF0123456789ABCDEF") << QStringList();
    QTest::newRow("Plus line of 31 digits ignored")
        << "1.4F" << QByteArrayList{"+X0123456789ABCDEF0123456789ABCDE"}
        << words("plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d") << QStringList();
    // Both lines have the right length, and a single wrong character at the end is enough to
    // refuse them.
    QTest::newRow("Ultralight and Plus lines with other than hex digits ignored")
        << "1.4F" << QByteArrayList{"+U1234567-", "+X0123456789ABCDEF0123456789ABCDE:"}
        << words("ulev=/d plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d") << QStringList();
    // "OK " with a blank and "error" in lower case are not the reader's acknowledgements and so
    // count as cards. Lines starting with "+" do not. The last line is read as UTF-8, its four
    // bytes giving two characters, unlike the format line, which is read as Latin-1.
    QTest::newRow("cards shown, unknown answers ignored")
        << "2.9m" << QByteArrayList{"0412A7C3", "+Q5", "OK ", "error", "\xD0\x9A\xD0\xB0"} << words("led=1")
        << QStringList{"0412A7C3", "OK ", "error", QStringLiteral("\u041A\u0430")};
}

void tst_cdcat::answerLines()
{
    QFETCH(QString, firmware);
    QFETCH(QByteArrayList, lines);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, scanned);

    Session s(firmware);
    // The "OK" added at the end acknowledges the last query, without which the read would run into
    // its time-out.
    s.replaceReply(QStringLiteral("+F?"), lines + QByteArrayList{"OK"});
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));

    const QStringList form = s.formState().split(';');
    // The failure message gives the whole form, so that one can see where a line landed instead.
    for (const QString &setting : expected)
        QVERIFY2(form.contains(setting), qPrintable(setting + " not in " + form.join(';')));
    QCOMPARE(Session::scannedCards(messages), scanned);
    QVERIFY(s.boxes.boxes.isEmpty());
}

// While set commands are acknowledged, only "OK" and "ERROR" count.
void tst_cdcat::linesIgnoredWhileWriting()
{
    Session s("2.9m");
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    const QString form = s.formState();
    // Outside a write each of these lines could do something: show a card, untick the 13.56 MHz
    // box, change the gain or give a new version. They come in while "+L1" awaits its
    // acknowledgement.
    QObject::connect(&s.reader, &PtyReader::commandReceived, &s.reader, [&s](const QString &command) {
        if (command == QLatin1String("+L1"))
            s.reader.sendRaw("0412A7C3\r\n+h0\r\n+G=20\r\nS/N 1.4F\r\n");
    });
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);

    s.run("actionWrite");
    QTRY_COMPARE(s.status(), QStringLiteral("Configuration has been written"));
    // The unedited settings as commands: manual scanning is "+SCAN0" and selector index 1 is
    // "+H0". No command is skipped or repeated because of the extra lines.
    QCOMPARE(s.reader.receivedCommands(),
             words("+m1 +h1 +L1 +Z1 +G=41 +KBA1B2C3D4E5F6 +KU0A0B0C0D +KX00112233445566778899AABBCCDDEEFF "
                   "+T250 +SCAN0 +F=%UID%-x +H0 +P +h?"));
    // The one message is the success of the write, so the card line was not shown.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(s.formState(), form);
    QCOMPARE(s.window.firmwareText(), QStringLiteral("2.9m"));
    QVERIFY(s.boxes.boxes.isEmpty());
}

// Bytes sent in the given pieces, waiting after each until the window holds the
// given number of unfinished bytes; then the card lines the status bar showed.
void tst_cdcat::lineSplitting_data()
{
    // One count for each piece: the bytes the window still holds as an unfinished line after
    // taking it.
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QList<int>>("pendingAfter");
    QTest::addColumn<QStringList>("shown");

    // Eight characters and the CR make 9 bytes waiting; the line counts only when the LF arrives.
    QTest::newRow("CR and LF in separate reads")
        << QByteArrayList{"0412A7C3\r", "\n"} << QList<int>{9, 0} << QStringList{"0412A7C3"};
    // "AB" leaves 2 bytes and "CD" with its CR makes 5. The third piece ends that line, brings
    // "EF" whole and leaves the 2 bytes of "12", which the last piece ends.
    QTest::newRow("partial line kept until its end arrives")
        << QByteArrayList{"AB", "CD\r", "\nEF\r\n12", "\r\n"} << QList<int>{2, 5, 2, 0}
        << QStringList{"ABCD", "EF", "12"};
    QTest::newRow("empty lines dropped") << QByteArrayList{"\r\n\r\nCARD\r\n\r\n"} << QList<int>{0}
                                         << QStringList{"CARD"};
    // A line ends at CR directly followed by LF. A CR or LF alone, or the two in reverse order, is
    // part of the text.
    QTest::newRow("lone CR and LF stay in the line")
        << QByteArrayList{"A\rB\nC\r\n", "D\n\rE\r\n"} << QList<int>{0, 0} << QStringList{"A\rB\nC", "D\n\rE"};
    QTest::newRow("answer lines ignored in Idle")
        << QByteArrayList{"+L1\r\n+Q5\r\nCARD\r\n"} << QList<int>{0} << QStringList{"CARD"};
    // In Idle no command waits for an acknowledgement, so these words have no special meaning and
    // "ERROR" opens no box.
    QTest::newRow("OK and ERROR in Idle are card lines")
        << QByteArrayList{"OK\r\nERROR\r\n"} << QList<int>{0} << QStringList{"OK", "ERROR"};
    // A device that never ends its line must not fill the memory: the line is dropped, the next one counts.
    QTest::newRow("overlong line dropped") << QByteArrayList{"xy", QByteArray(5000, 'x'), "tail\r\nCARD\r\n"}
                                           << QList<int>{2, 0, 0} << QStringList{"CARD"};
    // The line is over the limit even though its end comes along with it, so it is dropped all the
    // same and the card after it is kept.
    QTest::newRow("overlong line arriving whole")
        << QByteArrayList{QByteArray(5000, 'x') + "\r\nCARD\r\n"} << QList<int>{0} << QStringList{"CARD"};
    // The CR at the end may be the first half of a line end, so that one byte is kept while the
    // 5002 before it go. Without it the LF in the next piece would not end the dropped line and
    // "CARD" would be lost with it.
    QTest::newRow("overlong line ending in a split terminator")
        << QByteArrayList{"xy", QByteArray(5000, 'x') + "\r", "\nCARD\r\n"} << QList<int>{2, 1, 0}
        << QStringList{"CARD"};
    // Together with the rows above this puts the limit somewhere between 4000 and 5000 bytes.
    QTest::newRow("long line within the bound kept")
        << QByteArrayList{QByteArray(4000, '7'), "\r\n"} << QList<int>{4000, 0} << QStringList{QString(4000, '7')};
}

void tst_cdcat::lineSplitting()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QList<int>, pendingAfter);
    QFETCH(QStringList, shown);

    Session s("2.9m");
    QVERIFY(s.connect());
    // Connecting and reading come first, so that the pieces reach the window in Idle.
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    const QString formBefore = s.formState();
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);

    for (int i = 0; i < pieces.size(); ++i) {
        s.reader.sendRaw(pieces.at(i));
        // Waiting here keeps the pieces from being joined into one read. Where the count is right
        // already the wait ends at once, which is why the messages below are waited for too.
        QTRY_COMPARE(s.window.pendingBytes(), pendingAfter.at(i));
    }
    QStringList expected;
    for (const QString &card : shown)
        expected << "Scanned: " + card;
    QTRY_COMPARE(messages.size(), expected.size());
    QStringList seen;
    for (const QList<QVariant> &message : messages)
        seen << message.first().toString();
    QCOMPARE(seen, expected);
    // Answer lines in Idle may not change the form, and the next check shows that nothing was sent
    // in return.
    QCOMPARE(s.formState(), formBefore);
    QVERIFY(s.reader.receivedCommands().endsWith("+F?"));
    QVERIFY(s.boxes.boxes.isEmpty());
}

// A scan while the settings are being read is shown and does not disturb the read.
void tst_cdcat::cardLineDuringQuery()
{
    Session s("2.9m");
    // Both lines go out while the answer to "+T?" is due: a card, which is shown, and an unknown
    // answer, which is dropped.
    QObject::connect(&s.reader, &PtyReader::commandReceived, &s.reader, [&s](const QString &command) {
        if (command == QLatin1String("+T?")) {
            s.reader.injectCard(QStringLiteral("0412A7C3"));
            s.reader.sendLine("+Q5");
        }
    });
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));

    QStringList seen;
    for (const QList<QVariant> &message : messages)
        seen << message.first().toString();
    QCOMPARE(seen.filter("Scanned"), QStringList{"Scanned: 0412A7C3"});
    // The interval still comes from the reader's own answer to "+T?", so neither extra line was
    // taken for it.
    QVERIFY(s.formState().contains("interval=250;"));
    // "H", "I" and the ten queries of a 2.9m reader: none was repeated or left out.
    QCOMPARE(s.reader.receivedCommands().size(), 12);
}

// A reply that has not come yet: empty lines leave the time-out running, any other line starts it
// again, so a line that does not move the exchange on never leaves it waiting without end.
void tst_cdcat::everyNonEmptyLineRestartsReplyTimer()
{
    Session s("2.9m");
    // Answers "+T?" with two empty lines and the first half of a card line in place of a reply.
    // For the next command the silence is lifted again.
    QObject::connect(&s.reader, &PtyReader::commandReceived, &s.reader, [&s](const QString &command) {
        s.reader.setSilent(command == QLatin1String("+T?"));
        if (command == QLatin1String("+T?"))
            s.reader.sendRaw("\r\n\r\n0412");
    });
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);
    QVERIFY(s.connect());
    // The four bytes of "0412" are in the buffer, so the empty lines before them have been handled
    // and dropped by now.
    QTRY_COMPARE(s.window.pendingBytes(), 4);
    QCOMPARE(s.window.phase(), int(VireoConfig::Query));
    QVERIFY(s.window.replyTimeout().isActive());

    s.reader.sendRaw("A7C3\r\n");
    // The second half completes the card line. It is shown, but it acknowledges nothing, so the
    // window must go on waiting with the timer running.
    QTRY_COMPARE(Session::scannedCards(messages), QStringList{"0412A7C3"});
    QVERIFY(s.window.replyTimeout().isActive());

    // The read goes on when the answer comes after all.
    s.reader.sendRaw("+T77\r\nOK\r\n");
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    QVERIFY(s.formState().contains(";interval=77;"));
    QVERIFY(s.boxes.boxes.isEmpty());
}

void tst_cdcat::noReplyTimesOut()
{
    Session s("2.9m");
    // Silent from the start, so even "H" gets no answer.
    s.reader.setSilent(true);
    QVERIFY(s.connect());
    QTRY_COMPARE_WITH_TIMEOUT(s.boxes.boxes.size(), 1, 3000);
    // Comes ahead of the checks on the box, so that the quit flag is cleared even when one of
    // those fails and ends the function.
    QVERIFY(takeQuitRequest());

    const CaughtBox box = s.boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Vireo Config"));
    QCOMPARE(box.text, QStringLiteral("The device is not responding"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!s.window.replyTimeout().isActive());
    // Checked again after takeQuitRequest() has run event loops of its own, in which a second box
    // could have appeared.
    QCOMPARE(s.boxes.boxes.size(), 1);
    // "I" went out although "H" was not answered, and nothing was sent or repeated after it.
    QCOMPARE(s.reader.receivedCommands(), words("H I"));
}

// The identification reply comes well into the time-out after "I" (the "OK" to "ATH" before it
// comes at once); the read goes on at full speed.
void tst_cdcat::lateReplyWithinTimeout()
{
    Session s("2.9m");
    QObject::connect(&s.reader, &PtyReader::commandReceived, &s.reader, [&s](const QString &command) {
        // The delay applies to the reply of the command just received.
        s.reader.setReplyDelay(command == QLatin1String("I") ? s.window.replyTimeout().interval() * 6 / 10 : 0);
    });
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    QVERIFY(s.boxes.boxes.isEmpty());
    QVERIFY(!s.window.replyTimeout().isActive());
    // A reply within the time limit must not leave a quit request behind, which a box list that is
    // empty would not show by itself.
    QVERIFY(!takeQuitRequest());
}

void tst_cdcat::errorAnswerQuits_data()
{
    QTest::addColumn<bool>("duringWrite");
    // Matched as the beginning of a command: "+G=" stands for the gain command with whatever value
    // the form holds, and does not touch the query "+G?".
    QTest::addColumn<QString>("rejected");

    QTest::newRow("during identification") << false << "I";
    QTest::newRow("during a read") << false << "+G?";
    QTest::newRow("during a write") << true << "+G=";
}

void tst_cdcat::errorAnswerQuits()
{
    QFETCH(bool, duringWrite);
    QFETCH(QString, rejected);

    Session s("2.9m");
    // The first two rows have to fail during the exchange that starts with the connection, so the
    // error is set up before it. For the write the first read must succeed, and the error is added
    // after that.
    if (!duringWrite)
        s.reader.addErrorOn(rejected);
    QVERIFY(s.connect());
    if (duringWrite) {
        QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
        s.reader.addErrorOn(rejected);
        s.run("actionWrite");
    }
    QTRY_COMPARE(s.boxes.boxes.size(), 1);
    QVERIFY(takeQuitRequest());

    const CaughtBox box = s.boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Vireo Config"));
    QCOMPARE(box.text, QStringLiteral("Device communication error"));
    // The refused command is the last one the reader got, so the rest of the queue was not sent
    // after the error.
    QVERIFY(s.reader.receivedCommands().last().startsWith(rejected));
    // The exchange was broken off and the user may not start another from here.
    QVERIFY(!s.toolBar()->isEnabled());
}

void tst_cdcat::upgradeQuitsWithoutWaiting()
{
    Session s("2.9m");
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    // With no answer coming, a window that waited for one would show the time-out box instead of
    // quitting.
    s.reader.setSilent(true);

    s.run("actionUpgrade");
    QCoreApplication::processEvents();
    // The request must be there after a single round of events, well before any time-out could
    // have caused it.
    QVERIFY(takeQuitRequest());
    // The command still has to pass through the pseudo-terminal, hence the wait. The list was
    // cleared by run(), so "+X" must be the one command sent.
    QTRY_COMPARE(s.reader.receivedCommands(), QStringList{"+X"});
    QVERIFY(s.boxes.boxes.isEmpty());
}

// Makes the QApplication that the window, its message boxes and the event loops need, then runs
// the private slots in the order of their declaration, initTestCase() first.
QTEST_MAIN(tst_cdcat)
#include "tst_cdcat.moc"
