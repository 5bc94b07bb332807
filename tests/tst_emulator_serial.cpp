// SPDX-License-Identifier: GPL-3.0-or-later

// The emulated serial reader, spoken to through a real QSerialPort on its pseudo-terminal:
// reply shapes per firmware, set commands and their limits, commit on "+P", the fault knobs,
// and vireo-emu as a process.
#include "ptyreader.h"
#include "settingssandbox.h"

#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The host side of the link: frames commands, collects whatever comes back.
class Terminal : public QObject
{
public:
    QSerialPort port;
    // Bytes pile up here until they are cleared; ask() does so itself, while a test that uses
    // send() has to do it where old bytes would matter.
    QByteArray received;
    // Counts readyRead signals, not bytes or replies, which lets a test see whether a reply came
    // in pieces.
    int chunks = 0;

    // Only sets up the port; open() is separate, so a test can connect to the port's signals
    // before the link is in use. Reading happens in the readyRead handler, so bytes arrive only
    // while events are processed, as they are inside QTest::qWaitFor() and QTRY_COMPARE.
    explicit Terminal(const QString &path)
    {
        port.setPortName(path);
        port.setBaudRate(QSerialPort::Baud115200);
        connect(&port, &QSerialPort::readyRead, this, [this] {
            received += port.readAll();
            ++chunks;
        });
    }

    bool open() { return port.open(QIODevice::ReadWrite); }

    // Adds the frame around the command: "+G?" goes out as "AT+G?\r", and an empty command as a
    // bare "AT\r".
    void send(const QByteArray &command)
    {
        port.write("AT" + command + "\r");
        port.flush();
    }

    // Looks at the end of the buffer only, so "+G=30\r\n" is still incomplete and the "OK\r\n"
    // after it closes the reply. The buffer must therefore not still end with an older reply when
    // a command is sent.
    bool replyComplete() const { return received.endsWith("OK\r\n") || received.endsWith("ERROR\r\n"); }

    // One command and its whole reply (up to its "OK" or "ERROR" line).
    QByteArray ask(const QByteArray &command)
    {
        // Without this the previous reply's "OK" would end the wait at once.
        received.clear();
        send(command);
        (void)QTest::qWaitFor([this] { return replyComplete(); }, 3000);
        // After three seconds without a closing line the bytes so far are returned, so a lost
        // reply shows as a mismatch in the caller's comparison.
        return received;
    }
};

QByteArray lines(const QStringList &list)
{
    QByteArray bytes;
    for (const QString &line : list)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

} // namespace

// In the tests that use both, the Terminal is declared after the PtyReader, so it is destroyed
// first and its port closes while the reader still exists. Readers are built afresh for each test
// and each data row and therefore start from default settings.
class TstEmulatorSerial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { enterSettingsSandbox(); }

    void identification_data();
    void identification();
    void queries_data();
    void queries();
    void setCommands_data();
    void setCommands();
    void commitOnP();
    void uncommittedChangesAreDropped();
    void stateFilePersistsCommittedSettings();
    void upgradeStopsAnswering();
    void errorOn();
    void silentRecordsButNeverAnswers();
    void replyDelayAndSplitRepliesKeepTheBytes();
    void rawBytesAndCardScans();
    void identificationLinesCanBeLeftOut();
    void disconnectAfterClosesTheLink();
    void vireoEmuServesAReader();
};

void TstEmulatorSerial::identification_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("2.9m") << "2.9m"
                          << "ABC123" << lines({"Vireo RFID reader 2.9m", "S/N ABC123", "OK"});
    QTest::newRow("3.1e") << "3.1e"
                          << "X 1" << lines({"Vireo RFID reader 3.1e", "S/N X 1", "OK"});
    QTest::newRow("1.0F") << "1.0F"
                          << "7" << lines({"Vireo RFID reader 1.0F", "S/N 7", "OK"});
    // With an empty serial the line stays, but without the blank after "S/N".
    QTest::newRow("no serial") << "2.8m"
                               << "" << lines({"Vireo RFID reader 2.8m", "S/N", "OK"});
}

void TstEmulatorSerial::identification()
{
    QFETCH(QString, firmware);
    QFETCH(QString, serial);
    QFETCH(QByteArray, reply);

    PtyReader reader(firmware, serial);
    QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    QCOMPARE(terminal.ask("H"), QByteArray("OK\r\n"));
    QCOMPARE(terminal.ask("I"), reply);
    // Commands are recorded without the "AT" in front and the "\r" behind.
    QCOMPARE(reader.receivedCommands(), (QStringList{"H", "I"}));
}

// The rows query untouched readers, so the values are the defaults. What a firmware lacks is
// answered with a lone "ERROR", with no hint of the reason.
void TstEmulatorSerial::queries_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");

    const QByteArray ff6 = "FFFFFFFFFFFF";
    // A reader with both front ends, Plus and Ultralight keys, LED, keyboard switch, 58-character lines.
    QTest::newRow("2.9m +m?") << "2.9m" << QByteArray("+m?") << lines({"+m1", "OK"});
    QTest::newRow("2.9m +h?") << "2.9m" << QByteArray("+h?") << lines({"+h1", "OK"});
    QTest::newRow("2.9m +L?") << "2.9m" << QByteArray("+L?") << lines({"+L1", "OK"});
    QTest::newRow("2.9m +Z?") << "2.9m" << QByteArray("+Z?") << lines({"+Z1", "OK"});
    QTest::newRow("2.9m +G?") << "2.9m" << QByteArray("+G?") << lines({"+G=30", "OK"});
    QTest::newRow("2.9m +T?") << "2.9m" << QByteArray("+T?") << lines({"+T100", "OK"});
    // One line per key the firmware has, in the order Classic, Ultralight, Plus. The Classic line
    // starts with the letter of its key type, A by default, and the Plus value is 12 + 12 + 8 = 32
    // digits, or 16 bytes.
    QTest::newRow("2.9m +K?") << "2.9m" << QByteArray("+K?")
                              << lines({"+A" + ff6, "+UFFFFFFFF", "+X" + ff6 + ff6 + "FFFFFFFF", "OK"});
    // The untouched reader answers 2 here, and 0 after "+SCAN0". The HID protocol reports the same
    // default as 01.
    QTest::newRow("2.9m +SCAN?") << "2.9m" << QByteArray("+SCAN?") << lines({"+SCAN=2", "OK"});
    QTest::newRow("2.9m +H?") << "2.9m" << QByteArray("+H?") << lines({"+H1", "OK"});
    QTest::newRow("2.9m +IF?") << "2.9m" << QByteArray("+IF?") << lines({"ERROR"});
    QTest::newRow("2.9m +F?") << "2.9m" << QByteArray("+F?") << lines({"+F=%UID%", "OK"});
    // Older both-front-end model: Ultralight but no Plus key, no LED, no interface setting.
    QTest::newRow("2.8m +K?") << "2.8m" << QByteArray("+K?") << lines({"+A" + ff6, "+UFFFFFFFF", "OK"});
    QTest::newRow("2.8m +L?") << "2.8m" << QByteArray("+L?") << lines({"ERROR"});
    QTest::newRow("2.8m +H?") << "2.8m" << QByteArray("+H?") << lines({"ERROR"});
    QTest::newRow("2.8m +m?") << "2.8m" << QByteArray("+m?") << lines({"+m1", "OK"});
    // 125 kHz only: no gain, no keys, no front-end switches; HID/CDC switch on 3.0, keyboard on 3.1.
    QTest::newRow("3.0e +IF?") << "3.0e" << QByteArray("+IF?") << lines({"+IF=H", "OK"});
    QTest::newRow("3.0e +H?") << "3.0e" << QByteArray("+H?") << lines({"ERROR"});
    QTest::newRow("3.0e +G?") << "3.0e" << QByteArray("+G?") << lines({"ERROR"});
    QTest::newRow("3.0e +K?") << "3.0e" << QByteArray("+K?") << lines({"ERROR"});
    QTest::newRow("3.0e +m?") << "3.0e" << QByteArray("+m?") << lines({"ERROR"});
    QTest::newRow("3.0e +L?") << "3.0e" << QByteArray("+L?") << lines({"+L1", "OK"});
    QTest::newRow("3.1e +H?") << "3.1e" << QByteArray("+H?") << lines({"+H1", "OK"});
    QTest::newRow("3.1e +IF?") << "3.1e" << QByteArray("+IF?") << lines({"ERROR"});
    QTest::newRow("2.8e +L?") << "2.8e" << QByteArray("+L?") << lines({"ERROR"});
    // 13.56 MHz only, model F: keys by firmware, no front-end switches.
    QTest::newRow("1.6F +K?") << "1.6F" << QByteArray("+K?")
                              << lines({"+A" + ff6, "+UFFFFFFFF", "+X" + ff6 + ff6 + "FFFFFFFF", "OK"});
    // Each earlier firmware loses the last line: 1.6F lists three keys, 1.5F two and 1.4F one.
    QTest::newRow("1.5F +K?") << "1.5F" << QByteArray("+K?") << lines({"+A" + ff6, "+UFFFFFFFF", "OK"});
    QTest::newRow("1.4F +K?") << "1.4F" << QByteArray("+K?") << lines({"+A" + ff6, "OK"});
    QTest::newRow("1.4F +h?") << "1.4F" << QByteArray("+h?") << lines({"ERROR"});
    QTest::newRow("1.4F +F?") << "1.4F" << QByteArray("+F?") << lines({"+F=%UID%", "OK"});
    // The text protocol keeps a format line on the legacy firmware as well.
    QTest::newRow("1.0F +F?") << "1.0F" << QByteArray("+F?") << lines({"+F=%UID%", "OK"});
    QTest::newRow("unknown") << "2.9m" << QByteArray("+Q?") << lines({"ERROR"});
    // send() still adds "AT", so this is the bare prefix, which succeeds, unlike an unknown
    // command.
    QTest::newRow("bare AT") << "2.9m" << QByteArray("") << lines({"OK"});
}

void TstEmulatorSerial::queries()
{
    QFETCH(QString, firmware);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, reply);

    PtyReader reader(firmware);
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    QCOMPARE(terminal.ask(query), reply);
}

// Rows with an empty query check the reply alone. Where a set is refused and a query follows, the
// answer column holds the old value, which shows that the refusal changed nothing.
void TstEmulatorSerial::setCommands_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("answer"); // what the query answers afterwards (before "OK")

    const QByteArray f58(58, 'f');
    QTest::newRow("em off") << "2.9m" << QByteArray("+m0") << QByteArray("OK") << QByteArray("+m?")
                            << QByteArray("+m0");
    QTest::newRow("hf off") << "2.9m" << QByteArray("+h0") << QByteArray("OK") << QByteArray("+h?")
                            << QByteArray("+h0");
    QTest::newRow("hf 2") << "2.9m" << QByteArray("+h2") << QByteArray("ERROR") << QByteArray("+h?")
                          << QByteArray("+h1");
    QTest::newRow("led off") << "2.9m" << QByteArray("+L0") << QByteArray("OK") << QByteArray("+L?")
                             << QByteArray("+L0");
    QTest::newRow("led on 2.8m") << "2.8m" << QByteArray("+L1") << QByteArray("ERROR") << QByteArray() << QByteArray();
    QTest::newRow("buzzer off") << "3.0e" << QByteArray("+Z0") << QByteArray("OK") << QByteArray("+Z?")
                                << QByteArray("+Z0");
    // Both limits are included: 18 and 48 are taken, 17 and 49 are refused.
    QTest::newRow("gain 18") << "2.9m" << QByteArray("+G=18") << QByteArray("OK") << QByteArray("+G?")
                             << QByteArray("+G=18");
    QTest::newRow("gain 48") << "2.9m" << QByteArray("+G=48") << QByteArray("OK") << QByteArray("+G?")
                             << QByteArray("+G=48");
    QTest::newRow("gain 17") << "2.9m" << QByteArray("+G=17") << QByteArray("ERROR") << QByteArray("+G?")
                             << QByteArray("+G=30");
    QTest::newRow("gain 49") << "2.9m" << QByteArray("+G=49") << QByteArray("ERROR") << QByteArray() << QByteArray();
    QTest::newRow("gain text") << "2.9m" << QByteArray("+G=x") << QByteArray("ERROR") << QByteArray() << QByteArray();
    QTest::newRow("gain em-only") << "3.1e" << QByteArray("+G=30") << QByteArray("ERROR") << QByteArray()
                                  << QByteArray();
    QTest::newRow("interval 0") << "2.9m" << QByteArray("+T0") << QByteArray("OK") << QByteArray("+T?")
                                << QByteArray("+T0");
    // The interval runs from 0 to 65535, the largest 16-bit value. The next row checks that 65536
    // is refused and not wrapped round to 0: the query still gives 100.
    QTest::newRow("interval max") << "2.9m" << QByteArray("+T65535") << QByteArray("OK") << QByteArray("+T?")
                                  << QByteArray("+T65535");
    QTest::newRow("interval over") << "2.9m" << QByteArray("+T65536") << QByteArray("ERROR") << QByteArray("+T?")
                                   << QByteArray("+T100");
    QTest::newRow("interval signed") << "2.9m" << QByteArray("+T-1") << QByteArray("ERROR") << QByteArray()
                                     << QByteArray();
    // Lower-case digits are accepted and come back in upper case, and the line starts with B
    // because the reader holds one Classic key whose type changes with it.
    QTest::newRow("key B") << "1.4F" << QByteArray("+KB0123456789ab") << QByteArray("OK") << QByteArray("+K?")
                           << QByteArray("+B0123456789AB");
    QTest::newRow("key short") << "1.4F" << QByteArray("+KA0123456789A") << QByteArray("ERROR") << QByteArray()
                               << QByteArray();
    // Twelve characters, so the length is right and only the G makes it wrong.
    QTest::newRow("key not hex") << "1.4F" << QByteArray("+KA0123456789AG") << QByteArray("ERROR") << QByteArray()
                                 << QByteArray();
    QTest::newRow("key C") << "1.4F" << QByteArray("+KC0123456789AB") << QByteArray("ERROR") << QByteArray()
                           << QByteArray();
    // "+K?" lists the Classic key as well, so the expected answer has two lines; setCommands()
    // adds the last line end and the "OK".
    QTest::newRow("ultralight") << "2.8m" << QByteArray("+KU01020304") << QByteArray("OK") << QByteArray("+K?")
                                << QByteArray("+AFFFFFFFFFFFF\r\n+U01020304");
    QTest::newRow("ultralight 1.4F") << "1.4F" << QByteArray("+KU01020304") << QByteArray("ERROR") << QByteArray()
                                     << QByteArray();
    // The key has the right 32 digits, so the refusal comes from the firmware and not from the
    // length.
    QTest::newRow("plus 2.8m") << "2.8m" << QByteArray("+KX" + QByteArray(32, '0')) << QByteArray("ERROR")
                               << QByteArray() << QByteArray();
    QTest::newRow("plus 1.6F") << "1.6F" << QByteArray("+KX" + QByteArray(32, 'a')) << QByteArray("OK")
                               << QByteArray("+K?") << "+AFFFFFFFFFFFF\r\n+UFFFFFFFF\r\n+X" + QByteArray(32, 'A');
    QTest::newRow("scan manual") << "2.9m" << QByteArray("+SCAN0") << QByteArray("OK") << QByteArray("+SCAN?")
                                 << QByteArray("+SCAN=0");
    QTest::newRow("scan 3") << "2.9m" << QByteArray("+SCAN3") << QByteArray("ERROR") << QByteArray() << QByteArray();
    QTest::newRow("keyboard blocked") << "3.1e" << QByteArray("+H0") << QByteArray("OK") << QByteArray("+H?")
                                      << QByteArray("+H0");
    QTest::newRow("interface cdc") << "3.0e" << QByteArray("+IF=c") << QByteArray("OK") << QByteArray("+IF?")
                                   << QByteArray("+IF=C");
    QTest::newRow("interface x") << "3.0e" << QByteArray("+IF=X") << QByteArray("ERROR") << QByteArray()
                                 << QByteArray();
    QTest::newRow("interface 2.9m") << "2.9m" << QByteArray("+IF=C") << QByteArray("ERROR") << QByteArray()
                                    << QByteArray();
    QTest::newRow("format empty") << "2.9m" << QByteArray("+F=") << QByteArray("OK") << QByteArray("+F?")
                                  << QByteArray("+F=");
    // Only the first equals sign belongs to the command, and the question mark at the end does not
    // turn it into a query.
    QTest::newRow("format with ?") << "2.9m" << QByteArray("+F=a=b?") << QByteArray("OK") << QByteArray("+F?")
                                   << QByteArray("+F=a=b?");
    QTest::newRow("format 58") << "2.9m"
                               << "+F=" + f58 << QByteArray("OK") << QByteArray("+F?") << "+F=" + f58;
    // One character over the limit of 58; the line is refused and not shortened to fit.
    QTest::newRow("format 59") << "2.9m"
                               << "+F=" + f58 + "f" << QByteArray("ERROR") << QByteArray() << QByteArray();
    // 2.8m takes 32 characters, and the next row with 33 is refused.
    QTest::newRow("format 32") << "2.8m"
                               << "+F=" + f58.left(32) << QByteArray("OK") << QByteArray() << QByteArray();
    QTest::newRow("format 33") << "2.8m"
                               << "+F=" + f58.left(33) << QByteArray("ERROR") << QByteArray() << QByteArray();
    QTest::newRow("format legacy") << "1.1F" << QByteArray("+F=x") << QByteArray("OK") << QByteArray("+F?")
                                   << QByteArray("+F=x");
}

void TstEmulatorSerial::setCommands()
{
    QFETCH(QString, firmware);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, answer);

    PtyReader reader(firmware);
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    QCOMPARE(terminal.ask(command), reply + "\r\n");
    if (!query.isEmpty())
        QCOMPARE(terminal.ask(query), answer + "\r\nOK\r\n");
    // Nothing reaches the committed settings without "+P".
    QCOMPARE(reader.model().committed, ReaderSettings());
}

void TstEmulatorSerial::commitOnP()
{
    PtyReader reader("2.9m");
    QSignalSpy committed(&reader, &PtyReader::committed);
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    // Has to come before the changes, since "H" starts a new session and drops whatever is not
    // committed.
    terminal.ask("H");
    terminal.ask("+G=40");
    terminal.ask("+KB0102030405A6");
    terminal.ask("+F=<%UID%>");
    QCOMPARE(reader.model().working.gain, 40);
    QCOMPARE(reader.model().committed.gain, 30);
    QCOMPARE(committed.count(), 0);

    QCOMPARE(terminal.ask("+P"), QByteArray("OK\r\n"));
    QCOMPARE(committed.count(), 1);
    ReaderSettings expected;
    expected.gain = 40;
    expected.classicKeyType = 'B';
    expected.classicKey = QByteArray::fromHex("0102030405A6");
    expected.formatLine = "<%UID%>";
    QCOMPARE(reader.model().committed, expected);
    QCOMPARE(reader.model().working, expected);

    // A test can play a reader that loses a setting on commit; the next query shows it.
    connect(&reader, &PtyReader::committed, this, [&reader] { reader.model().working.hf = false; });
    terminal.ask("+P");
    QCOMPARE(terminal.ask("+h?"), QByteArray("+h0\r\nOK\r\n"));
    // No "+P" follows, so the handler does not run again and the value sticks.
    QCOMPARE(terminal.ask("+h1"), QByteArray("OK\r\n"));
    QVERIFY(reader.model().working.hf);
}

void TstEmulatorSerial::uncommittedChangesAreDropped()
{
    // A write cut short by a new connection: the new session starts from the committed settings.
    PtyReader reader("2.9m");
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    // The LED change is committed, gain and interval are not. That lets the test tell going back
    // to the committed settings from going back to the defaults.
    terminal.ask("+L0");
    terminal.ask("+P");
    terminal.ask("+G=20");
    terminal.ask("+T5");
    // "H" marks the new connection although the port stays open, so the roll-back hangs on this
    // command.
    QCOMPARE(terminal.ask("H"), QByteArray("OK\r\n"));
    QCOMPARE(terminal.ask("+G?"), QByteArray("+G=30\r\nOK\r\n"));
    QCOMPARE(terminal.ask("+L?"), QByteArray("+L0\r\nOK\r\n"));
    QCOMPARE(reader.model().working, reader.model().committed);

    // A write cut short by the link going away.
    terminal.ask("+Z0");
    // Here no "H" is sent: the hang-up itself has to undo the change.
    reader.hangUp();
    QCOMPARE(reader.model().working, reader.model().committed);
    QVERIFY(reader.model().committed.buzzer);
}

void TstEmulatorSerial::stateFilePersistsCommittedSettings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.txt");
    {
        PtyReader first("2.9m", "ABC123");
        first.model().setStateFile(path);
        PtyReader other("1.4F", "XYZ");
        // Both readers share one file. The second commits after the first, and its write has to
        // leave the first reader's settings in place.
        other.model().setStateFile(path);
        Terminal terminal(first.slavePath());
        QVERIFY(terminal.open());
        terminal.ask("+G=44");
        // The line holds a percent sign, a backslash and an equals sign, which must survive the
        // way through the file unchanged.
        terminal.ask("+F=a%b\\c=d");
        terminal.ask("+P");
        other.model().working.led = false;
        other.model().commit();
        terminal.ask("+G=20"); // never committed
    }
    // The readers above are gone by now, so the values can only come from the file. setStateFile()
    // loads them at once, into both the committed and the working settings.
    ReaderModel again("2.9m", "ABC123");
    again.setStateFile(path);
    QCOMPARE(again.committed.gain, 44);
    QCOMPARE(again.committed.formatLine, QByteArray("a%b\\c=d"));
    QCOMPARE(again.working, again.committed);
    ReaderModel other("1.4F", "XYZ");
    other.setStateFile(path);
    QVERIFY(!other.committed.led);
    // The default, which shows that the gain of 44 stays with the first reader.
    QCOMPARE(other.committed.gain, 30);
    ReaderModel stranger("2.9m", "NEW");
    stranger.setStateFile(path);
    QCOMPARE(stranger.committed, ReaderSettings());
}

void TstEmulatorSerial::upgradeStopsAnswering()
{
    // The engine is tried first without a pseudo-terminal. handle() takes the command without "AT"
    // and returns the reply as a list of lines without line ends; an empty list means no reply.
    AtEngine engine("2.9m");
    QCOMPARE(engine.handle("+X"), QList<QByteArray>{"OK"});
    QVERIFY(engine.inUpgradeMode());
    QVERIFY(engine.handle("I").isEmpty());
    QVERIFY(engine.handle("+P").isEmpty());

    PtyReader reader("2.9m");
    QSignalSpy upgrading(&reader, &PtyReader::upgradeModeEntered);
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    QCOMPARE(terminal.ask("+X"), QByteArray("OK\r\n"));
    QCOMPARE(upgrading.count(), 1);
    QVERIFY(reader.inUpgradeMode());
}

void TstEmulatorSerial::errorOn()
{
    PtyReader reader("2.9m");
    // Matches by prefix: "+G=" hits "+G=40" but not "+G?", so the test can still read the gain and
    // see that it did not change.
    reader.addErrorOn("+G=");
    reader.addErrorOn("+P");
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    QCOMPARE(terminal.ask("+G=40"), QByteArray("ERROR\r\n"));
    QCOMPARE(terminal.ask("+G?"), QByteArray("+G=30\r\nOK\r\n"));
    terminal.ask("+L0");
    QCOMPARE(terminal.ask("+P"), QByteArray("ERROR\r\n"));
    QVERIFY(reader.model().committed.led);
    reader.clearErrorOn();
    // The LED change outlived the failed commit in the working settings, so this retry stores it
    // without sending "+L0" again.
    QCOMPARE(terminal.ask("+P"), QByteArray("OK\r\n"));
    QVERIFY(!reader.model().committed.led);
}

void TstEmulatorSerial::silentRecordsButNeverAnswers()
{
    PtyReader reader("2.9m");
    reader.setSilent(true);
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    // send() and not ask(), which would wait three seconds for a reply that never comes.
    terminal.send("I");
    terminal.send("+G=40");
    QTRY_COMPARE(reader.receivedCommands(), (QStringList{"I", "+G=40"}));
    // The reader processed nothing; the bytes it would have sent never come.
    QCOMPARE(reader.model().working.gain, 30);
    reader.setSilent(false);
    QCOMPARE(terminal.ask("+T?"), QByteArray("+T100\r\nOK\r\n"));
}

void TstEmulatorSerial::replyDelayAndSplitRepliesKeepTheBytes()
{
    PtyReader reader("2.9m");
    reader.setReplyDelay(30);
    reader.setSplitReplies(3, 20);
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    terminal.received.clear();
    terminal.chunks = 0;
    terminal.send("I");
    QVERIFY(QTest::qWaitFor([&] { return terminal.replyComplete(); }, 5000));
    QCOMPARE(terminal.received, lines({"Vireo RFID reader 2.9m", "S/N ABC123", "OK"}));
    QVERIFY2(terminal.chunks > 1, "the reply came in one piece");
}

void TstEmulatorSerial::rawBytesAndCardScans()
{
    PtyReader reader("2.9m");
    QSignalSpy garbage(&reader, &PtyReader::garbageReceived);
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    // injectCard() adds the line end itself; sendRaw() sends exactly its bytes, so the "OK" needs
    // a second call for its own.
    reader.injectCard("0412A7C3");
    reader.sendRaw(QByteArray::fromHex("00ff0d") + "OK");
    reader.sendRaw("\r\n");
    QTRY_COMPARE(terminal.received, QByteArray("0412A7C3\r\n") + QByteArray::fromHex("00ff0d") + "OK\r\n");

    // Bytes without "AT" in front are no command; "\n" after a command belongs to its frame.
    terminal.received.clear();
    // Written to the port directly because send() would put "AT" in front. Three frames end at
    // "\r": "hello" is garbage, "AT+T?" is a command whose trailing "\n" must not count as
    // garbage, and "at+Z?" shows that lower case works.
    terminal.port.write("hello\rAT+T?\r\nat+Z?\r");
    QTRY_COMPARE(terminal.received, QByteArray("+T100\r\nOK\r\n+Z1\r\nOK\r\n"));
    QCOMPARE(garbage.count(), 1);
    QCOMPARE(garbage.first().first().toByteArray(), QByteArray("hello"));
    QCOMPARE(reader.receivedCommands(), (QStringList{"+T?", "+Z?"}));
}

void TstEmulatorSerial::identificationLinesCanBeLeftOut()
{
    PtyReader reader("2.9m", "ABC123");
    Terminal terminal(reader.slavePath());
    QVERIFY(terminal.open());
    // The two lines are switched separately, and the "OK" stays in either case.
    reader.setVersionLineEnabled(false);
    QCOMPARE(terminal.ask("I"), lines({"S/N ABC123", "OK"}));
    reader.setVersionLineEnabled(true);
    reader.setSerialLineEnabled(false);
    QCOMPARE(terminal.ask("I"), lines({"Vireo RFID reader 2.9m", "OK"}));
}

void TstEmulatorSerial::disconnectAfterClosesTheLink()
{
    PtyReader reader("2.9m");
    QSignalSpy hungUp(&reader, &PtyReader::hungUp);
    // The count includes the command that breaks the link: "H" is answered, while "I" is received
    // and recorded but gets no reply.
    reader.setDisconnectAfter(2);
    Terminal terminal(reader.slavePath());
    // A hung-up pty keeps reporting read errors; close at the first, as the program does.
    QSerialPort::SerialPortError firstError = QSerialPort::NoError;
    // The port also emits this signal with NoError, so that value is skipped, and only the first
    // real error is kept.
    connect(&terminal.port, &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError error) {
        if (error != QSerialPort::NoError && firstError == QSerialPort::NoError) {
            firstError = error;
            terminal.port.close();
        }
    });
    QVERIFY(terminal.open());
    QCOMPARE(terminal.ask("H"), QByteArray("OK\r\n"));
    terminal.received.clear();
    terminal.send("I");
    QTRY_COMPARE(hungUp.count(), 1);
    QVERIFY(!reader.isOpen());
    QTRY_COMPARE(firstError, QSerialPort::ReadError);
    QCOMPARE(terminal.received, QByteArray());
    QCOMPARE(reader.receivedCommands(), (QStringList{"H", "I"}));
}

void TstEmulatorSerial::vireoEmuServesAReader()
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    QProcess emu;
    emu.start(VIREO_EMU_BINARY, {"--firmware", "3.0e", "--serial", "", "--state", state, "--scan", "CARD1",
                                 "--scan-every", "100", "--log"});
    QVERIFY(emu.waitForStarted());
    // The first output line is the path of the pseudo-terminal, so the test has to wait for it
    // before it can open the port.
    QTRY_VERIFY(emu.canReadLine());
    const QString path = QString::fromLocal8Bit(emu.readLine()).trimmed();
    QVERIFY2(path.startsWith("/dev/"), qPrintable(path));

    Terminal terminal(path);
    QVERIFY(terminal.open());
    // Card lines may come between the replies at any time once "H" has arrived.
    const auto ask = [&terminal](const QByteArray &command) {
        // The scans would otherwise show up in replies at random and break the exact comparisons.
        return terminal.ask(command).replace("CARD1\r\n", QByteArray());
    };
    QCOMPARE(ask("H"), QByteArray("OK\r\n"));
    QCOMPARE(ask("I"), lines({"Vireo RFID reader 3.0e", "S/N", "OK"}));
    QCOMPARE(ask("+IF=C"), QByteArray("OK\r\n"));
    QCOMPARE(ask("+P"), QByteArray("OK\r\n"));
    // Scans begin after the connection command.
    terminal.received.clear();
    QTRY_VERIFY_WITH_TIMEOUT(terminal.received.contains("CARD1\r\n"), 10000);

    emu.terminate();
    QVERIFY(emu.waitForFinished(5000));
    // terminate() sends SIGTERM on Unix. A process killed by it would count as crashed, so a
    // normal exit with code 0 means that vireo-emu handles the signal and shuts down by itself.
    QCOMPARE(emu.exitStatus(), QProcess::NormalExit);
    QCOMPARE(emu.exitCode(), 0);
    // With "--log" the commands go to standard error with their "AT", so they do not mix with the
    // path on standard output.
    QVERIFY(emu.readAllStandardError().contains("AT+IF=C\n"));

    // Built with the same firmware and empty serial as the process, so that it reads that reader's
    // settings.
    ReaderModel saved("3.0e", "");
    saved.setStateFile(state);
    // CDC is stored as 1, while the HID command 0x44 uses 02 for it.
    QCOMPARE(saved.committed.iface, 1);
}

QTEST_MAIN(TstEmulatorSerial)
#include "tst_emulator_serial.moc"
