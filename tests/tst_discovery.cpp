// SPDX-License-Identifier: GPL-3.0-or-later

#include "discovery.h"
#include "hidemu.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QtTest>

#include <algorithm>

namespace {
// One enumeration record of the hidapi stand-in; a null QString is a null pointer in the record.
struct HidRecord
{
    QString path;
    QString manufacturer;
    QString product;
    QString serial;
    // The defaults are the ids the discovery looks for, so a row spells out ids only when it wants
    // a device with other ones.
    unsigned short vendorId = 0x0483;
    unsigned short productId = 0xA26A;
};

// Makes a record that passes the id, manufacturer and product checks, leaving only path and serial
// number to vary. The ids are not listed in the braces and so keep their defaults.
HidRecord reader(const QString &path, const QString &serial)
{
    return {path, QStringLiteral("Quillion"), QStringLiteral("USB HID RFID"), serial};
}

// Takes the name first for readable rows, while SerialPortRecord is filled in the order vendor,
// product, serial number, name. Swapping the two strings would still compile. An empty serial text
// means that the port reports none.
SerialPortRecord port(const QString &name, const QString &serial, quint16 vendorId = 0x0483, quint16 productId = 0xA26A)
{
    return {vendorId, productId, serial, name};
}

void registerHidRecords(const QList<HidRecord> &records)
{
    // The reset also zeroes the call counters that hidPass() checks; this class has no init() to
    // do it between rows. Records are then added in list order, which the order-sensitive rows
    // depend on.
    HidEmu::reset();
    for (const HidRecord &record : records)
        HidEmu::addRecord(record.path, record.manufacturer, record.product, record.serial, record.vendorId,
                          record.productId);
}
} // namespace

// Lets QtTest store these lists in data columns and fetch them again. The macro has to stand
// outside the namespace, after the types are defined.
Q_DECLARE_METATYPE(QList<HidRecord>)
Q_DECLARE_METATYPE(QList<SerialPortRecord>)

class tst_discovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { enterSettingsSandbox(); }

    void hidPass_data();
    void hidPass();
    void serialPass_data();
    void serialPass();
    void bothPasses_data();
    void bothPasses();
    void listDevicesEnumeratesHidReaders();
};

void tst_discovery::hidPass_data()
{
    QTest::addColumn<QList<HidRecord>>("records");
    QTest::addColumn<QStringList>("expected");

    const QString quillion = QStringLiteral("Quillion");
    const QString product = QStringLiteral("USB HID RFID");

    QTest::newRow("nothing attached") << QList<HidRecord>{} << QStringList{};
    QTest::newRow("one reader") << QList<HidRecord>{reader("/dev/hidraw2", "ABC123")}
                                << QStringList{"ABC123 (HID @ /dev/hidraw2)"};
    // The expected manufacturer is a prefix of this one, so a match on the beginning would wrongly
    // list the device; the strings must be equal, including case. "USB HID RFID2" below checks the
    // same for the product.
    QTest::newRow("other manufacturer") << QList<HidRecord>{{"/dev/hidraw0", "Quillion Ltd", product, "A1"}}
                                        << QStringList{};
    QTest::newRow("manufacturer in other case")
        << QList<HidRecord>{{"/dev/hidraw0", "QUILLION", product, "A1"}} << QStringList{};
    QTest::newRow("other product") << QList<HidRecord>{{"/dev/hidraw0", quillion, "USB HID RFID2", "A1"}}
                                   << QStringList{};
    QTest::newRow("null manufacturer") << QList<HidRecord>{{"/dev/hidraw0", QString(), product, "A1"}} << QStringList{};
    QTest::newRow("null product") << QList<HidRecord>{{"/dev/hidraw0", quillion, QString(), "A1"}} << QStringList{};
    // Manufacturer and product are right, so the ids alone keep this record out.
    QTest::newRow("other USB ids") << QList<HidRecord>{{"/dev/hidraw0", quillion, product, "A1", 0x0483, 0x5750}}
                                   << QStringList{};
    QTest::newRow("null serial is S/N") << QList<HidRecord>{reader("/dev/hidraw0", QString())}
                                        << QStringList{"S/N (HID @ /dev/hidraw0)"};
    QTest::newRow("empty serial is S/N") << QList<HidRecord>{reader("/dev/hidraw0", "")}
                                         << QStringList{"S/N (HID @ /dev/hidraw0)"};
    QTest::newRow("serial with blanks") << QList<HidRecord>{reader("/dev/hidraw0", "AB CD")}
                                        << QStringList{"AB CD (HID @ /dev/hidraw0)"};
    // A null path neither drops the reader nor crashes the listing: the text after "@ " is simply
    // empty.
    QTest::newRow("null path") << QList<HidRecord>{reader(QString(), "A1")} << QStringList{"A1 (HID @ )"};
    QTest::newRow("several nodes of one reader: first path")
        << QList<HidRecord>{reader("/dev/hidraw3", "ABC"), reader("/dev/hidraw1", "ABC")}
        << QStringList{"ABC (HID @ /dev/hidraw3)"};
    // A null and an empty serial number both become "S/N" and then count as the same reader, so
    // the second is dropped. The serial pass differs: there, ports without a serial number are all
    // listed.
    QTest::newRow("second reader without serial skipped")
        << QList<HidRecord>{reader("/dev/hidraw0", QString()), reader("/dev/hidraw1", "")}
        << QStringList{"S/N (HID @ /dev/hidraw0)"};
    // The foreign record has the same serial number and comes first. If it were remembered before
    // being filtered out, the real reader behind it would vanish as a duplicate.
    QTest::newRow("foreign record does not claim the serial")
        << QList<HidRecord>{{"/dev/hidraw0", "Other", product, "ABC"}, reader("/dev/hidraw1", "ABC")}
        << QStringList{"ABC (HID @ /dev/hidraw1)"};
    QTest::newRow("enumeration order, not sorted")
        << QList<HidRecord>{reader("/dev/hidraw5", "ZZ"), reader("/dev/hidraw0", "AA"),
                            reader("/dev/hidraw7", QString())}
        << QStringList{"ZZ (HID @ /dev/hidraw5)", "AA (HID @ /dev/hidraw0)", "S/N (HID @ /dev/hidraw7)"};
}

void tst_discovery::hidPass()
{
    QFETCH(QList<HidRecord>, records);
    QFETCH(QStringList, expected);

    registerHidRecords(records);
    // The empty port list leaves the serial pass nothing to add, so the result is that of the HID
    // pass alone.
    QCOMPARE(listReaders({}), expected);
    QCOMPARE(HidEmu::calls().enumerations, 1);
    // The list is released (an empty enumeration is a null list, with nothing to release).
    const bool enumerated = std::any_of(records.cbegin(), records.cend(), [](const HidRecord &record) {
        return record.vendorId == 0x0483 && record.productId == 0xA26A;
    });
    // What counts is the ids, not whether a reader is listed: the "other manufacturer" row lists
    // nothing but still has a list to free, giving 1, while "other USB ids" gives 0.
    QCOMPARE(HidEmu::calls().freedEnumerations, enumerated ? 1 : 0);
    // Listing works from the enumeration records alone and must not open a device.
    QCOMPARE(HidEmu::calls().opens, 0);
}

void tst_discovery::serialPass_data()
{
    QTest::addColumn<QList<SerialPortRecord>>("ports");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no ports") << QList<SerialPortRecord>{} << QStringList{};
    QTest::newRow("one reader") << QList<SerialPortRecord>{port("ttyACM0", "ABC123")}
                                << QStringList{"ABC123 (CDC-AT @ ttyACM0)"};
    QTest::newRow("port without USB identity") << QList<SerialPortRecord>{port("ttyS0", "", 0, 0)} << QStringList{};
    // The vendor id is off by one with the right product id, and the next row does the reverse, so
    // checking just one of the two would fail here.
    QTest::newRow("other vendor") << QList<SerialPortRecord>{port("ttyACM0", "A1", 0x0484, 0xA26A)} << QStringList{};
    QTest::newRow("other product") << QList<SerialPortRecord>{port("ttyACM0", "A1", 0x0483, 0xA26B)} << QStringList{};
    QTest::newRow("no serial is S/N") << QList<SerialPortRecord>{port("ttyACM0", "")}
                                      << QStringList{"S/N (CDC-AT @ ttyACM0)"};
    QTest::newRow("ports without serial never suppressed")
        << QList<SerialPortRecord>{port("ttyACM0", ""), port("ttyACM1", ""), port("ttyACM2", "")}
        << QStringList{"S/N (CDC-AT @ ttyACM0)", "S/N (CDC-AT @ ttyACM1)", "S/N (CDC-AT @ ttyACM2)"};
    // The first port in the given order wins: ttyACM1 is kept although ttyACM0 would come first by
    // name.
    QTest::newRow("same serial twice: first port")
        << QList<SerialPortRecord>{port("ttyACM1", "ABC"), port("ttyACM0", "ABC")}
        << QStringList{"ABC (CDC-AT @ ttyACM1)"};
    QTest::newRow("foreign port does not claim the serial")
        << QList<SerialPortRecord>{port("ttyUSB0", "ABC", 0x1a86, 0x7523), port("ttyACM0", "ABC")}
        << QStringList{"ABC (CDC-AT @ ttyACM0)"};
    // The port without USB ids in the middle is skipped without disturbing the order of the
    // others.
    QTest::newRow("port order, not sorted")
        << QList<SerialPortRecord>{port("ttyACM3", "ZZ"), port("ttyS4", "", 0, 0), port("ttyACM0", "AA"),
                                   port("ttyACM1", "")}
        << QStringList{"ZZ (CDC-AT @ ttyACM3)", "AA (CDC-AT @ ttyACM0)", "S/N (CDC-AT @ ttyACM1)"};
}

// Passes the ports straight to listSerialReaders(), so HidEmu plays no part and needs no reset.
void tst_discovery::serialPass()
{
    QFETCH(QList<SerialPortRecord>, ports);
    QFETCH(QStringList, expected);

    QCOMPARE(listSerialReaders(ports), expected);
}

void tst_discovery::bothPasses_data()
{
    QTest::addColumn<QList<HidRecord>>("records");
    QTest::addColumn<QList<SerialPortRecord>>("ports");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("HID entries first") << QList<HidRecord>{reader("/dev/hidraw0", "H1"), reader("/dev/hidraw1", "H2")}
                                       << QList<SerialPortRecord>{port("ttyACM0", "C1")}
                                       << QStringList{"H1 (HID @ /dev/hidraw0)", "H2 (HID @ /dev/hidraw1)",
                                                      "C1 (CDC-AT @ ttyACM0)"};
    // Duplicates are dropped within one pass, not across the two: a serial number seen over HID
    // does not hide the same one on a serial port, so the user can choose the transport.
    QTest::newRow("one reader on both transports is listed twice")
        << QList<HidRecord>{reader("/dev/hidraw0", "ABC")} << QList<SerialPortRecord>{port("ttyACM0", "ABC")}
        << QStringList{"ABC (HID @ /dev/hidraw0)", "ABC (CDC-AT @ ttyACM0)"};
    // The same holds for "S/N": the HID entry without a serial number does not suppress the serial
    // one.
    QTest::newRow("no serial on both transports")
        << QList<HidRecord>{reader("/dev/hidraw0", QString())} << QList<SerialPortRecord>{port("ttyACM0", "")}
        << QStringList{"S/N (HID @ /dev/hidraw0)", "S/N (CDC-AT @ ttyACM0)"};
    QTest::newRow("serial readers only") << QList<HidRecord>{} << QList<SerialPortRecord>{port("ttyACM0", "C1")}
                                         << QStringList{"C1 (CDC-AT @ ttyACM0)"};
}

// Runs both passes through listReaders() and compares the joined list, in which the HID entries
// precede the serial ones whatever their serial numbers.
void tst_discovery::bothPasses()
{
    QFETCH(QList<HidRecord>, records);
    QFETCH(QList<SerialPortRecord>, ports);
    QFETCH(QStringList, expected);

    registerHidRecords(records);
    QCOMPARE(listReaders(ports), expected);
}

void tst_discovery::listDevicesEnumeratesHidReaders()
{
    // The window's listing is the same two passes over the ports present now; none of those carries a
    // reader on a test machine, so only the stand-in's HID readers show.
    HidEmu::reset();
    HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"), QStringLiteral("/dev/hidraw4"));
    // A foreign device next to the reader shows that the window's listing filters as well and does
    // not just pass on what is enumerated.
    HidEmu::addRecord(QStringLiteral("/dev/hidraw5"), QStringLiteral("Other"), QStringLiteral("USB HID RFID"),
                      QStringLiteral("X1"));
    VireoConfig window;
    QCOMPARE(window.listDevices(), QStringList{"ABC123 (HID @ /dev/hidraw4)"});
    // Compared with the enumeration counter and not with a fixed number, so the check holds
    // however often the window enumerates. With a reader attached, each enumeration returns a list
    // that must be freed.
    QCOMPARE(HidEmu::calls().freedEnumerations, HidEmu::calls().enumerations);
}

QTEST_MAIN(tst_discovery)
#include "tst_discovery.moc"
