// The serial (CDC-AT) protocol end to end: the real window and QSerialPort against
// the emulated reader on a pseudo-terminal.

#include "boxcatcher.h"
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

// Reader settings that differ from the form's initial state wherever they can,
// so that every answer the window takes shows in the form.
ReaderSettings distinctiveSettings()
{
    ReaderSettings s;
    s.led = true;
    s.buzzer = true;
    s.em = true;
    s.hf = true;
    s.gain = 41;
    s.automaticScan = false;
    s.interval = 250;
    s.iface = 1;
    s.classicKeyType = 'B';
    s.classicKey = QByteArray::fromHex("A1B2C3D4E5F6");
    s.ultralightKey = QByteArray::fromHex("0A0B0C0D");
    s.plusKey = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    s.formatLine = "%UID%-x";
    return s;
}

// One window connected to one emulated reader. The window goes before the reader,
// so that the port is closed before the pseudo-terminal goes away.
struct Session
{
    explicit Session(const QString &firmware) : reader(firmware, QStringLiteral("ABC123"))
    {
        reader.model().committed = distinctiveSettings();
        reader.model().working = reader.model().committed;
    }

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

    bool connect() { return window.connectDevice("S/N (CDC-AT @ " + reader.slavePath() + ")"); }

    // Drops the commands received so far and runs the action.
    void run(const char *actionName)
    {
        reader.clearReceivedCommands();
        action(actionName)->trigger();
    }

    // The form as a user sees it: value of each setting, "/d" when the control
    // itself is disabled.
    QString formState() const
    {
        const auto mark = [](const QWidget *w) {
            return w->isEnabledTo(w->parentWidget()) ? QString() : QStringLiteral("/d");
        };
        const auto box = [&](const char *name) {
            const QCheckBox *c = check(name);
            return QString(c->isChecked() ? "1" : "0") + mark(c);
        };
        const QComboBox *iface = combo("ifaceCombo");
        QStringList items;
        for (int i = 0; i < iface->count(); ++i)
            items << iface->itemText(i);
        QStringList parts;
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
        bool led, buzz, em, hf;
        int gain, scan, interval, iface;
        bool keyB;
        QString key, ulev, plus, fmt;
    };
    void apply(const Edit &e)
    {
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
        combo("scanCombo")->setCurrentIndex(e.scan);
        spin("intervalSpin")->setValue(e.interval);
        if (combo("ifaceCombo")->isEnabled())
            combo("ifaceCombo")->setCurrentIndex(e.iface);
        if (group("keyGroup")->isEnabled()) {
            radio(e.keyB ? "keyBRadio" : "keyARadio")->setChecked(true);
            edit("keyEdit")->setText(e.key);
        }
        if (edit("ulevEdit")->isEnabled())
            edit("ulevEdit")->setText(e.ulev);
        if (edit("keyplusEdit")->isEnabled())
            edit("keyplusEdit")->setText(e.plus);
        edit("fmtEdit")->setText(e.fmt);
    }

    PtyReader reader;
    VireoConfig window;
    BoxCatcher boxes;
};

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts);
}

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

    void lineSplitting_data();
    void lineSplitting();
    void cardLineDuringQuery();

    void noReplyTimesOut();
    void lateReplyWithinTimeout();
    void errorAnswerQuits_data();
    void errorAnswerQuits();
    void upgradeQuitsWithoutWaiting();
};

void tst_cdcat::initTestCase()
{
    enterSettingsSandbox();
}

// Readers of every kind: firmware, the commands of the first read, the form after it.
void tst_cdcat::fullRead_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("form");

    QTest::newRow("2.9m both front ends, keyboard combo")
        << "2.9m" << words("H I +m? +h? +L? +Z? +G? +T? +K? +SCAN? +H? +F?")
        << "led=1;buzz=1;em=1;hf=1;gain=41;scan=1;interval=250;iface=1:Keyboard Enabled,Keyboard Blocked;"
           "key=B:A1B2C3D4E5F6;ulev=0A0B0C0D;plus=00112233445566778899AABBCCDDEEFF;fmt=%UID%-x;caps=0/d;auth=1";
    QTest::newRow("2.8m both front ends, no LED, no Plus")
        << "2.8m" << words("H I +m? +h? +Z? +G? +T? +K? +SCAN? +F?")
        << "led=0/d;buzz=1;em=1;hf=1;gain=41;scan=1;interval=250;iface=0:HID,CDC/d;"
           "key=B:A1B2C3D4E5F6;ulev=0A0B0C0D;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=1";
    QTest::newRow("3.0e 125 kHz, HID/CDC switch")
        << "3.0e" << words("H I +L? +Z? +T? +SCAN? +IF? +F?")
        << "led=1;buzz=1;em=1/d;hf=0/d;gain=18/d;scan=1;interval=250;iface=1:HID,CDC;"
           "key=A:FFFFFFFFFFFF/d;ulev=/d;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=0";
    QTest::newRow("3.1e 125 kHz, keyboard combo")
        << "3.1e" << words("H I +L? +Z? +T? +SCAN? +H? +F?")
        << "led=1;buzz=1;em=1/d;hf=0/d;gain=18/d;scan=1;interval=250;iface=1:Keyboard Enabled,Keyboard Blocked;"
           "key=A:FFFFFFFFFFFF/d;ulev=/d;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=0";
    QTest::newRow("1.6F 13.56 MHz with Ultralight and Plus keys")
        << "1.6F" << words("H I +L? +Z? +G? +T? +K? +SCAN? +F?")
        << "led=1;buzz=1;em=0/d;hf=1/d;gain=41;scan=1;interval=250;iface=0:HID,CDC/d;"
           "key=B:A1B2C3D4E5F6;ulev=0A0B0C0D;plus=00112233445566778899AABBCCDDEEFF;fmt=%UID%-x;caps=0/d;auth=1";
    QTest::newRow("1.4F 13.56 MHz, Classic key only")
        << "1.4F" << words("H I +L? +Z? +G? +T? +K? +SCAN? +F?")
        << "led=1;buzz=1;em=0/d;hf=1/d;gain=41;scan=1;interval=250;iface=0:HID,CDC/d;"
           "key=B:A1B2C3D4E5F6;ulev=/d;plus=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/d;fmt=%UID%-x;caps=0/d;auth=1";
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
    QVERIFY(!s.toolBar()->isEnabled());
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));

    QCOMPARE(s.reader.receivedCommands(), commands);
    QCOMPARE(s.formState(), form);
    QVERIFY(s.toolBar()->isEnabled());
    QCOMPARE(s.window.phase(), int(VireoConfig::Idle));
    QCOMPARE(s.window.firmwareText(), firmware);
    QVERIFY(s.boxes.boxes.isEmpty());
}

// Read, change everything the user can reach, write, read again; twice, so that
// every switch is written both ways.
void tst_cdcat::writeAndReadBack_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QStringList>("firstWrite");
    QTest::addColumn<QStringList>("secondWrite");

    QTest::newRow("2.9m") << "2.9m"
                          << words("+m0 +h1 +L0 +Z0 +G=25 +KA0123456789AB +KUCAFEBABE "
                                   "+KXFFEEDDCCBBAA99887766554433221100 +T1234 +SCAN2 +F= +H1 +P +h?")
                          << words("+m1 +h0 +L1 +Z1 +G=48 +KBDEADBEEF0001 +KU12345678 "
                                   "+KX0123456789ABCDEF0123456789ABCDEF +T0 +SCAN0 +F=#%UID% +H0 +P +h?");
    QTest::newRow("2.8m") << "2.8m" << words("+m0 +h1 +Z0 +G=25 +KA0123456789AB +KUCAFEBABE +T1234 +SCAN2 +F= +P +h?")
                          << words("+m1 +h0 +Z1 +G=48 +KBDEADBEEF0001 +KU12345678 +T0 +SCAN0 +F=#%UID% +P +h?");
    QTest::newRow("3.0e") << "3.0e" << words("+L0 +Z0 +T1234 +SCAN2 +F= +IF=H +P")
                          << words("+L1 +Z1 +T0 +SCAN0 +F=#%UID% +IF=C +P");
    QTest::newRow("3.1e") << "3.1e" << words("+L0 +Z0 +T1234 +SCAN2 +F= +H1 +P")
                          << words("+L1 +Z1 +T0 +SCAN0 +F=#%UID% +H0 +P");
    QTest::newRow("1.6F") << "1.6F"
                          << words("+L0 +Z0 +G=25 +KA0123456789AB +KUCAFEBABE "
                                   "+KXFFEEDDCCBBAA99887766554433221100 +T1234 +SCAN2 +F= +P")
                          << words("+L1 +Z1 +G=48 +KBDEADBEEF0001 +KU12345678 "
                                   "+KX0123456789ABCDEF0123456789ABCDEF +T0 +SCAN0 +F=#%UID% +P");
    QTest::newRow("1.4F") << "1.4F" << words("+L0 +Z0 +G=25 +KA0123456789AB +T1234 +SCAN2 +F= +P")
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

    const Session::Edit edits[] = {
        {false, false, false, true, 25, 0, 1234, 0, false, "0123456789AB", "CAFEBABE",
         "FFEEDDCCBBAA99887766554433221100", ""},
        {true, true, true, false, 48, 1, 0, 1, true, "DEADBEEF0001", "12345678", "0123456789ABCDEF0123456789ABCDEF",
         "#%UID%"},
    };
    const QStringList expected[] = {firstWrite, secondWrite};
    for (int round = 0; round < 2; ++round) {
        s.apply(edits[round]);
        const QString written = s.formState();

        s.run("actionWrite");
        QTRY_COMPARE(s.status(), QStringLiteral("Configuration has been written"));
        QCOMPARE(s.reader.receivedCommands(), expected[round]);
        QVERIFY(s.toolBar()->isEnabled());
        QCOMPARE(s.window.phase(), int(VireoConfig::Idle));

        // What the reader keeps, checked against its own idea of its features.
        const ReaderModel &m = s.reader.model();
        const ReaderSettings &kept = m.committed;
        if (m.has(ReaderModel::IndLed))
            QCOMPARE(kept.led, s.check("ledCheck")->isChecked());
        QCOMPARE(kept.buzzer, s.check("buzzCheck")->isChecked());
        if (m.hasAll(ReaderModel::HfReader | ReaderModel::EmReader)) {
            QCOMPARE(kept.em, s.check("emCheck")->isChecked());
            QCOMPARE(kept.hf, s.check("hfCheck")->isChecked());
        }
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
        QCOMPARE(kept.automaticScan, s.combo("scanCombo")->currentIndex() == 0);
        if (m.has(ReaderModel::IfSwitch) || m.has(ReaderModel::IfCombo))
            QCOMPARE(kept.iface, s.combo("ifaceCombo")->currentIndex());
        QCOMPARE(QString::fromLatin1(kept.formatLine), s.edit("fmtEdit")->text());

        s.run("actionRead");
        QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
        QCOMPARE(s.formState(), written);
    }
    QVERIFY(s.boxes.boxes.isEmpty());
}

// A firmware 2 reader with both front ends has its 13.56 MHz switch read back after
// a write; a reader that lost it gets the switch once more.
void tst_cdcat::verifyHfAfterWrite_data()
{
    QTest::addColumn<bool>("readerLosesHf");
    QTest::addColumn<QStringList>("tail");

    QTest::newRow("read-back agrees") << false << words("+P +h?");
    QTest::newRow("read-back disagrees") << true << words("+P +h? +h1");
}

void tst_cdcat::verifyHfAfterWrite()
{
    QFETCH(bool, readerLosesHf);
    QFETCH(QStringList, tail);

    Session s("2.8m");
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    if (readerLosesHf) {
        QObject::connect(&s.reader, &PtyReader::committed, &s.reader, [&s] {
            s.reader.model().committed.hf = false;
            s.reader.model().working.hf = false;
        });
    }
    // The write is done only once the last command has been answered.
    QStringList statusWhenReceived;
    QObject::connect(&s.reader, &PtyReader::commandReceived, &s.reader,
                     [&](const QString &) { statusWhenReceived << s.status(); });
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);

    s.run("actionWrite");
    QTRY_COMPARE(s.status(), QStringLiteral("Configuration has been written"));
    QVERIFY(s.toolBar()->isEnabled());
    QCOMPARE(s.window.phase(), int(VireoConfig::Idle));
    const QStringList received = s.reader.receivedCommands();
    QCOMPARE(received.mid(received.size() - tail.size()), tail);
    QCOMPARE(received.count("+h?"), 1);
    QVERIFY(!statusWhenReceived.contains("Configuration has been written"));
    QCOMPARE(messages.size(), 1);
    QVERIFY(s.reader.model().working.hf);
    QVERIFY(s.boxes.boxes.isEmpty());
}

// Bytes sent in the given pieces, waiting after each until the window holds the
// given number of unfinished bytes; then the card lines the status bar showed.
void tst_cdcat::lineSplitting_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QList<int>>("pendingAfter");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("CR and LF in separate reads")
        << QByteArrayList{"0412A7C3\r", "\n"} << QList<int>{9, 0} << QStringList{"0412A7C3"};
    QTest::newRow("partial line kept until its end arrives")
        << QByteArrayList{"AB", "CD\r", "\nEF\r\n12", "\r\n"} << QList<int>{2, 5, 2, 0}
        << QStringList{"ABCD", "EF", "12"};
    QTest::newRow("empty lines dropped") << QByteArrayList{"\r\n\r\nCARD\r\n\r\n"} << QList<int>{0}
                                         << QStringList{"CARD"};
    QTest::newRow("lone CR and LF stay in the line")
        << QByteArrayList{"A\rB\nC\r\n", "D\n\rE\r\n"} << QList<int>{0, 0} << QStringList{"A\rB\nC", "D\n\rE"};
    QTest::newRow("answer lines ignored in Idle")
        << QByteArrayList{"+L1\r\n+Q5\r\nCARD\r\n"} << QList<int>{0} << QStringList{"CARD"};
    QTest::newRow("OK and ERROR in Idle are card lines")
        << QByteArrayList{"OK\r\nERROR\r\n"} << QList<int>{0} << QStringList{"OK", "ERROR"};
    // A device that never ends its line must not fill the memory: the line is dropped, the next one counts.
    QTest::newRow("overlong line dropped") << QByteArrayList{"xy", QByteArray(5000, 'x'), "tail\r\nCARD\r\n"}
                                           << QList<int>{2, 0, 0} << QStringList{"CARD"};
    QTest::newRow("overlong line arriving whole")
        << QByteArrayList{QByteArray(5000, 'x') + "\r\nCARD\r\n"} << QList<int>{0} << QStringList{"CARD"};
    QTest::newRow("overlong line ending in a split terminator")
        << QByteArrayList{"xy", QByteArray(5000, 'x') + "\r", "\nCARD\r\n"} << QList<int>{2, 1, 0}
        << QStringList{"CARD"};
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
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    const QString formBefore = s.formState();
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);

    for (int i = 0; i < pieces.size(); ++i) {
        s.reader.sendRaw(pieces.at(i));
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
    QCOMPARE(s.formState(), formBefore);
    QVERIFY(s.reader.receivedCommands().endsWith("+F?"));
    QVERIFY(s.boxes.boxes.isEmpty());
}

// A scan while the settings are being read is shown and does not disturb the read.
void tst_cdcat::cardLineDuringQuery()
{
    Session s("2.9m");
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
    QVERIFY(s.formState().contains("interval=250;"));
    QCOMPARE(s.reader.receivedCommands().size(), 12);
}

void tst_cdcat::noReplyTimesOut()
{
    Session s("2.9m");
    s.reader.setSilent(true);
    QVERIFY(s.connect());
    QTRY_COMPARE_WITH_TIMEOUT(s.boxes.boxes.size(), 1, 3000);
    QVERIFY(takeQuitRequest());

    const CaughtBox box = s.boxes.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Vireo Config"));
    QCOMPARE(box.text, QStringLiteral("The device is not responding"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!s.window.replyTimeout().isActive());
    QCOMPARE(s.boxes.boxes.size(), 1);
    QCOMPARE(s.reader.receivedCommands(), words("H I"));
}

// The identification reply comes 900 ms after "I"; the read goes on at full speed.
void tst_cdcat::lateReplyWithinTimeout()
{
    Session s("2.9m");
    s.reader.setReplyDelay(900);
    QObject::connect(&s.reader, &PtyReader::commandReceived, &s.reader, [&s](const QString &command) {
        if (command.startsWith('+'))
            s.reader.setReplyDelay(0);
    });
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    QVERIFY(s.boxes.boxes.isEmpty());
    QVERIFY(!s.window.replyTimeout().isActive());
    QVERIFY(!takeQuitRequest());
}

void tst_cdcat::errorAnswerQuits_data()
{
    QTest::addColumn<bool>("duringWrite");
    QTest::addColumn<QString>("rejected");

    QTest::newRow("during a read") << false << "+G?";
    QTest::newRow("during a write") << true << "+G=";
}

void tst_cdcat::errorAnswerQuits()
{
    QFETCH(bool, duringWrite);
    QFETCH(QString, rejected);

    Session s("2.9m");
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
    QVERIFY(s.reader.receivedCommands().last().startsWith(rejected));
    QVERIFY(!s.toolBar()->isEnabled());
}

void tst_cdcat::upgradeQuitsWithoutWaiting()
{
    Session s("2.9m");
    QVERIFY(s.connect());
    QTRY_COMPARE(s.status(), QStringLiteral("Config read"));
    s.reader.setSilent(true);

    s.run("actionUpgrade");
    QCoreApplication::processEvents();
    QVERIFY(takeQuitRequest());
    QTRY_COMPARE(s.reader.receivedCommands(), QStringList{"+X"});
    QVERIFY(s.boxes.boxes.isEmpty());
}

QTEST_MAIN(tst_cdcat)
#include "tst_cdcat.moc"
