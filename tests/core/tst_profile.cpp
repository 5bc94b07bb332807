// SPDX-License-Identifier: GPL-3.0-or-later

// The profile file: what it reads and refuses, what it writes back, what of it a given
// reader takes, and the private file it is stored in.

#include "capabilities.h"
#include "configprinting.h"
#include "privatefile.h"
#include "profile.h"
#include "readerconfig.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The settings of the design's example: every field there is.
const char fullSettings[] = R"({
    "indicators":     { "led": true, "buzzer": false },
    "rfid":           { "lf125kHz": true, "hf13MHz": true },
    "gain":           30,
    "scanning":       { "mode": "automatic", "intervalMs": 100 },
    "hostInterface":  "hid",
    "keyboardOutput": "enabled",
    "output":         { "capitalize": false, "formatLine": "%UID%" },
    "legacyOutput":   { "source": "uid", "block": 4, "appendReturn": true, "sak": false },
    "mifare":         { "classicKeyType": "A", "classicKey": "FFFFFFFFFFFF", "ultralightKey": "FFFFFFFF",
                        "plusKey": "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF" } })";

// Wraps the text of a settings object in an otherwise valid document. The text goes in as it is,
// so rows can pass duplicate names, wrong types or values out of range, and a refusal can then be
// blamed on the settings alone.
QByteArray document(const QByteArray &settings)
{
    return R"({ "format": "vireo-reader-profile", "schema": 1, "settings": )" + settings + " }";
}

// Parses settings known to be valid. A helper that returns a value cannot use QVERIFY, which
// returns without one, so a failed parse ends the whole run through qFatal, with the parser's own
// message.
ReaderConfig settingsOf(const QByteArray &settings)
{
    Profile profile;
    ProfileError error;
    if (!parseProfile(document(settings), &profile, &error))
        qFatal("test profile does not parse: %s", qPrintable(error.text()));
    return profile.settings;
}

// The design's example as a value, built by hand rather than parsed.
ReaderConfig fullConfig()
{
    ReaderConfig c;
    c.led = true;
    c.buzzer = false;
    c.lf125kHz = true;
    c.hf13MHz = true;
    c.gain = 30;
    c.scanMode = ScanMode::Automatic;
    c.scanIntervalMs = 100;
    c.hostInterface = HostInterface::Hid;
    c.keyboardOutput = KeyboardOutput::Enabled;
    c.capitalize = false;
    c.formatLine = QStringLiteral("%UID%");
    c.outputSource = OutputSource::Uid;
    c.blockNumber = 4;
    c.appendReturn = true;
    c.sak = false;
    c.classicKeyType = 'A';
    c.classicKey = QStringLiteral("FFFFFFFFFFFF");
    c.ultralightKey = QStringLiteral("FFFFFFFF");
    c.plusKey = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    // Assigning a field does not mark it as given; the set in present does. The whole set is
    // marked here at once, and only() later cuts it down.
    c.present = allSettings();
    return c;
}

// A reader whose every value differs from the example's.
ReaderConfig otherReader()
{
    // Has a value for each setting that fullConfig() marks. plan() lays a profile over this
    // reader, and a value equal to the example's would hide a write that did not happen: gain is
    // 20 here and 30 there, so a forgotten write shows.
    return settingsOf(R"({
        "indicators": { "led": false, "buzzer": true }, "rfid": { "lf125kHz": false, "hf13MHz": false },
        "gain": 20, "scanning": { "mode": "manual", "intervalMs": 250 }, "hostInterface": "cdc",
        "keyboardOutput": "blocked", "output": { "capitalize": true, "formatLine": "%SN%" },
        "legacyOutput": { "source": "block", "block": 8, "appendReturn": false, "sak": true },
        "mifare": { "classicKeyType": "B", "classicKey": "000000000000", "ultralightKey": "00000000",
                    "plusKey": "00000000000000000000000000000000" } })");
}

// Narrows the marks and leaves the field values in place. Comparisons therefore have to pass over
// fields outside present: only(full, Setting::Gain) still carries the example's keys and format
// line, yet must match a profile that gives the gain alone.
ReaderConfig only(const ReaderConfig &config, Settings settings)
{
    ReaderConfig c = config;
    c.present = settings;
    return c;
}

// "Led Gain": set comparisons that read well when they fail.
QString names(Settings settings)
{
    // Walks the settings in their fixed order, so equal sets give equal strings however the flags
    // were combined. The empty set gives an empty string, which the tests compare with QString().
    QStringList list;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (settings.testFlag(*s))
            list << settingName(*s);
    }
    return list.join(QLatin1Char(' '));
}

QString describe(const Refusal &r)
{
    // Indexed by the number of the reason, so the names must stand in the order of the
    // enumerators, one for each. A line over a limit of 32 becomes "FormatLine:TooLong:32"; the
    // expected rows have 0 as the limit where the reason is not a length.
    const char *reasons[] = {"TooLong", "OutsideLatin1", "ControlCharacter", "IntervalZero"};
    return QStringLiteral("%1:%2:%3").arg(settingName(r.setting), QLatin1String(reasons[int(r.reason)])).arg(r.limit);
}

QVersionNumber version(const QString &text)
{
    QVersionNumber v;
    QString rest;
    if (!firmwareFromCdcLine(text, &v, &rest))
        qFatal("no version in %s", qPrintable(text));
    return v;
}

const Settings hidLegacyOutputs = Setting::AppendReturn | Setting::Sak | Setting::OutputSource | Setting::BlockNumber;
const Settings keys = Settings(keySettingsMask);

// An unreadable file gives the same empty array as an empty one. That does for the callers here,
// since they expect content that is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writePlain(const QString &path, const QByteArray &data, int mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), qint64(data.size()));
    file.close();
    // The mode is set last and by chmod: the umask would trim a mode given at creation, and a file
    // already made 0400 could not be opened for writing.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

QStringList entries(const QString &directory)
{
    // Hidden brings in dot files, such as a temporary left behind, and System brings in FIFOs,
    // sockets, devices and dangling links. Without these flags a stray entry could escape the
    // comparisons made before and after a write.
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// QTest's data columns hold their values by meta-type, so a type used in addColumn() and QFETCH()
// must be declared first. The macro specialises a template of Qt's and has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(ReaderConfig)
Q_DECLARE_METATYPE(Settings)
Q_DECLARE_METATYPE(Link)
Q_DECLARE_METATYPE(Profile)

class tst_profile : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls a function ending in _data first and then runs the test of the same name once
    // for each row. Here a row pairs the text of a settings object with the config expected from
    // it, values and marks alike.
    void parseValid_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<ReaderConfig>("expected");

        const ReaderConfig full = fullConfig();
        QTest::newRow("every field") << QByteArray(fullSettings) << full;
        QTest::newRow("no settings") << QByteArray("{}") << ReaderConfig();
        QTest::newRow("indicators alone") << QByteArray(R"({ "indicators": { "led": true, "buzzer": false } })")
                                          << only(full, Setting::Led | Setting::Buzzer);
        // Members of a section are optional one by one: buzzer alone marks Buzzer and leaves Led
        // unmarked, rather than filling in a default.
        QTest::newRow("one indicator") << QByteArray(R"({ "indicators": { "buzzer": false } })")
                                       << only(full, Setting::Buzzer);
        QTest::newRow("empty section") << QByteArray(R"({ "rfid": {} })") << ReaderConfig();
        QTest::newRow("rfid alone") << QByteArray(R"({ "rfid": { "lf125kHz": true, "hf13MHz": true } })")
                                    << only(full, Setting::Lf125kHz | Setting::Hf13MHz);
        QTest::newRow("gain alone") << QByteArray(R"({ "gain": 30 })") << only(full, Setting::Gain);
        QTest::newRow("scanning alone") << QByteArray(R"({ "scanning": { "mode": "automatic", "intervalMs": 100 } })")
                                        << only(full, Setting::ScanMode | Setting::ScanInterval);
        QTest::newRow("host interface alone")
            << QByteArray(R"({ "hostInterface": "hid" })") << only(full, Setting::HostInterface);
        QTest::newRow("keyboard output alone")
            << QByteArray(R"({ "keyboardOutput": "enabled" })") << only(full, Setting::KeyboardOutput);
        QTest::newRow("output alone") << QByteArray(R"({ "output": { "capitalize": false, "formatLine": "%UID%" } })")
                                      << only(full, Setting::Capitalize | Setting::FormatLine);
        QTest::newRow("legacy output alone")
            << QByteArray(R"({ "legacyOutput": { "source": "uid", "block": 4, "appendReturn": true, "sak": false } })")
            << only(full, hidLegacyOutputs);
        // The key type has no mark of its own: it shares Setting::ClassicKey with the key, and the
        // parser takes the two together or not at all.
        QTest::newRow("mifare alone") << QByteArray(R"({ "mifare": { "classicKeyType": "A",
                                             "classicKey": "FFFFFFFFFFFF", "ultralightKey": "FFFFFFFF",
                                             "plusKey": "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF" } })")
                                      << only(full, keys);

        // The second word of each choice, since the example uses the first: a parser that ignored
        // the text and kept the first would pass the rows above. otherReader() also sets gain and
        // more, which only() unmarks because this text does not give them.
        ReaderConfig other = otherReader();
        QTest::newRow("the other choices")
            << QByteArray(R"({ "scanning": { "mode": "manual" },
                                                  "hostInterface": "cdc", "keyboardOutput": "blocked",
                                                  "legacyOutput": { "source": "block" },
                                                  "mifare": { "classicKeyType": "B", "classicKey": "000000000000" } })")
            << only(other, Setting::ScanMode | Setting::HostInterface | Setting::KeyboardOutput |
                               Setting::OutputSource | Setting::ClassicKey);
        ReaderConfig upper;
        upper.classicKey = QStringLiteral("A0A1A2A3A4A5");
        upper.ultralightKey = QStringLiteral("DEADBEEF");
        upper.mark(Setting::ClassicKey);
        upper.mark(Setting::UltralightKey);
        QTest::newRow("keys stored upper case")
            << QByteArray(R"({ "mifare": { "classicKeyType": "A", "classicKey": "a0a1a2A3a4a5",
                                           "ultralightKey": "deadbeef" } })")
            << upper;
        // The interval and the block number are marked below without being assigned, so this row
        // relies on a fresh ReaderConfig holding 0 for both, the lowest value the file may give.
        ReaderConfig lows;
        lows.gain = 18;
        lows.present = Setting::Gain | Setting::ScanInterval | Setting::BlockNumber;
        QTest::newRow("lower bounds")
            << QByteArray(R"({ "gain": 18, "scanning": { "intervalMs": 0 }, "legacyOutput": { "block": 0 } })") << lows;
        // The top of each range, still inside it: 65535 and 255 pass where parseInvalid_data() has
        // 65536 and 256 refused. A gain of 48.0 is the number 48 in JSON and counts as whole,
        // unlike the 30.5 refused there.
        ReaderConfig highs;
        highs.gain = 48;
        highs.scanIntervalMs = 65535;
        highs.blockNumber = 255;
        highs.present = lows.present;
        QTest::newRow("upper bounds, one written with a fraction of zero")
            << QByteArray(R"({ "gain": 48.0, "scanning": { "intervalMs": 65535 }, "legacyOutput": { "block": 255 } })")
            << highs;
        QTest::newRow("a format line beyond any limit and Latin-1: for the plan to refuse")
            << QByteArray(R"({ "output": { "formatLine": "Ж%UID% and far more than fifty-eight characters long" } })")
            << [] {
                   // How long a line may be depends on the firmware, and whether it is sent at all
                   // depends on firmware and link; neither is known while a file is read. The
                   // parser therefore keeps this text whole, and planProfile() judges it later.
                   ReaderConfig c;
                   c.formatLine = QString::fromUtf8("Ж%UID% and far more than fifty-eight characters long");
                   c.mark(Setting::FormatLine);
                   return c;
               }();
    }
    void parseValid()
    {
        QFETCH(QByteArray, settings);
        QFETCH(ReaderConfig, expected);
        Profile profile;
        ProfileError error;
        QVERIFY2(parseProfile(document(settings), &profile, &error), qPrintable(error.text()));
        QCOMPARE(names(profile.settings.present), names(expected.present));
        QCOMPARE(names(profile.settings.differing(expected)), QString());
        // The comparison takes hex digits without case; the stored text must be upper case.
        if (expected.has(Setting::ClassicKey))
            QCOMPARE(profile.settings.classicKey, expected.classicKey);
        if (expected.has(Setting::UltralightKey))
            QCOMPARE(profile.settings.ultralightKey, expected.ultralightKey);
        if (expected.has(Setting::PlusKey))
            QCOMPARE(profile.settings.plusKey, expected.plusKey);
        // One marked key setting is enough for a profile to count as having keys.
        QCOMPARE(profile.hasKeys(), bool(expected.present & keys));
    }

    // The members around the settings: informational, kept as they are.
    void parseDescriptionAndSource()
    {
        const QByteArray json = R"({ "format": "vireo-reader-profile", "schema": 1,
            "description": "Front desk readers, building B",
            "source": { "serial": "ABC123", "link": "hid", "firmware": "2.9m", "savedBy": "vireoctl 1.5.0",
                        "savedAt": "2026-12-16T14:02:11Z" },
            "settings": { "gain": 30 } })";
        Profile profile;
        ProfileError error;
        QVERIFY2(parseProfile(json, &profile, &error), qPrintable(error.text()));
        QCOMPARE(profile.description, QStringLiteral("Front desk readers, building B"));
        QCOMPARE(profile.source.serial, QStringLiteral("ABC123"));
        QCOMPARE(profile.source.link, QStringLiteral("hid"));
        QCOMPARE(profile.source.firmware, QStringLiteral("2.9m"));
        QCOMPARE(profile.source.savedBy, QStringLiteral("vireoctl 1.5.0"));
        QCOMPARE(profile.source.savedAt, QStringLiteral("2026-12-16T14:02:11Z"));
        QCOMPARE(names(profile.settings.present), QStringLiteral("Gain"));
        QVERIFY(!profile.hasKeys());
    }

    void parseInvalid_data()
    {
        // A row holds a whole document, the dotted path of the member to be blamed and a piece of
        // the message. An empty path stands for the document as a whole, or for a member whose
        // name is empty.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message"); // a part of it

        const auto row = [](const char *name, const QByteArray &json, const char *path, const char *message) {
            QTest::newRow(name) << json << QString::fromLatin1(path) << QString::fromLatin1(message);
        };
        const auto settings = [](const char *name, const QByteArray &settings, const char *path, const char *message) {
            QTest::newRow(name) << document(settings) << QString::fromLatin1(path) << QString::fromLatin1(message);
        };

        // The document as a whole.
        row("not JSON at all", "Front desk readers", "", "not JSON");
        row("cut short", R"({ "format": "vireo-reader-profile", "schema": 1, "settings": {)", "", "not JSON");
        row("empty file", "", "", "not JSON");
        // Where, as an editor counts (lines, and characters, not bytes: "é" is two): Qt stops
        // just past the brace that ends the object too early.
        row("the place of a syntax error", "{\n \"description\": \"Caf\xc3\xa9\", \"gain\": }", "",
            "at line 2, column 34");
        // Valid JSON, so the parser lets it through; the refusal comes from the check that the top
        // level is an object.
        row("top level an array", "[1, 2]", "", "not an object");
        row("top level a string", R"("vireo-reader-profile")", "", "not JSON"); // Qt 5 takes no bare value
        row("no format", R"({ "schema": 1, "settings": {} })", "format", "missing");
        row("another format", R"({ "format": "vireo-settings", "schema": 1 })", "format",
            "must be \"vireo-reader-profile\", not \"vireo-settings\"");
        row("format not a string", R"({ "format": 1, "schema": 1 })", "format", "expected a string, found a number");
        row("no schema", R"({ "format": "vireo-reader-profile" })", "schema", "missing");
        // Schema 2 is judged before the settings. Their unknown member "new" would otherwise give
        // "unknown field", which tells the user nothing about the remedy, a newer vireoctl.
        row("schema 2", R"({ "format": "vireo-reader-profile", "schema": 2, "settings": { "new": 1 } })", "schema",
            "upgrade vireoctl");
        row("schema 0", R"({ "format": "vireo-reader-profile", "schema": 0 })", "schema", "0 is no schema");
        row("schema 1.5", R"({ "format": "vireo-reader-profile", "schema": 1.5 })", "schema", "1.5 is no schema");
        row("schema as text", R"({ "format": "vireo-reader-profile", "schema": "1" })", "schema",
            "expected a number, found a string");
        row("unknown top-level field", R"({ "format": "vireo-reader-profile", "schema": 1, "colour": "red" })",
            "colour", "unknown field");
        // The file's own text in a message never reaches a terminal raw. (No raw strings here:
        // moc misreads a \u escape followed by a bracket in one.)
        row("a name with terminal controls",
            "{ \"format\": \"vireo-reader-profile\", \"schema\": 1, \"colour\\u001b]0;owned\\u0007\\u202e\": 1 }",
            "colour\\x1b]0;owned\\x07\\u202e", "unknown field");
        row("a format with terminal controls", "{ \"format\": \"vireo\\u001b[2J\", \"schema\": 1 }", "format",
            "not \"vireo\\x1b[2J\"");
        row("description not text", R"({ "format": "vireo-reader-profile", "schema": 1, "description": 5 })",
            "description", "expected a string");
        row("source not an object", R"({ "format": "vireo-reader-profile", "schema": 1, "source": "ABC123" })",
            "source", "expected an object, found a string");
        row("unknown source field", R"({ "format": "vireo-reader-profile", "schema": 1, "source": { "owner": "me" } })",
            "source.owner", "unknown field");
        row("source serial a number",
            R"({ "format": "vireo-reader-profile", "schema": 1, "source": { "serial": 123 } })", "source.serial",
            "expected a string, found a number");
        row("settings an array", R"({ "format": "vireo-reader-profile", "schema": 1, "settings": [] })", "settings",
            "expected an object, found an array");

        // Names given twice: the parser would keep one of them without a word.
        settings("a setting twice", R"({ "gain": 20, "gain": 40 })", "settings.gain", "given twice");
        // Names need to be unique within one object, not across the file: "source" stands both at
        // the top level and in legacyOutput of a valid profile.
        settings("a setting twice in a section", R"({ "scanning": { "mode": "manual", "mode": "automatic" } })",
                 "settings.scanning.mode", "given twice");
        // The second output is empty and contradicts nothing; the repeated name alone is the
        // fault.
        settings("a section twice", R"({ "output": { "capitalize": true }, "gain": 20, "output": {} })",
                 "settings.output", "given twice");
        settings("twice, once escaped", R"({ "gain": 20, "g\u0061in": 40 })", "settings.gain", "given twice");
        // Two faults here, an unknown field and a repeated name inside it. The repeated name is
        // the one reported, so the scan for it comes before fields are looked up, and it goes into
        // arrays too. Array places count from 0: extra[1] is the object after the 1.
        row("twice in an unknown field", R"({ "format": "vireo-reader-profile", "schema": 1,
            "extra": [ 1, { "a": 1, "a": 2 } ] })",
            "extra[1].a", "given twice");
        row("an empty name twice", R"({ "": 1, "": 2 })", "", "given twice");
        // Qt's parser reads a backslash before another letter as that letter, takes control
        // characters in strings and skips a byte order mark: the scan must see what it sees.
        settings("twice, once with a needless backslash", R"({ "gain": 20, "g\ain": 40 })", "settings.gain",
                 "given twice");
        // The control character alone would get the format line refused; that the repeated gain is
        // reported instead shows that the scan read on past it.
        settings("twice, after a control character",
                 "{ \"output\": { \"formatLine\": \"\x01\" }, \"gain\": 20, \"gain\": 40 }", "settings.gain",
                 "given twice");
        // The format is missing too, but the scan comes first. It has to step over the three bytes
        // of the mark to find the opening brace.
        row("twice, after a byte order mark", "\xEF\xBB\xBF{ \"a\": 1, \"a\": 2 }", "a", "given twice");

        // Unknown fields, at every depth.
        settings("unknown field in a section", R"({ "scanning": { "mode": "manual", "intervall": 100 } })",
                 "settings.scanning.intervall", "unknown field");
        settings("unknown section", R"({ "network": { "dhcp": true } })", "settings.network", "unknown field");
        settings("a field outside its section", R"({ "led": true })", "settings.led", "unknown field");
        settings("a top-level setting inside a section", R"({ "scanning": { "gain": 30 } })", "settings.scanning.gain",
                 "unknown field");

        // Wrong types.
        settings("gain as text", R"({ "gain": "30" })", "settings.gain", "expected a number, found a string");
        settings("gain null", R"({ "gain": null })", "settings.gain", "expected a number, found null");
        settings("section a number", R"({ "scanning": 5 })", "settings.scanning", "expected an object, found a number");
        settings("switch as text", R"({ "indicators": { "led": "yes" } })", "settings.indicators.led",
                 "expected true or false, found a string");
        settings("switch as a number", R"({ "rfid": { "hf13MHz": 1 } })", "settings.rfid.hf13MHz",
                 "expected true or false, found a number");
        settings("format line a number", R"({ "output": { "formatLine": 5 } })", "settings.output.formatLine",
                 "expected a string");
        settings("choice as a number", R"({ "hostInterface": 0 })", "settings.hostInterface", "expected a string");
        settings("key as a number", R"({ "mifare": { "ultralightKey": 12345678 } })", "settings.mifare.ultralightKey",
                 "expected a string");

        // Out of range.
        settings("gain above", R"({ "gain": 49 })", "settings.gain", "from 18 to 48, not 49");
        settings("gain below", R"({ "gain": 17 })", "settings.gain", "from 18 to 48, not 17");
        settings("gain with a fraction", R"({ "gain": 30.5 })", "settings.gain",
                 "whole number from 18 to 48, not 30.5");
        settings("interval negative", R"({ "scanning": { "intervalMs": -1 } })", "settings.scanning.intervalMs",
                 "from 0 to 65535, not -1");
        settings("interval above", R"({ "scanning": { "intervalMs": 65536 } })", "settings.scanning.intervalMs",
                 "from 0 to 65535, not 65536");
        // 1e300 fits a JSON number but no integer, so the range has to be checked before any
        // conversion to int. The expected text stops short of the "not ..." part and leaves open
        // how such a number is printed.
        settings("interval huge", R"({ "scanning": { "intervalMs": 1e300 } })", "settings.scanning.intervalMs",
                 "from 0 to 65535");
        settings("block above", R"({ "legacyOutput": { "block": 256 } })", "settings.legacyOutput.block",
                 "from 0 to 255, not 256");

        // Choices.
        settings("scan mode", R"({ "scanning": { "mode": "auto" } })", "settings.scanning.mode",
                 "must be \"automatic\" or \"manual\", not \"auto\"");
        settings("scan mode in capitals", R"({ "scanning": { "mode": "Manual" } })", "settings.scanning.mode",
                 "not \"Manual\"");
        settings("host interface", R"({ "hostInterface": "usb" })", "settings.hostInterface",
                 "must be \"hid\" or \"cdc\"");
        settings("keyboard output", R"({ "keyboardOutput": "off" })", "settings.keyboardOutput",
                 "must be \"enabled\" or \"blocked\"");
        settings("output source", R"({ "legacyOutput": { "source": "sector" } })", "settings.legacyOutput.source",
                 "must be \"uid\" or \"block\"");
        settings("key type", R"({ "mifare": { "classicKeyType": "C", "classicKey": "FFFFFFFFFFFF" } })",
                 "settings.mifare.classicKeyType", "must be \"A\" or \"B\"");

        // Keys.
        settings("Classic key too short", R"({ "mifare": { "classicKeyType": "A", "classicKey": "FFFFFFFFFF" } })",
                 "settings.mifare.classicKey", "must be 12 hex digits, not 10");
        settings("Ultralight key too long", R"({ "mifare": { "ultralightKey": "FFFFFFFFF" } })",
                 "settings.mifare.ultralightKey", "must be 8 hex digits, not 9");
        settings("Plus key one short", R"({ "mifare": { "plusKey": "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF" } })",
                 "settings.mifare.plusKey", "must be 32 hex digits, not 31");
        settings("empty key", R"({ "mifare": { "ultralightKey": "" } })", "settings.mifare.ultralightKey",
                 "must be 8 hex digits, not 0");
        settings("not hex", R"({ "mifare": { "classicKeyType": "A", "classicKey": "FFFFFFFFFFFG" } })",
                 "settings.mifare.classicKey", "must be hex digits (0-9, A-F) only");
        // FFFF FFF has eight characters, the right length, so the check of the digits has to catch
        // the blank. Blanks are not skipped.
        settings("a space in a key", R"({ "mifare": { "ultralightKey": "FFFF FFF" } })",
                 "settings.mifare.ultralightKey", "must be hex digits (0-9, A-F) only");
        // No reader takes a control character in its format line: refused as the profile is read.
        settings("CR in the format line", R"({ "output": { "formatLine": "%UID%\rAT+P" } })",
                 "settings.output.formatLine", "has a control character");
        settings("NUL in the format line", R"({ "output": { "formatLine": "\u0000%UID%" } })",
                 "settings.output.formatLine", "has a control character");
        settings("Classic key without its type", R"({ "mifare": { "classicKey": "FFFFFFFFFFFF" } })",
                 "settings.mifare.classicKeyType", "missing: classicKeyType and classicKey come together");
        // The path is that of the missing member, not of the one given: the Classic key here, its
        // type in the row above.
        settings("type without the Classic key", R"({ "mifare": { "classicKeyType": "B" } })",
                 "settings.mifare.classicKey", "missing: classicKeyType and classicKey come together");
    }
    // A message about a Mifare setting names the field and what is wrong, never its value.
    void keyValuesNeverQuoted_data()
    {
        QTest::addColumn<QByteArray>("mifare");
        QTest::addColumn<QString>("value");

        // A key put into the wrong member. Other choices quote what they found, as in not "auto";
        // the key type must not, or the key would be printed.
        QTest::newRow("a key given as the key type")
            << QByteArray(R"({ "classicKeyType": "A1B2C3D4E5F6", "classicKey": "FFFFFFFFFFFF" })") << "A1B2C3D4E5F6";
        // Z alone is looked for: the message itself names the digits 0-9 and A-F, so a piece made
        // of those could match by chance.
        QTest::newRow("a Classic key with a letter beyond F")
            << QByteArray(R"({ "classicKeyType": "A", "classicKey": "A1B2C3D4E5FZ" })") << "Z";
        QTest::newRow("an Ultralight key too short") << QByteArray(R"({ "ultralightKey": "A1B2C3" })") << "A1B2C3";
        // 16 digits, a blank and 15 digits make 32 characters, so the length is right and the
        // refusal has to come from the digit check.
        QTest::newRow("a Plus key with a blank")
            << QByteArray(R"({ "plusKey": "A1B2C3D4E5F60718 A1B2C3D4E5F6071" })") << "A1B2";
    }
    void keyValuesNeverQuoted()
    {
        QFETCH(QByteArray, mifare);
        QFETCH(QString, value);
        const QByteArray json =
            R"({ "format": "vireo-reader-profile", "schema": 1, "settings": { "mifare": )" + mifare + " } }";
        Profile profile;
        ProfileError error;
        QVERIFY(!parseProfile(json, &profile, &error));
        // Guards the next check: a refusal for some other reason, outside the mifare section,
        // would not contain the value either and would prove nothing.
        QVERIFY2(error.path.startsWith(QLatin1String("settings.mifare.")), qPrintable(error.text()));
        QVERIFY2(!error.text().contains(value), qPrintable(error.text()));
    }

    void parseInvalid()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QFETCH(QString, message);
        Profile profile;
        // A description set beforehand shows whether a failed parse wrote to the profile: the
        // caller's object must come back unchanged, not half filled.
        profile.description = QStringLiteral("untouched");
        ProfileError error;
        QVERIFY(!parseProfile(json, &profile, &error));
        QCOMPARE(error.path, path);
        QVERIFY2(error.message.contains(message), qPrintable(error.message));
        QCOMPARE(error.text(), path.isEmpty() ? error.message : path + QStringLiteral(": ") + error.message);
        QCOMPARE(profile.description, QStringLiteral("untouched"));
        QVERIFY(!parseProfile(json, &profile, nullptr)); // the error is optional
    }

    // The file as written: the design's member order, pretty, a trailing newline.
    void serialiseLayout()
    {
        Profile profile;
        profile.description = QStringLiteral("Front desk readers, building B");
        // Firmware and savedBy stay empty and the expected text has no trace of them: an empty
        // source member is left out rather than written as an empty string.
        profile.source.serial = QStringLiteral("ABC123");
        profile.source.link = QStringLiteral("hid");
        profile.source.savedAt = QStringLiteral("2026-12-16T14:02:11Z");
        profile.settings = fullConfig();
        // Compared byte for byte, so the blanks and the last line break inside the raw string
        // belong to the test; re-indenting it breaks the comparison.
        const QByteArray expected = R"({
    "format": "vireo-reader-profile",
    "schema": 1,
    "description": "Front desk readers, building B",
    "source": {
        "serial": "ABC123",
        "link": "hid",
        "savedAt": "2026-12-16T14:02:11Z"
    },
    "settings": {
        "indicators": {
            "led": true,
            "buzzer": false
        },
        "rfid": {
            "lf125kHz": true,
            "hf13MHz": true
        },
        "gain": 30,
        "scanning": {
            "mode": "automatic",
            "intervalMs": 100
        },
        "hostInterface": "hid",
        "keyboardOutput": "enabled",
        "output": {
            "capitalize": false,
            "formatLine": "%UID%"
        },
        "legacyOutput": {
            "source": "uid",
            "block": 4,
            "appendReturn": true,
            "sak": false
        },
        "mifare": {
            "classicKeyType": "A",
            "classicKey": "FFFFFFFFFFFF",
            "ultralightKey": "FFFFFFFF",
            "plusKey": "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
        }
    }
}
)";
        QCOMPARE(serialiseProfile(profile, true), expected);

        // Without keys the mifare section goes; with no settings the object stays, empty.
        const QByteArray withoutKeys = serialiseProfile(profile, false);
        QVERIFY(!withoutKeys.contains("mifare"));
        // With mifare gone, legacyOutput closes the settings: its brace stands eight blanks in and
        // may not be followed by a comma.
        QVERIFY(withoutKeys.endsWith("        }\n    }\n}\n"));
        QCOMPARE(
            serialiseProfile(Profile(), true),
            QByteArray("{\n    \"format\": \"vireo-reader-profile\",\n    \"schema\": 1,\n    \"settings\": {}\n}\n"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<Profile>("profile");

        Profile full;
        full.description = QStringLiteral("Front desk readers, building B");
        // An aggregate is filled in the order its members are declared: serial, link, firmware,
        // savedBy, savedAt. Reordering the struct would swap these strings without a compile
        // error.
        full.source = ProfileSource{QStringLiteral("ABC123"), QStringLiteral("cdc"), QStringLiteral("3.0e"),
                                    QStringLiteral("vireoctl 1.5.0"), QStringLiteral("2026-12-16T14:02:11Z")};
        full.settings = fullConfig();
        QTest::newRow("every member") << full;
        QTest::newRow("nothing") << Profile();

        Profile other;
        other.settings = otherReader();
        QTest::newRow("the other values") << other;

        Profile partial;
        // Plus key, format line and the rest still hold the example's values but are unmarked, so
        // they may neither be written nor count when the parsed profile is compared with this one.
        partial.settings = only(fullConfig(), Setting::Gain | Setting::ScanMode | Setting::ClassicKey);
        partial.settings.classicKeyType = 'B';
        QTest::newRow("a few settings, a B key") << partial;

        // Text that must be escaped, beyond ASCII, and outside the Basic Multilingual Plane.
        Profile text;
        // The quote, the backslash and the characters below a space must be escaped in a JSON
        // string. The last four bytes are one character that QString holds as two units, which
        // have to come back as the same pair.
        text.description = QString::fromUtf8("quote \" backslash \\ tab \t newline \n bell \x07 Ж \xF0\x9F\x94\x91");
        text.source.savedBy = QStringLiteral("/\u2028");
        text.settings.formatLine = QString::fromUtf8("\"%UID%\" \\é");
        text.settings.mark(Setting::FormatLine);
        QTest::newRow("text to escape") << text;

        Profile lone;
        lone.description = QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00);
        QTest::newRow("lone surrogates") << lone;

        // Qt's reader drops a byte order mark that starts a string written as it is.
        Profile marked;
        marked.description = QString(QChar(0xFEFF)) + QStringLiteral("x");
        marked.settings.formatLine = QString(QChar(0xFEFF)) + QStringLiteral("%UID%");
        marked.settings.mark(Setting::FormatLine);
        QTest::newRow("byte order mark at the start of a string") << marked;
    }
    void roundTrip()
    {
        QFETCH(Profile, profile);
        const QByteArray json = serialiseProfile(profile, true);
        Profile back;
        ProfileError error;
        QVERIFY2(parseProfile(json, &back, &error), qPrintable(error.text() + QLatin1Char('\n') + json));
        QCOMPARE(back, profile);
        QCOMPARE(back.description, profile.description);
        QCOMPARE(serialiseProfile(back, true), json);

        // Without keys: the same profile less its keys.
        Profile keyless;
        QVERIFY(parseProfile(serialiseProfile(profile, false), &keyless, &error));
        QVERIFY(!keyless.hasKeys());
        Profile expected = profile;
        // The key values stay in their fields and just the marks go; the profile parsed without
        // keys must still compare equal.
        expected.settings.present &= ~keys;
        QCOMPARE(keyless, expected);
    }

    // What of a profile a reader takes: firmware x link -> written, skipped, refused.
    void plan_data()
    {
        // A setting of the profile is expected in one of written, firmwareLacks, linkLacks or
        // refused. writeOnly is no fifth place but a part of written: settings the reader takes
        // and does not report back.
        QTest::addColumn<ReaderConfig>("profile");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<Link>("link");
        QTest::addColumn<Settings>("written");
        QTest::addColumn<Settings>("writeOnly");
        QTest::addColumn<Settings>("firmwareLacks");
        QTest::addColumn<Settings>("linkLacks");
        QTest::addColumn<QStringList>("refused");

        const ReaderConfig full = fullConfig();
        // Many rows give the written set as everything less what is lacking, so a setting added to
        // allSettings() is expected there as written until the row says otherwise.
        const Settings all = allSettings();
        const Settings none;
        const Settings cdcLacks = Setting::Capitalize | hidLegacyOutputs;

        // 2.9m: both front ends, LED, every key, keyboard combo; no interface switch, no legacy outputs.
        QTest::newRow("2.9m HID") << full << "2.9m" << Link::Hid
                                  << (all & ~(Setting::HostInterface | Setting::KeyboardOutput | hidLegacyOutputs))
                                  << none << (Setting::HostInterface | hidLegacyOutputs)
                                  << Settings(Setting::KeyboardOutput) << QStringList();
        // The legacy outputs were charged to the firmware on HID and are charged to the link here.
        // The keyboard output goes the other way: lacking on HID, written on CDC-AT.
        QTest::newRow("2.9m CDC") << full << "2.9m" << Link::CdcAt << (all & ~(Setting::HostInterface | cdcLacks))
                                  << none << Settings(Setting::HostInterface) << cdcLacks << QStringList();
        // 1.0F: one front end, no Ultralight or Plus key, separate output options instead of a format line.
        const Settings oneFrontEnd = Setting::Lf125kHz | Setting::Hf13MHz;
        // 1.0F has the legacy outputs in place of a format line: on HID they are written, and the
        // line counts as lacking in the firmware.
        QTest::newRow("1.0F HID, legacy") << full << "1.0F" << Link::Hid
                                          << (all & ~(oneFrontEnd | Setting::HostInterface | Setting::KeyboardOutput |
                                                      Setting::UltralightKey | Setting::PlusKey | Setting::FormatLine))
                                          << none
                                          << (oneFrontEnd | Setting::HostInterface | Setting::KeyboardOutput |
                                              Setting::UltralightKey | Setting::PlusKey | Setting::FormatLine)
                                          << none << QStringList();
        // On CDC-AT the two change places: the format line is written, and Capitalize and the
        // legacy outputs are out of the link's reach.
        QTest::newRow("1.0F CDC, legacy: the line is carried")
            << full << "1.0F" << Link::CdcAt
            << (all & ~(oneFrontEnd | Setting::HostInterface | Setting::KeyboardOutput | Setting::UltralightKey |
                        Setting::PlusKey | cdcLacks))
            << none
            << (oneFrontEnd | Setting::HostInterface | Setting::KeyboardOutput | Setting::UltralightKey |
                Setting::PlusKey)
            << cdcLacks << QStringList();
        // 3.0e: 125 kHz only, with the interface switch; HID sets it but never asks for it.
        const Settings noHf = oneFrontEnd | Setting::Gain | keys;
        // HostInterface stands in two columns: it is written and it is write-only, so plan()
        // expects verifiable() to leave it out.
        QTest::newRow("3.0e HID, interface switch write-only")
            << full << "3.0e" << Link::Hid << (all & ~(noHf | Setting::KeyboardOutput | hidLegacyOutputs))
            << Settings(Setting::HostInterface) << (noHf | Setting::KeyboardOutput | hidLegacyOutputs) << none
            << QStringList();
        QTest::newRow("3.0e CDC, interface switch read back")
            << full << "3.0e" << Link::CdcAt << (all & ~(noHf | Setting::KeyboardOutput | cdcLacks)) << none
            << (noHf | Setting::KeyboardOutput) << cdcLacks << QStringList();
        // 3.1e: the keyboard combo instead of the switch, settable on CDC-AT alone.
        const ReaderConfig interfaces = only(full, Setting::HostInterface | Setting::KeyboardOutput);
        QTest::newRow("3.1e HID keyboard")
            << interfaces << "3.1e" << Link::Hid << none << none << Settings(Setting::HostInterface)
            << Settings(Setting::KeyboardOutput) << QStringList();
        QTest::newRow("3.1e CDC keyboard") << interfaces << "3.1e" << Link::CdcAt << Settings(Setting::KeyboardOutput)
                                           << none << Settings(Setting::HostInterface) << none << QStringList();

        // Values a reader cannot take.
        const auto line = [](const QString &text) {
            // The gain comes along so that the rows also show that a refused line holds nothing
            // else back: it is written whether or not the line is.
            ReaderConfig c;
            c.formatLine = text;
            c.mark(Setting::FormatLine);
            c.gain = 30;
            c.mark(Setting::Gain);
            return c;
        };
        const Settings gain = Setting::Gain;
        const QString at32 = QString(32, QLatin1Char('x'));
        const QString over32 = QString(33, QLatin1Char('x'));
        const QString over58 = QString(59, QLatin1Char('x'));
        QTest::newRow("2.8m, line of 32") << line(at32) << "2.8m" << Link::Hid << (gain | Setting::FormatLine) << none
                                          << none << none << QStringList();
        QTest::newRow("2.8m HID, line over 32") << line(over32) << "2.8m" << Link::Hid << gain << none << none << none
                                                << QStringList{"FormatLine:TooLong:32"};
        QTest::newRow("2.8m CDC, line over 32") << line(over32) << "2.8m" << Link::CdcAt << gain << none << none << none
                                                << QStringList{"FormatLine:TooLong:32"};
        // The same 33 characters that 2.8m refuses on both links fit here, as the limit of 2.9m is
        // 58.
        QTest::newRow("2.9m, line of 33") << line(over32) << "2.9m" << Link::Hid << (gain | Setting::FormatLine) << none
                                          << none << none << QStringList();
        QTest::newRow("2.9m, line over 58") << line(over58) << "2.9m" << Link::CdcAt << gain << none << none << none
                                            << QStringList{"FormatLine:TooLong:58"};
        QTest::newRow("1.0F CDC, long line: no limit known")
            << line(over58) << "1.0F" << Link::CdcAt << (gain | Setting::FormatLine) << none << none << none
            << QStringList();
        // é lies within Latin-1, one byte for the character, while Ж in the next row has no place
        // in it. That refusal gives 0 as its limit since length is not the matter.
        QTest::newRow("2.9m, Latin-1 beyond ASCII")
            << line(QStringLiteral("%UID% é")) << "2.9m" << Link::Hid << (gain | Setting::FormatLine) << none << none
            << none << QStringList();
        QTest::newRow("2.9m HID, Ж in the line") << line(QStringLiteral("%UID% Ж")) << "2.9m" << Link::Hid << gain
                                                 << none << none << none << QStringList{"FormatLine:OutsideLatin1:0"};
        QTest::newRow("1.0F CDC, Ж in the line") << line(QStringLiteral("Ж")) << "1.0F" << Link::CdcAt << gain << none
                                                 << none << none << QStringList{"FormatLine:OutsideLatin1:0"};
        // Skipping comes before judging: on HID 1.0F lacks the format line, so its text is not
        // judged and the same Ж leads to no refusal.
        QTest::newRow("1.0F HID, Ж in a line never sent")
            << line(QStringLiteral("Ж")) << "1.0F" << Link::Hid << gain << none << Settings(Setting::FormatLine) << none
            << QStringList();
        // On an AT link a carriage return ends the command, so the rest of the line would reach
        // the reader as a command of its own. The parser refuses such a line too, but a config
        // built in code, as here, has not been through the parser.
        QTest::newRow("2.9m CDC, CR in the line")
            << line(QStringLiteral("%UID%\rAT+P")) << "2.9m" << Link::CdcAt << gain << none << none << none
            << QStringList{"FormatLine:ControlCharacter:0"};
        QTest::newRow("2.9m HID, NUL in the line")
            << line(QString(QChar(0)) + QStringLiteral("%UID%")) << "2.9m" << Link::Hid << gain << none << none << none
            << QStringList{"FormatLine:ControlCharacter:0"};

        ReaderConfig zero = only(full, Setting::ScanMode | Setting::ScanInterval | Setting::FormatLine);
        zero.scanIntervalMs = 0;
        QTest::newRow("interval 0 on HID") << zero << "2.9m" << Link::Hid << (Setting::ScanMode | Setting::FormatLine)
                                           << none << none << none << QStringList{"ScanInterval:IntervalZero:0"};
        QTest::newRow("interval 0 on CDC")
            << zero << "2.9m" << Link::CdcAt << zero.present << none << none << none << QStringList();
        // The rows above hold copies, so zero can be changed for this one. 33 characters on 2.8m
        // add a second refusal, and the list is compared in order: interval before format line.
        zero.formatLine = over32;
        QTest::newRow("2.8m HID, two refusals")
            << zero << "2.8m" << Link::Hid << Settings(Setting::ScanMode) << none << none << none
            << QStringList{"ScanInterval:IntervalZero:0", "FormatLine:TooLong:32"};
        QTest::newRow("empty profile") << ReaderConfig() << "2.9m" << Link::Hid << none << none << none << none
                                       << QStringList();
    }
    void plan()
    {
        QFETCH(ReaderConfig, profile);
        QFETCH(QString, firmware);
        QFETCH(Link, link);
        QFETCH(Settings, written);
        QFETCH(Settings, writeOnly);
        QFETCH(Settings, firmwareLacks);
        QFETCH(Settings, linkLacks);
        QFETCH(QStringList, refused);

        const ProfilePlan plan = planProfile(profile, version(firmware), link);
        QCOMPARE(names(plan.written), names(written));
        QCOMPARE(names(plan.writeOnly), names(writeOnly));
        QCOMPARE(names(plan.firmwareLacks), names(firmwareLacks));
        QCOMPARE(names(plan.linkLacks), names(linkLacks));
        // The refusals are gathered twice: as text, to compare setting, reason and limit in order,
        // and as a set, for the check further down that no setting is lost or counted twice.
        QStringList refusals;
        Settings refusedSettings;
        for (const Refusal &r : plan.refused) {
            refusals << describe(r);
            refusedSettings |= r.setting;
            QVERIFY(!r.message().isEmpty());
        }
        QCOMPARE(refusals, refused);
        QCOMPARE(plan.isRefused(), !refused.isEmpty());
        QCOMPARE(names(plan.verifiable()), names(written & ~writeOnly));

        // Every setting of the profile lands in exactly one place.
        QCOMPARE(names(plan.written | plan.skipped() | refusedSettings), names(profile.present));
        // Together with the union above, the two empty intersections mean that written, skipped
        // and refused cover the profile and do not overlap.
        QCOMPARE(int(plan.written & plan.skipped()), 0);
        QCOMPARE(int((plan.written | plan.skipped()) & refusedSettings), 0);

        // Applied to a reader, only the written settings take the profile's values.
        const ReaderConfig reader = otherReader();
        const ReaderConfig applied = plan.apply(reader);
        QCOMPARE(names(applied.present), names(reader.present));
        // The second argument limits the comparison to a set: inside written the result must equal
        // the profile, outside it the reader as it was. With the line of 33 characters on 2.8m the
        // gain goes from 20 to 30 and the format line stays %SN%.
        QCOMPARE(names(applied.differing(profile, plan.written)), QString());
        QCOMPARE(names(applied.differing(reader, ~plan.written)), QString());
        // The settings that changed must be exactly the written ones whose values differed before.
        QCOMPARE(names(applied.differing(reader)), names(plan.written & reader.differing(profile, plan.written)));
    }

    void keyFileMode_data()
    {
        // Modes are octal, hence the leading 0. A warning is due when keys are in the file and its
        // group or others have the read bit, the 4 in the last two digits: 0640 names the group,
        // 0604 the others, 0644 both.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withKeys");
        QTest::addColumn<QString>("warning"); // a part of it; empty: no warning

        QTest::newRow("0600 with keys") << 0600 << true << QString();
        QTest::newRow("0400 with keys") << 0400 << true << QString();
        QTest::newRow("0644 with keys") << 0644 << true
                                        << QStringLiteral("readable by its group and others (mode 0644)");
        QTest::newRow("0640 with keys") << 0640 << true << QStringLiteral("readable by its group (mode 0640)");
        QTest::newRow("0604 with keys") << 0604 << true << QStringLiteral("readable by others (mode 0604)");
        // The 2 lets the group write without reading, so the warning, which is about reading,
        // stays away.
        QTest::newRow("0620 with keys: written, not read") << 0620 << true << QString();
        QTest::newRow("0644 without keys") << 0644 << false << QString();
    }
    void keyFileMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, withKeys);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("profile.json"));
        Profile profile;
        profile.settings = only(fullConfig(), withKeys ? Setting::Gain | Setting::PlusKey : Settings(Setting::Gain));
        writePlain(path, serialiseProfile(profile, true), mode);

        QByteArray content;
        QString failure;
        // Starts at a value no file mode has, so the comparison below fails if readRegularFile()
        // does not fill it in.
        int readMode = -1;
        QVERIFY2(readRegularFile(path, maxProfileBytes, &content, &failure, &readMode), qPrintable(failure));
        QCOMPARE(readMode, mode);
        // What was read is judged, whatever the file's mode became after: read at 0644, then
        // made 0600, the keys were still readable when they were read.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

        const QString text = keyFileModeWarning(path, readMode, profile);
        if (warning.isEmpty()) {
            QCOMPARE(text, QString());
        } else {
            QVERIFY2(text.contains(warning), qPrintable(text));
            QVERIFY(text.startsWith(path));
        }
        // A mode that could not be learnt is no proof of privacy.
        QCOMPARE(keyFileModeWarning(path, -1, profile).isEmpty(), !withKeys);
    }

    void privateFile_data()
    {
        QTest::addColumn<int>("existingMode"); // -1: no file yet
        QTest::addColumn<int>("umask");

        QTest::newRow("new file") << -1 << 022;
        // A umask of 0 takes nothing away, so the file has to be private by the mode the code asks
        // for and not by the environment.
        QTest::newRow("new file, umask 0") << -1 << 0;
        // 0277 strips the owner's write bit as well: a file created with 0600 would end up 0400.
        // The expected 0600 therefore needs the mode set again after creation.
        QTest::newRow("new file, umask 0277") << -1 << 0277;
        QTest::newRow("existing 0644 file") << 0644 << 022;
        QTest::newRow("existing 0600 file") << 0600 << 077;
    }
    void privateFile()
    {
        QFETCH(int, existingMode);
        QFETCH(int, umask);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("profile.json"));
        QFile old(path);
        if (existingMode >= 0) {
            writePlain(path, "old", existingMode);
            // Held open across the write: a replace by rename leaves this one the old content.
            QVERIFY(old.open(QIODevice::ReadOnly));
        }

        const QByteArray data = serialiseProfile(Profile(), true);
        // The umask belongs to the whole process. It is put back before the next check, since a
        // failed QVERIFY returns at once and would leave the odd umask to later tests. The fetched
        // variable hides the function of the same name, hence the leading colons.
        const mode_t previous = ::umask(mode_t(umask));
        QString error;
        const bool written = writePrivateFile(path, data, &error);
        ::umask(previous);
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(error, QString());
        QCOMPARE(filePermissions(path), 0600);
        QCOMPARE(readAll(path), data);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("profile.json")});
        if (old.isOpen())
            QCOMPARE(old.readAll(), QByteArray("old"));
    }

    void privateFileFailure_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("directory not writable") << "read-only directory";
        QTest::newRow("target is a directory") << "directory in the way";
        QTest::newRow("no such directory") << "missing directory";
    }
    void privateFileFailure()
    {
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString old = dir.filePath(QStringLiteral("profile.json"));
        QString path = old;
        QStringList before;
        if (failure == QLatin1String("read-only directory")) {
            // Root ignores permissions: the write would succeed.
            if (::geteuid() == 0)
                QSKIP("running as root, which may write anywhere");
            // The old file has to be there before the directory loses its write permission, or it
            // could not be created.
            writePlain(old, "old", 0644);
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        } else if (failure == QLatin1String("directory in the way")) {
            // A rename cannot put a file in place of a directory. The file inside shows that the
            // directory was not emptied to make room.
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("profile.json")));
            writePlain(dir.filePath(QStringLiteral("profile.json/inside")), "old", 0644);
        } else {
            path = dir.filePath(QStringLiteral("missing/profile.json"));
        }
        // Taken after the setup, so the list holds what the setup made; for the missing directory
        // it is empty.
        before = entries(dir.path());

        QString error;
        const bool written = writePrivateFile(path, "new", &error);
        // Write permission comes back before the checks that can return early; without it
        // QTemporaryDir could not remove the directory's contents.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        // The old file as it was, and no temporary beside it.
        QCOMPARE(entries(dir.path()), before);
        if (failure == QLatin1String("read-only directory")) {
            QCOMPARE(readAll(old), QByteArray("old"));
            QCOMPARE(filePermissions(old), 0644);
        } else if (failure == QLatin1String("directory in the way")) {
            QCOMPARE(readAll(dir.filePath(QStringLiteral("profile.json/inside"))), QByteArray("old"));
        }
    }

    // Whatever stands at the path and is no regular file stays as it is: nothing is written.
    void privateFileRefusesWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        for (const char *kind : {"FIFO", "socket", "symbolic link", "dangling symbolic link", "device"})
            QTest::newRow(kind) << kind << (QString::fromLatin1(kind).endsWith("link") ? "a symbolic link" : "");
    }
    void privateFileRefusesWhatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("profile.json"));
        const QByteArray name = QFile::encodeName(path);
        const QString target = dir.filePath(QStringLiteral("target"));
        int server = -1;
        if (kind == "FIFO") {
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == "socket") {
            server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // A socket address has room for a short path only, and the terminating NUL must fit as
            // well, hence less than and not equal. With a long temporary directory the test fails
            // here instead of copying past the end of the array.
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            qstrcpy(address.sun_path, name.constData());
            QCOMPARE(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        } else if (kind == "symbolic link") {
            writePlain(target, "old", 0644);
            QVERIFY(QFile::link(target, path));
        } else if (kind == "dangling symbolic link") {
            // The target is not created. Writing through the link would bring it into being, which
            // the last check looks for.
            QVERIFY(QFile::link(target, path));
        } else {
            // A node like /dev/null; only root may make one.
            if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("making a device node needs root");
        }
        // lstat looks at the link itself, where stat would follow it and fail on the dangling one.
        struct stat before;
        QCOMPARE(::lstat(name.constData(), &before), 0);
        const QStringList entriesBefore = entries(dir.path());

        QString error;
        QVERIFY(!writePrivateFile(path, "FFFFFFFFFFFF", &error));
        // Closed before the remaining checks, which can return early. The socket's node stays in
        // the directory after that, so the comparison of entries still holds.
        if (server >= 0)
            ::close(server);
        QVERIFY2(error.contains(QLatin1String("not a regular file; nothing written")), qPrintable(error));
        if (!named.isEmpty())
            QVERIFY2(error.contains(named), qPrintable(error));
        struct stat after;
        QCOMPARE(::lstat(name.constData(), &after), 0);
        // st_mode holds the file type along with the permissions, so an equal mode and inode mean
        // that the same node is there, neither replaced nor changed in mode.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(entries(dir.path()), entriesBefore);
        if (kind == "symbolic link")
            QCOMPARE(readAll(target), QByteArray("old"));
        else
            QVERIFY(!QFile::exists(target));
    }

    // A profile is read from a regular file only, within its bound, and never waits for a writer.
    void boundedRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: read

        // The bound is inclusive: a file of exactly 1 MiB is read, one byte more is refused.
        QTest::newRow("file of 1 MiB") << "1 MiB"
                                       << "";
        QTest::newRow("file one byte over") << "1 MiB + 1"
                                            << "larger than 1 MiB";
        // A plain open for reading waits on a FIFO until someone opens it for writing. The test
        // would hang here if readRegularFile() did not avoid that.
        QTest::newRow("FIFO without a writer") << "FIFO"
                                               << "a FIFO, not a regular file";
        // /dev/zero has no end, and its reported size of 0 would pass a check of the size, so it
        // is the type of the file that has to refuse it.
        QTest::newRow("endless device") << "/dev/zero"
                                        << "a device, not a regular file";
        QTest::newRow("directory") << "directory"
                                   << "a directory, not a regular file";
        QTest::newRow("missing") << "missing"
                                 << "No such file";
    }
    void boundedRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath(QStringLiteral("profile.json"));
        QByteArray content;
        if (kind == "1 MiB" || kind == "1 MiB + 1") {
            // Built from maxProfileBytes, while the rows and the expected message say 1 MiB; a
            // change of the constant has to be carried to both.
            content = QByteArray(int(maxProfileBytes) + (kind.endsWith("+ 1") ? 1 : 0), ' ');
            writePlain(path, content, 0600);
        } else if (kind == "FIFO") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "directory") {
            path = dir.path();
        } else if (kind == "/dev/zero") {
            path = kind;
        }
        // Marks the buffer: a refused read must leave it as it was, so that no caller mistakes
        // part of a file for a profile.
        QByteArray data("untouched");
        QString error;
        const bool read = readRegularFile(path, maxProfileBytes, &data, &error);
        QCOMPARE(read, refusal.isEmpty());
        if (read) {
            QCOMPARE(data, content);
        } else {
            QVERIFY2(error.contains(refusal), qPrintable(error));
            QCOMPARE(data, QByteArray("untouched"));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because a class with Q_OBJECT is defined in this .cpp file and not in a header.
QTEST_GUILESS_MAIN(tst_profile)
#include "tst_profile.moc"
