// SPDX-License-Identifier: GPL-3.0-or-later

// A scan of JSON text by its grammar, keeping nothing but the member names of the objects
// it is in. Where the text breaks the grammar the scan stops: the parser that follows
// reports that better than we could.

#include "jsonkeys.h"

#include <QSet>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Qt's parser refuses deeper nesting anyway; the bound keeps the recursion shallow.
constexpr int maxDepth = 1024;

// "\n" stands for a newline, and so on: the letter after the backslash, and what it means.
constexpr char simpleEscapes[] = "\"\\/bfnrt";
constexpr char simpleEscaped[] = "\"\\/\b\f\n\r\t";

class Scanner
{
public:
    explicit Scanner(const QByteArray &json) : next(json.constData()), end(json.constData() + json.size()) {}

    // False when the scan stops: a duplicate found (`duplicate` set) or the text broken.
    bool value(const QString &path, int depth)
    {
        space();
        if (next == end)
            return false;
        switch (*next) {
        case '{':
            return depth < maxDepth && object(path, depth + 1);
        case '[':
            return depth < maxDepth && array(path, depth + 1);
        case '"':
            return string(nullptr);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool found = false;
    QString duplicate;

private:
    static QString member(const QString &path, const QString &name)
    {
        return path.isEmpty() ? name : path + QLatin1Char('.') + name;
    }

    void space()
    {
        while (next != end && (*next == ' ' || *next == '\t' || *next == '\n' || *next == '\r'))
            ++next;
    }

    bool take(char c)
    {
        space();
        if (next == end || *next != c)
            return false;
        ++next;
        return true;
    }

    bool object(const QString &path, int depth)
    {
        ++next; // '{'
        if (take('}'))
            return true;
        QSet<QString> names;
        do {
            QString name;
            space();
            if (!string(&name) || !take(':'))
                return false;
            const QString memberPath = member(path, name);
            if (names.contains(name)) {
                duplicate = memberPath;
                found = true;
                return false;
            }
            names.insert(name);
            if (!value(memberPath, depth))
                return false;
        } while (take(','));
        return take('}');
    }

    bool array(const QString &path, int depth)
    {
        ++next; // '['
        if (take(']'))
            return true;
        int index = 0;
        do {
            if (!value(path + QStringLiteral("[%1]").arg(index++), depth))
                return false;
        } while (take(','));
        return take(']');
    }

    // Decodes into `out` when given: a member name, compared as the parser will see it.
    bool string(QString *out)
    {
        if (next == end || *next != '"')
            return false;
        ++next;
        QByteArray raw;
        const auto flush = [&] {
            if (out && !raw.isEmpty())
                *out += QString::fromUtf8(raw);
            raw.clear();
        };
        while (next != end) {
            const char c = *next++;
            if (c == '"') {
                flush();
                return true;
            }
            // Qt's parser takes control characters as they are; so must we, or a name given
            // twice after one would pass unseen.
            if (c != '\\') {
                if (out)
                    raw += c;
                continue;
            }
            if (next == end)
                return false;
            const char escape = *next++;
            if (escape == 'u') {
                if (end - next < 4 ||
                    !std::all_of(next, next + 4, [](char d) { return std::isxdigit(static_cast<unsigned char>(d)); }))
                    return false;
                flush();
                if (out)
                    *out += QChar(QByteArray(next, 4).toUShort(nullptr, 16));
                next += 4;
                continue;
            }
            const char *simple = escape == '\0' ? nullptr : std::strchr(simpleEscapes, escape);
            if (simple) {
                if (out)
                    raw += simpleEscaped[simple - simpleEscapes];
                continue;
            }
            // Another letter after a backslash stands for itself, as Qt's parser reads it.
            flush();
            if (out)
                *out += QChar(uchar(escape));
        }
        return false;
    }

    bool literal(const char *word)
    {
        const size_t length = std::strlen(word);
        if (size_t(end - next) < length || std::strncmp(next, word, length) != 0)
            return false;
        next += length;
        return true;
    }

    // Loosely: which numbers are well formed is the parser's to say.
    bool number()
    {
        const char *start = next;
        while (next != end && *next != '\0' && std::strchr("+-.eE0123456789", *next))
            ++next;
        return next != start;
    }

    const char *next;
    const char *end;
};

} // namespace

bool findDuplicateKey(const QByteArray &json, QString *path)
{
    // The parser skips a UTF-8 byte order mark.
    const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
    const QByteArray text = json.startsWith(byteOrderMark) ? json.mid(byteOrderMark.size()) : json;
    Scanner scanner(text);
    scanner.value(QString(), 0);
    if (!scanner.found)
        return false;
    *path = scanner.duplicate;
    return true;
}
