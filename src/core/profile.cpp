// SPDX-License-Identifier: GPL-3.0-or-later

// The profile file: its settings fields come from the settings table, read by the parser and
// the writer alike, so the two cannot drift apart; then the plan that says what of a profile
// a given reader takes.

#include "profile.h"

#include "jsonkeys.h"
#include "privatefile.h"
#include "readertext.h"
#include "settingtable.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <iterator>
#include <sys/stat.h>

namespace {

// identity() compares this text exactly, so changing it makes every profile saved before
// unreadable.
const QString formatName = QStringLiteral("vireo-reader-profile");
// Each new field bumps the schema; older schemas are migrated here as they come.
constexpr int currentSchema = 1;

// The top-level names profile() accepts. serialiseProfile() writes the same names as literals, so
// a rename has to be made in both places.
const QString formatMember = QStringLiteral("format");
const QString schemaMember = QStringLiteral("schema");
const QString descriptionMember = QStringLiteral("description");
const QString sourceMember = QStringLiteral("source");
const QString settingsMember = QStringLiteral("settings");

// ---- The settings fields ----------------------------------------------------------------

using Kind = ValueKind;

// The section whose values are secrets.
constexpr char secretSection[] = "mifare";

// One member of "settings": in a section object, or directly in "settings" when `section`
// is null. A setting may take two fields (the Classic key and its type): both or neither.
struct Field
{
    const char *section;
    const char *name;
    Setting setting;
    Kind kind;
    // `kind` decides which of these pointers is used: field() and writeField() dereference the one
    // for that kind without a check, so a table row must fill it.
    bool ReaderConfig::*flag = nullptr;
    int ReaderConfig::*number = nullptr;
    QString ReaderConfig::*text = nullptr; // Key and Text
    int min = 0;                           // Number; Key: the digit count
    int max = 0;
    const Choices *choices = nullptr;
};

// The fields of the settings table, in its order: a key's type before the key.
const QVector<Field> &fields()
{
    // Built from the table on the first call and kept; the names are the table's own pointers, not
    // copies.
    static const QVector<Field> all = [] {
        QVector<Field> list;
        for (const SettingRow *row = settingRowsBegin(); row != settingRowsEnd(); ++row) {
            // Such a row yields two fields with one Setting between them. That shared Setting is
            // how pairsComplete() knows they belong together.
            if (row->typeMember)
                list.append(Field{row->section, row->typeMember, row->setting, Kind::Choice, nullptr, nullptr, nullptr,
                                  0, 0, row->choices});
            // In a row with a type member the choices belong to the type field just added, so the
            // second field gets them only when it is a choice itself.
            const Choices *choices = row->kind == Kind::Choice ? row->choices : nullptr;
            list.append(Field{row->section, row->member, row->setting, row->kind, row->flag, row->number, row->text,
                              row->min, row->max, choices});
        }
        return list;
    }();
    return all;
}

// The informational "source" members.
struct SourceField
{
    const char *name;
    QString ProfileSource::*member;
};
// Both source() and serialiseProfile() walk this table; its order is the order of the members in a
// written file.
const SourceField sourceFields[] = {
    {"serial", &ProfileSource::serial},   {"link", &ProfileSource::link},       {"firmware", &ProfileSource::firmware},
    {"savedBy", &ProfileSource::savedBy}, {"savedAt", &ProfileSource::savedAt},
};

// ---- Reading -----------------------------------------------------------------------------

QString joinPath(const QString &parent, const QString &name)
{
    // "settings" and "mifare" give "settings.mifare"; an empty parent, as for top-level members,
    // adds no dot.
    return parent.isEmpty() ? name : parent + QLatin1Char('.') + name;
}

// The article is part of the result because wrongType() puts it straight into "expected ..., found
// ...".
QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

QString numberText(double value)
{
    // The shortest digits that read back as the same double: 0.1 is shown as 0.1, without rounding
    // noise.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// ASCII digits only. QChar::isDigit() would also let through the digits of other scripts.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Collects the first error; every check returns false once one is found.
class Reader
{
public:
    explicit Reader(ProfileError *error) : error(error) {}

    // The file's own text in a message (a name, a value) is shown escaped: a terminal or a log
    // takes no control character from a profile.
    bool fail(const QString &path, const QString &message)
    {
        // With a null `error` the caller learns only that parsing failed.
        if (error)
            *error = ProfileError{ReaderText::printable(path), ReaderText::printable(message)};
        return false;
    }

    bool wrongType(const QString &path, const QString &expected, const QJsonValue &found)
    {
        return fail(path, QStringLiteral("expected %1, found %2").arg(expected, typeName(found)));
    }

    // Every member of `object` must be one of `known`.
    bool onlyKnown(const QJsonObject &object, const QString &path, const QStringList &known)
    {
        // QJsonObject iterates by sorted name, so of several unknown members the one reported is
        // the first in that order, not the first in the file.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!known.contains(it.key()))
                return fail(joinPath(path, it.key()), QStringLiteral("unknown field"));
        }
        return true;
    }

    bool object(const QJsonValue &value, const QString &path, QJsonObject *out)
    {
        if (!value.isObject())
            return wrongType(path, QStringLiteral("an object"), value);
        *out = value.toObject();
        return true;
    }

    bool string(const QJsonValue &value, const QString &path, QString *out)
    {
        if (!value.isString())
            return wrongType(path, QStringLiteral("a string"), value);
        *out = value.toString();
        return true;
    }

    // Both bounds are included. JSON has a single number type, so 5.0 is taken as 5 while 5.5 is
    // refused. The range is tested before the conversion, so the cast to int cannot overflow.
    bool wholeNumber(const QJsonValue &value, const QString &path, int min, int max, int *out)
    {
        if (!value.isDouble())
            return wrongType(path, QStringLiteral("a number"), value);
        const double d = value.toDouble();
        // Written this way round so that a NaN fails too.
        if (!(d >= min && d <= max) || std::floor(d) != d)
            return fail(
                path,
                QStringLiteral("must be a whole number from %1 to %2, not %3").arg(min).arg(max).arg(numberText(d)));
        *out = int(d);
        return true;
    }

    // Checks one value by the field's kind and stores it in `config`. It does not mark the setting
    // as present: settings() does that once this has returned true.
    bool field(const Field &f, const QJsonValue &value, const QString &path, ReaderConfig *config)
    {
        switch (f.kind) {
        case Kind::Flag:
            if (!value.isBool())
                return wrongType(path, QStringLiteral("true or false"), value);
            config->*f.flag = value.toBool();
            return true;
        case Kind::Number:
            return wholeNumber(value, path, f.min, f.max, &(config->*f.number));
        case Kind::Choice:
            return choice(*f.choices, value, path, isSecret(f), config);
        case Kind::Key:
            return key(value, path, f.min, &(config->*f.text));
        case Kind::Text:
            if (!string(value, path, &(config->*f.text)))
                return false;
            // Refused here, before any reader is read: no reader can take it.
            if (f.setting == Setting::FormatLine && formatLineHasControlCharacter(config->*f.text))
                return fail(path, QStringLiteral("has a control character, which the reader cannot take"));
            return true;
        }
        return false;
    }

    // The Mifare settings are the reader's secrets: no message repeats their values.
    static bool isSecret(const Field &f) { return f.section && qstrcmp(f.section, secretSection) == 0; }

    // Names must match exactly, including case; the index of the match is what choices.set()
    // receives. The names passed over are collected on the way, so when none matches the message
    // can list them all, as in: must be "A" or "B".
    bool choice(const Choices &choices, const QJsonValue &value, const QString &path, bool secret, ReaderConfig *config)
    {
        QString text;
        if (!string(value, path, &text))
            return false;
        QStringList names;
        for (int i = 0; i < choices.count; ++i) {
            if (text == QLatin1String(choices.names[i])) {
                choices.set(*config, i);
                return true;
            }
            names << QStringLiteral("\"%1\"").arg(QLatin1String(choices.names[i]));
        }
        const QString allowed = names.join(QStringLiteral(" or "));
        if (secret)
            return fail(path, QStringLiteral("must be %1").arg(allowed));
        return fail(path, QStringLiteral("must be %1, not \"%2\"").arg(allowed, text));
    }

    // Digits are checked before the length, so an empty text passes the first test and is caught
    // by the second. The key is stored in upper case: "a1b2" becomes "A1B2", and the case used in
    // the file makes no difference afterwards.
    bool key(const QJsonValue &value, const QString &path, int digits, QString *out)
    {
        QString text;
        if (!string(value, path, &text))
            return false;
        // Neither the digits nor the character at fault are repeated: the text is a key.
        if (!std::all_of(text.begin(), text.end(), isHexDigit))
            return fail(path, QStringLiteral("must be hex digits (0-9, A-F) only"));
        if (text.size() != digits)
            return fail(path, QStringLiteral("must be %1 hex digits, not %2").arg(digits).arg(text.size()));
        *out = text.toUpper();
        return true;
    }

    // Walks the field table rather than the file's object, so a key's type is handled before its
    // key whatever the order in the file. An absent member is skipped and leaves its setting
    // unmarked in `config`, which keeps it out of the plan and out of a saved profile.
    bool settings(const QJsonObject &object, const QString &path, ReaderConfig *config)
    {
        QStringList topLevel;
        // A section's name is added once for each of its fields; the repeats do no harm because
        // the list is only searched.
        for (const Field &f : fields())
            topLevel << QLatin1String(f.section ? f.section : f.name);
        if (!onlyKnown(object, path, topLevel))
            return false;

        // A section is checked whole (its type, unknown members) when its first field comes up.
        QJsonObject section;
        QString sectionName;
        for (auto f = fields().cbegin(); f != fields().cend(); ++f) {
            QString fieldPath;
            QJsonValue value;
            if (f->section) {
                const QString name = QLatin1String(f->section);
                const QString sectionPath = joinPath(path, name);
                if (name != sectionName) {
                    sectionName = name;
                    // Cleared before the lookup: when the file lacks this section, its fields must
                    // come up undefined and not be searched for in the previous section's members.
                    section = QJsonObject();
                    if (object.contains(name) && !this->section(object.value(name), name, sectionPath, &section))
                        return false;
                }
                fieldPath = joinPath(sectionPath, QLatin1String(f->name));
                value = section.value(QLatin1String(f->name));
            } else {
                fieldPath = joinPath(path, QLatin1String(f->name));
                value = object.value(QLatin1String(f->name));
            }
            // Undefined means the member is absent. A null in the file is a value of the wrong
            // type and goes on to field(), which refuses it.
            if (value.isUndefined())
                continue;
            if (!field(*f, value, fieldPath, config))
                return false;
            // Only after the value was accepted. Either field of a pair sets the mark, so a lone
            // half gets this far and is left to pairsComplete().
            config->mark(f->setting);
        }
        return pairsComplete(object, path, *config);
    }

    bool section(const QJsonValue &value, const QString &name, const QString &path, QJsonObject *out)
    {
        if (!object(value, path, out))
            return false;
        QStringList known;
        // Built from the same table as the values, so a field added there is known here without
        // further change.
        for (const Field &f : fields()) {
            if (f.section && name == QLatin1String(f.section))
                known << QLatin1String(f.name);
        }
        return onlyKnown(*out, path, known);
    }

    // A setting carried by two fields needs both: the Classic key means nothing without its type.
    bool pairsComplete(const QJsonObject &settings, const QString &path, const ReaderConfig &config)
    {
        // Every field of a marked setting must be in the file. If only the key is given, the key
        // marks the setting, its type field is then found missing, and the message names both. A
        // setting with one field passes, as that field is what marked it. This relies on `config`
        // having no marks before settings() ran.
        for (const Field &f : fields()) {
            if (!config.has(f.setting))
                continue;
            // toObject() gives an empty object for an absent section; a section of another type
            // was already refused by section().
            const QJsonObject holder = f.section ? settings.value(QLatin1String(f.section)).toObject() : settings;
            if (holder.contains(QLatin1String(f.name)))
                continue;
            QStringList together;
            for (const Field &other : fields()) {
                if (other.setting == f.setting)
                    together << QLatin1String(other.name);
            }
            const QString sectionPath = f.section ? joinPath(path, QLatin1String(f.section)) : path;
            return fail(joinPath(sectionPath, QLatin1String(f.name)),
                        QStringLiteral("missing: %1 come together").arg(together.join(QStringLiteral(" and "))));
        }
        return true;
    }

    // Each member is optional and may hold any text: these strings inform the user and are not
    // checked further.
    bool source(const QJsonValue &value, ProfileSource *out)
    {
        QJsonObject object;
        // `this->` is needed because the local variable hides the method of the same name.
        if (!this->object(value, sourceMember, &object))
            return false;
        QStringList known;
        for (const SourceField &f : sourceFields)
            known << QLatin1String(f.name);
        if (!onlyKnown(object, sourceMember, known))
            return false;
        for (const SourceField &f : sourceFields) {
            const QJsonValue member = object.value(QLatin1String(f.name));
            if (!member.isUndefined() &&
                !string(member, joinPath(sourceMember, QLatin1String(f.name)), &(out->*f.member)))
                return false;
        }
        return true;
    }

    // What the document is comes first: another file, or a newer schema whose fields we
    // would otherwise call unknown.
    bool identity(const QJsonObject &top)
    {
        if (!top.contains(formatMember))
            return fail(formatMember, QStringLiteral("missing: not a reader profile"));
        QString format;
        if (!string(top.value(formatMember), formatMember, &format))
            return false;
        if (format != formatName)
            return fail(formatMember, QStringLiteral("must be \"%1\", not \"%2\"").arg(formatName, format));

        const QJsonValue schema = top.value(schemaMember);
        if (schema.isUndefined())
            return fail(schemaMember, QStringLiteral("missing"));
        if (!schema.isDouble())
            return wrongType(schemaMember, QStringLiteral("a number"), schema);
        const double number = schema.toDouble();
        // A whole number above the current schema, such as 2, gets the advice to upgrade. 1.5, 0
        // and -1 fall through to the next check, which calls them no schema of this format.
        if (number > currentSchema && std::floor(number) == number)
            return fail(schemaMember,
                        QStringLiteral("%1 is newer than the schema this program reads (%2): upgrade vireoctl")
                            .arg(numberText(number))
                            .arg(currentSchema));
        if (number != currentSchema)
            return fail(schemaMember, QStringLiteral("%1 is no schema of this format").arg(numberText(number)));
        return true;
    }

    // Only "format" and "schema" are required. Without "settings" an empty object is passed on,
    // and the profile ends with no setting marked. On failure `out` may be partly filled, so
    // parseProfile() hands in a local one.
    bool profile(const QJsonObject &top, Profile *out)
    {
        if (!identity(top))
            return false;
        if (!onlyKnown(top, QString(), {formatMember, schemaMember, descriptionMember, sourceMember, settingsMember}))
            return false;
        if (top.contains(descriptionMember) &&
            !string(top.value(descriptionMember), descriptionMember, &out->description))
            return false;
        if (top.contains(sourceMember) && !source(top.value(sourceMember), &out->source))
            return false;
        QJsonObject settingsObject;
        if (top.contains(settingsMember) && !object(top.value(settingsMember), settingsMember, &settingsObject))
            return false;
        return settings(settingsObject, settingsMember, &out->settings);
    }

private:
    // Not owned; may be null, and must outlive the reader.
    ProfileError *error;
};

// ---- Writing -----------------------------------------------------------------------------

// JSON text with members in the order given (QJsonObject would sort them), indented as
// QJsonDocument::Indented does.
class Writer
{
public:
    // Opens the top-level object, for which `filled` already holds its first entry. finish()
    // closes it.
    Writer() { out += '{'; }

    // `encodedValue` goes out unchanged, so it must already be valid JSON; the overloads below do
    // the encoding.
    void member(const char *name, const QByteArray &encodedValue)
    {
        next();
        out += quoted(QLatin1String(name)) + ": " + encodedValue;
    }
    void member(const char *name, const QString &value) { member(name, quoted(value)); }
    // A string literal passed as the value would pick this overload and be written as true, since
    // a pointer converts to bool before it converts to QString. Text has to be passed as a
    // QString.
    void member(const char *name, bool value) { member(name, QByteArray(value ? "true" : "false")); }
    void member(const char *name, int value) { member(name, QByteArray::number(value)); }

    void beginObject(const char *name)
    {
        // Called before the new entry is appended, so that the comma and the indentation are those
        // of the enclosing object.
        next();
        out += quoted(QLatin1String(name)) + ": {";
        filled.append(false);
    }
    void endObject()
    {
        // The entry is removed before the line break, which puts the closing brace at the
        // indentation of the enclosing object. An object without members closes on its own line as
        // {}.
        if (filled.takeLast())
            newLine();
        out += '}';
    }

    // To be called once, after each beginObject() has had its endObject(): it removes the last
    // entry of `filled`, and next() and endObject() need one to be there.
    QByteArray finish()
    {
        endObject();
        return out + '\n';
    }

    // A JSON string in UTF-8, quotes included. Only what JSON demands and what would not survive
    // reading back is escaped; other characters stay readable.
    static QByteArray quoted(const QString &text)
    {
        constexpr char16_t byteOrderMark = 0xFEFF;
        QByteArray result = "\"";
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const char16_t u = c.unicode();
            if (u == '"' || u == '\\') {
                result += '\\';
                result += char(u);
            } else if (u == '\n') {
                result += "\\n";
            } else if (u == '\r') {
                result += "\\r";
            } else if (u == '\t') {
                result += "\\t";
            } else if (u < 0x20) {
                result += "\\u" + QByteArray::number(int(u), 16).rightJustified(4, '0');
            } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                // The two halves are one character and have to be converted in one call; the extra
                // step then passes over the second half.
                result += text.mid(i, 2).toUtf8();
                ++i;
            } else if (c.isSurrogate() || u == byteOrderMark) {
                // A lone half of a pair has no UTF-8 form; a byte order mark at the start of a
                // string would be dropped by the reader (Qt's UTF-8 decoding skips it there). The
                // escape keeps either as it was read.
                result += "\\u" + QByteArray::number(int(u), 16).rightJustified(4, '0');
            } else {
                result += QString(c).toUtf8();
            }
        }
        return result + '"';
    }

private:
    void next()
    {
        // The comma is written ahead of a member that has one before it, so the last member leaves
        // none behind, which JSON would not allow.
        if (filled.last())
            out += ',';
        filled.last() = true;
        newLine();
    }
    void newLine()
    {
        out += '\n';
        // Four blanks for each open object: a top-level member gets 4, and a member of a section
        // inside "settings", with three objects open, gets 12.
        out += QByteArray(4 * filled.size(), ' ');
    }

    QByteArray out;
    QVector<bool> filled{false}; // per open object: has it a member yet
};

void writeField(Writer &w, const Field &f, const ReaderConfig &c)
{
    switch (f.kind) {
    case Kind::Flag:
        w.member(f.name, c.*f.flag);
        break;
    case Kind::Number:
        w.member(f.name, c.*f.number);
        break;
    case Kind::Choice:
        // get() gives an index into the names, the counterpart of the set() in Reader::choice(),
        // so a written name reads back as the same choice.
        w.member(f.name, QString::fromLatin1(f.choices->names[f.choices->get(c)]));
        break;
    case Kind::Key:
        // A configuration need not have come through Reader::key(), so the upper case is made sure
        // of here too.
        w.member(f.name, (c.*f.text).toUpper());
        break;
    case Kind::Text:
        w.member(f.name, c.*f.text);
        break;
    }
}

// ---- Planning ----------------------------------------------------------------------------

// A value the reader cannot take, whatever the setting's support.
bool refusal(const ReaderConfig &profile, Setting setting, const QVersionNumber &firmware, Link link, Refusal *out)
{
    *out = Refusal{setting, RefusalReason::FormatLineTooLong, 0};
    switch (setting) {
    case Setting::FormatLine: {
        // The window's Write checks the form's line by the same rule.
        const FormatLineCheck check = checkFormatLine(profile.formatLine, firmware, link);
        switch (check.problem) {
        case FormatLineCheck::None:
            return false;
        case FormatLineCheck::TooLong:
            out->reason = RefusalReason::FormatLineTooLong;
            out->limit = check.limit;
            break;
        case FormatLineCheck::OutsideLatin1:
            out->reason = RefusalReason::FormatLineOutsideLatin1;
            break;
        case FormatLineCheck::ControlCharacter:
            out->reason = RefusalReason::FormatLineControlCharacter;
            break;
        }
        return true;
    }
    case Setting::ScanInterval:
        // Set before the test, so `out` means something only when the result is true. An interval
        // of 0 is refused on the HID link; 0 on another link, or 10 on HID, is not.
        out->reason = RefusalReason::ScanIntervalZero;
        return link == Link::Hid && profile.scanIntervalMs == 0;
    default:
        return false;
    }
}

} // namespace

ProfileSource profileSource(Link link, const QString &serial, const QString &firmwareText, const QString &program)
{
    ProfileSource source;
    source.serial = serial;
    source.link = linkName(link);
    source.firmware = firmwareText;
    source.savedBy = program;
    // In UTC, so the text does not depend on the time zone of the machine that saved it.
    source.savedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    return source;
}

bool ProfileSource::isEmpty() const
{
    // Comparing with a default object leaves the list of members to operator==, the one place to
    // extend.
    return *this == ProfileSource();
}

// A new member of ProfileSource has to be compared here too; otherwise isEmpty() overlooks it, and
// serialiseProfile() leaves out a source that has nothing else filled in.
bool ProfileSource::operator==(const ProfileSource &other) const
{
    return serial == other.serial && link == other.link && firmware == other.firmware && savedBy == other.savedBy &&
           savedAt == other.savedAt;
}

bool Profile::hasKeys() const
{
    // Goes by the marks alone, not by the key texts: a marked key counts whatever its text.
    return settings.present & Settings(keySettingsMask);
}

bool Profile::operator==(const Profile &other) const
{
    return description == other.description && source == other.source && settings == other.settings;
}

namespace {

// "line 3, column 7" of a byte offset, as an editor counts: lines from 1, columns in characters.
QString place(const QByteArray &json, int offset)
{
    const QByteArray before = json.left(qBound(0, offset, json.size()));
    const int lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("line %1, column %2")
        .arg(before.count('\n') + 1)
        .arg(QString::fromUtf8(before.mid(lineStart)).size() + 1);
}

} // namespace

QString ProfileError::text() const
{
    // An error without a path concerns the whole document.
    return path.isEmpty() ? message : path + QStringLiteral(": ") + message;
}

bool parseProfile(const QByteArray &json, Profile *out, ProfileError *error)
{
    Reader reader(error);
    QString duplicate;
    // Looked for in the raw text first: QJsonDocument keeps one of two members with the same name,
    // so after parsing the other would be gone without a word.
    if (findDuplicateKey(json, &duplicate))
        return reader.fail(duplicate, QStringLiteral("given twice"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return reader.fail(
            QString(),
            QStringLiteral("not JSON: %1 at %2").arg(parseError.errorString(), place(json, parseError.offset)));
    if (!document.isObject())
        return reader.fail(QString(), QStringLiteral("not a reader profile: the top level is not an object"));
    // Filled on the side and copied out at the end, so a failed parse leaves `*out` as it was.
    Profile profile;
    if (!reader.profile(document.object(), &profile))
        return false;
    *out = profile;
    return true;
}

// Writes the marked settings only, without the keys unless `includeKeys` is set. "settings" is
// there even when nothing is marked, as an empty object, while an empty description or source is
// left out.
QByteArray serialiseProfile(const Profile &profile, bool includeKeys)
{
    Writer w;
    w.member("format", formatName);
    w.member("schema", currentSchema);
    if (!profile.description.isEmpty())
        w.member("description", profile.description);
    if (!profile.source.isEmpty()) {
        w.beginObject("source");
        for (const SourceField &f : sourceFields) {
            // An absent member reads back as empty text, so leaving out an empty one loses
            // nothing.
            if (!(profile.source.*f.member).isEmpty())
                w.member(f.name, profile.source.*f.member);
        }
        w.endObject();
    }

    Settings wanted = profile.settings.present;
    // Taking away the mark is enough, since the loop below skips unmarked settings. A key's type
    // shares the key's Setting and goes with it.
    if (!includeKeys)
        wanted &= ~Settings(keySettingsMask);
    w.beginObject("settings");
    // The section now open in the output, or null. A section's fields must be neighbours in the
    // table: one that came up again after another would be written twice, and parseProfile()
    // refuses a name given twice.
    const char *openSection = nullptr;
    for (const Field &f : fields()) {
        if (!wanted.testFlag(f.setting))
            continue;
        // Names are compared as text because equal literals need not have the same address.
        if (openSection && (!f.section || qstrcmp(openSection, f.section) != 0)) {
            w.endObject();
            openSection = nullptr;
        }
        // Opened at its first wanted field, so a section with nothing to write does not appear at
        // all.
        if (f.section && !openSection) {
            w.beginObject(f.section);
            openSection = f.section;
        }
        writeField(w, f, profile.settings);
    }
    // The loop closes a section only when a later field needs it closed; the last one is still
    // open here.
    if (openSection)
        w.endObject();
    w.endObject();
    return w.finish();
}

// `limit` is used for a line that is too long; refusal() leaves it 0 for the other reasons.
QString Refusal::message() const
{
    switch (reason) {
    case RefusalReason::FormatLineTooLong:
        return QStringLiteral("the format line is longer than the %1 characters this firmware takes").arg(limit);
    case RefusalReason::FormatLineOutsideLatin1:
        return QStringLiteral("the format line has a character outside Latin-1, which the reader cannot take");
    case RefusalReason::FormatLineControlCharacter:
        return QStringLiteral("the format line has a control character, which the reader cannot take");
    case RefusalReason::ScanIntervalZero:
        return QStringLiteral("a scan interval of 0 ms cannot be given to a reader on the HID link");
    }
    return QString();
}

ReaderConfig ProfilePlan::apply(const ReaderConfig &reader) const
{
    // planProfile() left only the settings to be written marked in `values`.
    return reader.overlaid(values);
}

// Each marked setting ends in exactly one of firmwareLacks, linkLacks, refused or written;
// writeOnly is a part of written. Support is asked before the value is looked at, so a setting
// this reader lacks is not also reported as refused.
ProfilePlan planProfile(const ReaderConfig &profileSettings, const QVersionNumber &firmware, Link link)
{
    ProfilePlan plan;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (!profileSettings.has(*s))
            continue;
        // The leading :: is needed: the variable being declared already hides the function of the
        // same name.
        const Support support = ::support(*s, firmware, link);
        if (support == Support::FirmwareLacks) {
            plan.firmwareLacks |= *s;
            continue;
        }
        if (support == Support::LinkLacks) {
            plan.linkLacks |= *s;
            continue;
        }
        Refusal refused;
        if (refusal(profileSettings, *s, firmware, link, &refused)) {
            plan.refused.append(refused);
            continue;
        }
        plan.written |= *s;
        if (support == Support::WriteOnly)
            plan.writeOnly |= *s;
    }
    // The values are copied whole, including those that will not be written; the marks set next
    // decide which ones count.
    plan.values = profileSettings;
    plan.values.present = plan.written;
    return plan;
}

// `mode` is as filePermissions() returns it, with -1 for a file that could not be examined. An
// empty result means there is nothing to warn about.
QString keyFileModeWarning(const QString &path, int mode, const Profile &profile)
{
    if (!profile.hasKeys())
        return QString();
    if (mode < 0)
        return QStringLiteral("%1 holds reader keys, and who may read it cannot be checked").arg(path);
    // Only the read bits matter: 0620 gives no warning, 0640 names the group, and 0644 names the
    // group and others.
    const bool group = mode & S_IRGRP;
    const bool others = mode & S_IROTH;
    if (!group && !others)
        return QString();
    const QString who = group && others ? QStringLiteral("its group and others")
                        : group         ? QStringLiteral("its group")
                                        : QStringLiteral("others");
    // The mode is shown in octal, padded to four digits, so 0640 appears as chmod users know it
    // and not as 416.
    return QStringLiteral("%1 holds reader keys but is readable by %2 (mode %3): chmod 600 %1")
        .arg(path, who)
        .arg(mode, 4, 8, QLatin1Char('0'));
}
