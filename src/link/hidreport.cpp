// The HID report protocol: one 64-byte output report per command, answers
// polled every 50 ms, and the read and write chains in which each answer's
// handler stores what it received and sends the next command.

#include "capabilities.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QtEndian>

#include <hidapi.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Command codes; an answer echoes the code of the command it answers.
enum HidCmd : quint8 {
    Version = 0x01,
    Led = 0x30,
    Buzzer = 0x31,
    Gain = 0x32,
    Interval = 0x33,
    Keys = 0x34,
    Capitalize = 0x35,
    AppendReturn = 0x36,
    Sak = 0x37,
    UidOrBlock = 0x38,
    BlockNumber = 0x39,
    FormatLine = 0x3A,
    EndWrite = 0x3F,
    ScanMode = 0x41,
    HfFrontEnd = 0x42,
    EmFrontEnd = 0x43,
    Interface = 0x44,
    Upgrade = 0x81,
};

// Report layout: both directions carry report id 2 and the command code first.
constexpr quint8 ReportId = 2;
constexpr int ReportSize = 64;
constexpr int OutDataOffset = 2;
constexpr int OutDataSize = ReportSize - OutDataOffset; // 62
constexpr int InStatusOffset = 2;
constexpr int InDataOffset = 6;
constexpr int InDataSize = ReportSize - InDataOffset; // 58
constexpr int VersionTextMax = InDataSize - 1;        // the length byte comes first

// Polls allowed between a send and its answer (9 x 50 ms).
constexpr int ReplyPolls = 9;

// Data bytes of the switch-like settings.
constexpr quint8 AskState = 0;
constexpr quint8 SwitchOn = 1;
constexpr quint8 SwitchOff = 2;
constexpr quint8 KeysQuery = 0x3F;
constexpr quint8 BlockNumberPrefix = 0x31;
constexpr quint8 FormatLinePrefix = 0x01;

// Type letters of the card-key command.
constexpr quint8 ClassicKeyA = 'A';
constexpr quint8 ClassicKeyB = 'B';
constexpr quint8 UltralightKey = 'U';
constexpr quint8 PlusKey = 'X';
constexpr quint8 KeyRefused = 'P';
constexpr int ClassicKeyBytes = 6;
constexpr int UltralightKeyBytes = 4;
constexpr int PlusKeyBytes = 16;

quint8 switchValue(bool on)
{
    return on ? SwitchOn : SwitchOff;
}

QByteArray bytes(std::initializer_list<quint8> values)
{
    QByteArray data;
    for (quint8 value : values)
        data += char(value);
    return data;
}

QString keyText(const quint8 *bytes, int count)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), count).toHex().toUpper();
}

QByteArray keyData(quint8 type, const QString &hexText)
{
    return QByteArray(1, char(type)) + QByteArray::fromHex(hexText.toLatin1());
}

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

bool VireoConfig::hidSend(quint8 command, const QByteArray &data)
{
    outReport[0] = ReportId;
    outReport[1] = command;
    // Bytes past the data are cleared too, so no earlier key bytes linger in the buffer.
    std::fill(outReport.begin() + OutDataOffset, outReport.end(), 0);
    std::memcpy(outReport.data() + OutDataOffset, data.constData(), std::min<int>(data.size(), OutDataSize));
    replyCountdown = ReplyPolls;
    awaitedAnswer = command;
    if (!hidDevice)
        return false;
    return hid_write(hidDevice, outReport.data(), outReport.size()) > ReportSize - 1;
}

bool VireoConfig::hidSendValue(quint8 command, quint8 value)
{
    return hidSend(command, QByteArray(1, char(value)));
}

void VireoConfig::hidStartRead()
{
    hidSend(HidCmd::Version, {});
}

// writeInProgress is already 1, so the version answer opens the write chain.
void VireoConfig::hidStartWrite()
{
    hidSend(HidCmd::Version, {});
}

// The reader leaves for its boot loader at once; no answer comes.
void VireoConfig::hidUpgrade()
{
    hidSend(HidCmd::Upgrade, {});
}

// One poll step. Input reports are not signalled, so the window timer asks for
// one each time and counts down the polls left for the outstanding answer.
void VireoConfig::timerEvent(QTimerEvent *)
{
    if (!hidDevice)
        return;
    const int received = hid_read(hidDevice, inReport.data(), inReport.size());
    if (received < 0) {
        hid_close(hidDevice);
        hidDevice = nullptr;
        QMessageBox::critical(this, tr("Vireo Config"), tr("Device communication error"));
        QCoreApplication::quit();
        return;
    }
    // A report too short to hold its status is no answer: a missing status must not read as success.
    // Nor is a report for another command than the one sent: taken as an answer it would stop the
    // countdown or carry the chain on from the wrong step.
    if (received >= InDataOffset && inReport[0] == ReportId && inReport[1] == awaitedAnswer) {
        // A short report must not be read together with the tail of the previous one.
        std::fill(inReport.begin() + std::min(received, ReportSize), inReport.end(), 0);
        replyCountdown = 0;
        awaitedAnswer = NoAnswerAwaited;
        const quint32 status = qFromLittleEndian<quint32>(inReport.data() + InStatusOffset);
        hidParse(inReport[1], status, inReport.data() + InDataOffset);
        return;
    }
    // Nothing waiting, or a report that is no answer.
    if (replyCountdown > 0 && --replyCountdown == 0)
        uart_nack();
}

// Each answer stores its value in the form, then sends the next command of the
// read or the write chain. The cases follow the chain's order.
void VireoConfig::hidParse(quint8 command, quint32 status, const quint8 *data)
{
    const bool writing = writeInProgress != 0;
    // Asked when needed: the version answer changes the firmware the rules look at.
    const auto has = [this](int flags) { return hasCapabilities(firmwareVersion, flags); };

    // A set command the reader refused ends the write before the commit, so nothing half
    // written is kept; the version query that opens the write sets nothing.
    if (writing && status != 0 && command != HidCmd::Version) {
        statusBar()->showMessage(tr("Config write error %1").arg(status));
        return;
    }

    switch (command) {
    case HidCmd::Version:
        hidApplyVersion(data);
        if (writing) {
            if (has(HF_Reader | EM_Reader))
                hidSendValue(HidCmd::EmFrontEnd, switchValue(ui->emCheck->isChecked()));
            else
                hidWriteIndicators();
        } else {
            settleFrontEnds();
            if (has(HF_Reader | EM_Reader))
                hidSendValue(HidCmd::EmFrontEnd, AskState);
            else
                hidReadIndicators();
        }
        break;

    case HidCmd::EmFrontEnd:
        if (!has(HF_Reader | EM_Reader))
            break;
        ui->emCheck->setChecked(data[0] != 0);
        if (writing) {
            hfRetryCount = 0;
            hidSendValue(HidCmd::HfFrontEnd, switchValue(ui->hfCheck->isChecked()));
        } else {
            hidSendValue(HidCmd::HfFrontEnd, AskState);
        }
        break;

    case HidCmd::HfFrontEnd:
        // While writing the answer is only compared, whatever the front ends; while
        // reading it is taken only from readers that can switch both.
        if (writing) {
            // Firmware 2 may not take the 13.56 MHz switch at the first attempt: repeat it once.
            const bool reported = data[0] != 0;
            if (hfRetryCount == 0 && firmwareVersion.majorVersion() == 2 && reported != ui->hfCheck->isChecked()) {
                ++hfRetryCount;
                hidSendValue(HidCmd::HfFrontEnd, switchValue(ui->hfCheck->isChecked()));
                break;
            }
            hidWriteIndicators();
        } else if (has(HF_Reader | EM_Reader)) {
            ui->hfCheck->setChecked(data[0] != 0);
            hidReadIndicators();
        }
        break;

    case HidCmd::Led:
        ui->ledCheck->setChecked(data[0] != 0);
        if (writing)
            hidSendValue(HidCmd::Buzzer, switchValue(ui->buzzCheck->isChecked()));
        else if (has(IND_Buzz))
            hidSendValue(HidCmd::Buzzer, AskState);
        else
            hidReadTuning();
        break;

    case HidCmd::Buzzer:
        ui->buzzCheck->setChecked(data[0] != 0);
        if (!writing)
            hidReadTuning();
        else if (has(HF_Reader))
            hidSendValue(HidCmd::Gain, quint8(ui->gainSpin->value()));
        else
            hidWriteInterval();
        break;

    case HidCmd::Gain:
        ui->gainSpin->setValue(data[0]);
        if (writing)
            hidWriteInterval();
        else
            hidSend(HidCmd::Interval, QByteArray(2, 0));
        break;

    case HidCmd::Interval:
        ui->intervalSpin->setValue(data[0] | data[1] << 8);
        if (writing) {
            if (has(HF_Reader))
                hidWriteKey(ui->keyARadio->isChecked() ? ClassicKeyA : ClassicKeyB);
            else
                hidWriteScanMode();
        } else if (has(HF_Reader)) {
            hidSendValue(HidCmd::Keys, KeysQuery);
        } else {
            hidSendValue(HidCmd::ScanMode, AskState);
        }
        break;

    case HidCmd::Keys:
        if (writing)
            hidKeysWritten(data);
        else
            hidKeysRead(data);
        break;

    case HidCmd::ScanMode:
        // Only "manual" is reported as 0; any other value is automatic.
        ui->scanCombo->setCurrentIndex(data[0] == 0 ? 1 : 0);
        if (writing)
            hidSendValue(HidCmd::Capitalize, switchValue(ui->capsCheck->isChecked()));
        else
            hidSendValue(HidCmd::Capitalize, AskState);
        break;

    case HidCmd::Capitalize:
        ui->capsCheck->setChecked(data[0] != 0);
        if (writing) {
            if (legacyFormat)
                hidSendValue(HidCmd::AppendReturn, switchValue(ui->crnlCheck->isChecked()));
            else
                hidWriteFormatLine();
        } else {
            hidSendValue(legacyFormat ? HidCmd::AppendReturn : HidCmd::FormatLine, AskState);
        }
        break;

    case HidCmd::AppendReturn:
        ui->crnlCheck->setChecked(data[0] != 0);
        hidSendValue(HidCmd::Sak, writing ? switchValue(ui->uidsakCheck->isChecked()) : AskState);
        break;

    case HidCmd::Sak:
        ui->uidsakCheck->setChecked(data[0] != 0);
        hidSendValue(HidCmd::UidOrBlock, writing ? switchValue(ui->uidRadio->isChecked()) : AskState);
        break;

    case HidCmd::UidOrBlock:
        if (data[0] != 0)
            ui->uidRadio->setChecked(true);
        else
            ui->blockRadio->setChecked(true);
        if (writing)
            hidSend(HidCmd::BlockNumber, bytes({BlockNumberPrefix, quint8(ui->blockSpin->value())}));
        else
            hidSendValue(HidCmd::BlockNumber, AskState);
        break;

    case HidCmd::BlockNumber:
        ui->blockSpin->setValue(data[0]);
        if (writing)
            hidWriteInterface();
        else
            readFinished();
        break;

    case HidCmd::FormatLine:
        ui->fmtEdit->setText(QString::fromLatin1(reinterpret_cast<const char *>(data),
                                                 int(qstrnlen(reinterpret_cast<const char *>(data), InDataSize))));
        if (writing)
            hidWriteInterface();
        else
            readFinished();
        break;

    case HidCmd::Interface:
        if (status == 0)
            ui->ifaceCombo->setCurrentIndex(data[0] == SwitchOff ? 1 : 0);
        if (writeInProgress == 1)
            hidSend(HidCmd::EndWrite, {});
        break;

    case HidCmd::EndWrite:
        if (status == 0) {
            statusBar()->showMessage(tr("Configuration has been written"));
            ui->mainToolBar->setEnabled(true);
        } else {
            statusBar()->showMessage(tr("Config write error %1").arg(status));
        }
        break;

    default:
        // Unknown codes (and the upgrade command, which has no answer) are ignored.
        break;
    }
}

// Stores the version answer and applies it to the form. The form rebuilds the
// host-interface selector; during a write the user's choice in it is what 68
// will send, so it is kept whenever the selector offers the same entries again.
void VireoConfig::hidApplyVersion(const quint8 *data)
{
    const int length = std::min<int>(data[0], VersionTextMax);
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), length);

    const QStringList entriesBefore = itemTexts(ui->ifaceCombo);
    const int choiceBefore = ui->ifaceCombo->currentIndex();

    setFirmware(firmwareFromHidText(text), text);
    updateDeviceInfo();

    if (writeInProgress != 0 && choiceBefore >= 0 && itemTexts(ui->ifaceCombo) == entriesBefore)
        ui->ifaceCombo->setCurrentIndex(choiceBefore);
}

// The indicator step of a read: LED, else buzzer, else the tuning step.
void VireoConfig::hidReadIndicators()
{
    if (hasCapability(firmwareVersion, IND_Led))
        hidSendValue(HidCmd::Led, AskState);
    else if (hasCapability(firmwareVersion, IND_Buzz))
        hidSendValue(HidCmd::Buzzer, AskState);
    else
        hidReadTuning();
}

// The tuning step of a read: gain on 13.56 MHz readers, else the scan interval.
void VireoConfig::hidReadTuning()
{
    if (hasCapabilities(firmwareVersion, HF_Reader))
        hidSendValue(HidCmd::Gain, AskState);
    else
        hidSend(HidCmd::Interval, QByteArray(2, 0));
}

void VireoConfig::hidWriteIndicators()
{
    if (hasCapability(firmwareVersion, IND_Led))
        hidSendValue(HidCmd::Led, switchValue(ui->ledCheck->isChecked()));
    else
        hidSendValue(HidCmd::Buzzer, switchValue(ui->buzzCheck->isChecked()));
}

void VireoConfig::hidWriteInterval()
{
    const int interval = ui->intervalSpin->value();
    hidSend(HidCmd::Interval, bytes({quint8(interval & 0xFF), quint8(interval >> 8 & 0xFF)}));
}

void VireoConfig::hidWriteScanMode()
{
    hidSendValue(HidCmd::ScanMode, ui->scanCombo->currentIndex() == 0 ? SwitchOn : SwitchOff);
}

// The line goes out with a terminating zero unless it fills the firmware's limit.
void VireoConfig::hidWriteFormatLine()
{
    const QByteArray line = ui->fmtEdit->text().toLatin1();
    QByteArray data = char(FormatLinePrefix) + line;
    if (line.size() < maxFormatLength(firmwareVersion))
        data += '\0';
    hidSend(HidCmd::FormatLine, data);
}

// The end of a write: the host interface where it can be switched, then the commit.
void VireoConfig::hidWriteInterface()
{
    if (hasCapability(firmwareVersion, IF_Switch))
        hidSendValue(HidCmd::Interface, ui->ifaceCombo->currentIndex() == 0 ? SwitchOn : SwitchOff);
    else
        hidSend(HidCmd::EndWrite, {});
}

void VireoConfig::hidWriteKey(quint8 type)
{
    switch (type) {
    case ClassicKeyA:
    case ClassicKeyB:
        hidSend(HidCmd::Keys, keyData(type, ui->keyEdit->text()));
        break;
    case UltralightKey:
        hidSend(HidCmd::Keys, keyData(type, ui->ulevEdit->text()));
        break;
    case PlusKey:
        hidSend(HidCmd::Keys, keyData(type, ui->keyplusEdit->text()));
        break;
    }
}

// The read answer carries all keys at once: the Classic key with its type,
// then the Ultralight and the Plus key.
void VireoConfig::hidKeysRead(const quint8 *data)
{
    if (data[0] != ClassicKeyA && data[0] != ClassicKeyB) {
        hidRejectKeys();
        return;
    }
    (data[0] == ClassicKeyA ? ui->keyARadio : ui->keyBRadio)->setChecked(true);
    ui->keyEdit->setText(keyText(data + 1, ClassicKeyBytes));
    if (hasCapability(firmwareVersion, MF_Ulev)) {
        ui->ulevGroup->setEnabled(true);
        ui->ulevEdit->setText(keyText(data + 1 + ClassicKeyBytes, UltralightKeyBytes));
    } else {
        ui->ulevGroup->setEnabled(false);
    }
    if (hasCapability(firmwareVersion, MF_Plus)) {
        ui->plusBox->setEnabled(true);
        ui->keyplusEdit->setText(keyText(data + 1 + ClassicKeyBytes + UltralightKeyBytes, PlusKeyBytes));
    }
    hidSendValue(HidCmd::ScanMode, AskState);
}

// While writing, each key is sent on its own and echoed back; the echo's type
// letter decides which key follows.
void VireoConfig::hidKeysWritten(const quint8 *data)
{
    switch (data[0]) {
    case ClassicKeyA:
        ui->keyARadio->setChecked(true);
        ui->keyEdit->setText(keyText(data + 1, ClassicKeyBytes));
        if (firmwareVersion >= QVersionNumber(1, 5, 0))
            hidWriteKey(UltralightKey);
        else
            hidWriteScanMode();
        break;
    case ClassicKeyB:
        ui->keyBRadio->setChecked(true);
        ui->keyEdit->setText(keyText(data + 1, ClassicKeyBytes));
        if (hasCapability(firmwareVersion, MF_Ulev))
            hidWriteKey(UltralightKey);
        else
            hidWriteScanMode();
        break;
    case UltralightKey:
        ui->ulevEdit->setText(keyText(data + 1, UltralightKeyBytes));
        if (hasCapability(firmwareVersion, MF_Plus))
            hidWriteKey(PlusKey);
        else
            hidWriteScanMode();
        break;
    case PlusKey:
        ui->plusBox->setEnabled(true);
        ui->keyplusEdit->setText(keyText(data + 1, PlusKeyBytes));
        hidWriteScanMode();
        break;
    case KeyRefused:
        // The reader turned the key down; the write stops here.
        break;
    default:
        hidRejectKeys();
        break;
    }
}

void VireoConfig::hidRejectKeys()
{
    QMessageBox::warning(this, tr("Mifare Classic Key"), tr("The data reported by the device is invalid"));
}
