// SPDX-License-Identifier: GPL-3.0-or-later

// Display names as the window lists readers and the command line selects them, and back.

#include "discovery.h"

#include <QtTest>

// Checks parseDisplayName and displayName against each other: an accepted name must split into
// link, serial and node and then be rebuilt unchanged, while other shapes must be refused. Qt Test
// runs each test once per row of the _data slot of the same name. Link is registered as a metatype
// because the rows carry it in a QVariant.
Q_DECLARE_METATYPE(Link)

class tst_displayname : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Link>("link");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("node");

        QTest::newRow("HID") << "ABC123 (HID @ /dev/hidraw3)" << Link::Hid << "ABC123" << "/dev/hidraw3";
        QTest::newRow("CDC-AT") << "ABC123 (CDC-AT @ ttyACM0)" << Link::CdcAt << "ABC123" << "ttyACM0";
        // S/N marks a missing serial: it parses to an empty string, and displayName has to write
        // it back.
        QTest::newRow("no serial") << "S/N (CDC-AT @ /dev/pts/4)" << Link::CdcAt << "" << "/dev/pts/4";
        QTest::newRow("serial with blanks") << "AB 12 (HID @ /dev/hidraw0)" << Link::Hid << "AB 12" << "/dev/hidraw0";
        // The name ends in "))": the last parenthesis closes it, the one before stays in the node.
        QTest::newRow("node with parentheses")
            << "X1 (CDC-AT @ /dev/serial/by-id/usb-(1))" << Link::CdcAt << "X1" << "/dev/serial/by-id/usb-(1)";
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(Link, link);
        QFETCH(QString, serial);
        QFETCH(QString, node);

        ReaderEntry entry;
        QVERIFY(parseDisplayName(name, &entry));
        QCOMPARE(entry.link, link);
        QCOMPARE(entry.serial, serial);
        QCOMPARE(entry.node, node);
        // Built from the parsed entry, so anything parsing lost shows here.
        QCOMPARE(displayName(entry), name);
    }

    void otherShapes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("no link") << "ABC123";
        QTest::newRow("unknown tag") << "ABC123 (USB @ /dev/x)";
        QTest::newRow("no blank before the parenthesis") << "ABC123(HID @ /dev/hidraw0)";
        QTest::newRow("text after the parenthesis") << "ABC123 (HID @ /dev/hidraw0) x";
    }
    void otherShapes()
    {
        QFETCH(QString, name);
        ReaderEntry entry;
        // Only the refusal is checked, not what entry holds afterwards.
        QVERIFY(!parseDisplayName(name, &entry));
    }
};

QTEST_GUILESS_MAIN(tst_displayname)
#include "tst_displayname.moc"
