// SPDX-License-Identifier: GPL-3.0-or-later
#include "resultline.h"

#include "capabilities.h"
#include "commandline.h"
#include "readertext.h"
#include "settingtable.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// Turns a finished JobResult into one line of output, either tab-separated text or a compact JSON
// object. resultLine() reports a write and listLine() an inventory entry; both take the same
// result and share the helpers for placeholders, capabilities and JSON. The text form fills empty
// columns with a dash so that positions hold, while the JSON form keeps raw values. Nothing is
// printed here except the warnings of warnSkipped().
const QString noValue = QStringLiteral("-");
const QChar separator = QLatin1Char('\t');

QStringList capabilities(const QVersionNumber &firmware)
{
    QStringList list;
    if (firmware.isNull())
        return list;
    for (const Capability flag : knownCapabilities()) {
        if (hasCapability(firmware, flag))
            list.append(QLatin1String(capabilityName(flag)));
    }
    return list;
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? noValue : text;
}

// Reader text never adds a column or reaches the terminal raw.
QByteArray textLine(const QStringList &fields)
{
    QStringList shown;
    shown.reserve(fields.size());
    for (const QString &field : fields)
        shown.append(ReaderText::printable(field));
    return shown.join(separator).toUtf8() + '\n';
}

QByteArray jsonLine(const QJsonObject &object)
{
    // The compact form has no line breaks of its own, so the added newline is the only one and
    // each object stays on one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A value in a result line: text quoted as JSON writes it (an empty format line shows), every
// other value as its word or number, "-" when the reader did not report it.
QString valueText(Setting setting, const QJsonValue &value)
{
    if (value.isUndefined())
        return noValue;
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toInt());
    if (settingRow(setting).kind == ValueKind::Text)
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1));
    return value.toString();
}

// "gain 30→40, scanning.intervalMs 100→250"; a key by its name alone.
QString changesText(const QVector<SettingChange> &changes)
{
    QStringList parts;
    for (const SettingChange &change : changes) {
        const QString path = settingPath(change.setting);
        if (isSecretSetting(change.setting))
            parts.append(path + QStringLiteral(" (secret)"));
        else
            parts.append(
                QStringLiteral("%1 %2\u2192%3")
                    .arg(path, valueText(change.setting, change.before), valueText(change.setting, change.after)));
    }
    return parts.join(QStringLiteral(", "));
}

QJsonArray changesJson(const QVector<SettingChange> &changes)
{
    QJsonArray array;
    for (const SettingChange &change : changes) {
        QJsonObject object{{QStringLiteral("setting"), settingPath(change.setting)}};
        if (isSecretSetting(change.setting)) {
            object.insert(QStringLiteral("secret"), true);
        } else {
            object.insert(QStringLiteral("before"), change.before.isUndefined() ? QJsonValue() : change.before);
            object.insert(QStringLiteral("after"), change.after);
        }
        array.append(object);
    }
    return array;
}

QString details(const JobResult &result)
{
    QStringList parts;
    if (!result.reason.isEmpty())
        parts.append(result.reason);
    if (!result.changes.isEmpty())
        parts.append(changesText(result.changes));
    if (!result.skipped.isEmpty())
        parts.append(QStringLiteral("skipped: ") + result.skipped.join(QStringLiteral(", ")));
    if (!result.differs.isEmpty())
        parts.append(QStringLiteral("differs: ") + result.differs.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral("; "));
}

} // namespace

QString statusName(JobStatus status)
{
    switch (status) {
    case JobStatus::Ok:
        return QStringLiteral("OK");
    case JobStatus::Changed:
        return QStringLiteral("CHANGED");
    case JobStatus::Unchanged:
        return QStringLiteral("UNCHANGED");
    case JobStatus::Differs:
        return QStringLiteral("DIFFERS");
    case JobStatus::Failed:
        return QStringLiteral("FAILED");
    case JobStatus::Refused:
        return QStringLiteral("REFUSED");
    case JobStatus::Interrupted:
        return QStringLiteral("INTERRUPTED");
    }
    return QString();
}

QByteArray resultLine(const JobResult &result, bool json)
{
    const double seconds = result.elapsedMs / 1000.0;
    if (json) {
        return jsonLine({
            {QStringLiteral("serial"), result.entry.serial},
            {QStringLiteral("link"), linkName(result.entry.link)},
            {QStringLiteral("node"), result.entry.node},
            {QStringLiteral("firmware"), result.firmwareText},
            {QStringLiteral("result"), statusName(result.status)},
            {QStringLiteral("reason"), result.reason},
            {QStringLiteral("skipped"), QJsonArray::fromStringList(result.skipped)},
            {QStringLiteral("differs"), QJsonArray::fromStringList(result.differs)},
            {QStringLiteral("changes"), changesJson(result.changes)},
            {QStringLiteral("seconds"), seconds},
        });
    }
    const QStringList fields{orDash(result.entry.serial),
                             linkName(result.entry.link),
                             result.entry.node,
                             orDash(result.firmwareText),
                             statusName(result.status),
                             orDash(details(result)),
                             QString::number(seconds, 'f', 2) + QLatin1Char('s')};
    return textLine(fields);
}

QByteArray listLine(const JobResult &result, bool json)
{
    const QStringList caps = capabilities(result.firmware);
    const QString model = result.firmware.isNull() ? QString() : QString::number(result.firmware.microVersion());
    const QString problem = result.status == JobStatus::Ok ? QString() : result.reason;
    if (json) {
        QJsonObject object{
            {QStringLiteral("link"), linkName(result.entry.link)},
            {QStringLiteral("node"), result.entry.node},
            {QStringLiteral("serial"), result.entry.serial},
            {QStringLiteral("firmware"), result.firmwareText},
            {QStringLiteral("capabilities"), QJsonArray::fromStringList(caps)},
        };
        if (!model.isEmpty())
            object.insert(QStringLiteral("model"), result.firmware.microVersion());
        if (!problem.isEmpty())
            object.insert(QStringLiteral("problem"), problem);
        return jsonLine(object);
    }
    QStringList fields{linkName(result.entry.link), result.entry.node, orDash(result.entry.serial),
                       orDash(result.firmwareText), orDash(model),     orDash(caps.join(QLatin1Char(',')))};
    if (!problem.isEmpty())
        fields.append(problem);
    return textLine(fields);
}

QByteArray cardLine(const ReaderEntry &entry, const QString &id, bool incomplete, bool json)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (json) {
        QJsonObject object{{QStringLiteral("serial"), entry.serial},
                           {QStringLiteral("link"), linkName(entry.link)},
                           {QStringLiteral("node"), entry.node},
                           {QStringLiteral("card"), id},
                           {QStringLiteral("time"), time}};
        if (incomplete)
            object.insert(QStringLiteral("incomplete"), true);
        return jsonLine(object);
    }
    QStringList fields{orDash(entry.serial), linkName(entry.link), id, time};
    if (incomplete)
        fields << QStringLiteral("incomplete");
    return textLine(fields);
}

void warnSkipped(const JobResult &result)
{
    // Each warning names its reader, so the messages of several readers can be told apart.
    for (const QString &skip : result.skipped)
        printWarning(QStringLiteral("%1: skipped %2").arg(displayName(result.entry), skip));
}
