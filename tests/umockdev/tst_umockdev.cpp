// SPDX-License-Identifier: GPL-3.0-or-later

// The real hidapi hidraw library and the real Qt serial-port module against fake device nodes:
// umockdev builds the sysfs and /dev trees of emulated readers, each node backed by a
// pseudo-terminal whose master the emulator answers on. The window code runs as it does for users,
// and the real program is started on such a bed as well.
// Runs under umockdev-wrapper, which preloads the library that redirects /sys and /dev.

#include "boxcatcher.h"
#include "fakereaderbed.h"
#include "processrecords.h"
#include "ptymasterlink.h"
#include "quitprobe.h"
#include "readermodel.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/input-event-codes.h>

#include <memory>

Q_DECLARE_METATYPE(FakeReader)
using Readers = QList<FakeReader>;
Q_DECLARE_METATYPE(Readers)

namespace {

// A whole settings read takes a few dozen exchanges, each through umockdev's socket.
constexpr int exchangeTimeoutMs = 20000;

QString statusOf(VireoConfig &window)
{
    return window.statusBar()->currentMessage();
}

void trigger(VireoConfig &window, const char *action)
{
    window.findChild<QAction *>(QLatin1String(action))->trigger();
}

} // namespace

class tst_umockdev : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void listDevices_data();
    void listDevices();
    void readWriteUpgrade_data();
    void readWriteUpgrade();
    void hidReaderOpenedAtListedNode();
    void hidScansWhileActive();
    void programShowsHidScans();
    void unplug_data();
    void unplug();
    void programConnectsToTheChosenReader_data();
    void programConnectsToTheChosenReader();

private:
    // A bed with these readers; false, with the reason logged, when it could not be built.
    bool build(const Readers &readers);
    // "{n}" stands for the location of reader n.

    // umockdev keeps each bed, with its ioctl sockets, under TMPDIR, and a Unix socket path has at most
    // 107 bytes: a bed deep in a build tree overruns it. The beds live in this short folder of our own.
    QTemporaryDir bedFolder{QStringLiteral("/tmp/vireo-umockdev-XXXXXX")};
    std::unique_ptr<FakeReaderBed> bed;
};

void tst_umockdev::initTestCase()
{
    enterSettingsSandbox();
    QVERIFY2(FakeReaderBed::inMockEnvironment(), "run this test under umockdev-wrapper");
    // Before the first bed: GLib reads TMPDIR once. The program started on a bed inherits it too.
    QVERIFY2(bedFolder.isValid(), qPrintable(bedFolder.errorString()));
    qputenv("TMPDIR", QFile::encodeName(bedFolder.path()));
}

void tst_umockdev::cleanup()
{
    bed.reset();
}

bool tst_umockdev::build(const Readers &readers)
{
    bed = std::make_unique<FakeReaderBed>();
    for (const FakeReader &reader : readers) {
        if (bed->addReader(reader) < 0) {
            qWarning("%s", qPrintable(bed->errorString()));
            return false;
        }
    }
    return true;
}

void tst_umockdev::listDevices_data()
{
    QTest::addColumn<Readers>("readers");
    QTest::addColumn<QStringList>("expected");

    const auto hid = &FakeReader::hid;
    const auto cdc = &FakeReader::cdc;
    const auto manufacturer = &FakeReader::manufacturer;
    const auto product = &FakeReader::product;
    const auto vendorId = &FakeReader::vendorId;
    const auto productId = &FakeReader::productId;

    QTest::newRow("nothing attached") << Readers{} << QStringList{};
    QTest::newRow("one on each link") << Readers{hid("H1"), cdc("C1")}
                                      << QStringList{"H1 (HID @ {0})", "C1 (CDC-AT @ {1})"};
    QTest::newRow("HID entries first") << Readers{cdc("C1"), hid("H1"), cdc("C2"), hid("H2")}
                                       << QStringList{"H1 (HID @ {1})", "H2 (HID @ {3})", "C1 (CDC-AT @ {0})",
                                                      "C2 (CDC-AT @ {2})"};
    QTest::newRow("wrong HID identities") << Readers{with(hid("W1"), manufacturer, QString("Other")),
                                                     with(hid("W2"), manufacturer, QString("quillion")),
                                                     with(hid("W3"), manufacturer, QString()),
                                                     with(hid("W4"), product, QString("USB HID Keyboard")),
                                                     with(hid("W5"), product, QString()),
                                                     with(hid("W6"), vendorId, quint16(0x0484)),
                                                     with(hid("W7"), productId, quint16(0xA26B)),
                                                     hid("H1")}
                                          << QStringList{"H1 (HID @ {7})"};
    // The serial pass looks at the ids only.
    QTest::newRow("wrong CDC identities")
        << Readers{with(cdc("W1"), vendorId, quint16(0x0484)), with(cdc("W2"), productId, quint16(0xA26B)),
                   with(with(cdc("C1"), manufacturer, QString("Other")), product, QString("Other")),
                   with(with(cdc("C2"), manufacturer, QString()), product, QString())}
        << QStringList{"C1 (CDC-AT @ {2})", "C2 (CDC-AT @ {3})"};
    QTest::newRow("repeated serial numbers within a pass")
        << Readers{hid("S1"), hid("S1"), cdc("S2"), cdc("S2"), cdc("S3")}
        << QStringList{"S1 (HID @ {0})", "S2 (CDC-AT @ {2})", "S3 (CDC-AT @ {4})"};
    QTest::newRow("a skipped record does not hide its serial number")
        << Readers{with(hid("S1"), manufacturer, QString("Other")), hid("S1")} << QStringList{"S1 (HID @ {1})"};
    QTest::newRow("readers without a serial number")
        << Readers{hid(""), hid(""), cdc(""), cdc("")}
        << QStringList{"S/N (HID @ {0})", "S/N (CDC-AT @ {2})", "S/N (CDC-AT @ {3})"};
    QTest::newRow("one reader on both links")
        << Readers{hid("S1"), cdc("S1")} << QStringList{"S1 (HID @ {0})", "S1 (CDC-AT @ {1})"};
}

void tst_umockdev::listDevices()
{
    QFETCH(Readers, readers);
    QFETCH(QStringList, expected);
    QVERIFY(build(readers));
    for (QString &name : expected)
        name = bed->located(name);

    VireoConfig window;
    QCOMPARE(window.listDevices(), expected);
}

void tst_umockdev::readWriteUpgrade_data()
{
    QTest::addColumn<FakeReader>("reader");
    QTest::addColumn<QString>("name");

    QTest::newRow("HID") << FakeReader::hid("UMK001") << "UMK001 (HID @ {0})";
    QTest::newRow("CDC-AT") << FakeReader::cdc("UMK002") << "UMK002 (CDC-AT @ {0})";
}

void tst_umockdev::readWriteUpgrade()
{
    QFETCH(FakeReader, reader);
    QFETCH(QString, name);
    QVERIFY(build({reader}));
    ReaderModel &model = bed->model(0);
    model.committed.gain = 41;
    model.discardWorking();
    BoxCatcher catcher;
    VireoConfig window;

    QVERIFY(window.connectDevice(bed->located(name)));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(window), QStringLiteral("Config read"), exchangeTimeoutMs);
    QCOMPARE(window.firmwareText().contains(reader.firmware), true);
    auto *gain = window.findChild<QSpinBox *>(QStringLiteral("gainSpin"));
    auto *interval = window.findChild<QSpinBox *>(QStringLiteral("intervalSpin"));
    QCOMPARE(gain->value(), 41);

    gain->setValue(25);
    interval->setValue(1234);
    trigger(window, "actionWrite");
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(window), QStringLiteral("Configuration has been written"), exchangeTimeoutMs);
    QCOMPARE(model.committed.gain, 25);
    QCOMPARE(model.committed.interval, 1234);

    trigger(window, "actionUpgrade");
    if (HidMasterLink *hid = bed->hidLink(0))
        QTRY_VERIFY(hid->reader().inUpgradeMode());
    else
        QTRY_VERIFY(bed->cdcLink(0)->engine().inUpgradeMode());
    QVERIFY(takeQuitRequest());
    QVERIFY(catcher.boxes.isEmpty());
}

void tst_umockdev::hidReaderOpenedAtListedNode()
{
    // hidapi's open by serial number would take the foreign device: it is listed first and has the
    // reader's ids and serial number.
    QVERIFY(build(
        {with(FakeReader::hid("UMK001"), &FakeReader::manufacturer, QString("Other")), FakeReader::hid("UMK001")}));
    BoxCatcher catcher;
    VireoConfig window;
    const QStringList names = window.listDevices();
    QCOMPARE(names, QStringList{bed->located(QStringLiteral("UMK001 (HID @ {1})"))});

    QVERIFY(window.connectDevice(names.first()));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(window), QStringLiteral("Config read"), exchangeTimeoutMs);
    QCOMPARE(bed->commandCount(0), 0);
    QVERIFY(bed->commandCount(1) > 0);
    QVERIFY(catcher.boxes.isEmpty());
}

// Over HID the reader types its cards: while the application has the focus it takes the reader's
// keyboard and shows each card as on the serial link, one of its own dialogs included; when no
// window of it is active (another application has the focus) it lets the keyboard go and says so.
void tst_umockdev::hidScansWhileActive()
{
    QVERIFY(build({FakeReader::hid("UMK001")}));
    const int keyboard = bed->addKeyboard(0);
    QVERIFY2(keyboard >= 0, qPrintable(bed->errorString()));
    BoxCatcher catcher;
    VireoConfig window;
    QVERIFY(window.connectDevice(bed->located(QStringLiteral("UMK001 (HID @ {0})"))));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(window), QStringLiteral("Config read"), exchangeTimeoutMs);
    QCOMPARE(bed->grabsHeld(keyboard), 0);
    auto *notCapturing = window.findChild<QLabel *>(QStringLiteral("notCapturingLabel"));
    QVERIFY(notCapturing);

    window.show();
    QApplication::setActiveWindow(&window);
    QTRY_COMPARE_WITH_TIMEOUT(bed->grabsHeld(keyboard), 1, exchangeTimeoutMs);
    QVERIFY(!notCapturing->isVisibleTo(&window));
    QVERIFY(bed->type(keyboard, {{KEY_0, 1}, {KEY_0, 0}, {KEY_4, 1}, {KEY_4, 0}, {KEY_ENTER, 1}, {KEY_ENTER, 0}}));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(window), QStringLiteral("Scanned: 04"), exchangeTimeoutMs);
    auto *lastResult = window.findChild<QLabel *>(QStringLiteral("lastResultLabel"));
    QCOMPARE(lastResult->text(), QStringLiteral("Last card: 04"));

    // A dialog of the window's own keeps the cards.
    QDialog dialog(&window);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QTRY_VERIFY(dialog.isActiveWindow());
    QVERIFY(bed->type(keyboard, {{KEY_0, 1}, {KEY_0, 0}, {KEY_5, 1}, {KEY_5, 0}, {KEY_ENTER, 1}, {KEY_ENTER, 0}}));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(window), QStringLiteral("Scanned: 05"), exchangeTimeoutMs);
    QCOMPARE(bed->grabsHeld(keyboard), 1);
    dialog.hide();

    // Another application takes the focus, as the window system tells Qt (the offscreen platform
    // has no other application to give it to).
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    QTRY_COMPARE_WITH_TIMEOUT(bed->grabsHeld(keyboard), 0, exchangeTimeoutMs);
    QVERIFY(notCapturing->isVisibleTo(&window));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE_WITH_TIMEOUT(bed->grabsHeld(keyboard), 1, exchangeTimeoutMs);
    QCOMPARE(bed->grabsTaken(keyboard), 2);
    QVERIFY(!notCapturing->isVisibleTo(&window));
    QVERIFY(catcher.boxes.isEmpty());
}

// The real program, which loads libevdev only when it first takes a reader's keyboard, shows a
// HID reader's card once its window is active.
void tst_umockdev::programShowsHidScans()
{
    QVERIFY(build({FakeReader::hid("UMK001")}));
    const int keyboard = bed->addKeyboard(0);
    QVERIFY2(keyboard >= 0, qPrintable(bed->errorString()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QProcessEnvironment env =
        probedEnvironment(dir.path(), qEnvironmentVariable("LD_PRELOAD").split(QLatin1Char(':'), Qt::SkipEmptyParts),
                          ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD, QString());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VIREOCFG_BINARY), QStringList());
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(bed->grabsHeld(keyboard) == 1 || program.state() == QProcess::NotRunning,
                             exchangeTimeoutMs);
    QCOMPARE(bed->grabsHeld(keyboard), 1);
    QVERIFY(bed->type(keyboard, {{KEY_0, 1}, {KEY_0, 0}, {KEY_7, 1}, {KEY_7, 0}, {KEY_ENTER, 1}, {KEY_ENTER, 0}}));
    QTRY_VERIFY_WITH_TIMEOUT(statusRecords(dir.path()).contains(QStringLiteral("status\tScanned: 07")),
                             exchangeTimeoutMs);
    program.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, exchangeTimeoutMs);
}

void tst_umockdev::unplug_data()
{
    QTest::addColumn<FakeReader>("reader");
    QTest::addColumn<QString>("name");
    // 0: while idle after the read; n: as the n-th command of the read arrives.
    QTest::addColumn<int>("atCommand");
    QTest::addColumn<QString>("text");

    const QString hidText = QStringLiteral("Device communication error");
    const QString cdcText = QStringLiteral("The device has been disconnected");
    QTest::newRow("HID, idle") << FakeReader::hid("UMK001") << "UMK001 (HID @ {0})" << 0 << hidText;
    QTest::newRow("HID, during a read") << FakeReader::hid("UMK001") << "UMK001 (HID @ {0})" << 4 << hidText;
    QTest::newRow("CDC-AT, idle") << FakeReader::cdc("UMK002") << "UMK002 (CDC-AT @ {0})" << 0 << cdcText;
    QTest::newRow("CDC-AT, during a read") << FakeReader::cdc("UMK002") << "UMK002 (CDC-AT @ {0})" << 4 << cdcText;
}

void tst_umockdev::unplug()
{
    QFETCH(FakeReader, reader);
    QFETCH(QString, name);
    QFETCH(int, atCommand);
    QFETCH(QString, text);
    QVERIFY(build({reader}));
    if (atCommand > 0)
        bed->unplugAtCommand(0, atCommand);
    BoxCatcher catcher;
    VireoConfig window;

    QVERIFY(window.connectDevice(bed->located(name)));
    if (atCommand == 0) {
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(window), QStringLiteral("Config read"), exchangeTimeoutMs);
        bed->unplug(0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 1, exchangeTimeoutMs);
    QVERIFY(takeQuitRequest());
    if (atCommand > 0) {
        QCOMPARE(bed->commandCount(0), atCommand);
        QVERIFY(statusOf(window) != QStringLiteral("Config read"));
    }
    // The link is closed, so nothing can raise a second box; a few more polls and reads prove it.
    QCOMPARE(window.hidHandle(), nullptr);
    QVERIFY(!window.serialPort().isOpen());
    QVERIFY(!window.replyTimeout().isActive());
    QTest::qWait(300);
    QCOMPARE(catcher.boxes.size(), 1);
    const CaughtBox box = catcher.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Vireo Config"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!takeQuitRequest());
}

void tst_umockdev::programConnectsToTheChosenReader_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("firmware");

    QTest::newRow("HID") << 0 << "2.9m";
    QTest::newRow("CDC-AT") << 1 << "3.0e";
}

void tst_umockdev::programConnectsToTheChosenReader()
{
    QFETCH(int, choice);
    QFETCH(QString, firmware);
    QVERIFY(
        build({with(FakeReader::cdc("UMK002"), &FakeReader::firmware, QString("3.0e")), FakeReader::hid("UMK001")}));
    const int chosen = choice == 0 ? 1 : 0;
    // The bed's directory, and the preload that redirects into it, are handed down to the program.
    QVERIFY(qEnvironmentVariableIsSet("UMOCKDEV_DIR"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment env =
        probedEnvironment(dir.path(), qEnvironmentVariable("LD_PRELOAD").split(QLatin1Char(':'), Qt::SkipEmptyParts),
                          ACTIONPROBE_PRELOAD, BOXPROBE_PRELOAD, QStringLiteral("Config read:actionExit"));
    env.insert(QStringLiteral("VIREO_BOXPROBE_CHOICE"), QString::number(choice));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VIREOCFG_BINARY), QStringList());
    QVERIFY(program.waitForStarted());
    // Not waitForFinished: the readers answer from this thread's event loop.
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, exchangeTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    const QString choices = bed->located(QStringLiteral("UMK001 (HID @ {1})|UMK002 (CDC-AT @ {0})"));
    QCOMPARE(boxRecords(dir.path()),
             QStringList{"input\tVireo Config\tSelect device:\t" + choices + "\t0\tfixed\tVireoConfig"});
    const QStringList seen = statusRecords(dir.path());
    const int connected = seen.indexOf("status\tConnected to Vireo v" + firmware);
    QVERIFY2(connected >= 0 && seen.indexOf(QStringLiteral("status\tConfig read")) > connected,
             qPrintable(seen.join(QLatin1String(" | "))));
    QVERIFY(bed->commandCount(chosen) > 0);
    QCOMPARE(bed->commandCount(1 - chosen), 0);
}

QTEST_MAIN(tst_umockdev)
#include "tst_umockdev.moc"
