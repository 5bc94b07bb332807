// SPDX-License-Identifier: GPL-3.0-or-later

// Every place a setting takes, checked from the settings table: a setting left out of any of
// them fails here with its name and the place, not later in some window test. Then the form's
// enabling rules against what the window does, over the firmware grid on both links.

#include "availability.h"
#include "boxcatcher.h"
#include "capabilities.h"
#include "cdcatsession.h"
#include "formaccessibility.h"
#include "formbinding.h"
#include "hidemu.h"
#include "hidsession.h"
#include "ptyreader.h"
#include "readermodel.h"
#include "settingssandbox.h"
#include "settingtable.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QtEndian>
#include <QtTest>

namespace {

bool readable(Carriage carriage)
{
    return carriage == Carriage::ReadWrite || carriage == Carriage::NotLegacy || carriage == Carriage::LegacyOnly;
}

// Every flag the other tables name, so that a flag with no row of its own is found too.
Settings namedAnywhere()
{
    Settings named = CdcAtSession::tableSettings() | HidSession::stepSettings() | availabilitySettings();
    for (const Setting setting : formFieldOrder())
        named |= setting;
    for (const Setting *s = shownOrderBegin(); s != shownOrderEnd(); ++s)
        named |= *s;
    return named;
}

QStringList emulatorNames(const EmulatedSetting &row)
{
    return QString::fromLatin1(row.settings).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

const EmulatedSetting *emulatorRow(const QString &name)
{
    for (const EmulatedSetting *row = emulatedSettingsBegin(); row != emulatedSettingsEnd(); ++row) {
        // The Classic key's type has a row of its own: the key's row is the one of its kind.
        if (emulatorNames(*row).contains(name) && row->kind != EmulatedSetting::Letters)
            return row;
    }
    return nullptr;
}

// The profile in the manual page's PROFILES section, which shows every setting.
QString manualProfile()
{
    QFile page(QStringLiteral(TEST_SOURCE_DIR "/../packaging/man/vireoctl.1.in"));
    if (!page.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(page.readAll());
    const int start = int(text.indexOf(QLatin1String(".SH PROFILES")));
    return start < 0 ? QString() : text.mid(start, int(text.indexOf(QLatin1String(".EE"), start)) - start);
}

// What is missing for one setting, each entry naming the place.
QStringList missingPlaces(const SettingRow &row, const Ui::VireoConfig &form)
{
    QStringList missing;
    static const QString profileExample = manualProfile();
    const auto quoted = [](const char *name) { return QStringLiteral("\"%1\":").arg(QLatin1String(name)); };
    for (const char *member : {row.section, row.member, row.typeMember}) {
        if (member && !profileExample.contains(quoted(member)))
            missing << QStringLiteral("\"%1\" in the manual page's profile (packaging/man/vireoctl.1.in)")
                           .arg(QLatin1String(member));
    }
    const Setting s = row.setting;

    const QString query = CdcAtSession::queryFor(s);
    if (readable(row.rule.cdc) && (query.isEmpty() || !CdcAtSession::answerStores(s)))
        missing << QStringLiteral("a query and an answer row in the serial session (cdcatsession.cpp)");
    if (row.rule.cdc != Carriage::None && !CdcAtSession::writeSets(s))
        missing << QStringLiteral("a write row in the serial session (cdcatsession.cpp)");
    if (row.rule.cdc == Carriage::None && (!query.isEmpty() || CdcAtSession::writeSets(s)))
        missing << QStringLiteral("no serial rows: its rule says the serial link has no command for it");

    bool asks = false;
    const int command = HidSession::stepCommand(s, &asks);
    if (row.rule.hid != Carriage::None && command == 0)
        missing << QStringLiteral("a step of the HID chains (hidsession.cpp)");
    if (readable(row.rule.hid) && command != 0 && !asks)
        missing << QStringLiteral("a read request in its HID step: its rule says the report protocol reads it");
    if (row.rule.hid == Carriage::None && command != 0)
        missing << QStringLiteral("no HID step: its rule says the report protocol has no command for it");

    for (const int flags : {row.rule.needs, row.rule.without}) {
        for (int bit = 0; bit < 31; ++bit) {
            const int flag = 1 << bit;
            if ((flags & flag) && !capabilityName(Capability(flag)))
                missing
                    << QStringLiteral("a row for capability %1 in the capability table (capabilities.cpp)").arg(flag);
        }
    }

    if (!hasFormField(s)) {
        missing << QStringLiteral("a row in the form-field table (formbinding.cpp)");
    } else if (row.kind == ValueKind::Number || row.kind == ValueKind::Key) {
        int min = 0;
        int max = 0;
        if (!formRange(s, form, &min, &max))
            missing << QStringLiteral("a spin box or key editor in the form (vireoconfig.ui)");
        else if (min != row.min || max != row.max)
            missing << QStringLiteral("the table's range %1..%2 in the form's widget, which has %3..%4")
                           .arg(row.min)
                           .arg(row.max)
                           .arg(min)
                           .arg(max);
    }
    if (hasFormField(s) && settingLabel(s).isEmpty())
        missing << QStringLiteral("a label in the form-field table");
    if (hasFormField(s)) {
        // What a screen reader says of the control: its name, never only its value.
        QWidget *control = formHolder(s, form);
        if (qobject_cast<QGroupBox *>(control))
            control = control->findChild<QLineEdit *>();
        QAccessibleInterface *accessible = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        if (name.isEmpty() || name == accessible->text(QAccessible::Value))
            missing << QStringLiteral("an accessible name for its control (formaccessibility.cpp)");
    }
    if (!availabilityRule(s))
        missing << QStringLiteral("an enabling rule (availability.cpp)");
    if (std::count(shownOrderBegin(), shownOrderEnd(), s) != 1)
        missing << QStringLiteral("one place in the order settings are shown in (settingtable.cpp)");

    const EmulatedSetting *emulated = emulatorRow(QLatin1String(row.name));
    if (!emulated) {
        missing << QStringLiteral("a row in the emulator's settings table (emulator/readermodel.cpp)");
    } else if (row.kind == ValueKind::Number && (emulated->min != row.min || emulated->max != row.max)) {
        missing << QStringLiteral("the table's range %1..%2 in the emulator, which has %3..%4")
                       .arg(row.min)
                       .arg(row.max)
                       .arg(emulated->min)
                       .arg(emulated->max);
    } else if (row.kind == ValueKind::Key && 2 * emulated->min != row.min) {
        missing
            << QStringLiteral("the key's %1 digits in the emulator, which has %2").arg(row.min).arg(2 * emulated->min);
    }
    return missing;
}

} // namespace

class tst_settingplaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { enterSettingsSandbox(); }
    void cleanup() { HidEmu::reset(); }
    void cleanupTestCase() { serialReader.reset(); }

    void everySettingHasEveryPlace();
    void noPlaceNamesAnUnknownSetting();
    void capabilitiesAgreeWithTheEmulator();
    void widgetsFollowTheirRules_data();
    void widgetsFollowTheirRules();

private:
    std::unique_ptr<PtyReader> serialReader;
};

void tst_settingplaces::everySettingHasEveryPlace()
{
    installComboBoxAccessibility();
    QMainWindow window;
    Ui::VireoConfig form;
    form.setupUi(&window);
    setUpFormFields(form);
    nameFormControls(form);

    QStringList problems;
    for (const SettingRow *row = settingRowsBegin(); row != settingRowsEnd(); ++row) {
        for (const QString &place : missingPlaces(*row, form))
            problems << QStringLiteral("%1 lacks %2").arg(QLatin1String(row->name), place);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // The form lists its fields in the order the settings are shown in.
    QCOMPARE(formFieldOrder(), QVector<Setting>(allSettingsBegin(), allSettingsEnd()));
}

// A flag that some table names but the settings table lacks, and an emulator row for a setting
// the program does not know.
void tst_settingplaces::noPlaceNamesAnUnknownSetting()
{
    QStringList problems;
    const Settings named = namedAnywhere();
    for (int bit = 0; bit < 32; ++bit) {
        const Setting flag = Setting(1u << bit);
        if (named.testFlag(flag) && !findSettingRow(flag))
            problems << QStringLiteral("setting %1 (bit %2) has no row in the settings table (settingtable.cpp)")
                            .arg(quint32(flag), 0, 16)
                            .arg(bit);
    }
    QStringList known;
    for (const SettingRow *row = settingRowsBegin(); row != settingRowsEnd(); ++row)
        known << QLatin1String(row->name);
    for (const EmulatedSetting *row = emulatedSettingsBegin(); row != emulatedSettingsEnd(); ++row) {
        for (const QString &name : emulatorNames(*row)) {
            if (!known.contains(name))
                problems << QStringLiteral("the emulator's row \"%1\" names %2, which the settings table lacks")
                                .arg(QLatin1String(row->stateKey), name);
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(int(allSettings()), int(Settings(named) | allSettings()));
}

// The reader's capability table and the program's have the same flags under the same names.
void tst_settingplaces::capabilitiesAgreeWithTheEmulator()
{
    QStringList program;
    for (const Capability flag : knownCapabilities())
        program << QStringLiteral("%1 %2").arg(int(flag)).arg(QLatin1String(capabilityName(flag)));
    QStringList emulator;
    for (const auto &capability : ReaderModel::capabilityNames())
        emulator << QStringLiteral("%1 %2").arg(capability.first).arg(QLatin1String(capability.second));
    QCOMPARE(emulator.join(QStringLiteral(", ")), program.join(QStringLiteral(", ")));
}

// After a read, a setting's widget is editable exactly when its rule says: enabled (for the rows
// of the output pages: on the page shown) for every kind of firmware, over either link.
void tst_settingplaces::widgetsFollowTheirRules_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("link");
    for (const char *version : {"1.0", "1.1", "1.4", "1.5", "1.6", "2.8", "2.9", "3.0", "3.1"}) {
        for (const char *model : {"F", "n", "e", "m"}) {
            const QString firmware = QLatin1String(version) + QLatin1String(model);
            QTest::newRow(qPrintable(firmware + " hid")) << firmware << int(Link::Hid);
            QTest::newRow(qPrintable(firmware + " cdc")) << firmware << int(Link::CdcAt);
        }
    }
}

void tst_settingplaces::widgetsFollowTheirRules()
{
    QFETCH(QString, firmware);
    QFETCH(int, link);

    // A reader that refuses a command ends the link with a box: caught, so that it fails the test.
    BoxCatcher boxes;
    VireoConfig window;
    if (Link(link) == Link::Hid) {
        HidReader *reader = HidEmu::addReader(firmware, QStringLiteral("ABC123"));
        // The reader answers every command the read sends: a status would mean it lacks one.
        QStringList refused;
        connect(reader, &HidReader::reportRead, this, [&refused](const QByteArray &report) {
            if (report.size() >= 6 && qFromLittleEndian<quint32>(report.constData() + 2) != 0)
                refused << QStringLiteral("0x%1").arg(quint8(report.at(1)), 2, 16, QLatin1Char('0'));
        });
        QVERIFY(window.connectDevice(QStringLiteral("ABC123 (HID @ /dev/hidraw0)")));
        for (int i = 0; i < 100 && window.pollsLeft() > 0; ++i) {
            QTimerEvent event(window.pollTimer());
            QCoreApplication::sendEvent(&window, &event);
        }
        QVERIFY2(refused.isEmpty(), qPrintable(QStringLiteral("the emulated reader refused command %1 of the read")
                                                   .arg(refused.join(QStringLiteral(", ")))));
    } else {
        // One pseudo-terminal for every row, its firmware changed: a fresh one per row would now and
        // then get the number of one whose lock file a killed program of another test left behind.
        if (!serialReader)
            serialReader = std::make_unique<PtyReader>();
        QVERIFY(serialReader->isOpen());
        serialReader->model().setFirmware(firmware);
        QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
        QVERIFY(window.connectDevice("S/N (CDC-AT @ " + serialReader->slavePath() + ")"));
        const QVariantList done{QStringLiteral("Config read")};
        QTRY_VERIFY(messages.contains(done) || !boxes.boxes.isEmpty());
    }
    QVERIFY2(boxes.boxes.isEmpty(),
             qPrintable(QStringLiteral("the read ended with \"%1\"").arg(boxes.boxes.value(0).text)));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Config read"));

    const QVersionNumber version = window.firmware();
    auto *pages = window.findChild<QStackedWidget *>(QStringLiteral("outputFormatSelector"));
    QStringList wrong;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        const AvailabilityRule *rule = availabilityRule(*s);
        QVERIFY2(rule, qPrintable(settingName(*s) + QStringLiteral(" has no enabling rule (availability.cpp)")));
        const bool expected = rule->editable(*s, version, Link(link));
        const QWidget *holder = window.settingHolder(*s);
        const bool editable =
            rule->enabling == Enabling::Page ? pages->currentWidget()->isAncestorOf(holder) : holder->isEnabled();
        if (editable != expected)
            wrong << QStringLiteral("%1 is %2").arg(settingName(*s), editable ? "editable" : "not editable");
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
}

QTEST_MAIN(tst_settingplaces)
#include "tst_settingplaces.moc"
