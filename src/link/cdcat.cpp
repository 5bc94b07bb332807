// The window's side of the CDC-AT text protocol: framing, line splitting, the
// reply time-out, and the read, write and upgrade exchanges over a serial link.

#include "capabilities.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStatusBar>

namespace {

using Form = Ui::VireoConfig;

// Framing: "AT" + command + CR goes out; lines ending in CR LF come back. Some readers put
// more CRs before the LF: they belong to the line end, not to the line.
const QByteArray commandPrefix = QByteArrayLiteral("AT");
const QByteArray commandEnd = QByteArrayLiteral("\r");
const QByteArray lineEnd = QByteArrayLiteral("\r\n");
constexpr char carriageReturn = '\r';
// Reader lines are a few dozen bytes; anything longer is a faulty device and is dropped
// rather than buffered without end.
constexpr int maxLineLength = 4096;

// Reply lines tested on their raw bytes.
const QByteArray replyOk = QByteArrayLiteral("OK");
const QByteArray replyError = QByteArrayLiteral("ERROR");
const QByteArray serialNumberMark = QByteArrayLiteral("S/N");

// Commands outside the query and write tables.
const QString identifyCommand = QStringLiteral("I");
const QString hfReadBack = QStringLiteral("+h?");
const QString upgradeCommand = QStringLiteral("+X");
const QString commitCommand = QStringLiteral("+P");

const QString switchedOn = QStringLiteral("1");
const QString switchedOff = QStringLiteral("0");

// How long a scanned card stays in the status bar.
constexpr int scannedMessageMs = 2000;

// When a table row applies: the reader has every flag of `required` (none: always)
// and not the flag `excluded` (none: no exclusion).
struct Condition
{
    int required = 0;
    int excluded = 0;
};
const Condition always{};

bool holds(const QVersionNumber &version, Condition condition)
{
    if (condition.required != 0 && !hasCapabilities(version, condition.required))
        return false;
    return condition.excluded == 0 || !hasCapabilities(version, condition.excluded);
}

// The queries of a read, in the order they go out.
struct QueryRow
{
    const char *query;
    Condition when;
};
const QueryRow queryTable[] = {
    {"+m?", {HF_Reader | EM_Reader}},
    {"+h?", {HF_Reader | EM_Reader}},
    {"+L?", {IND_Led}},
    {"+Z?", {IND_Buzz}},
    {"+G?", {HF_Reader}},
    {"+T?", always},
    {"+K?", {HF_Reader}},
    {"+SCAN?", always},
    {"+H?", {IF_Combo}},
    {"+IF?", {IF_Switch, IF_Combo}},
    {"+F?", always},
};

QString onOff(const QAbstractButton *box)
{
    return box->isChecked() ? switchedOn : switchedOff;
}

// The set commands of a write, in the order they go out, each built from the form.
struct WriteRow
{
    Condition when;
    QString (*command)(const Form &ui);
};
const WriteRow writeTable[] = {
    {{HF_Reader | EM_Reader}, [](const Form &ui) { return QStringLiteral("+m%1").arg(onOff(ui.emCheck)); }},
    {{HF_Reader | EM_Reader}, [](const Form &ui) { return QStringLiteral("+h%1").arg(onOff(ui.hfCheck)); }},
    {{IND_Led}, [](const Form &ui) { return QStringLiteral("+L%1").arg(onOff(ui.ledCheck)); }},
    {{IND_Buzz}, [](const Form &ui) { return QStringLiteral("+Z%1").arg(onOff(ui.buzzCheck)); }},
    {{HF_Reader}, [](const Form &ui) { return QStringLiteral("+G=%1").arg(ui.gainSpin->value()); }},
    {{HF_Reader},
     [](const Form &ui) {
         const QString keyType = ui.keyBRadio->isChecked() ? QStringLiteral("B") : QStringLiteral("A");
         return QStringLiteral("+K%1%2").arg(keyType, ui.keyEdit->text());
     }},
    {{HF_Reader | MF_Ulev}, [](const Form &ui) { return QStringLiteral("+KU") + ui.ulevEdit->text(); }},
    {{HF_Reader | MF_Plus}, [](const Form &ui) { return QStringLiteral("+KX") + ui.keyplusEdit->text(); }},
    {always, [](const Form &ui) { return QStringLiteral("+T%1").arg(ui.intervalSpin->value()); }},
    {always,
     [](const Form &ui) { return QStringLiteral("+SCAN%1").arg(ui.scanCombo->currentIndex() == 0 ? "2" : "0"); }},
    // The format line goes out unchanged, even when empty.
    {always, [](const Form &ui) { return QStringLiteral("+F=") + ui.fmtEdit->text(); }},
    {{IF_Switch},
     [](const Form &ui) { return QStringLiteral("+IF=%1").arg(ui.ifaceCombo->currentIndex() == 0 ? "H" : "C"); }},
    {{IF_Combo, IF_Switch},
     [](const Form &ui) { return QStringLiteral("+H%1").arg(ui.ifaceCombo->currentIndex() == 0 ? "1" : "0"); }},
    {always, [](const Form &) { return commitCommand; }},
};

// Answers of a read, matched by their shape: a prefix, then a test on the whole line.
// `value` is the rest of the line after the prefix.
struct AnswerRow
{
    const char *prefix;
    bool (*fits)(const QString &line);
    void (*apply)(Form &ui, const QString &value);
};

bool anyLength(const QString &)
{
    return true;
}
// Key lines have a fixed length and carry hexadecimal digits only: anything else in a key
// field would be sent back to the reader as the key by the next write. "+A=" or "+B="
// starts no Classic key.
bool isKeyLine(const QString &line, int length)
{
    if (line.size() != length)
        return false;
    for (int i = 2; i < length; ++i) {
        const ushort c = line.at(i).unicode();
        const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hexDigit)
            return false;
    }
    return true;
}
bool isClassicKeyLine(const QString &line)
{
    return isKeyLine(line, 14);
}
bool isUltralightKeyLine(const QString &line)
{
    return isKeyLine(line, 10);
}
bool isPlusKeyLine(const QString &line)
{
    return isKeyLine(line, 34);
}

const AnswerRow answerTable[] = {
    {"+L", anyLength, [](Form &ui, const QString &value) { ui.ledCheck->setChecked(value == switchedOn); }},
    {"+Z", anyLength, [](Form &ui, const QString &value) { ui.buzzCheck->setChecked(value == switchedOn); }},
    {"+m", anyLength, [](Form &ui, const QString &value) { ui.emCheck->setChecked(value == switchedOn); }},
    {"+h", anyLength, [](Form &ui, const QString &value) { ui.hfCheck->setChecked(value == switchedOn); }},
    {"+G=", anyLength, [](Form &ui, const QString &value) { ui.gainSpin->setValue(value.toInt()); }},
    {"+A", isClassicKeyLine,
     [](Form &ui, const QString &value) {
         ui.keyARadio->setChecked(true);
         ui.keyEdit->setText(value);
     }},
    {"+B", isClassicKeyLine,
     [](Form &ui, const QString &value) {
         ui.keyBRadio->setChecked(true);
         ui.keyEdit->setText(value);
     }},
    {"+U", isUltralightKeyLine,
     [](Form &ui, const QString &value) {
         ui.ulevGroup->setEnabled(true);
         ui.ulevEdit->setText(value);
     }},
    {"+X", isPlusKeyLine,
     [](Form &ui, const QString &value) {
         ui.plusBox->setEnabled(true);
         ui.keyplusEdit->setText(value);
     }},
    {"+T", anyLength, [](Form &ui, const QString &value) { ui.intervalSpin->setValue(value.toInt()); }},
    {"+SCAN=", anyLength,
     [](Form &ui, const QString &value) { ui.scanCombo->setCurrentIndex(value == QLatin1String("0") ? 1 : 0); }},
    {"+H", anyLength,
     [](Form &ui, const QString &value) { ui.ifaceCombo->setCurrentIndex(value == switchedOn ? 0 : 1); }},
    {"+IF=", anyLength,
     [](Form &ui, const QString &value) {
         const bool cdc = value == QLatin1String("C") || value == QLatin1String("c");
         ui.ifaceCombo->setCurrentIndex(cdc ? 1 : 0);
     }},
    {"+F=", anyLength, [](Form &ui, const QString &value) { ui.fmtEdit->setText(value); }},
};

// Any other line starting with this is an answer the program does not use.
const QLatin1Char answerMark('+');

} // namespace

void VireoConfig::uart_send(const QString &command)
{
    const QByteArray frame = commandPrefix + command.toLatin1() + commandEnd;
    // A running timer keeps counting from the oldest command still without a reply line.
    if (!replyTimer.isActive())
        replyTimer.start();
    if (uart.write(frame) == frame.size())
        uart.flush();
}

void VireoConfig::uart_readyRead()
{
    uart_receive(uart.readAll());
}

void VireoConfig::uart_receive(const QByteArray &bytes)
{
    rxBuffer.append(bytes);
    // Each line leaves the buffer before it is interpreted: a message box shown for it
    // runs a nested event loop that may come back here with more input.
    int end;
    while ((end = rxBuffer.indexOf(lineEnd)) >= 0) {
        QByteArray line = rxBuffer.left(end);
        rxBuffer.remove(0, end + lineEnd.size());
        if (rxDroppingLine) {
            // The end of a line whose start has already been dropped.
            rxDroppingLine = false;
            continue;
        }
        while (line.endsWith(carriageReturn))
            line.chop(1);
        if (line.isEmpty() || line.size() > maxLineLength)
            continue;
        replyTimer.stop();
        uart_processLine(line);
        // A line that did not move the exchange on (a value before its "OK", a line the
        // program does not use) must not leave it waiting without a time-out.
        if (atPhase != Idle && uart.isOpen() && !replyTimer.isActive())
            replyTimer.start();
    }
    if (rxDroppingLine || rxBuffer.size() > maxLineLength)
        dropOverlongLine();
}

void VireoConfig::dropOverlongLine()
{
    // Keep a trailing CR: its LF may be the next byte to arrive and end the dropped line.
    rxBuffer = rxBuffer.endsWith(carriageReturn) ? QByteArray(1, carriageReturn) : QByteArray();
    rxDroppingLine = true;
}

void VireoConfig::uart_processLine(const QByteArray &line)
{
    if (atPhase == Idle) {
        if (!line.startsWith(answerMark.toLatin1()))
            showScannedCard(line);
        return;
    }
    if (line == replyOk) {
        acknowledged();
        return;
    }
    if (line == replyError) {
        failLink(tr("Device communication error"));
        return;
    }
    // While set commands are acknowledged only "OK" and "ERROR" matter.
    if (writeInProgress)
        return;
    switch (atPhase) {
    case Identify:
        identifyLine(line);
        break;
    case Query:
        queryAnswer(line);
        break;
    case VerifyHf:
        verifyHfLine(line);
        break;
    default:
        break;
    }
}

void VireoConfig::acknowledged()
{
    if (writeInProgress) {
        if (!commandQueue.isEmpty()) {
            uart_send(commandQueue.takeFirst());
        } else if (atPhase == Write && firmwareVersion.majorVersion() == 2 &&
                   hasCapabilities(firmwareVersion, HF_Reader | EM_Reader)) {
            // Firmware 2 may not keep the 13.56 MHz switch: read it back before calling the write done.
            writeInProgress = 0;
            atPhase = VerifyHf;
            uart_send(hfReadBack);
        } else {
            writeFinished();
        }
        return;
    }
    if (atPhase == Query) {
        if (!commandQueue.isEmpty())
            uart_send(commandQueue.takeFirst());
        else
            readFinished();
    } else if (atPhase == VerifyHf) {
        // The read-back agreed with the form: nothing to correct.
        writeFinished();
    }
}

void VireoConfig::identifyLine(const QByteArray &line)
{
    QVersionNumber version;
    QString text;
    if (firmwareFromCdcLine(QString::fromLatin1(line), &version, &text)) {
        setFirmware(version, text);
        updateDeviceInfo();
        return;
    }
    if (!line.contains(serialNumberMark))
        return;

    atPhase = Query;
    // The text protocol has no capitalization setting.
    ui->capsCheck->setChecked(false);
    ui->capsCheck->setEnabled(false);
    settleFrontEnds();
    for (const QueryRow &row : queryTable) {
        if (holds(firmwareVersion, row.when))
            commandQueue.append(QLatin1String(row.query));
    }
    // The first query goes out on the "OK" that closes the identification reply.
}

void VireoConfig::queryAnswer(const QByteArray &raw)
{
    // Latin-1, as the set commands go out: a format line comes back as it was written.
    const QString line = QString::fromLatin1(raw);
    for (const AnswerRow &row : answerTable) {
        const QLatin1String prefix(row.prefix);
        if (line.startsWith(prefix) && row.fits(line)) {
            row.apply(*ui, line.mid(prefix.size()));
            return;
        }
    }
    if (!line.startsWith(answerMark))
        showScannedCard(raw);
}

void VireoConfig::verifyHfLine(const QByteArray &raw)
{
    const QLatin1String hfAnswer("+h");
    const QString line = QString::fromLatin1(raw);
    if (!line.startsWith(hfAnswer))
        return;
    const bool readerHasHf = line.mid(hfAnswer.size()) == switchedOn;
    if (readerHasHf == ui->hfCheck->isChecked())
        return;
    // Queued rather than sent at once, so that it goes out after the read-back's own "OK"
    // and that "OK" is not mistaken for the correction's. The correction is committed too,
    // or the reader would lose it at the next power-off.
    writeInProgress = 1;
    commandQueue.append(QStringLiteral("+h%1").arg(onOff(ui->hfCheck)));
    commandQueue.append(commitCommand);
}

void VireoConfig::writeFinished()
{
    atPhase = Idle;
    statusBar()->showMessage(tr("Configuration has been written"));
    ui->mainToolBar->setEnabled(true);
}

void VireoConfig::showScannedCard(const QByteArray &line)
{
    statusBar()->showMessage(tr("Scanned: %1").arg(QString::fromUtf8(line)), scannedMessageMs);
}

void VireoConfig::failLink(const QString &text)
{
    // The box runs an event loop of its own: a late reply or a second failure arriving
    // meanwhile must neither carry the exchange on nor bring up another box.
    dropLink();
    QMessageBox::critical(this, tr("Vireo Config"), text);
    QCoreApplication::quit();
}

void VireoConfig::uart_nack()
{
    failLink(tr("The device is not responding"));
}

void VireoConfig::readFinished()
{
    statusBar()->showMessage(tr("Config read"));
    ui->mainToolBar->setEnabled(true);
    atPhase = Idle;
}

void VireoConfig::uart_startRead()
{
    atPhase = Identify;
    commandQueue.clear();
    uart_send(identifyCommand);
}

void VireoConfig::uart_startWrite()
{
    atPhase = Write;
    commandQueue.clear();
    for (const WriteRow &row : writeTable) {
        if (holds(firmwareVersion, row.when))
            commandQueue.append(row.command(*ui));
    }
    uart_send(commandQueue.takeFirst());
}

void VireoConfig::uart_upgrade()
{
    // No reply is awaited: the controller quits right after this.
    uart_send(upgradeCommand);
}
