// SPDX-License-Identifier: GPL-3.0-or-later
// A profile saved by the window, carried to another reader by the real
// vireoctl: window -> file -> `vireoctl write` -> reader -> window read shows
// the same form. The readers are emulated on pseudo-terminals in this process;
// vireoctl reaches them through --port.

#include "boxcatcher.h"
#include "distinctivesettings.h"
#include "filechooser.h"
#include "formstate.h"
#include "ptyreader.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAction>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int exchangeTimeoutMs = 20000;
constexpr int vireoctlTimeoutMs = 60000;

// Settings that differ from a new reader's wherever they can, the LED off.
ReaderSettings ctlSettings()
{
    ReaderSettings s = withDefaultOutputOptions(distinctiveSettings());
    s.led = false;
    return s;
}

// A window connected to the reader that has read its configuration; null when
// it did not.
std::unique_ptr<VireoConfig> readWindow(const PtyReader &reader)
{
    auto window = std::make_unique<VireoConfig>();
    if (!window->connectDevice(QStringLiteral("S/N (CDC-AT @ %1)").arg(reader.slavePath())))
        return nullptr;
    const QStatusBar *status = window->statusBar();
    if (!QTest::qWaitFor([status] { return status->currentMessage() == QLatin1String("Config read"); },
                         exchangeTimeoutMs))
        return nullptr;
    return window;
}

} // namespace

class tst_profile_vireoctl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
};

void tst_profile_vireoctl::initTestCase()
{
    enterSettingsSandbox();
    // For the spies on QProcess::finished.
    qRegisterMetaType<QProcess::ExitStatus>();
}

void tst_profile_vireoctl::cleanup()
{
    setFileDialog(FileDialog());
}

void tst_profile_vireoctl::roundTrip_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::newRow("2.9m") << "2.9m";
    QTest::newRow("2.8m") << "2.8m";
    QTest::newRow("3.0e") << "3.0e";
    QTest::newRow("1.0F") << "1.0F";
}

void tst_profile_vireoctl::roundTrip()
{
    QFETCH(QString, firmware);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("carried.json"));
    BoxCatcher boxes;
    boxes.answer = QMessageBox::Yes; // keys included
    setFileDialog([path](QWidget *, const FileRequest &, const QString &) { return path; });

    PtyReader source(firmware, QStringLiteral("ABC123"));
    source.model().committed = ctlSettings();
    source.model().discardWorking();
    PtyReader target(firmware, QStringLiteral("XYZ789"));
    QMap<QString, QString> sourceForm;
    {
        const std::unique_ptr<VireoConfig> window = readWindow(source);
        QVERIFY(window);
        sourceForm = formState(*window);
        window->findChild<QAction *>(QStringLiteral("actionSaveProfile"))->trigger();
    }
    QVERIFY(QFileInfo::exists(path));

    // The readers answer from this process's event loop while vireoctl runs.
    QProcess vireoctl;
    vireoctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy finished(&vireoctl, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    vireoctl.start(QStringLiteral(VIREOCTL_BINARY),
                   {QStringLiteral("write"), path, QStringLiteral("--port"), target.slavePath(),
                    QStringLiteral("--device"), QStringLiteral("XYZ789")});
    QVERIFY(vireoctl.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, vireoctlTimeoutMs);
    QCOMPARE(vireoctl.exitStatus(), QProcess::NormalExit);
    QVERIFY2(vireoctl.exitCode() == 0, vireoctl.readAllStandardOutput().constData());
    QVERIFY(target.model().commitCount() > 0);

    const std::unique_ptr<VireoConfig> window = readWindow(target);
    QVERIFY(window);
    QCOMPARE(formState(*window), sourceForm);
}

QTEST_MAIN(tst_profile_vireoctl)
#include "tst_profile_vireoctl.moc"
