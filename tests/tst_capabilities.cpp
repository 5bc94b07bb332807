// SPDX-License-Identifier: GPL-3.0-or-later

// Firmware version rules: version texts of both transports, the capability
// table, format-line limits, the legacy output format, and how a new version
// is applied to the window's form.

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

struct FlagName
{
    Capability flag;
    const char *name;
};

const FlagName allFlags[] = {
    {HF_Reader, "HF"},   {EM_Reader, "EM"}, {MF_Plus, "Plus"},  {MF_Ulev, "Ulev"}, {IF_Switch, "Switch"},
    {IF_Combo, "Combo"}, {IND_Led, "Led"},  {IND_Buzz, "Buzz"}, {DFU_MS, "DFU"},
};

// The flags a version has, as a readable list in bit order.
QString capabilityNames(const QVersionNumber &version)
{
    QStringList names;
    for (const FlagName &f : allFlags) {
        if (hasCapability(version, f.flag))
            names << QLatin1String(f.name);
    }
    return names.join(QLatin1Char(' '));
}

// The widget's own enabled flag, whatever its parents say (a disabled tab disables its groups).
bool ownEnabled(const QWidget *widget)
{
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

// A message shown without time-out has no clearing timer running behind it.
bool messageStays(const QStatusBar *bar)
{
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
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QLatin1Char('[') + QLatin1String(context) + QLatin1Char(']') + QString::fromUtf8(sourceText);
    }
    bool isEmpty() const override { return false; }
};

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

    void modelNumbers_data();
    void modelNumbers();
    void hidVersionText_data();
    void hidVersionText();
    void cdcVersionLine_data();
    void cdcVersionLine();
    void rulesOfVersions_data();
    void rulesOfVersions();
    void unknownFlags();
    void flagSets_data();
    void flagSets();

    void applyVersion_data();
    void applyVersion();
    void authTabIsNeverReEnabled();
    void interfaceSelectorRebuiltEveryTime();
    void textsAreTranslatedInTheWindowContext();
};

void tst_capabilities::initTestCase()
{
    enterSettingsSandbox();
}

void tst_capabilities::modelNumbers_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("model");

    QTest::newRow("F") << 2 << 9 << "F" << 0;
    QTest::newRow("no letter") << 2 << 9 << "" << 0;
    QTest::newRow("other letter") << 3 << 0 << "x" << 0;
    QTest::newRow("upper-case M") << 2 << 9 << "M" << 0;
    QTest::newRow("n 2.8") << 2 << 8 << "n" << 1;
    QTest::newRow("e 1.9") << 1 << 9 << "e" << 2;
    QTest::newRow("m 2.0") << 2 << 0 << "m" << 3;
    QTest::newRow("n 2.9") << 2 << 9 << "n" << 4;
    QTest::newRow("e 3.0") << 3 << 0 << "e" << 5;
    QTest::newRow("m 2.9") << 2 << 9 << "m" << 6;
    QTest::newRow("m 9.0") << 9 << 0 << "m" << 6;
    QTest::newRow("two letters") << 2 << 9 << "mn" << 0;
}

void tst_capabilities::modelNumbers()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, letter);
    QFETCH(int, model);
    QCOMPARE(modelFromLetter(major, minor, letter), model);
}

void tst_capabilities::hidVersionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("version");

    QTest::newRow("2.9m") << "2.9m"
                          << "2.9.6";
    QTest::newRow("2.8m") << "2.8m"
                          << "2.8.3";
    QTest::newRow("3.0e") << "3.0e"
                          << "3.0.5";
    QTest::newRow("1.4F") << "1.4F"
                          << "1.4.0";
    QTest::newRow("first match of 12.3m") << "12.3m"
                                          << "2.3.3";
    QTest::newRow("letter outside m n e") << "2.9x"
                                          << "2.9.0";
    QTest::newRow("upper-case letter") << "2.9M"
                                       << "2.9.0";
    QTest::newRow("inside a longer text") << "Vireo FW 2.9n build 7"
                                          << "2.9.4";
    QTest::newRow("two characters") << "2."
                                    << "1.0.0";
    QTest::newRow("two characters, version-like") << "9m"
                                                  << "1.0.0";
    QTest::newRow("empty") << ""
                           << "1.0.0";
    QTest::newRow("no letter") << "v2.9"
                               << "1.0.0";
    QTest::newRow("no match") << "garbage"
                              << "1.0.0";
}

void tst_capabilities::hidVersionText()
{
    QFETCH(QString, text);
    QFETCH(QString, version);
    QCOMPARE(firmwareFromHidText(text).toString(), version);
}

void tst_capabilities::cdcVersionLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");

    QTest::newRow("bare") << "2.9m" << true << "2.9.6"
                          << "2.9m";
    QTest::newRow("prefixed") << "Vireo 3.1e" << true << "3.1.5"
                              << "3.1e";
    QTest::newRow("text runs to the line's end") << "FW:1.6F rev 2" << true << "1.6.0"
                                                 << "1.6F rev 2";
    QTest::newRow("first match of 12.3n") << "12.3n" << true << "2.3.1"
                                          << "2.3n";
    QTest::newRow("older n") << "2.8n" << true << "2.8.1"
                             << "2.8n";
    QTest::newRow("letter outside F m n e") << "2.9x" << false << ""
                                            << "";
    QTest::newRow("upper-case M") << "2.9M" << false << ""
                                  << "";
    QTest::newRow("lower-case f") << "1.4f" << false << ""
                                  << "";
    QTest::newRow("OK") << "OK" << false << ""
                        << "";
    QTest::newRow("empty") << "" << false << ""
                           << "";
}

void tst_capabilities::cdcVersionLine()
{
    QFETCH(QString, line);
    QFETCH(bool, found);
    QFETCH(QString, version);
    QFETCH(QString, text);

    // Without a match both outputs must stay as they were.
    QVersionNumber parsed(7, 7, 7);
    QString parsedText = QStringLiteral("unchanged");
    QCOMPARE(firmwareFromCdcLine(line, &parsed, &parsedText), found);
    QCOMPARE(parsed.toString(), found ? version : QStringLiteral("7.7.7"));
    QCOMPARE(parsedText, found ? text : QStringLiteral("unchanged"));
}

void tst_capabilities::rulesOfVersions_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<int>("formatLength");
    QTest::addColumn<bool>("legacy");

    const auto v = [](const char *text) { return QVersionNumber::fromString(QLatin1String(text)); };
    // Model numbers 0-6 across the boundaries of the table.
    QTest::newRow("empty") << QVersionNumber() << "HF Led Buzz" << 32 << false;
    QTest::newRow("1.0.0 unrecognised") << v("1.0.0") << "HF Led Buzz" << 32 << true;
    QTest::newRow("1.1.0 legacy") << v("1.1.0") << "HF Led Buzz" << 32 << true;
    QTest::newRow("1.1.1 legacy n") << v("1.1.1") << "HF Plus Ulev Buzz" << 32 << true;
    QTest::newRow("1.2.0 not legacy") << v("1.2.0") << "HF Led Buzz" << 32 << false;
    QTest::newRow("1.4F") << v("1.4.0") << "HF Led Buzz" << 32 << false;
    QTest::newRow("1.5F") << v("1.5.0") << "HF Ulev Led Buzz" << 32 << false;
    QTest::newRow("1.6F") << v("1.6.0") << "HF Plus Ulev Led Buzz" << 32 << false;
    QTest::newRow("2.0n not legacy") << v("2.0.1") << "HF Plus Ulev Buzz" << 32 << false;
    QTest::newRow("2.7e") << v("2.7.2") << "EM Buzz" << 32 << false;
    QTest::newRow("2.8m") << v("2.8.3") << "HF EM Ulev Buzz" << 32 << false;
    QTest::newRow("2.9n") << v("2.9.4") << "HF Plus Ulev Combo Led Buzz DFU" << 58 << false;
    QTest::newRow("2.9e") << v("2.9.5") << "EM Combo Led Buzz DFU" << 58 << false;
    QTest::newRow("2.9m") << v("2.9.6") << "HF EM Plus Ulev Combo Led Buzz DFU" << 58 << false;
    QTest::newRow("2.9x model 0") << v("2.9.0") << "HF Plus Ulev Led Buzz DFU" << 32 << false;
    QTest::newRow("3.0e switch") << v("3.0.5") << "EM Switch Led Buzz DFU" << 58 << false;
    QTest::newRow("3.1e combo") << v("3.1.5") << "EM Combo Led Buzz DFU" << 58 << false;
    QTest::newRow("4.0m") << v("4.0.6") << "HF EM Plus Ulev Combo Led Buzz DFU" << 58 << false;
    // Fewer than three segments count as model number 0.
    QTest::newRow("major only 1") << v("1") << "HF Led Buzz" << 32 << true;
    QTest::newRow("major only 2, no minor segment") << v("2") << "HF Plus Ulev Led Buzz" << 32 << false;
    QTest::newRow("major only 3") << v("3") << "HF Plus Ulev Led Buzz DFU" << 32 << false;
    QTest::newRow("two segments 2.9") << v("2.9") << "HF Plus Ulev Led Buzz DFU" << 32 << false;
    QTest::newRow("two segments 1.6 sorts before 1.6.0") << v("1.6") << "HF Ulev Led Buzz" << 32 << false;
}

void tst_capabilities::rulesOfVersions()
{
    QFETCH(QVersionNumber, version);
    QFETCH(QString, capabilities);
    QFETCH(int, formatLength);
    QFETCH(bool, legacy);

    QCOMPARE(capabilityNames(version), capabilities);
    QCOMPARE(maxFormatLength(version), formatLength);
    QCOMPARE(isLegacyFormat(version), legacy);
}

void tst_capabilities::unknownFlags()
{
    const QVersionNumber full(2, 9, 6);
    for (int value : {0, 3, 512, 1024, -1})
        QVERIFY2(!hasCapability(full, Capability(value)), qPrintable(QString::number(value)));
}

void tst_capabilities::flagSets_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("result");

    QTest::newRow("empty set") << QVersionNumber(2, 9, 6) << 0 << false;
    QTest::newRow("HF on 2.9n") << QVersionNumber(2, 9, 4) << int(HF_Reader) << true;
    QTest::newRow("EM on 2.9n") << QVersionNumber(2, 9, 4) << int(EM_Reader) << false;
    QTest::newRow("both on 2.9n") << QVersionNumber(2, 9, 4) << int(HF_Reader | EM_Reader) << false;
    QTest::newRow("both on 2.9m") << QVersionNumber(2, 9, 6) << int(HF_Reader | EM_Reader) << true;
    QTest::newRow("HF on 3.0e") << QVersionNumber(3, 0, 5) << int(HF_Reader) << false;
    QTest::newRow("all nine on 2.9m, no switch") << QVersionNumber(2, 9, 6) << 511 << false;
    QTest::newRow("all but switch on 2.9m") << QVersionNumber(2, 9, 6) << (511 & ~int(IF_Switch)) << true;
    QTest::newRow("undefined bit") << QVersionNumber(2, 9, 6) << int(HF_Reader | 512) << false;
    QTest::newRow("sign bit") << QVersionNumber(2, 9, 6) << int(0x80000000u | HF_Reader) << false;
    QTest::newRow("buzzer on the empty version") << QVersionNumber() << int(IND_Buzz) << true;
}

void tst_capabilities::flagSets()
{
    QFETCH(QVersionNumber, version);
    QFETCH(int, flags);
    QFETCH(bool, result);
    QCOMPARE(hasCapabilities(version, flags), result);
}

void tst_capabilities::applyVersion_data()
{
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
    QTest::newRow("2.8m") << QVersionNumber(2, 8, 3) << "2.8m"
                          << "formatEditorWidget" << true << false << false << hidCdc << true;
    // No Ultralight key on 3.0e, yet the group follows the plain version test.
    QTest::newRow("3.0e") << QVersionNumber(3, 0, 5) << "3.0e"
                          << "formatEditorWidget" << true << true << true << hidCdc << false;
    QTest::newRow("3.1e") << QVersionNumber(3, 1, 5) << "3.1e rev 2"
                          << "formatEditorWidget" << true << true << true << keyboard << false;
    QTest::newRow("unrecognised HID answer") << QVersionNumber(1, 0, 0) << "??"
                                             << "legacyOutputWidget" << false << true << false << hidCdc << true;
    QTest::newRow("1.1n legacy") << QVersionNumber(1, 1, 1) << "1.1n"
                                 << "legacyOutputWidget" << false << false << false << hidCdc << true;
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
    QVERIFY(selector && ulevGroup && ledCheck && ifaceCombo && authTab);
    // Start from the opposite of what is expected, so that every state is really set.
    ulevGroup->setEnabled(!ulevEnabled);
    ledCheck->setEnabled(!ledEnabled);
    ifaceCombo->setEnabled(!ifaceEnabled);
    ifaceCombo->setCurrentIndex(1);

    // A passing note before must not leave its time-out on the version message.
    window.statusBar()->showMessage(QStringLiteral("note"), 60000);
    window.setFirmware(version, text);
    window.updateDeviceInfo();

    const auto *label = window.findChild<QLabel *>(QStringLiteral("deviceInfoLabel"));
    QCOMPARE(label->text(), QStringLiteral("Connected to: Vireo version ") + text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Connected to Vireo v") + text);
    QVERIFY(messageStays(window.statusBar()));
    QCOMPARE(selector->currentWidget()->objectName(), page);
    QCOMPARE(window.usesLegacyFormat(), page == QLatin1String("legacyOutputWidget"));
    QCOMPARE(ownEnabled(ulevGroup), ulevEnabled);
    QCOMPARE(ownEnabled(ledCheck), ledEnabled);
    QCOMPARE(ownEnabled(ifaceCombo), ifaceEnabled);
    QCOMPARE(comboItems(ifaceCombo), ifaceItems);
    // A rebuilt selector starts at its first entry; one left alone keeps its selection.
    QCOMPARE(ifaceCombo->currentIndex(), ifaceEnabled ? 0 : 1);
    QCOMPARE(ownEnabled(authTab), authEnabled);
}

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
    QCOMPARE(comboItems(ifaceCombo), (QStringList{"HID", "CDC"}));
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
    QCoreApplication::removeTranslator(&tagger);

    QCOMPARE(label, QStringLiteral("[VireoConfig]Connected to: Vireo version 3.1e"));
    QCOMPARE(status, QStringLiteral("[VireoConfig]Connected to Vireo v3.1e"));
    QCOMPARE(keyboard, (QStringList{"[VireoConfig]Keyboard Enabled", "[VireoConfig]Keyboard Blocked"}));
    QCOMPARE(hidCdc, (QStringList{"[VireoConfig]HID", "[VireoConfig]CDC"}));
}

QTEST_MAIN(tst_capabilities)
#include "tst_capabilities.moc"
