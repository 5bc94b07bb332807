// SPDX-License-Identifier: GPL-3.0-or-later
// The watch journal: its lines, its round trip, damaged lines reported and skipped, and no key
// material in it.

#include "privatefile.h"
#include "profile.h"
#include "provisionjournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Runs ProvisionJournal against real files in a temporary folder made anew for each test function
// and data row, so no test sees another's journal. Well-formed records go in through append() and
// are read back through a second object, which proves that they passed through the file and not
// just through memory. Damaged, foreign or overlong content is written straight to the path and
// then given to load(). The checks cover the records kept, the problems reported with their line
// numbers, and the file's bytes and mode.
Q_DECLARE_METATYPE(JournalRecord)

namespace {

// Whole seconds in UTC, because the journal's time text has no fraction: with milliseconds here,
// the reloaded records would not compare equal.
const QDateTime when = QDateTime(QDate(2026, 12, 16), QTime(14, 2, 11), Qt::UTC);
// Leaves out firmware, profile and profileSha256, so a test that loads it without a problem also
// shows that these members are optional.
const QByteArray goodLine = R"({"link":"hid","result":"ok","serial":"H1","time":"2026-12-16T14:02:11Z"})";

// The initialiser goes by position, so it must follow the order of JournalRecord's members. Fields
// other than the three parameters are the same in each record.
JournalRecord record(const QString &serial, Link link, bool ok)
{
    return {serial, link, QStringLiteral("2.9m"), ok, when, QStringLiteral("front-desk.json"), QStringLiteral("0a1b")};
}

// An unreadable file gives the same empty result as an empty one, so compare only with content
// that is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The QFile closes on return, which flushes its buffer before a
// journal opens the path.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Keeps the journal's order and its duplicates, so comparing the list checks both.
QStringList serialsOf(const ProvisionJournal &journal)
{
    QStringList serials;
    for (const JournalRecord &record : journal.records())
        serials.append(record.serial);
    return serials;
}

} // namespace

class tst_provisionjournal : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and before each row of those with a _data
    // slot.
    void init();

    void roundTrip();
    void damagedLines_data();
    void damagedLines();
    void appendAfterHalfRecord();
    void missingFileIsEmpty();
    void unwritableJournal();
    void profileDigestLeavesKeysOut();
    void readerTextStoredEscaped();
    void hostilePath_data();
    void hostilePath();
    void looseModeMadePrivate();
    void overlongLineSkipped();

private:
    // Owns the folder that path points into; replacing it deletes the folder with its files.
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

void tst_provisionjournal::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    path = dir->filePath(QStringLiteral("watch.jsonl"));
}

void tst_provisionjournal::roundTrip()
{
    // One success on HID, one failure on CDC, one empty serial number, and one with quotes and a
    // non-ASCII letter that must survive JSON and UTF-8.
    const QList<JournalRecord> records{record("H1", Link::Hid, true), record("C1", Link::CdcAt, false),
                                       record("", Link::CdcAt, true), record("Q \"1\" ü", Link::Hid, true)};
    ProvisionJournal journal(path);
    for (const JournalRecord &each : records)
        QVERIFY(journal.append(each, nullptr));
    QCOMPARE(journal.records(), records);
    QCOMPARE(filePermissions(path), 0600);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting after a final line end leaves an empty last piece: four records give five pieces,
    // so each record is one line and the last is terminated.
    QCOMPARE(lines.size(), records.size() + 1);
    // Compared byte for byte, which pins the member order (alphabetical) and the absence of spaces
    // as well as the values.
    QCOMPARE(lines.first(),
             QByteArray(R"({"firmware":"2.9m","link":"hid","profile":"front-desk.json",)"
                        R"("profileSha256":"0a1b","result":"ok","serial":"H1","time":"2026-12-16T14:02:11Z"})"));

    ProvisionJournal loaded(path);
    QVERIFY(loaded.load(nullptr));
    QCOMPARE(loaded.records(), records);
    QVERIFY(loaded.problems().isEmpty());
    // Done means provisioned successfully; a reader without a serial number is never known.
    QVERIFY(loaded.contains("H1"));
    QVERIFY(loaded.contains("Q \"1\" ü"));
    QVERIFY(!loaded.contains("C1"));
    QVERIFY(!loaded.contains(""));
    QVERIFY(!loaded.contains("H2"));
}

void tst_provisionjournal::damagedLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("problems"); // "<line>: <start of the reason>"
    QTest::addColumn<QStringList>("serials");

    // The last line has no line end and must still be parsed and reported. The reason is cut at
    // the bracket because the JSON parser's own words follow it.
    QTest::newRow("half a record at the end")
        << goodLine + "\n{\"link\":\"cdc\",\"ser" << QStringList{"2: not JSON ("} << QStringList{"H1"};
    QTest::newRow("not an object") << "[1, 2]\n" + goodLine + "\n"
                                   << QStringList{"1: not a JSON object"} << QStringList{"H1"};
    // The length is given because the bytes are not text: three raw bytes, a space, seven letters
    // and the line end make 12. The good line after it has no line end and still counts.
    QTest::newRow("binary garbage") << QByteArray("\x01\xff\xfe garbage\n", 12) + goodLine
                                    << QStringList{"1: not JSON ("} << QStringList{"H1"};
    QTest::newRow("serial not a string")
        << QByteArray(R"({"link":"hid","result":"ok","serial":5,"time":"2026-12-16T14:02:11Z"})")
        << QStringList{R"(1: "serial", "link", "result" and "time" must be strings)"} << QStringList{};
    QTest::newRow("time missing") << QByteArray(R"({"link":"hid","result":"ok","serial":"H1"})")
                                  << QStringList{R"(1: "serial", "link", "result" and "time" must be strings)"}
                                  << QStringList{};
    // The time "x" is invalid too, but one problem is expected: the link is checked before the
    // time, and a line is reported once.
    QTest::newRow("unknown link") << QByteArray(R"({"link":"usb","result":"ok","serial":"H1","time":"x"})")
                                  << QStringList{R"(1: unknown link "usb")"} << QStringList{};
    QTest::newRow("unknown result") << QByteArray(R"({"link":"cdc","result":"maybe","serial":"H1","time":"x"})")
                                    << QStringList{R"(1: unknown result "maybe")"} << QStringList{};
    QTest::newRow("no date and time") << QByteArray(R"({"link":"cdc","result":"ok","serial":"H1","time":"yesterday"})")
                                      << QStringList{R"(1: "time" is no date and time: "yesterday")"} << QStringList{};
    // Line numbers count blank lines; CRLF endings and members of a later version are fine.
    QTest::newRow("blank lines, CRLF, unknown members")
        << "\n\r\n" + goodLine + "\r\n[]\n" +
               R"({"link":"cdc","result":"failed","serial":"C1","time":"2026-12-16T14:02:11Z","next":[1]})"
        << QStringList{"4: not a JSON object"} << QStringList{"H1", "C1"};
}

void tst_provisionjournal::damagedLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, problems);
    QFETCH(QStringList, serials);
    QVERIFY(writeFile(path, content));

    ProvisionJournal journal(path);
    // Damaged lines do not make load() fail; they show up in problems() alone.
    QVERIFY(journal.load(nullptr));
    QCOMPARE(serialsOf(journal), serials);
    const QStringList said = journal.problems();
    // Must come before the loop: a mismatch ends the test here, so the index stays within both
    // lists.
    QCOMPARE(said.size(), problems.size());
    for (int i = 0; i < said.size(); ++i) {
        QVERIFY2(said.at(i).startsWith(path + ":" + problems.at(i)) && said.at(i).endsWith("; line skipped"),
                 qPrintable(said.at(i)));
    }
}

void tst_provisionjournal::appendAfterHalfRecord()
{
    // What a crash in the middle of a record leaves behind.
    QVERIFY(writeFile(path, goodLine + "\n{\"link\":\"cdc\",\"ser"));
    ProvisionJournal journal(path);
    QVERIFY(journal.load(nullptr));
    QVERIFY(journal.append(record("H3", Link::Hid, true), nullptr));

    ProvisionJournal loaded(path);
    QVERIFY(loaded.load(nullptr));
    QCOMPARE(serialsOf(loaded), QStringList({"H1", "H3"}));
    QCOMPARE(loaded.problems().size(), 1);
    QVERIFY2(loaded.problems().first().startsWith(path + ":2: not JSON"), qPrintable(loaded.problems().first()));
}

void tst_provisionjournal::missingFileIsEmpty()
{
    ProvisionJournal journal(path);
    QString error;
    QVERIFY(journal.load(&error));
    QVERIFY(error.isEmpty());
    QVERIFY(journal.records().isEmpty());
    // Loading alone must not create the file.
    QVERIFY(!QFile::exists(path));
}

void tst_provisionjournal::unwritableJournal()
{
    // A folder that does not exist stops root as well, which a folder without write permission
    // would not.
    const QString missing = dir->filePath(QStringLiteral("missing/watch.jsonl"));
    ProvisionJournal journal(missing);
    QString error;
    QVERIFY(!journal.append(record("H1", Link::Hid, true), &error));
    QCOMPARE(error, "cannot open the journal " + missing + ": No such file or directory");
    // A record that did not reach the file is not remembered either.
    QVERIFY(journal.records().isEmpty());
    QVERIFY(!journal.contains("H1"));
}

void tst_provisionjournal::profileDigestLeavesKeysOut()
{
    Profile withKeys;
    withKeys.settings.gain = 30;
    withKeys.settings.mark(Setting::Gain);
    withKeys.settings.classicKeyType = 'A';
    withKeys.settings.classicKey = QStringLiteral("A1B2C3D4E5F6");
    withKeys.settings.mark(Setting::ClassicKey);
    // Copied after the settings are marked, so that each variant differs from withKeys in one
    // value only.
    Profile otherKey = withKeys;
    otherKey.settings.classicKey = QStringLiteral("000000000000");
    Profile otherGain = withKeys;
    otherGain.settings.gain = 31;

    const QString digest = ProvisionJournal::profileDigest(withKeys);
    // 64 hex digits are the length of a SHA-256 digest.
    QCOMPARE(digest.size(), 64);
    // Otherwise a journal and a known profile without its key would let one try out keys.
    QCOMPARE(ProvisionJournal::profileDigest(otherKey), digest);
    // Without this check a digest that ignored the whole profile would pass.
    QVERIFY(ProvisionJournal::profileDigest(otherGain) != digest);
}

// A NUL or a line end in reader text neither cuts a serial number (two readers would meet) nor
// makes a line of its own; the file holds the escaped text, and it is recognised after a reload.
void tst_provisionjournal::readerTextStoredEscaped()
{
    // The length 5 keeps the NUL and what follows it; without it the text would end at "AB", and
    // first and second would be the same.
    const QString first = QString::fromLatin1("AB\0CD", 5);
    const QString second = QString::fromLatin1("AB\0EF", 5);
    const QString third = QStringLiteral("X\nY\x1b]0;t\x07");
    {
        ProvisionJournal journal(path);
        QVERIFY(journal.load(nullptr));
        // The second serial number is left out on purpose: it matches the first up to the NUL, so
        // finding it would mean that the comparison stops there.
        for (const QString &serial : {first, third}) {
            JournalRecord done = record(serial, Link::CdcAt, true);
            done.firmware = QStringLiteral("2.9m\x1b[2J");
            QVERIFY(journal.append(done, nullptr));
        }
        QVERIFY(journal.contains(first));
        QVERIFY(!journal.contains(second));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Two records, two line ends: the one inside the third serial number was escaped.
    QCOMPARE(text.count('\n'), 2);
    // The file holds two backslashes: the journal's escape is \x00, and JSON escapes its backslash
    // once more.
    QVERIFY2(text.contains(R"("serial":"AB\\x00CD")"), text);
    QVERIFY2(!text.contains('\x1b') && !text.contains("\\u001b"), text);

    ProvisionJournal reloaded(path);
    QVERIFY(reloaded.load(nullptr));
    QVERIFY(reloaded.problems().isEmpty());
    QVERIFY(reloaded.contains(first));
    QVERIFY(reloaded.contains(third));
    QVERIFY(!reloaded.contains(second));
    QVERIFY(!reloaded.contains(QStringLiteral("AB")));
}

// A journal path that someone else controls is refused, for reading and for appending: a link
// is not followed, and only a regular file of the user running the tool is taken.
void tst_provisionjournal::hostilePath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("symbolic link to a file") << "link"
                                             << "is a symbolic link";
    QTest::newRow("FIFO") << "fifo"
                          << "is not a regular file";
    QTest::newRow("another user's file") << "foreign"
                                         << "belongs to another user";
}

void tst_provisionjournal::hostilePath()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    const QString target = dir->filePath(QStringLiteral("target"));
    // The target is a valid journal, so a link that was followed would load without error and fail
    // the test.
    QVERIFY(writeFile(target, goodLine + '\n'));
    if (kind == "link") {
        QVERIFY(QFile::link(target, path));
    } else if (kind == "fifo") {
        // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang instead
        // of returning a refusal.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QVERIFY(writeFile(path, goodLine + '\n'));
        // Only root can give a file away.
        if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
            QSKIP("giving a file to another user needs root");
    }

    ProvisionJournal journal(path);
    QString error;
    QVERIFY(!journal.load(&error));
    QVERIFY2(error.contains(refusal), qPrintable(error));
    // Cleared so that the next check cannot pass on the message left by load().
    error.clear();
    QVERIFY(!journal.append(record("H2", Link::Hid, true), &error));
    QVERIFY2(error.contains(refusal), qPrintable(error));
    // Shows that the append did not write through the link.
    QCOMPARE(readAll(target), goodLine + '\n');
}

// An existing journal left readable by others is made private.
void tst_provisionjournal::looseModeMadePrivate()
{
    QVERIFY(writeFile(path, goodLine + '\n'));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther));
    ProvisionJournal journal(path);
    QVERIFY(journal.load(nullptr));
    // The mode is checked after both load() and append(), so the test does not tell which of them
    // tightens it.
    QVERIFY(journal.append(record("H2", Link::Hid, true), nullptr));
    QCOMPARE(filePermissions(path), 0600);
}

// A line longer than any record is reported and skipped, without being held whole.
void tst_provisionjournal::overlongLineSkipped()
{
    // Lines of 100 KiB and 70 KiB around a good one, against a limit of 64 KiB. The last has no
    // line end, so the limit must also hold for a line that the end of the file cuts off.
    QVERIFY(writeFile(path, QByteArray(100 * 1024, 'x') + '\n' + goodLine + '\n' + QByteArray(70 * 1024, 'y')));
    ProvisionJournal journal(path);
    QVERIFY(journal.load(nullptr));
    QCOMPARE(serialsOf(journal), QStringList{"H1"});
    QCOMPARE(journal.problems().size(), 2);
    QCOMPARE(journal.problems().first(), path + ":1: longer than 64 KiB; line skipped");
    QCOMPARE(journal.problems().last(), path + ":3: longer than 64 KiB; line skipped");
}

// Needs no display: the test runs on a QCoreApplication. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_provisionjournal)
#include "tst_provisionjournal.moc"
