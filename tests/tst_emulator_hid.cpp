// SPDX-License-Identifier: GPL-3.0-or-later

// The emulated HID readers behind the hidapi stand-in, driven through the hidapi C API as the
// program drives them: enumeration, opening, the answer of every command per firmware, commit on
// command 63, the fault knobs, and the stand-in preloaded into another process.
#include "hidemu.h"
#include "settingssandbox.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <hidapi.h>

namespace {

// Readers and records added without ids of their own carry this pair, so enumerating with it drops
// the record added with 0x1234 and 0x0001.
constexpr unsigned short VendorId = 0x0483;
constexpr unsigned short ProductId = 0xA26A;

// Hex text (blanks allowed) to a 64-byte report, zero-padded.
QByteArray report(const QByteArray &hex)
{
    QByteArray bytes = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    // Pads but does not cut, so the input must stay within 64 bytes. A two-byte request such as
    // "02 01" gets 62 zeros.
    bytes.append(QByteArray(64 - bytes.size(), '\0'));
    return bytes;
}

// Null and empty both compare equal to an empty QString, so a caller that must tell them apart has
// to test the pointer first, as the enumeration test does for the serial.
QString text(const wchar_t *wide)
{
    return wide ? QString::fromWCharArray(wide) : QString();
}

// Passes the serial as a pointer even when it is empty. To take whichever reader comes first, a
// test calls hid_open() itself with null. A failed open gives null.
hid_device *open(const QString &serial)
{
    const std::wstring wide = serial.toStdWString();
    hid_device *device = hid_open(VendorId, ProductId, wide.c_str());
    // In nonblocking mode hid_read() returns 0 at once when no report waits. Tests that expect no
    // answer rely on this, since a blocking read would hang them.
    if (device)
        hid_set_nonblocking(device, 1);
    return device;
}

bool write(hid_device *device, const QByteArray &hex)
{
    const QByteArray bytes = report(hex);
    return hid_write(device, reinterpret_cast<const unsigned char *>(bytes.constData()), 64) == 64;
}

// The next input report, empty when nothing is waiting.
QByteArray read(hid_device *device)
{
    unsigned char in[64] = {};
    const int n = hid_read(device, in, sizeof in);
    // Nothing waiting (0) and a failed read (-1) both become an empty array, so the tests for read
    // errors call hid_read() directly.
    return n > 0 ? QByteArray(reinterpret_cast<const char *>(in), n) : QByteArray();
}

// Polls once straight after the write and ignores whether the write succeeded, so an answer that
// is held back shows up as empty and is not waited for.
QByteArray ask(hid_device *device, const QByteArray &hex)
{
    write(device, hex);
    return read(device);
}

} // namespace

// Each test starts on an empty emulator, because init() resets it before every test function and
// every data row; the exact call counts and the automatic /dev/hidraw numbers in the expectations
// depend on that. The tests get HidReader pointers from HidEmu and do not delete them.
class TstEmulatorHid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { enterSettingsSandbox(); }
    void init() { HidEmu::reset(); }

    void enumerationListsRecordsInOrder();
    void openBySerial();
    void answers_data();
    void answers();
    void commitOn63();
    void closingWithoutCommitDropsChanges();
    void answerDelayInPolls();
    void reportIdAndInjectedReports();
    void readErrors();
    void commitStatusAndKeyLetter();
    void overrideNextAnswer();
    void silentAndUpgrade();
    void preloadedIntoAnotherProcess();
};

// Readers and bare records share one list in the order they were added. The automatic path counts
// readers and not records: the second reader becomes /dev/hidraw1 although three records were
// added between the two.
void TstEmulatorHid::enumerationListsRecordsInOrder()
{
    HidEmu::addReader("2.9m", "ABC123");
    HidEmu::addRecord("/dev/hidraw7", "Other", "USB HID RFID", "X1");
    HidEmu::addRecord("/dev/hidraw8", QString(), QString(), QString());
    HidEmu::addRecord("/dev/hidraw9", "Quillion", "USB HID RFID", "K", 0x1234, 0x0001);
    HidEmu::addReader("1.4F", "");

    hid_device_info *records = hid_enumerate(VendorId, ProductId);
    QStringList listed;
    for (hid_device_info *r = records; r; r = r->next) {
        QCOMPARE(r->vendor_id, VendorId);
        // The serial keeps null apart from empty: the record at /dev/hidraw8 has none, while the
        // second reader reports an empty one.
        listed << QString("%1|%2|%3|%4")
                      .arg(r->path, text(r->manufacturer_string), text(r->product_string))
                      .arg(r->serial_number ? text(r->serial_number) : QString("null"));
    }
    hid_free_enumeration(records);
    QCOMPARE(listed, (QStringList{"/dev/hidraw0|Quillion|USB HID RFID|ABC123", "/dev/hidraw7|Other|USB HID RFID|X1",
                                  "/dev/hidraw8|||null", "/dev/hidraw1|Quillion|USB HID RFID|"}));

    int all = 0;
    // Zero for both ids matches every device in hidapi, so the 0x1234 record counts too: two
    // readers and three records make five.
    records = hid_enumerate(0, 0);
    for (hid_device_info *r = records; r; r = r->next)
        ++all;
    hid_free_enumeration(records);
    QCOMPARE(all, 5);
    QCOMPARE(HidEmu::calls().enumerations, 2);
    QCOMPARE(HidEmu::calls().freedEnumerations, 2);
}

void TstEmulatorHid::openBySerial()
{
    HidEmu::addRecord("/dev/hidraw5", "Quillion", "USB HID RFID", "REC"); // no reader behind it
    HidReader *first = HidEmu::addReader("2.9m", "ABC123");
    HidReader *second = HidEmu::addReader("2.8m", "XYZ", "/dev/hidraw3");

    QVERIFY(!open("REC"));
    QVERIFY(!open("NONE"));
    hid_device *device = open("XYZ");
    QVERIFY(device);
    QVERIFY(second->isOpen());
    QVERIFY(!first->isOpen());
    QCOMPARE(HidEmu::calls().lastOpenedSerial, QString("XYZ"));
    QCOMPARE(HidEmu::calls().lastOpenedPath, QString("/dev/hidraw3"));
    QCOMPARE(HidEmu::calls().lastNonblocking, 1);

    wchar_t serial[16];
    QCOMPARE(hid_get_serial_number_string(device, serial, 16), 0);
    QCOMPARE(text(serial), QString("XYZ"));
    hid_close(device);
    QVERIFY(!second->isOpen());

    // Without a serial the first record that can be opened wins: REC was added earlier but has no
    // reader, so ABC123 is opened.
    hid_device *any = hid_open(VendorId, ProductId, nullptr);
    QVERIFY(any);
    QVERIFY(first->isOpen());
    hid_device *byPath = hid_open_path("/dev/hidraw3");
    QVERIFY(byPath);
    QCOMPARE(HidEmu::openHandles(), 2);
    hid_close(any);
    hid_close(byPath);

    // Attempts are counted whether they succeed or not: REC, NONE, XYZ, the null serial and the
    // path make five, two of them failed, and the remaining three were closed.
    const HidEmu::CallLog &calls = HidEmu::calls();
    QCOMPARE(calls.opens, 5);
    QCOMPARE(calls.failedOpens, 2);
    QCOMPARE(calls.closes, 3);
    QCOMPARE(HidEmu::openHandles(), 0);
}

// Answers repeat the command's first two bytes, then carry a four-byte status, low byte first, and
// the payload from byte 6. A refusal is status 1 without payload, and because answers() pads the
// expected bytes to 64, the rows also demand zeros in the rest of the report.
void TstEmulatorHid::answers_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer"); // empty: no answer at all

    const QByteArray ok = "00000000";
    const QByteArray refused = "01000000";
    const QByteArray ff = "ffffffffffffffffffffffffffffffff";
    // Version: length byte, then the text.
    QTest::newRow("version 2.9m") << "2.9m" << QByteArray("02 01") << "02 01" + ok + "04 322e396d";
    QTest::newRow("version 1.0F") << "1.0F" << QByteArray("02 01") << "02 01" + ok + "04 312e3046";
    // Switches: 0 asks, 1 on, 2 off; answers 1 on, 0 off.
    QTest::newRow("led query") << "2.9m" << QByteArray("02 30 00") << "02 30" + ok + "01";
    QTest::newRow("led off") << "2.9m" << QByteArray("02 30 02") << "02 30" + ok + "00";
    QTest::newRow("led value 3") << "2.9m" << QByteArray("02 30 03") << "02 30" + refused;
    QTest::newRow("led 2.8m") << "2.8m" << QByteArray("02 30 00") << "02 30" + refused;
    QTest::newRow("buzzer off 3.0e") << "3.0e" << QByteArray("02 31 02") << "02 31" + ok + "00";
    QTest::newRow("caps on") << "2.9m" << QByteArray("02 35 01") << "02 35" + ok + "01";
    QTest::newRow("hf query") << "2.9m" << QByteArray("02 42 00") << "02 42" + ok + "01";
    QTest::newRow("em off") << "2.8m" << QByteArray("02 43 02") << "02 43" + ok + "00";
    QTest::newRow("hf 1.4F") << "1.4F" << QByteArray("02 42 00") << "02 42" + refused;
    QTest::newRow("em 3.1e") << "3.1e" << QByteArray("02 43 00") << "02 43" + refused;
    // Gain and interval.
    QTest::newRow("gain query") << "2.9m" << QByteArray("02 32 00") << "02 32" + ok + "1e";
    // The gain is a single byte, here 0x28 for 40. The next row sends 0x11, which is 17 and just
    // under the lowest gain accepted, 18 in the text protocol.
    QTest::newRow("gain 40") << "2.9m" << QByteArray("02 32 28") << "02 32" + ok + "28";
    QTest::newRow("gain 17") << "2.9m" << QByteArray("02 32 11") << "02 32" + refused;
    QTest::newRow("gain 3.0e") << "3.0e" << QByteArray("02 32 00") << "02 32" + refused;
    QTest::newRow("interval query") << "3.0e" << QByteArray("02 33 00 00") << "02 33" + ok + "6400";
    // The interval takes two bytes, low byte first: 10 27 is 0x2710, or 10000, and the default 64
    // 00 in the row above is 100.
    QTest::newRow("interval 10000") << "2.9m" << QByteArray("02 33 10 27") << "02 33" + ok + "1027";
    // Keys: the query gives type, Classic, Ultralight, Plus; a set gives its letter and the stored bytes.
    QTest::newRow("keys query") << "2.9m" << QByteArray("02 34 3f") << "02 34" + ok + "41 ffffffffffff ffffffff" + ff;
    // The byte after the command is the key letter in ASCII, 42 for B. Six key bytes follow for B,
    // four for U and sixteen for X.
    QTest::newRow("key B") << "1.4F" << QByteArray("02 34 42 010203040506") << "02 34" + ok + "42 010203040506";
    QTest::newRow("key U") << "2.9m" << QByteArray("02 34 55 0a0b0c0d") << "02 34" + ok + "55 0a0b0c0d";
    QTest::newRow("key X") << "1.6F" << QByteArray("02 34 58 00112233445566778899aabbccddeeff")
                           << "02 34" + ok + "58 00112233445566778899aabbccddeeff";
    QTest::newRow("key U 1.4F") << "1.4F" << QByteArray("02 34 55 0a0b0c0d") << "02 34" + refused;
    QTest::newRow("key X 2.8m") << "2.8m" << QByteArray("02 34 58 00") << "02 34" + refused;
    QTest::newRow("key Z") << "2.9m" << QByteArray("02 34 5a 00") << "02 34" + refused;
    QTest::newRow("keys 3.1e") << "3.1e" << QByteArray("02 34 3f") << "02 34" + refused;
    // Scanning mode: set 1 automatic, 2 manual; answer 1 automatic, 0 manual.
    QTest::newRow("scan query") << "2.9m" << QByteArray("02 41 00") << "02 41" + ok + "01";
    QTest::newRow("scan manual") << "2.9m" << QByteArray("02 41 02") << "02 41" + ok + "00";
    // Legacy output options (1.0/1.1) against the format line (everything else).
    QTest::newRow("return 1.0F") << "1.0F" << QByteArray("02 36 00") << "02 36" + ok + "01";
    QTest::newRow("sak 1.1F") << "1.1F" << QByteArray("02 37 00") << "02 37" + ok + "00";
    QTest::newRow("uid 1.0F") << "1.0F" << QByteArray("02 38 00") << "02 38" + ok + "01";
    QTest::newRow("block query") << "1.0F" << QByteArray("02 39 00") << "02 39" + ok + "04";
    QTest::newRow("block 7") << "1.0F" << QByteArray("02 39 31 07") << "02 39" + ok + "07";
    QTest::newRow("block 2.9m") << "2.9m" << QByteArray("02 39 00") << "02 39" + refused;
    QTest::newRow("sak 1.4F") << "1.4F" << QByteArray("02 37 00") << "02 37" + refused;
    QTest::newRow("format query") << "1.4F" << QByteArray("02 3a 00") << "02 3a" + ok + "2555494425";
    // The text ends at the zero byte, so the two bytes after it do not come back in the answer.
    QTest::newRow("format set") << "2.9m" << QByteArray("02 3a 01 414243 00 5a5a") << "02 3a" + ok + "414243";
    // The longest line fills the answer exactly: 2 header bytes, 4 status bytes and 58 characters
    // make 64, which leaves no room for a closing zero.
    QTest::newRow("format 58") << "2.9m"
                               << "02 3a 01" + QByteArray(58, 'a').toHex()
                               << "02 3a" + ok + QByteArray(58, 'a').toHex();
    QTest::newRow("format 33 on 2.8m") << "2.8m"
                                       << "02 3a 01" + QByteArray(33, 'a').toHex() << "02 3a" + refused;
    QTest::newRow("format 1.0F") << "1.0F" << QByteArray("02 3a 00") << "02 3a" + refused;
    // Host interface, commit, upgrade, the unknown.
    QTest::newRow("iface cdc") << "3.0e" << QByteArray("02 44 02") << "02 44" + ok + "02";
    QTest::newRow("iface 3.1e") << "3.1e" << QByteArray("02 44 01") << "02 44" + refused;
    QTest::newRow("commit") << "2.9m" << QByteArray("02 3f") << "02 3f" + ok;
    QTest::newRow("unknown") << "2.9m" << QByteArray("02 20 00") << "02 20" + refused;
    QTest::newRow("report id 1") << "2.9m" << QByteArray("01 01") << QByteArray();
    QTest::newRow("upgrade") << "2.9m" << QByteArray("02 81") << QByteArray();
}

void TstEmulatorHid::answers()
{
    QFETCH(QString, firmware);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);

    HidReader *reader = HidEmu::addReader(firmware, "S1");
    hid_device *device = open("S1");
    QVERIFY(device);
    // An empty expectation must not go through report(), which would turn it into 64 zero bytes
    // and so demand an answer.
    QCOMPARE(ask(device, request), answer.isEmpty() ? QByteArray() : report(answer));
    QCOMPARE(reader->writtenReports(), QList<QByteArray>{report(request)});
    QCOMPARE(read(device), QByteArray()); // one answer per command
    hid_close(device);
}

void TstEmulatorHid::commitOn63()
{
    HidReader *reader = HidEmu::addReader("2.9m", "S1");
    QSignalSpy committed(reader, &HidReader::committed);
    hid_device *device = open("S1");
    ask(device, "02 32 28");
    ask(device, "02 34 42 a0a1a2a3a4a5");
    ask(device, "02 3a 01 3c3e 00");
    ask(device, "02 41 02");
    QCOMPARE(reader->model().working.gain, 40);
    QCOMPARE(reader->model().committed, ReaderSettings());

    QCOMPARE(ask(device, "02 3f"), report("02 3f 00000000"));
    QCOMPARE(committed.count(), 1);
    // Starts from the defaults, so the comparison also fails if the commit alters a setting that
    // was not sent.
    ReaderSettings expected;
    expected.gain = 40;
    expected.classicKeyType = 'B';
    expected.classicKey = QByteArray::fromHex("a0a1a2a3a4a5");
    expected.formatLine = "<>";
    expected.automaticScan = false;
    QCOMPARE(reader->model().committed, expected);
    // The commands in decimal, in the order written: 0x32 is 50, 0x34 is 52, 0x3a is 58, 0x41 is
    // 65 and 0x3f is 63.
    QCOMPARE(reader->writtenCommands(), (QList<int>{50, 52, 58, 65, 63}));
    hid_close(device);
}

// Led off is committed and buzzer off is not, so closing has to restore the buzzer while keeping
// the led change.
void TstEmulatorHid::closingWithoutCommitDropsChanges()
{
    HidReader *reader = HidEmu::addReader("2.9m", "S1");
    hid_device *device = open("S1");
    ask(device, "02 30 02");
    ask(device, "02 3f");
    ask(device, "02 31 02"); // the write is cut short here
    hid_close(device);
    QVERIFY(!reader->model().committed.led);
    QVERIFY(reader->model().committed.buzzer);
    QCOMPARE(reader->model().working, reader->model().committed);

    device = open("S1");
    QCOMPARE(ask(device, "02 31 00"), report("02 31 00000000 01"));
    hid_close(device);
}

void TstEmulatorHid::answerDelayInPolls()
{
    HidReader *reader = HidEmu::addReader("2.9m", "S1");
    // The delay counts reads, not time: three reads come back empty and the fourth has the answer,
    // so the test needs no waiting.
    reader->setAnswerDelay(3);
    hid_device *device = open("S1");
    write(device, "02 01");
    QCOMPARE(read(device), QByteArray());
    QCOMPARE(read(device), QByteArray());
    QCOMPARE(read(device), QByteArray());
    QCOMPARE(read(device).left(2), QByteArray::fromHex("0201"));
    hid_close(device);
}

void TstEmulatorHid::reportIdAndInjectedReports()
{
    HidReader *reader = HidEmu::addReader("2.9m", "S1");
    hid_device *device = open("S1");
    reader->setReportId(1);
    QCOMPARE(ask(device, "02 30 00"), report("01 30 00000000 01"));
    reader->setReportId(2);
    // Injected reports need no request and are read in order, one per call. This one has 7 bytes
    // and is padded to 64; the next has 71 and loses its last 7.
    reader->injectReport(QByteArray::fromHex("02420000000001"));
    reader->injectReport(QByteArray::fromHex("02").append(QByteArray(70, '\x11')));
    QCOMPARE(read(device), report("02 42 00000000 01"));
    QCOMPARE(read(device), QByteArray::fromHex("02").append(QByteArray(63, '\x11')));
    QCOMPARE(read(device), QByteArray());
    hid_close(device);
}

void TstEmulatorHid::readErrors()
{
    HidReader *reader = HidEmu::addReader("2.9m", "S1");
    hid_device *device = open("S1");
    // With 2 the first read succeeds and the next one fails, even though a command was written in
    // between, and the failure lasts.
    reader->failReadsAfter(2);
    QVERIFY(!ask(device, "02 01").isEmpty());
    write(device, "02 30 00");
    unsigned char in[64];
    QCOMPARE(hid_read(device, in, 64), -1);
    QCOMPARE(hid_read(device, in, 64), -1);
    hid_close(device);

    HidEmu::addReader("2.9m", "S2");
    hid_device *gone = open("S2");
    HidEmu::reset(); // the reader goes away under an open handle
    QCOMPARE(hid_read(gone, in, 64), -1);
    QVERIFY(!write(gone, "02 01"));
    hid_close(gone);

    HidReader *failing = HidEmu::addReader("2.9m", "S3");
    hid_device *now = open("S3");
    failing->failReads();
    QCOMPARE(hid_read(now, in, 64), -1);
    failing->setWriteFails(true);
    QVERIFY(!write(now, "02 01"));
    // The failed write is still recorded, and it is the only one sent to this reader.
    QCOMPARE(failing->writtenReports().size(), 1);
    hid_close(now);
}

void TstEmulatorHid::commitStatusAndKeyLetter()
{
    HidReader *reader = HidEmu::addReader("2.9m", "S1");
    hid_device *device = open("S1");
    reader->setCommitStatus(0xFFFFFFFF);
    ask(device, "02 30 02");
    QCOMPARE(ask(device, "02 3f"), report("02 3f ffffffff"));
    QVERIFY(reader->model().committed.led); // a failed commit keeps nothing

    reader->setKeyAnswerLetter('P');
    QCOMPARE(ask(device, "02 34 41 010203040506"), report("02 34 00000000 50 010203040506"));
    reader->setKeyAnswerLetter('Z');
    QCOMPARE(ask(device, "02 34 3f").mid(6, 1), QByteArray("Z"));
    hid_close(device);
}

void TstEmulatorHid::overrideNextAnswer()
{
    HidReader *reader = HidEmu::addReader("2.9m", "S1");
    hid_device *device = open("S1");
    // Overrides are held per command and used once: 66 is 0x42, so the first of two equal requests
    // is answered 00 although it asks for 01, and the second is answered normally. The override
    // for 63 waits until that command comes and gives status 5 with no payload, sent as 05000000.
    reader->overrideNextAnswer(66, QByteArray(1, '\0'));
    reader->overrideNextAnswer(63, {}, 5);
    QCOMPARE(ask(device, "02 42 01"), report("02 42 00000000 00"));
    QCOMPARE(ask(device, "02 42 01"), report("02 42 00000000 01"));
    QCOMPARE(ask(device, "02 3f"), report("02 3f 05000000"));
    hid_close(device);
}

void TstEmulatorHid::silentAndUpgrade()
{
    HidReader *reader = HidEmu::addReader("2.9m", "S1");
    hid_device *device = open("S1");
    reader->setSilent(true);
    QCOMPARE(ask(device, "02 01"), QByteArray());
    reader->setSilent(false);
    QCOMPARE(ask(device, "02 81"), QByteArray());
    QVERIFY(reader->inUpgradeMode());
    QCOMPARE(ask(device, "02 01"), QByteArray());
    QCOMPARE(reader->writtenCommands(), (QList<int>{1, 129, 1}));
    hid_close(device);
}

void TstEmulatorHid::preloadedIntoAnotherProcess()
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    const QString log = dir.filePath("log");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The dynamic linker loads this library ahead of the others, so its hidapi functions win over
    // those the probe is linked to.
    environment.insert("LD_PRELOAD", HIDAPI_EMU_PRELOAD);
    environment.insert("VIREO_EMU_HID", "ABC123=2.9m,XYZ=1.4F,=3.0e");
    environment.insert("VIREO_EMU_STATE", state);
    environment.insert("VIREO_EMU_HID_LOG", log);

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(EMULATOR_PRELOAD_PROBE, {"XYZ", "0201", "023228", "023f"});
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);
    const QStringList output = QString::fromLatin1(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QByteArray zeros(2 * 64, '0');
    auto answer = [&zeros](const QByteArray &hex) { return "answer " + hex + zeros.mid(hex.size()); };
    QCOMPARE(output, (QStringList{"record /dev/hidraw0 ABC123 Quillion USB HID RFID",
                                  "record /dev/hidraw1 XYZ Quillion USB HID RFID",
                                  "record /dev/hidraw2 (null) Quillion USB HID RFID",
                                  answer("020100000000043"
                                         "12e3446"),
                                  answer("0232000000002"
                                         "8"),
                                  answer("023f00000000")}));

    QFile logFile(log);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> logged = logFile.readAll().split('\n');
    // Three log lines, one per request; the fourth element is the empty piece after the last
    // newline.
    QCOMPARE(logged.size(), 4);
    QCOMPARE(logged.at(0), "XYZ " + report("0201").toHex());
    QCOMPARE(logged.at(2), "XYZ " + report("023f").toHex());

    // Built with the firmware and serial of the reader that the probe opened, so that
    // setStateFile() loads that reader's settings. Gain 40 is the 0x28 sent by the second request.
    ReaderModel saved("1.4F", "XYZ");
    saved.setStateFile(state);
    QCOMPARE(saved.committed.gain, 40);
}

QTEST_MAIN(TstEmulatorHid)
#include "tst_emulator_hid.moc"
