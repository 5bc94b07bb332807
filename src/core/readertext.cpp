// SPDX-License-Identifier: GPL-3.0-or-later
#include "readertext.h"

#include "readerids.h"

#include <algorithm>

namespace ReaderText {

namespace {

// What may stand between the mark and the number. A run of these in any mix is skipped, so ": "
// after the mark goes as a whole.
bool isSeparator(char c)
{
    return c == ':' || c == '=' || c == '#' || c == ' ' || c == '\t';
}

// C0, DEL and C1, and the bidirectional marks, embeddings, overrides and isolates, which reorder
// what a terminal shows around them.
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

bool serialFromCdcLine(const QByteArray &line, QString *serial)
{
    const int mark = line.indexOf(ReaderIds::noSerial);
    if (mark < 0)
        return false;
    // The sizeof counts the terminating NUL as well; without the minus one the first character
    // after the mark would be lost.
    int from = mark + int(sizeof ReaderIds::noSerial) - 1;
    while (from < line.size() && isSeparator(line.at(from)))
        ++from;
    int to = line.size();
    // Stops at `from`, so a line with only separators after the mark gives length 0, never a
    // negative one. Only blanks and tabs are cut at this end; a closing ':' stays part of the
    // number.
    while (to > from && (line.at(to - 1) == ' ' || line.at(to - 1) == '\t'))
        --to;
    *serial = QString::fromLatin1(line.constData() + from, to - from);
    return true;
}

QString serialProblem(const QString &serial)
{
    // Exactly maxSerialLength characters still pass.
    if (serial.size() > maxSerialLength) {
        return QStringLiteral("its serial number is longer than %1 characters (%2); refused")
            .arg(maxSerialLength)
            .arg(serial.size());
    }
    return QString();
}

QString printable(const QString &text)
{
    // Most text has nothing to escape: it is returned as it is, without a copy.
    const auto needsEscape = [](QChar c) { return c == QLatin1Char('\\') || isControl(c.unicode()); };
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        // A backslash is no control character, so it needs a case of its own here and a test of
        // its own in needsEscape.
        case '\\':
            shown += QLatin1String("\\\\");
            break;
        case '\t':
            shown += QLatin1String("\\t");
            break;
        case '\r':
            shown += QLatin1String("\\r");
            break;
        case '\n':
            shown += QLatin1String("\\n");
            break;
        default:
            if (c.unicode() > 0xff && isControl(c.unicode()))
                shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else if (isControl(c.unicode()))
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
    }
    return shown;
}

} // namespace ReaderText
