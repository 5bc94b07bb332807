// SPDX-License-Identifier: GPL-3.0-or-later

#include "logging.h"

#include <QRegularExpression>

// Debug output is off unless asked for; warnings stay on.
Q_LOGGING_CATEGORY(vireoLinkCdc, "vireo.link.cdc", QtInfoMsg)
Q_LOGGING_CATEGORY(vireoLinkHid, "vireo.link.hid", QtInfoMsg)
Q_LOGGING_CATEGORY(vireoSession, "vireo.session", QtInfoMsg)
Q_LOGGING_CATEGORY(vireoDiscovery, "vireo.discovery", QtInfoMsg)

namespace {
constexpr char hidKeysCommand = 0x34;
constexpr int hidCommandOffset = 1;
// The key bytes follow the type letter: byte 3 on in an output report, byte 7 on in an answer.
constexpr int hidKeyBytesInCommand = 3;
constexpr int hidKeyBytesInAnswer = 7;
} // namespace

QString maskedCdcText(const QByteArray &frame)
{
    QString text = QString::fromLatin1(frame);
    // A key command ("+KA", "+KB", "+KU", "+KX") or a key answer ("+A", "+B", "+U", "+X") with hex digits after it.
    static const QRegularExpression key(QStringLiteral("(\\+K?[ABUX])([0-9A-Fa-f]+)"));
    QRegularExpressionMatch match = key.match(text);
    if (match.hasMatch())
        text.replace(match.capturedStart(2), match.capturedLength(2),
                     QString(match.capturedLength(2), QLatin1Char('*')));
    return text;
}

QString maskedHidReport(const QByteArray &report, bool answer)
{
    const int keysFrom = answer ? hidKeyBytesInAnswer : hidKeyBytesInCommand;
    QByteArray hex = report.toHex(' ').toUpper();
    if (report.size() > hidCommandOffset && report.at(hidCommandOffset) == hidKeysCommand) {
        // Each byte is two digits and a blank in `hex`.
        for (int i = keysFrom; i < report.size(); ++i) {
            hex[i * 3] = '*';
            hex[i * 3 + 1] = '*';
        }
    }
    return QString::fromLatin1(hex);
}
