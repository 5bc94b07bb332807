// SPDX-License-Identifier: GPL-3.0-or-later

#include "boxcatcher.h"
#include "discovery.h"
#include "hidemu.h"
#include "nodelock.h"
#include "ptypeer.h"
#include "quitprobe.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Builds the display name of a reader on a serial port in the form connectDevice() takes: "AB CD"
// and "/dev/pts/3" give "AB CD (CDC-AT @ /dev/pts/3)". The blank before the bracket belongs to the
// form; a HID name that lacks it is refused.
QString cdcName(const QString &serialText, const QString &port)
{
    return serialText + QStringLiteral(" (CDC-AT @ ") + port + QLatin1Char(')');
}
} // namespace

// Hands display names to VireoConfig::connectDevice() and checks the link that results: the
// transport, the HID handle, the poll timer, the serial port and the boxes shown. HID names run
// against HidEmu, whose call counters tell a name that was refused from a node that was tried and
// failed; serial names run against a pseudo-terminal held by PtyPeer. HidEmu's state is shared by
// the whole process, so it is reset before each test. Where boxes matter, the BoxCatcher is set up
// before the window, so that it is in place for anything the window brings up.
class tst_connection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the sandbox is in place before any window
    // is built.
    void initTestCase() { enterSettingsSandbox(); }
    // Runs before every data row as well as every test function, so the exact counts of opens and
    // closes below cover a single row.
    void init() { HidEmu::reset(); }

    void refusedWithoutOpening_data();
    void refusedWithoutOpening();
    void hidNotOpenedUnlessListed_data();
    void hidNotOpenedUnlessListed();
    void hidOpensListedNode_data();
    void hidOpensListedNode();
    void reconnectClosesHidHandle();
    void hidNodeLockedByAnotherProgram();
    void serialOpens_data();
    void serialOpens();
    void serialPortUnavailable_data();
    void serialPortUnavailable();
    void serialUnplugQuitsOnce();
    void serialErrors_data();
    void serialErrors();
};

void tst_connection::refusedWithoutOpening_data()
{
    QTest::addColumn<QString>("displayName");

    // The node named here does exist in the test, so the refusal must come from the serial text
    // and not from a missing device.
    QTest::newRow("HID without serial") << "S/N (HID @ /dev/hidraw0)";
    QTest::newRow("HID with empty serial text") << " (HID @ /dev/hidraw0)";
    // This row and those down to the trailing text each spoil the valid name "ABC123 (HID @
    // /dev/hidraw0)" in one place. The reader is listed at that very node, so a more lenient
    // reading of the name would connect and fail the test.
    QTest::newRow("no tag") << "ABC123";
    QTest::newRow("other tag") << "ABC123 (USB @ /dev/hidraw0)";
    QTest::newRow("tag in other case") << "ABC123 (hid @ /dev/hidraw0)";
    QTest::newRow("no blank before the tag") << "ABC123(HID @ /dev/hidraw0)";
    QTest::newRow("text after the tag") << "ABC123 (HID @ /dev/hidraw0) x";
    QTest::newRow("empty") << "";
}

void tst_connection::refusedWithoutOpening()
{
    QFETCH(QString, displayName);
    HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"), QStringLiteral("/dev/hidraw0"));
    // A reader without a serial number, which a search for an empty serial text would find.
    HidEmu::addReader(QStringLiteral("2.9m"), QString(), QStringLiteral("/dev/hidraw1"));
    BoxCatcher catcher;
    VireoConfig window;

    QVERIFY(!window.connectDevice(displayName));
    // Zero opens means the name was turned down before any node was touched; a failed open would
    // count here too.
    QCOMPARE(HidEmu::calls().opens, 0);
    QCOMPARE(window.linkTransport(), int(VireoConfig::NoLink));
    QVERIFY(!window.hidHandle());
    // -1 stands for no running poll timer; on a HID link the value is above 0.
    QCOMPARE(window.pollTimer(), -1);
    QVERIFY(!window.serialPort().isOpen());
    QVERIFY(catcher.boxes.isEmpty());
}

void tst_connection::hidNotOpenedUnlessListed_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<int>("opens"); // hid_open_path calls

    // The reader ABC123 sits at /dev/hidraw0; hidraw5 and hidraw6 are foreign devices with its serial
    // number, hidraw7 a reader's record with nothing behind it.
    QTest::newRow("serial number not at that node") << "XYZ (HID @ /dev/hidraw0)" << 0;
    QTest::newRow("node not listed") << "ABC123 (HID @ /dev/hidraw9)" << 0;
    QTest::newRow("foreign manufacturer at that node") << "ABC123 (HID @ /dev/hidraw5)" << 0;
    QTest::newRow("foreign product at that node") << "ABC123 (HID @ /dev/hidraw6)" << 0;
    // The one row that gets as far as an open: manufacturer, product and serial number all match,
    // so the listing gives no reason to refuse, and hid_open_path itself fails.
    QTest::newRow("listed, but no reader behind the node") << "XYZ (HID @ /dev/hidraw7)" << 1;
}

void tst_connection::hidNotOpenedUnlessListed()
{
    QFETCH(QString, displayName);
    QFETCH(int, opens);
    HidReader *reader =
        HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"), QStringLiteral("/dev/hidraw0"));
    // Each foreign record differs from a reader's in one string only, the manufacturer here and
    // the product at hidraw6, so each of the two comparisons is tested by itself.
    HidEmu::addRecord(QStringLiteral("/dev/hidraw5"), QStringLiteral("Other"), QStringLiteral("USB HID RFID"),
                      QStringLiteral("ABC123"));
    HidEmu::addRecord(QStringLiteral("/dev/hidraw6"), QStringLiteral("Quillion"), QStringLiteral("USB HID Keyboard"),
                      QStringLiteral("ABC123"));
    HidEmu::addRecord(QStringLiteral("/dev/hidraw7"), QStringLiteral("Quillion"), QStringLiteral("USB HID RFID"),
                      QStringLiteral("XYZ"));
    BoxCatcher catcher;
    VireoConfig window;

    QVERIFY(!window.connectDevice(displayName));
    QCOMPARE(HidEmu::calls().opens, opens);
    // The same number as the opens: whatever was tried must have failed, 0 of 0 or 1 of 1.
    QCOMPARE(HidEmu::calls().failedOpens, opens);
    QVERIFY(!window.hidHandle());
    QCOMPARE(window.linkTransport(), int(VireoConfig::NoLink));
    QCOMPARE(window.pollTimer(), -1);
    // ABC123 is present at hidraw0 in all rows. Falling back to the serial number when the named
    // node does not fit would open this reader and start a read on it.
    QVERIFY(!reader->isOpen());
    QVERIFY(reader->writtenReports().isEmpty());
    QCOMPARE(HidEmu::openHandles(), 0);
    QVERIFY(catcher.boxes.isEmpty());
}

void tst_connection::hidOpensListedNode_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("foreignManufacturer");
    QTest::addColumn<QString>("foreignProduct");

    // A foreign device on the reader's USB ids, with the reader's serial number, is listed first.
    QTest::newRow("foreign manufacturer") << "ABC123"
                                          << "Other"
                                          << "USB HID RFID";
    QTest::newRow("foreign product") << "ABC123"
                                     << "Quillion"
                                     << "USB HID Keyboard";
    // The name becomes "AB CD (HID @ /dev/hidraw2)", so the serial number cannot be taken as the
    // text up to the first blank.
    QTest::newRow("serial with blanks") << "AB CD"
                                        << "Other"
                                        << "USB HID RFID";
}

void tst_connection::hidOpensListedNode()
{
    QFETCH(QString, serial);
    QFETCH(QString, foreignManufacturer);
    QFETCH(QString, foreignProduct);
    // Added before the readers and with the same serial number, so a search that stops at the
    // first matching serial number would end at hidraw0 instead of hidraw2.
    HidEmu::addRecord(QStringLiteral("/dev/hidraw0"), foreignManufacturer, foreignProduct, serial);
    HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("OTHER"), QStringLiteral("/dev/hidraw1"));
    HidReader *reader = HidEmu::addReader(QStringLiteral("2.9m"), serial, QStringLiteral("/dev/hidraw2"));
    const QString displayName = serial + QStringLiteral(" (HID @ /dev/hidraw2)");
    // The list leaves out the foreign record, and its second entry is exactly the name connected
    // to below: what is listed can be opened.
    QCOMPARE(listReaders({}), (QStringList{QStringLiteral("OTHER (HID @ /dev/hidraw1)"), displayName}));
    BoxCatcher catcher;
    {
        // The inner block ends the window's life before the count of open handles, which checks
        // that its destructor closes the device.
        VireoConfig window;
        QVERIFY(window.connectDevice(displayName));
        QCOMPARE(HidEmu::calls().opens, 1);
        QCOMPARE(HidEmu::calls().failedOpens, 0);
        QCOMPARE(HidEmu::calls().lastOpenedPath, QStringLiteral("/dev/hidraw2"));
        QVERIFY(window.hidHandle());
        QVERIFY(reader->isOpen());
        // The poll must never block the GUI thread.
        QCOMPARE(HidEmu::calls().nonblockingCalls, 1);
        QCOMPARE(HidEmu::calls().lastNonblocking, 1);
        QCOMPARE(window.linkTransport(), int(VireoConfig::Hid));
        QVERIFY(window.pollTimer() > 0);
        // The first read has been started on the new link, and the poll collects its answers.
        QVERIFY(!reader->writtenReports().isEmpty());
        QTRY_VERIFY(reader->writtenReports().size() > 1);
        QCOMPARE(HidEmu::reader(QStringLiteral("OTHER"))->writtenReports().size(), 0);
    }
    QCOMPARE(HidEmu::openHandles(), 0);
    QVERIFY(catcher.boxes.isEmpty());
}

void tst_connection::reconnectClosesHidHandle()
{
    HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
    VireoConfig window;
    QVERIFY(window.connectDevice(QStringLiteral("ABC123 (HID @ /dev/hidraw0)")));
    QCOMPARE(HidEmu::openHandles(), 1);

    // A second attempt first lets go of the open handle, even when it then fails.
    QVERIFY(!window.connectDevice(QStringLiteral("garbage")));
    // Exactly one close, that of the first connection's handle; the refused name opened nothing
    // that would need closing.
    QCOMPARE(HidEmu::calls().closes, 1);
    QCOMPARE(HidEmu::openHandles(), 0);
    QVERIFY(!window.hidHandle());
}

// The window takes the same lock on the HID node as vireoctl: while another program holds it the
// connection fails and names the node; while the window is connected, nobody else gets it.
void tst_connection::hidNodeLockedByAnotherProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A node that is a file, so that it can be locked; the stand-in answers on it.
    const QString node = dir.filePath(QStringLiteral("hidraw0"));
    QFile file(node);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"), node);
    const QString name = QStringLiteral("ABC123 (HID @ %1)").arg(node);
    QString why;
    {
        // Declared before the window, so it is destroyed after it and holds the lock for the
        // window's whole life. The end of the block frees the node for the second window.
        NodeLock other;
        QCOMPARE(other.acquire(node, &why), NodeLock::Locked);
        VireoConfig window;
        QVERIFY(!window.connectDevice(name));
        QCOMPARE(window.busyDeviceNode(), node);
        QCOMPARE(HidEmu::openHandles(), 0);
    }
    // On the heap so that the test can destroy it at a chosen point, while the competing lock
    // object is still in scope.
    auto window = std::make_unique<VireoConfig>();
    QVERIFY(window->connectDevice(name));
    QVERIFY(window->busyDeviceNode().isEmpty());
    NodeLock other;
    QCOMPARE(other.acquire(node, &why), NodeLock::Busy);
    window.reset();
    // The lock object that was just told Busy can be used again, and gets the node as soon as the
    // window is gone.
    QCOMPARE(other.acquire(node, &why), NodeLock::Locked);
}

void tst_connection::serialOpens_data()
{
    QTest::addColumn<QString>("serialText");

    // The serial text is not used on a serial link: readers without a serial number work too.
    QTest::newRow("no serial") << "S/N";
    QTest::newRow("serial") << "ABC123";
    QTest::newRow("serial with blanks") << "AB CD";
}

void tst_connection::serialOpens()
{
    QFETCH(QString, serialText);
    PtyPeer peer;
    QVERIFY(peer.isOpen());
    BoxCatcher catcher;
    VireoConfig window;

    QVERIFY(window.connectDevice(cdcName(serialText, peer.slavePath())));
    QCOMPARE(window.linkTransport(), int(VireoConfig::CdcAt));
    QVERIFY(window.serialPort().isOpen());
    // QSerialPort names ports relative to /dev.
    QCOMPARE(QStringLiteral("/dev/") + window.serialPort().portName(), peer.slavePath());
    QCOMPARE(window.serialPort().openMode(), QIODevice::ReadWrite);
    QCOMPARE(window.serialPort().baudRate(QSerialPort::Input), 115200);
    QCOMPARE(window.serialPort().baudRate(QSerialPort::Output), 115200);
    QCOMPARE(window.serialPort().dataBits(), QSerialPort::Data8);
    QCOMPARE(window.serialPort().parity(), QSerialPort::NoParity);
    QCOMPARE(window.serialPort().stopBits(), QSerialPort::OneStop);
    QCOMPARE(window.serialPort().flowControl(), QSerialPort::NoFlowControl);
    // Signals are blocked while the port is being opened. Left blocked, the port could announce
    // neither incoming data nor a lost device.
    QVERIFY(!window.serialPort().signalsBlocked());
    QCOMPARE(HidEmu::calls().opens, 0);
    QVERIFY(!window.hidHandle());
    QCOMPARE(window.pollTimer(), -1);

    // "ATH\r" goes out first; the first read's commands follow it.
    QTRY_VERIFY2(peer.received().size() >= 4, peer.received().constData());
    QVERIFY2(peer.received().startsWith("ATH\r"), peer.received().constData());
    QVERIFY(catcher.boxes.isEmpty());
}

void tst_connection::serialPortUnavailable_data()
{
    QTest::addColumn<bool>("busy");

    QTest::newRow("absent") << false;
    QTest::newRow("busy") << true;
}

void tst_connection::serialPortUnavailable()
{
    QFETCH(bool, busy);
    PtyPeer peer;
    QVERIFY(peer.isOpen());
    // Declared outside the branch so that it keeps the port open until the test ends.
    QSerialPort holder;
    QString port = QStringLiteral("/dev/vireo-no-such-port");
    if (busy) {
        port = peer.slavePath();
        holder.setPortName(port);
        // QSerialPort opens a port for exclusive use, so the window's own attempt on the same port
        // fails while this one is open.
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    }
    BoxCatcher catcher;
    VireoConfig window;

    QVERIFY(!window.connectDevice(cdcName(QStringLiteral("S/N"), port)));
    QCOMPARE(window.linkTransport(), int(VireoConfig::NoLink));
    QVERIFY(!window.serialPort().isOpen());
    // The failed open raised its error while the port's signals were blocked: no disconnection box.
    QVERIFY(window.serialPort().error() != QSerialPort::NoError);
    QVERIFY(!window.serialPort().signalsBlocked());
    QVERIFY(catcher.boxes.isEmpty());
    QVERIFY(!takeQuitRequest());
    // Tells something in the busy row only, where the window was given this peer's port; in the
    // other row the peer is not involved.
    QVERIFY(peer.received().isEmpty());
}

void tst_connection::serialUnplugQuitsOnce()
{
    PtyPeer peer;
    QVERIFY(peer.isOpen());
    BoxCatcher catcher;
    VireoConfig window;
    QVERIFY(window.connectDevice(cdcName(QStringLiteral("S/N"), peer.slavePath())));
    // Waits until the first command is out, so that the hang-up meets a link in use.
    QTRY_VERIFY(peer.received().startsWith("ATH\r"));

    // Closing the master side hangs up the slave. The window learns of it through the event loop,
    // which is why the next check waits.
    peer.closeMaster();
    QTRY_COMPARE(catcher.boxes.size(), 1);
    QVERIFY(takeQuitRequest());
    QVERIFY(!window.serialPort().isOpen());
    // The connection had started a read; its reply timer must not run on after the link is gone.
    QVERIFY(!window.replyTimeout().isActive());
    // The hang-up keeps reporting read errors until the port is closed; the user sees one box.
    QCOMPARE(catcher.boxes.size(), 1);
    const CaughtBox box = catcher.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Vireo Config"));
    QCOMPARE(box.text, QStringLiteral("The device has been disconnected"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void tst_connection::serialErrors_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("disconnects");

    // Walks the enumeration itself, so an error code added by another Qt version gets its own row,
    // with the expectation that it does not disconnect.
    const QMetaEnum errors = QMetaEnum::fromType<QSerialPort::SerialPortError>();
    for (int i = 0; i < errors.keyCount(); ++i) {
        const auto error = QSerialPort::SerialPortError(errors.value(i));
        // Only these three count as a lost device. ReadError expects a box, a quit request and a
        // closed port; TimeoutError expects none of them and an open port.
        const bool disconnects =
            error == QSerialPort::WriteError || error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
        QTest::newRow(errors.key(i)) << error << disconnects;
    }
}

void tst_connection::serialErrors()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, disconnects);
    PtyPeer peer;
    QVERIFY(peer.isOpen());
    BoxCatcher catcher;
    VireoConfig window;
    QVERIFY(window.connectDevice(cdcName(QStringLiteral("S/N"), peer.slavePath())));

    // Calls the slot by name, so it must stay known to the meta-object system under this name and
    // argument type, or the call returns false. The direct connection finishes the handling before
    // the checks below.
    QVERIFY(QMetaObject::invokeMethod(&window, "uart_error", Qt::DirectConnection,
                                      Q_ARG(QSerialPort::SerialPortError, error)));
    QCOMPARE(takeQuitRequest(), disconnects);
    QCOMPARE(window.serialPort().isOpen(), !disconnects);
    QCOMPARE(catcher.boxes.size(), disconnects ? 1 : 0);
    if (disconnects) {
        QCOMPARE(catcher.boxes.first().text, QStringLiteral("The device has been disconnected"));
        QVERIFY(!window.replyTimeout().isActive());
    }
    // The transport stays recorded: every lost link ends the program.
    QCOMPARE(window.linkTransport(), int(VireoConfig::CdcAt));
}

QTEST_MAIN(tst_connection)
#include "tst_connection.moc"
