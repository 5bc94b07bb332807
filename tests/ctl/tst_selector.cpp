// SPDX-License-Identifier: GPL-3.0-or-later
// Which readers a --device value means.

#include "selector.h"

#include <QtTest>

// Lets a Link be stored in a QVariant, which addColumn<Link>() and QFETCH(Link, link) need.
Q_DECLARE_METATYPE(Link)

class tst_selector : public QObject
{
    Q_OBJECT

private slots:
    // A row pairs one selector with one reader, given by link, serial and node. needsSerial
    // describes the selector alone: it is true for a bare word or a link prefix with a serial, and
    // false where the text holds a node path.
    void matches_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<Link>("link");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("needsSerial");

        const Link hid = Link::Hid;
        const Link cdc = Link::CdcAt;
        QTest::newRow("serial") << "ABC123" << hid << "ABC123"
                                << "/dev/hidraw0" << true << true;
        QTest::newRow("serial, other reader") << "ABC123" << hid << "XYZ"
                                              << "/dev/hidraw0" << false << true;
        // A selector that goes by serial cannot match a reader whose serial is missing;
        // needsSerial tells the caller that the serial matters here.
        QTest::newRow("serial, reader without one") << "ABC123" << cdc << ""
                                                    << "/dev/pts/3" << false << true;
        QTest::newRow("hid: and serial") << "hid:ABC123" << hid << "ABC123"
                                         << "/dev/hidraw0" << true << true;
        // The serial is right, but the prefix restricts the match to the other link.
        QTest::newRow("hid: on the serial link") << "hid:ABC123" << cdc << "ABC123"
                                                 << "ttyACM0" << false << true;
        QTest::newRow("cdc: and serial") << "cdc:ABC123" << cdc << "ABC123"
                                         << "ttyACM0" << true << true;
        QTest::newRow("node") << "/dev/hidraw0" << hid << ""
                              << "/dev/hidraw0" << true << false;
        // The selector is a path, so the node decides and a different node is enough to refuse.
        QTest::newRow("other node") << "/dev/hidraw1" << hid << "ABC123"
                                    << "/dev/hidraw0" << false << false;
        // The "/dev/" in front makes no difference: "/dev/ttyACM0" means the port listed as
        // "ttyACM0", and the next row has it the other way round.
        QTest::newRow("port name for its /dev node") << "/dev/ttyACM0" << cdc << "ABC123"
                                                     << "ttyACM0" << true << false;
        // A bare word could be a serial as well as a port name, so needsSerial stays true although
        // the port name matches.
        QTest::newRow("bare port name") << "ttyACM0" << cdc << "ABC123"
                                        << "/dev/ttyACM0" << true << true;
        QTest::newRow("display name") << "ABC123 (HID @ /dev/hidraw0)" << hid << "ABC123"
                                      << "/dev/hidraw0" << true << false;
        // Link and node agree, and a serial that is not known yet does not count against the
        // match. The next row shows that a known, different one does.
        QTest::newRow("display name, serial not known yet") << "ABC123 (CDC-AT @ /dev/pts/3)" << cdc << ""
                                                            << "/dev/pts/3" << true << false;
        QTest::newRow("display name, other serial") << "ABC123 (HID @ /dev/hidraw0)" << hid << "XYZ"
                                                    << "/dev/hidraw0" << false << false;
        // The node and serial agree, but the link named in the text is HID and the reader is on
        // CDC-AT.
        QTest::newRow("display name, other link") << "ABC123 (HID @ /dev/pts/3)" << cdc << "ABC123"
                                                  << "/dev/pts/3" << false << false;
        QTest::newRow("display name without serial") << "S/N (HID @ /dev/hidraw2)" << hid << ""
                                                     << "/dev/hidraw2" << true << false;
    }
    void matches()
    {
        QFETCH(QString, selector);
        QFETCH(Link, link);
        QFETCH(QString, serial);
        QFETCH(QString, node);
        QFETCH(bool, matches);
        QFETCH(bool, needsSerial);

        const Selector parsed(selector);
        // The braces fill the reader's description in the order link, serial, node.
        QCOMPARE(parsed.matches({link, serial, node}), matches);
        QCOMPARE(parsed.needsSerial(), needsSerial);
    }
};

QTEST_GUILESS_MAIN(tst_selector)
#include "tst_selector.moc"
