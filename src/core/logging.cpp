// SPDX-License-Identifier: GPL-3.0-or-later

#include "logging.h"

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
    // The first key command ("+KA", "+KB", "+KU", "+KX") or key answer ("+A", "+B", "+U", "+X")
    // with hex digits after it has those digits masked. Scanned by hand: every line of the
    // traffic log passes here, and a regular expression costs the start-up its compilation.
    const auto isKeyType = [](char c) { return c == 'A' || c == 'B' || c == 'U' || c == 'X'; };
    const auto isHexDigit = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    QByteArray text = frame;
    const int size = text.size();
    for (int plus = text.indexOf('+'); plus >= 0; plus = text.indexOf('+', plus + 1)) {
        int type = plus + 1;
        if (type < size && text.at(type) == 'K')
            ++type;
        if (type + 1 >= size || !isKeyType(text.at(type)) || !isHexDigit(text.at(type + 1)))
            continue;
        for (int digit = type + 1; digit < size && isHexDigit(text.at(digit)); ++digit)
            text[digit] = '*';
        break;
    }
    return QString::fromLatin1(text);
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
