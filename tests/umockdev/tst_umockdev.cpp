// The real hidapi hidraw library and the real Qt serial-port module against fake device nodes:
// umockdev builds the sysfs and /dev trees of one HID and one CDC reader, each node backed by a
// pseudo-terminal whose master the emulator answers on. The window code runs as it does for users.
// Runs under umockdev-wrapper, which preloads the library that redirects /sys and /dev.

#include "boxcatcher.h"
#include "fakereaderbed.h"
#include "ptymasterlink.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

const char hidSerial[] = "UMK001";
const char cdcSerial[] = "UMK002";
const char firmware[] = "2.9m";
// A whole settings read takes a few dozen exchanges, each through umockdev's socket.
constexpr int readTimeoutMs = 20000;

} // namespace

class tst_umockdev : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void listsBothReaders();
    void readsSerialReader();
    void readsHidReader();

private:
    // QSerialPort locks ports in the real /var/lock: parallel runs need distinct port names.
    static int cdcPortNumber() { return int(::getpid() % 1000000); }
    QString hidName() const { return QStringLiteral("%1 (HID @ %2)").arg(hidSerial, bed->hidNode()); }
    QString cdcName() const { return QStringLiteral("%1 (CDC-AT @ %2)").arg(cdcSerial, bed->cdcPortName()); }

    std::unique_ptr<FakeReaderBed> bed;
    std::unique_ptr<HidMasterLink> hidLink;
    std::unique_ptr<AtMasterLink> cdcLink;
};

void tst_umockdev::initTestCase()
{
    enterSettingsSandbox();
    QVERIFY2(FakeReaderBed::inMockEnvironment(), "run this test under umockdev-wrapper");
    bed = std::make_unique<FakeReaderBed>();
    QVERIFY2(bed->addHidReader(QString::fromLatin1(hidSerial), 0), qPrintable(bed->errorString()));
    QVERIFY2(bed->addCdcReader(QString::fromLatin1(cdcSerial), cdcPortNumber()), qPrintable(bed->errorString()));

    hidLink = std::make_unique<HidMasterLink>(bed->hidMaster(), QString::fromLatin1(firmware),
                                              QString::fromLatin1(hidSerial), bed->hidNode());
    QVERIFY2(hidLink->isOpen(), qPrintable(hidLink->errorString()));
    cdcLink =
        std::make_unique<AtMasterLink>(bed->cdcMaster(), QString::fromLatin1(firmware), QString::fromLatin1(cdcSerial));
    QVERIFY2(cdcLink->isOpen(), qPrintable(cdcLink->errorString()));
}

void tst_umockdev::cleanupTestCase()
{
    // The links stop watching the masters before the bed closes them.
    hidLink.reset();
    cdcLink.reset();
    bed.reset();
}

void tst_umockdev::listsBothReaders()
{
    VireoConfig window;
    QCOMPARE(window.listDevices(), QStringList({hidName(), cdcName()}));
}

void tst_umockdev::readsSerialReader()
{
    ReaderModel &model = cdcLink->engine().model();
    model.committed.gain = 41;
    model.discardWorking();
    BoxCatcher catcher;
    VireoConfig window;

    QVERIFY(window.connectDevice(cdcName()));
    QTRY_COMPARE_WITH_TIMEOUT(window.statusBar()->currentMessage(), QStringLiteral("Config read"), readTimeoutMs);
    QCOMPARE(cdcLink->receivedCommands().mid(0, 2), QStringList({"H", "I"}));
    QVERIFY2(window.firmwareText().contains(QLatin1String(firmware)), qPrintable(window.firmwareText()));
    QCOMPARE(window.findChild<QSpinBox *>(QStringLiteral("gainSpin"))->value(), 41);
    QVERIFY(catcher.boxes.isEmpty());
}

void tst_umockdev::readsHidReader()
{
    ReaderModel &model = hidLink->reader().model();
    model.committed.gain = 43;
    model.discardWorking();
    BoxCatcher catcher;
    VireoConfig window;

    QVERIFY(window.connectDevice(hidName()));
    QVERIFY(window.hidHandle());
    QTRY_COMPARE_WITH_TIMEOUT(window.statusBar()->currentMessage(), QStringLiteral("Config read"), readTimeoutMs);
    QVERIFY(!hidLink->reader().writtenCommands().isEmpty());
    QCOMPARE(hidLink->reader().writtenCommands().first(), 1);
    QVERIFY2(window.firmwareText().contains(QLatin1String(firmware)), qPrintable(window.firmwareText()));
    QCOMPARE(window.findChild<QSpinBox *>(QStringLiteral("gainSpin"))->value(), 43);
    QVERIFY(catcher.boxes.isEmpty());
}

QTEST_MAIN(tst_umockdev)
#include "tst_umockdev.moc"
