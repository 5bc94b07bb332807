// What a reader offers follows from its firmware version alone: these rules
// turn the version the reader reports into capabilities and apply a new
// version to the form.

#include "capabilities.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QRegExp>

namespace {

// Model numbers derived from the model letter; 4-6 are the 2.9-and-later models.
enum Model { ModelF = 0, ModelN = 1, ModelE = 2, ModelM = 3, ModelN29 = 4, ModelE29 = 5, ModelM29 = 6 };

// Longest output-format line the firmware accepts.
constexpr int ShortFormatLine = 32;
constexpr int LongFormatLine = 58;

// HID answers up to this length carry no usable version.
constexpr int ShortestHidVersionText = 3;

int modelNumber(const QVersionNumber &version)
{
    return version.segmentCount() >= 3 ? version.segmentAt(2) : ModelF;
}

// One column per model number, as the capability table reads.
struct ModelCapabilities
{
    bool hf, em, plus, ulev, ifSwitch, ifCombo, led;
};

bool lookUp(const QVersionNumber &version, Capability flag)
{
    const int m = modelNumber(version);
    // Model 0 gained the Plus and Ultralight keys in later firmware; model 5 has the interface switch only on x.0.
    const bool plus = version >= QVersionNumber(1, 6, 0);
    const bool ulev = version >= QVersionNumber(1, 5, 0);
    const bool firstMinor = version.minorVersion() == 0;
    // clang-format off
    const ModelCapabilities table[] = {
        //  HF      EM      Plus    Ulev    Switch      Combo        LED
        {   true,   false,  plus,   ulev,   false,      false,       true  }, // 0: F and unknown letters
        {   true,   false,  true,   true,   false,      false,       false }, // 1: n before 2.9
        {   false,  true,   false,  false,  false,      false,       false }, // 2: e before 2.9
        {   true,   true,   false,  true,   false,      false,       false }, // 3: m before 2.9
        {   true,   false,  true,   true,   false,      true,        true  }, // 4: n from 2.9
        {   false,  true,   false,  false,  firstMinor, !firstMinor, true  }, // 5: e from 2.9
        {   true,   true,   true,   true,   false,      true,        true  }, // 6: m from 2.9
    };
    // clang-format on
    if (m < ModelF || m > ModelM29)
        return false; // no firmware reports such a model
    const ModelCapabilities &c = table[m];
    switch (flag) {
    case HF_Reader:
        return c.hf;
    case EM_Reader:
        return c.em;
    case MF_Plus:
        return c.plus;
    case MF_Ulev:
        return c.ulev;
    case IF_Switch:
        return c.ifSwitch;
    case IF_Combo:
        return c.ifCombo;
    case IND_Led:
        return c.led;
    default:
        return false;
    }
}

} // namespace

int modelFromLetter(int major, int minor, const QString &letter)
{
    const bool newer = major > 2 || (major == 2 && minor == 9);
    if (letter == QLatin1String("m"))
        return newer ? ModelM29 : ModelM;
    if (letter == QLatin1String("n"))
        return newer ? ModelN29 : ModelN;
    if (letter == QLatin1String("e"))
        return newer ? ModelE29 : ModelE;
    return ModelF;
}

bool hasCapability(const QVersionNumber &version, Capability flag)
{
    switch (flag) {
    case IND_Buzz:
        return true;
    case DFU_MS:
        // The only flag that ignores the model number.
        return version.majorVersion() > 2 ||
               (version.majorVersion() == 2 && version.segmentCount() >= 2 && version.minorVersion() > 8);
    case HF_Reader:
    case EM_Reader:
    case MF_Plus:
    case MF_Ulev:
    case IF_Switch:
    case IF_Combo:
    case IND_Led:
        return lookUp(version, flag);
    }
    return false;
}

bool hasCapabilities(const QVersionNumber &version, int flags)
{
    const quint32 set = quint32(flags);
    if (set == 0)
        return false;
    for (int bit = 0; bit < 32; ++bit) {
        const quint32 flag = quint32(1) << bit;
        if ((set & flag) && !hasCapability(version, Capability(flag)))
            return false;
    }
    return true;
}

int maxFormatLength(const QVersionNumber &version)
{
    return version.segmentCount() >= 3 && version.segmentAt(2) >= ModelN29 ? LongFormatLine : ShortFormatLine;
}

bool isLegacyFormat(const QVersionNumber &version)
{
    return version.majorVersion() == 1 && (version.minorVersion() == 0 || version.minorVersion() == 1);
}

QVersionNumber firmwareFromHidText(const QString &text)
{
    const QVersionNumber unrecognised(1, 0, 0);
    if (text.length() < ShortestHidVersionText)
        return unrecognised;
    QRegExp pattern(QStringLiteral("(\\d)\\.(\\d)([A-Za-z])"));
    if (pattern.indexIn(text) < 0)
        return unrecognised;
    const int major = pattern.cap(1).at(0).digitValue();
    const int minor = pattern.cap(2).at(0).digitValue();
    return QVersionNumber(major, minor, modelFromLetter(major, minor, pattern.cap(3)));
}

bool firmwareFromCdcLine(const QString &line, QVersionNumber *version, QString *text)
{
    QRegExp pattern(QStringLiteral("\\d\\.\\d(F|m|n|e)"));
    const int start = pattern.indexIn(line);
    if (start < 0)
        return false;
    const int major = line.at(start).digitValue();
    const int minor = line.at(start + 2).digitValue();
    *version = QVersionNumber(major, minor, modelFromLetter(major, minor, pattern.cap(1)));
    *text = line.mid(start);
    return true;
}

void VireoConfig::setFirmware(const QVersionNumber &version, const QString &text)
{
    firmwareVersion = version;
    versionText = text;
}

void VireoConfig::updateDeviceInfo()
{
    ui->deviceInfoLabel->setText(tr("Connected to: Vireo version ") + versionText);
    ui->statusBar->showMessage(tr("Connected to Vireo v%1").arg(versionText));

    legacyFormat = isLegacyFormat(firmwareVersion);
    ui->outputFormatSelector->setCurrentWidget(legacyFormat ? ui->legacyOutputWidget : ui->formatEditorWidget);

    // A plain version test; the key answers that follow refine it.
    ui->ulevGroup->setEnabled(firmwareVersion >= QVersionNumber(1, 5, 0));
    ui->ledCheck->setEnabled(hasCapability(firmwareVersion, IND_Led));

    if (hasCapability(firmwareVersion, IF_Switch)) {
        ui->ifaceCombo->clear();
        ui->ifaceCombo->addItem(tr("HID"));
        ui->ifaceCombo->addItem(tr("CDC"));
        ui->ifaceCombo->setEnabled(true);
    } else if (hasCapability(firmwareVersion, IF_Combo)) {
        ui->ifaceCombo->clear();
        ui->ifaceCombo->addItem(tr("Keyboard Enabled"));
        ui->ifaceCombo->addItem(tr("Keyboard Blocked"));
        ui->ifaceCombo->setEnabled(true);
    } else {
        ui->ifaceCombo->setEnabled(false);
    }

    if (!hasCapability(firmwareVersion, HF_Reader))
        ui->authTab->setEnabled(false);
}

// At the start of a read: a reader with both front ends lets the user switch them; a
// reader with one has it on for good, and a 125 kHz-only reader has no keys or gain.
void VireoConfig::settleFrontEnds()
{
    if (hasCapabilities(firmwareVersion, HF_Reader | EM_Reader)) {
        ui->emCheck->setEnabled(true);
        ui->hfCheck->setEnabled(true);
    } else if (hasCapability(firmwareVersion, EM_Reader)) {
        ui->emCheck->setChecked(true);
        ui->keyGroup->setEnabled(false);
        ui->ulevGroup->setEnabled(false);
        ui->gainSpin->setEnabled(false);
    } else {
        ui->hfCheck->setChecked(true);
    }
}
