// SPDX-License-Identifier: GPL-3.0-or-later

// How a new firmware version is applied to the window's form: the device label, the
// output-format page, the controls the firmware has. The rules themselves are a core test's.

#include "capabilities.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// The widget's own enabled flag, whatever its parents say (a disabled tab disables its groups).
bool ownEnabled(const QWidget *widget)
{
    // Qt sets WA_ForceDisabled on a widget by its own setEnabled(false); one that is grey just
    // because a parent is disabled carries WA_Disabled alone. That is why isEnabled() would not do
    // here.
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

// A message shown without time-out has no clearing timer running behind it.
bool messageStays(const QStatusBar *bar)
{
    // QStatusBar keeps the timer of a timed message as its own direct child, so the search needs
    // no deeper level. A timer that exists but has stopped does not count.
    for (const QTimer *timer : bar->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive())
            return false;
    }
    return true;
}

// Makes every lookup visible: "[context]source".
class ContextTagger : public QTranslator
{
public:
    // The disambiguation and the plural count are ignored. A lookup of "HID" in the context
    // VireoConfig gives "[VireoConfig]HID", while a text set without any lookup stays bare and so
    // fails the comparison.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QLatin1Char('[') + QLatin1String(context) + QLatin1Char(']') + QString::fromUtf8(sourceText);
    }
    // A QTranslator with no file loaded reports itself empty, and Qt then installs it without
    // announcing a language change. This one makes its texts in translate(), so it has to say that
    // it holds some.
    bool isEmpty() const override { return false; }
};

// The entries in index order, so a comparison catches a wrong order or a leftover entry as well as
// a wrong text.
QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

class tst_capabilities : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void applyVersion_data();
    void applyVersion();
    void authTabIsNeverReEnabled();
    void interfaceSelectorRebuiltEveryTime();
    void textsAreTranslatedInTheWindowContext();
};

void tst_capabilities::initTestCase()
{
    // Has to come before the first VireoConfig is made, so that whatever settings the window opens
    // are the sandbox's.
    enterSettingsSandbox();
}

void tst_capabilities::applyVersion_data()
{
    // The number and the text are independent inputs: the number decides page, enabled states and
    // selector entries, the text is shown as it is. The remaining columns are the state expected
    // in a fresh window after one update.
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("ulevEnabled");
    QTest::addColumn<bool>("ledEnabled");
    QTest::addColumn<bool>("ifaceEnabled");
    QTest::addColumn<QStringList>("ifaceItems");
    QTest::addColumn<bool>("authEnabled");

    const QStringList hidCdc{"HID", "CDC"};
    const QStringList keyboard{"Keyboard Enabled", "Keyboard Blocked"};
    QTest::newRow("2.9m") << QVersionNumber(2, 9, 6) << "2.9m"
                          << "formatEditorWidget" << true << true << true << keyboard << true;
    // With the selector disabled its entries are not rebuilt, so the HID and CDC expected here are
    // those a new window starts with.
    QTest::newRow("2.8m") << QVersionNumber(2, 8, 3) << "2.8m"
                          << "formatEditorWidget" << true << false << false << hidCdc << true;
    // No Ultralight key on 3.0e, yet the group follows the plain version test.
    QTest::newRow("3.0e") << QVersionNumber(3, 0, 5) << "3.0e"
                          << "formatEditorWidget" << true << true << true << hidCdc << false;
    // The text carries more than the version, and the labels must show all of it: "3.1e rev 2" and
    // not "3.1e".
    QTest::newRow("3.1e") << QVersionNumber(3, 1, 5) << "3.1e rev 2"
                          << "formatEditorWidget" << true << true << true << keyboard << false;
    // A text that names no version comes with the number 1.0.0, which leads to the legacy page
    // but, unlike the 1.1n row below, keeps the LED control.
    QTest::newRow("unrecognised HID answer") << QVersionNumber(1, 0, 0) << "??"
                                             << "legacyOutputWidget" << false << true << false << hidCdc << true;
    QTest::newRow("1.1n legacy") << QVersionNumber(1, 1, 1) << "1.1n"
                                 << "legacyOutputWidget" << false << false << false << hidCdc << true;
    // This row and the next stand on either side of a limit: 1.4.0 leaves the Ultralight group
    // disabled, 1.5.0 enables it, and all else is equal.
    QTest::newRow("1.4F") << QVersionNumber(1, 4, 0) << "1.4F"
                          << "formatEditorWidget" << false << true << false << hidCdc << true;
    QTest::newRow("1.5F") << QVersionNumber(1, 5, 0) << "1.5F"
                          << "formatEditorWidget" << true << true << false << hidCdc << true;
    // A reader's version text with markup in it is shown as text.
    QTest::newRow("2.9m with markup") << QVersionNumber(2, 9, 6) << "2.9m build <img src=x><b>7</b>"
                                      << "formatEditorWidget" << true << true << true << keyboard << true;
}

void tst_capabilities::applyVersion()
{
    QFETCH(QVersionNumber, version);
    QFETCH(QString, text);
    QFETCH(QString, page);
    QFETCH(bool, ulevEnabled);
    QFETCH(bool, ledEnabled);
    QFETCH(bool, ifaceEnabled);
    QFETCH(QStringList, ifaceItems);
    QFETCH(bool, authEnabled);

    VireoConfig window;
    auto *selector = window.findChild<QStackedWidget *>(QStringLiteral("outputFormatSelector"));
    auto *ulevGroup = window.findChild<QWidget *>(QStringLiteral("ulevGroup"));
    auto *ledCheck = window.findChild<QWidget *>(QStringLiteral("ledCheck"));
    auto *ifaceCombo = window.findChild<QComboBox *>(QStringLiteral("ifaceCombo"));
    auto *authTab = window.findChild<QWidget *>(QStringLiteral("authTab"));
    // QVERIFY leaves the test function on failure, so a renamed widget ends the row here instead
    // of being used as a null pointer below. The auth tab gets no opposite start state: once
    // disabled it stays so, and a row expecting it enabled could not pass.
    QVERIFY(selector && ulevGroup && ledCheck && ifaceCombo && authTab);
    // Start from the opposite of what is expected, so that every state is really set.
    ulevGroup->setEnabled(!ulevEnabled);
    ledCheck->setEnabled(!ledEnabled);
    ifaceCombo->setEnabled(!ifaceEnabled);
    // Index 1 tells a rebuilt selector from one left alone: the 2.9m row must come back to 0, the
    // 2.8m row must still be at 1.
    ifaceCombo->setCurrentIndex(1);

    // A passing note before must not leave its time-out on the version message.
    window.statusBar()->showMessage(QStringLiteral("note"), 60000);
    // The two calls belong together in this order: the version and text are stored first, and
    // updateDeviceInfo() then brings the form in line with them.
    window.setFirmware(version, text);
    window.updateDeviceInfo();

    const auto *label = window.findChild<QLabel *>(QStringLiteral("deviceInfoLabel"));
    QCOMPARE(label->text(), QStringLiteral("Connected to: Vireo version ") + text);
    // Plain text is what keeps the markup row literal; with QLabel's automatic format its tags
    // could be rendered instead of shown.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Connected to Vireo v") + text);
    QVERIFY(messageStays(window.statusBar()));
    QCOMPARE(selector->currentWidget()->objectName(), page);
    QCOMPARE(window.usesLegacyFormat(), page == QLatin1String("legacyOutputWidget"));
    // The own flag matters in the 3.0e and 3.1e rows, which expect this group enabled while the
    // auth tab is disabled.
    QCOMPARE(ownEnabled(ulevGroup), ulevEnabled);
    QCOMPARE(ownEnabled(ledCheck), ledEnabled);
    QCOMPARE(ownEnabled(ifaceCombo), ifaceEnabled);
    QCOMPARE(comboItems(ifaceCombo), ifaceItems);
    // A rebuilt selector starts at its first entry; one left alone keeps its selection.
    QCOMPARE(ifaceCombo->currentIndex(), ifaceEnabled ? 0 : 1);
    QCOMPARE(ownEnabled(authTab), authEnabled);
}

// Both versions go through the same window. In a fresh one 2.9m leaves the tab enabled, as
// applyVersion() shows, so the last check can hold only because the earlier 3.0e is still felt.
void tst_capabilities::authTabIsNeverReEnabled()
{
    VireoConfig window;
    auto *authTab = window.findChild<QWidget *>(QStringLiteral("authTab"));
    window.setFirmware(QVersionNumber(3, 0, 5), QStringLiteral("3.0e"));
    window.updateDeviceInfo();
    QVERIFY(!authTab->isEnabled());
    window.setFirmware(QVersionNumber(2, 9, 6), QStringLiteral("2.9m"));
    window.updateDeviceInfo();
    QVERIFY(!authTab->isEnabled());
}

void tst_capabilities::interfaceSelectorRebuiltEveryTime()
{
    VireoConfig window;
    auto *ifaceCombo = window.findChild<QComboBox *>(QStringLiteral("ifaceCombo"));
    window.setFirmware(QVersionNumber(3, 1, 5), QStringLiteral("3.1e"));
    window.updateDeviceInfo();
    window.setFirmware(QVersionNumber(3, 0, 5), QStringLiteral("3.0e"));
    window.updateDeviceInfo();
    // The keyboard entries of 3.1e must be gone, not followed by the new ones.
    QCOMPARE(comboItems(ifaceCombo), (QStringList{"HID", "CDC"}));
    // A second update for the same version must rebuild the list and not append to it: the count
    // stays 2 and does not become 4.
    window.updateDeviceInfo();
    QCOMPARE(ifaceCombo->count(), 2);
    // A version without a selector keeps the last entries, disabled.
    window.setFirmware(QVersionNumber(3, 1, 5), QStringLiteral("3.1e"));
    window.updateDeviceInfo();
    window.setFirmware(QVersionNumber(2, 8, 3), QStringLiteral("2.8m"));
    window.updateDeviceInfo();
    QCOMPARE(comboItems(ifaceCombo), (QStringList{"Keyboard Enabled", "Keyboard Blocked"}));
    QVERIFY(!ifaceCombo->isEnabled());
}

void tst_capabilities::textsAreTranslatedInTheWindowContext()
{
    ContextTagger tagger;
    // Installed before the window is made, so that texts looked up during construction are tagged
    // as well as those set by the updates.
    QCoreApplication::installTranslator(&tagger);
    VireoConfig window;
    auto *ifaceCombo = window.findChild<QComboBox *>(QStringLiteral("ifaceCombo"));
    window.setFirmware(QVersionNumber(3, 1, 5), QStringLiteral("3.1e"));
    window.updateDeviceInfo();
    const QString label = window.findChild<QLabel *>(QStringLiteral("deviceInfoLabel"))->text();
    const QString status = window.statusBar()->currentMessage();
    const QStringList keyboard = comboItems(ifaceCombo);
    window.setFirmware(QVersionNumber(3, 0, 5), QStringLiteral("3.0e"));
    window.updateDeviceInfo();
    const QStringList hidCdc = comboItems(ifaceCombo);
    // The texts were copied while the tagger was in place. Comparing after its removal means that
    // a failing QCOMPARE, which returns at once, cannot skip the removal.
    QCoreApplication::removeTranslator(&tagger);

    QCOMPARE(label, QStringLiteral("[VireoConfig]Connected to: Vireo version 3.1e"));
    QCOMPARE(status, QStringLiteral("[VireoConfig]Connected to Vireo v3.1e"));
    QCOMPARE(keyboard, (QStringList{"[VireoConfig]Keyboard Enabled", "[VireoConfig]Keyboard Blocked"}));
    QCOMPARE(hidCdc, (QStringList{"[VireoConfig]HID", "[VireoConfig]CDC"}));
}

// The test class is declared in this .cpp, so its moc output has to be included below, or the
// program would not link.
QTEST_MAIN(tst_capabilities)
#include "tst_capabilities.moc"
