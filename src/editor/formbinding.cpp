// SPDX-License-Identifier: GPL-3.0-or-later

// Which widget holds which setting, in both directions, with the label the form shows it
// under: one row per setting, in the form's order. A new setting is a row here beside its
// row in the settings table.

#include "formbinding.h"

#include "settingtable.h"
#include "ui_vireoconfig.h"

#include <QCoreApplication>

namespace {

// Entries of the selectors, in the order the form lists them.
constexpr int AutomaticScanEntry = 0;
constexpr int ManualScanEntry = 1;
// These positions must match the order in which updateDeviceInfo() adds the entries, for the HID
// and CDC pair as well as for the two keyboard choices.
constexpr int FirstInterfaceEntry = 0; // HID, or keyboard enabled
constexpr int OtherInterfaceEntry = 1; // CDC, or keyboard blocked

using Form = Ui::VireoConfig;

// The members are plain function pointers filled by lambdas without captures, so a row holds no
// form or configuration of its own and both are passed in on each call.
struct FormField
{
    Setting setting;
    // QT_TRANSLATE_NOOP only marks the text for translation; settingLabel() looks up the
    // translation when it is asked.
    const char *label; // in the window's translation context
    // The group or widget that holds the setting, and a second one enabled with it.
    QWidget *(*holder)(const Form &);
    // Null in a row with a single widget, so test it before calling.
    QWidget *(*partner)(const Form &);
    // The two functions of a row have to mirror each other: a value put on the form by show must
    // come back the same through take, or reading the form would change a setting nobody touched.
    void (*show)(const ReaderConfig &, Form &);
    void (*take)(const Form &, ReaderConfig &);
};

// An empty selector has index -1, which is not the first entry, so it reads as CDC and as keyboard
// blocked.
bool firstInterface(const Form &f)
{
    return f.ifaceCombo->currentIndex() == FirstInterfaceEntry;
}

// The interface selector offers the host interface or the keyboard output, whichever the
// firmware has: its entry gives both.
const FormField formFields[] = {
    {Setting::Led, QT_TRANSLATE_NOOP("VireoConfig", "LED"), [](const Form &f) -> QWidget * { return f.ledCheck; },
     nullptr, [](const ReaderConfig &c, Form &f) { f.ledCheck->setChecked(c.led); },
     [](const Form &f, ReaderConfig &c) { c.led = f.ledCheck->isChecked(); }},
    {Setting::Buzzer, QT_TRANSLATE_NOOP("VireoConfig", "Buzzer"),
     [](const Form &f) -> QWidget * { return f.buzzCheck; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.buzzCheck->setChecked(c.buzzer); },
     [](const Form &f, ReaderConfig &c) { c.buzzer = f.buzzCheck->isChecked(); }},
    {Setting::Lf125kHz, QT_TRANSLATE_NOOP("VireoConfig", "125kHz"),
     [](const Form &f) -> QWidget * { return f.emCheck; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.emCheck->setChecked(c.lf125kHz); },
     [](const Form &f, ReaderConfig &c) { c.lf125kHz = f.emCheck->isChecked(); }},
    {Setting::Hf13MHz, QT_TRANSLATE_NOOP("VireoConfig", "13.56MHz"),
     [](const Form &f) -> QWidget * { return f.hfCheck; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.hfCheck->setChecked(c.hf13MHz); },
     [](const Form &f, ReaderConfig &c) { c.hf13MHz = f.hfCheck->isChecked(); }},
    {Setting::Gain, QT_TRANSLATE_NOOP("VireoConfig", "Gain:"), [](const Form &f) -> QWidget * { return f.gainSpin; },
     nullptr, [](const ReaderConfig &c, Form &f) { f.gainSpin->setValue(c.gain); },
     [](const Form &f, ReaderConfig &c) { c.gain = f.gainSpin->value(); }},
    {Setting::ScanMode, QT_TRANSLATE_NOOP("VireoConfig", "Scanning Mode:"),
     [](const Form &f) -> QWidget * { return f.scanCombo; }, nullptr,
     [](const ReaderConfig &c, Form &f) {
         // Every mode but Manual is shown as automatic.
         f.scanCombo->setCurrentIndex(c.scanMode == ScanMode::Manual ? ManualScanEntry : AutomaticScanEntry);
     },
     [](const Form &f, ReaderConfig &c) {
         // The fallback here is the other way round: any index but the automatic one, -1 included,
         // is taken as manual.
         c.scanMode = f.scanCombo->currentIndex() == AutomaticScanEntry ? ScanMode::Automatic : ScanMode::Manual;
     }},
    {Setting::ScanInterval, QT_TRANSLATE_NOOP("VireoConfig", "Scan Interval:"),
     [](const Form &f) -> QWidget * { return f.intervalSpin; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.intervalSpin->setValue(c.scanIntervalMs); },
     [](const Form &f, ReaderConfig &c) { c.scanIntervalMs = f.intervalSpin->value(); }},
    {Setting::HostInterface, QT_TRANSLATE_NOOP("VireoConfig", "Interface:"),
     [](const Form &f) -> QWidget * { return f.ifaceCombo; }, nullptr,
     [](const ReaderConfig &c, Form &f) {
         // This row and the keyboard output row drive the same selector, so if both are applied
         // the later one decides what it shows.
         f.ifaceCombo->setCurrentIndex(c.hostInterface == HostInterface::Cdc ? OtherInterfaceEntry
                                                                             : FirstInterfaceEntry);
     },
     [](const Form &f, ReaderConfig &c) {
         // Taken whatever the entries currently say: the second entry gives CDC here even while it
         // reads "Keyboard Blocked".
         c.hostInterface = firstInterface(f) ? HostInterface::Hid : HostInterface::Cdc;
     }},
    {Setting::KeyboardOutput, QT_TRANSLATE_NOOP("VireoConfig", "Interface:"),
     [](const Form &f) -> QWidget * { return f.ifaceCombo; }, nullptr,
     [](const ReaderConfig &c, Form &f) {
         f.ifaceCombo->setCurrentIndex(c.keyboardOutput == KeyboardOutput::Blocked ? OtherInterfaceEntry
                                                                                   : FirstInterfaceEntry);
     },
     [](const Form &f, ReaderConfig &c) {
         c.keyboardOutput = firstInterface(f) ? KeyboardOutput::Enabled : KeyboardOutput::Blocked;
     }},
    {Setting::ClassicKey, QT_TRANSLATE_NOOP("VireoConfig", "Mifare Classic Key"),
     [](const Form &f) -> QWidget * { return f.keyGroup; }, nullptr,
     [](const ReaderConfig &c, Form &f) {
         (c.classicKeyType == 'A' ? f.keyARadio : f.keyBRadio)->setChecked(true);
         f.keyEdit->setText(c.classicKey);
     },
     [](const Form &f, ReaderConfig &c) {
         // With neither radio button checked the type becomes B, which matches the show function,
         // where anything but 'A' selects key B.
         c.classicKeyType = f.keyARadio->isChecked() ? 'A' : 'B';
         c.classicKey = f.keyEdit->text();
     }},
    {Setting::UltralightKey, QT_TRANSLATE_NOOP("VireoConfig", "Mifare Ultralight / NTAG Key"),
     [](const Form &f) -> QWidget * { return f.ulevGroup; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.ulevEdit->setText(c.ultralightKey); },
     [](const Form &f, ReaderConfig &c) { c.ultralightKey = f.ulevEdit->text(); }},
    {Setting::PlusKey, QT_TRANSLATE_NOOP("VireoConfig", "Mifare Plus Key"),
     [](const Form &f) -> QWidget * { return f.plusBox; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.keyplusEdit->setText(c.plusKey); },
     [](const Form &f, ReaderConfig &c) { c.plusKey = f.keyplusEdit->text(); }},
    {Setting::Capitalize, QT_TRANSLATE_NOOP("VireoConfig", "Capitalize"),
     [](const Form &f) -> QWidget * { return f.capsCheck; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.capsCheck->setChecked(c.capitalize); },
     [](const Form &f, ReaderConfig &c) { c.capitalize = f.capsCheck->isChecked(); }},
    {Setting::FormatLine, QT_TRANSLATE_NOOP("VireoConfig", "Format:"),
     [](const Form &f) -> QWidget * { return f.fmtEdit; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.fmtEdit->setText(c.formatLine); },
     [](const Form &f, ReaderConfig &c) { c.formatLine = f.fmtEdit->text(); }},
    {Setting::AppendReturn, QT_TRANSLATE_NOOP("VireoConfig", "Append 'Return'"),
     [](const Form &f) -> QWidget * { return f.crnlCheck; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.crnlCheck->setChecked(c.appendReturn); },
     [](const Form &f, ReaderConfig &c) { c.appendReturn = f.crnlCheck->isChecked(); }},
    {Setting::Sak, QT_TRANSLATE_NOOP("VireoConfig", "SAK"), [](const Form &f) -> QWidget * { return f.uidsakCheck; },
     nullptr, [](const ReaderConfig &c, Form &f) { f.uidsakCheck->setChecked(c.sak); },
     [](const Form &f, ReaderConfig &c) { c.sak = f.uidsakCheck->isChecked(); }},
    {Setting::OutputSource, QT_TRANSLATE_NOOP("VireoConfig", "Output:"),
     [](const Form &f) -> QWidget * { return f.uidRadio; }, [](const Form &f) -> QWidget * { return f.blockRadio; },
     [](const ReaderConfig &c, Form &f) {
         (c.outputSource == OutputSource::Uid ? f.uidRadio : f.blockRadio)->setChecked(true);
     },
     [](const Form &f, ReaderConfig &c) {
         // Block is the fallback when the UID button is not checked.
         c.outputSource = f.uidRadio->isChecked() ? OutputSource::Uid : OutputSource::Block;
     }},
    {Setting::BlockNumber, QT_TRANSLATE_NOOP("VireoConfig", "Block:"),
     [](const Form &f) -> QWidget * { return f.blockSpin; }, nullptr,
     [](const ReaderConfig &c, Form &f) { f.blockSpin->setValue(c.blockNumber); },
     [](const Form &f, ReaderConfig &c) { c.blockNumber = f.blockSpin->value(); }},
};

// Returns null for a setting without a row, which lets hasFormField() ask about one without ending
// the program as formField() does.
const FormField *findFormField(Setting setting)
{
    for (const FormField &field : formFields) {
        if (field.setting == setting)
            return &field;
    }
    return nullptr;
}

const FormField &formField(Setting setting)
{
    const FormField *field = findFormField(setting);
    // A setting half added: say which, rather than crash somewhere in the window.
    if (!field)
        qFatal("setting %s has no row in the form-field table", qPrintable(settingName(setting)));
    // qFatal() does not return, so the pointer is never null here.
    return *field;
}

} // namespace

void setUpFormFields(Ui::VireoConfig &form)
{
    for (const FormField &field : formFields) {
        // The size of a key comes from the settings table, so the form and the table cannot
        // disagree about it.
        const SettingRow &row = settingRow(field.setting);
        if (row.kind != ValueKind::Key)
            continue;
        // The row's minimum counts hexadecimal digits, two to a byte: 12 digits make 6 bytes. The
        // search takes the first hex field inside the holder, so a key's group should contain just
        // one.
        if (auto *key = field.holder(form)->findChild<QHexLineEdit *>())
            key->setByteCount(row.min / 2);
    }
}

// Runs the take function of each row, including those whose widgets are disabled or on the hidden
// output page. Both interface settings are filled from the one selector.
ReaderConfig configFromForm(const Ui::VireoConfig &form)
{
    ReaderConfig c;
    for (const FormField &field : formFields)
        field.take(form, c);
    // Every setting is marked present regardless of the firmware; a caller that needs only the
    // supported ones has to narrow the set itself.
    c.present = allSettings();
    return c;
}

void applyToForm(Setting setting, const ReaderConfig &config, Ui::VireoConfig &form)
{
    // The present set of the configuration is not consulted, so a setting that was never read
    // would show its default value.
    formField(setting).show(config, form);
}

void applyAvailability(Setting setting, bool available, Ui::VireoConfig &form)
{
    const FormField &field = formField(setting);
    // For the output source the holder is the UID button and the partner the block button, so the
    // two are enabled and disabled together.
    if (field.partner)
        field.partner(form)->setEnabled(available);
    // The host interface and the keyboard output share one holder; calls for both with different
    // answers leave it as the last one says.
    field.holder(form)->setEnabled(available);
}

bool hasFormField(Setting setting)
{
    return findFormField(setting) != nullptr;
}

QVector<Setting> formFieldOrder()
{
    QVector<Setting> order;
    for (const FormField &field : formFields)
        order.append(field.setting);
    return order;
}

QWidget *formHolder(Setting setting, const Ui::VireoConfig &form)
{
    return formField(setting).holder(form);
}

// Gives the limits of a number, or the fixed length of a key as equal minimum and maximum: a key
// of 12 digits yields 12 and 12. On false neither output is written, so the caller must not read
// them.
bool formRange(Setting setting, const Ui::VireoConfig &form, int *min, int *max)
{
    QWidget *holder = formHolder(setting, form);
    if (auto *spin = qobject_cast<QSpinBox *>(holder)) {
        *min = spin->minimum();
        *max = spin->maximum();
        return true;
    }
    // The holder may be the hex field itself or, as with the Classic key, a group around it, so
    // the cast is tried before the children are searched.
    auto *key = qobject_cast<QHexLineEdit *>(holder);
    if (!key)
        key = holder->findChild<QHexLineEdit *>();
    // Check boxes, radio buttons and selectors end here, as they have no range.
    if (!key)
        return false;
    *min = *max = key->digitCount();
    return true;
}

QString settingLabel(Setting setting)
{
    // Translated before the colon is removed, so the test applies to the words the user sees:
    // "Scan Interval:" gives "Scan Interval", and a translation without a colon stays whole.
    QString label = QCoreApplication::translate("VireoConfig", formField(setting).label);
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label;
}
