// SPDX-License-Identifier: GPL-3.0-or-later
// The watch loop on a umockdev bed: readers plugged in reach the Watcher through the real
// ReaderMonitor, and a stand-in for the reader job records what it was asked to provision.
// Runs under umockdev-wrapper; the test announces each node it adds (see tst_readermonitor).

#include "monitoredbed.h"
#include "provisionjournal.h"
#include "watcher.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// QTest keeps the values of a data row by metatype, so a type used as a column has to be declared
// before addColumn and QFETCH name it.
Q_DECLARE_METATYPE(FakeReader)
using Readers = QList<FakeReader>;
Q_DECLARE_METATYPE(Readers)

namespace {

// Upper bound for the waits on readers coming and going. A wait ends as soon as its condition
// holds, so the full time is spent only when a test fails.
constexpr int reportTimeoutMs = 10000;
const QString profileName = QStringLiteral("front-desk.json");
const QString profileDigest = QStringLiteral("0123abcd");

// Stands in for the reader job: a reader whose serial number starts with "F" fails. It ends each
// job from the event loop, at once inside the call, or when the test says so.
class FakeProvisioning
{
public:
    // FromEventLoop ends a job through a zero timer, after the start call has returned. AtOnce
    // calls back into the Watcher before the start call returns. WhenTold parks the ending in
    // pending until completeNext() runs it.
    enum class Ending { FromEventLoop, AtOnce, WhenTold };

    explicit FakeProvisioning(Ending ending = Ending::FromEventLoop) : m_ending(ending) {}

    // The returned function captures this, so the object has to outlive the Watcher that is given
    // it. The tests declare it before the Watcher, which destroys it afterwards.
    ProvisionStart function()
    {
        return [this](const ReaderEntry &entry, ProvisionDone done) {
            started.append(displayName(entry));
            // Counted before any ending can run. With AtOnce, running goes from 0 to 1 and back to
            // 0 inside one call, so the peak stays at 1.
            maxRunning = std::max(maxRunning, ++running);
            const ProvisionOutcome outcome = outcomeFor(entry);
            // done and outcome are captured by value because the closure may run after this call
            // has returned, when the entry reference may no longer be valid.
            auto finish = [this, done, outcome] {
                // Lowered before done() is called: the callback may start the next job straight
                // away, and that job would otherwise be counted as overlapping this one.
                --running;
                done(outcome);
            };
            if (m_ending == Ending::AtOnce)
                finish();
            else if (m_ending == Ending::FromEventLoop)
                QTimer::singleShot(0, finish);
            else
                pending.append(finish);
        };
    }

    // Ends the oldest parked job; pending must not be empty. The closure is taken off the list
    // before it runs, so a job started from its callback can append to the list.
    void completeNext() { pending.takeFirst()(); }

    QStringList started;
    QList<std::function<void()>> pending;
    int running = 0;
    int maxRunning = 0;

private:
    // Serial "F1" gives ok = false and a line starting "failed" and a tab; "H1" or an empty serial
    // gives "ok" and a tab. The firmware is filled in either way.
    static ProvisionOutcome outcomeFor(const ReaderEntry &entry)
    {
        const bool ok = !entry.serial.startsWith(QLatin1Char('F'));
        return {ok, (ok ? QStringLiteral("ok\t") : QStringLiteral("failed\t")) + displayName(entry),
                QStringLiteral("2.9m")};
    }

    Ending m_ending;
};

// Collects the first argument of each recorded emission, in order, so it suits signals whose first
// argument is text.
QStringList textsOf(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy)
        texts.append(arguments.at(0).toString());
    return texts;
}

// "<serial> <link> <result>" per record, the way the rows below expect them.
QStringList journalOf(const QString &path)
{
    // Read back from the file through a fresh object, so the comparison covers what was written
    // and not what the Watcher's journal holds in memory.
    ProvisionJournal journal(path);
    QString error;
    // A load error is returned as the only line, so it shows up in the failed comparison instead
    // of passing for an empty journal.
    if (!journal.load(&error))
        return {error};
    // Problems come before the records, so a damaged line makes the comparison with the expected
    // records fail.
    QStringList lines = journal.problems();
    for (const JournalRecord &record : journal.records())
        lines.append(QStringLiteral("%1 %2 %3")
                         .arg(record.serial, record.link == Link::Hid ? "hid" : "cdc", record.ok ? "ok" : "failed"));
    return lines;
}

} // namespace

// QTest calls init() and cleanup() around every data row, so each row gets a freshly started bed
// and its own journal folder, while prepare() runs once for the whole run.
class tst_watcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void provisions_data();
    void provisions();
    void replug_data();
    void replug();
    void oneAfterAnotherOrSideBySide_data();
    void oneAfterAnotherOrSideBySide();
    void journalThatCannotBeWrittenFails();

private:
    MonitoredBed watch;
    std::unique_ptr<QTemporaryDir> journalFolder;
};

void tst_watcher::initTestCase()
{
    watch.prepare();
}

void tst_watcher::init()
{
    journalFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(journalFolder->isValid());
    watch.start();
}

void tst_watcher::cleanup()
{
    // This also runs after a failed check, which returns early from the test function, so the next
    // row doesn't inherit a running bed.
    watch.stop();
    journalFolder.reset();
}

void tst_watcher::provisions_data()
{
    // In the expected texts, {n} is a placeholder for the reader plugged in at index n, counting
    // from 0; located() fills it in when the row runs.
    QTest::addColumn<QStringList>("doneBefore");
    QTest::addColumn<Readers>("readers");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("provisioned");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages"); // among those said
    QTest::addColumn<QStringList>("journal");

    const auto hid = &FakeReader::hid;
    const auto cdc = &FakeReader::cdc;
    QTest::newRow("both links, one after the other")
        << QStringList{} << Readers{hid("H1"), cdc("C1")} << 2 << QStringList{"H1 (HID @ {0})", "C1 (CDC-AT @ {1})"}
        << 0 << QStringList{} << QStringList{"H1 hid ok", "C1 cdc ok"};
    QTest::newRow("a reader fails") << QStringList{} << Readers{hid("F1"), cdc("C1")} << 2
                                    << QStringList{"F1 (HID @ {0})", "C1 (CDC-AT @ {1})"} << 1 << QStringList{}
                                    << QStringList{"F1 hid failed", "C1 cdc ok"};
    // Two readers are plugged in but the limit is 1: the skipped H1 doesn't count towards it, so
    // C1 is still provisioned.
    QTest::newRow("done in an earlier run")
        << QStringList{"H1"} << Readers{hid("H1"), cdc("C1")} << 1 << QStringList{"C1 (CDC-AT @ {1})"} << 0
        << QStringList{"H1 (HID @ {0}): already provisioned, skipped"} << QStringList{"H1 hid ok", "C1 cdc ok"};
    QTest::newRow("failed in an earlier run")
        << QStringList{} << Readers{hid("F1")} << 1 << QStringList{"F1 (HID @ {0})"} << 1 << QStringList{}
        << QStringList{"F1 hid failed"};
    // Readers of another vendor take up indexes 0 and 1 on the bed but not the limit of 1, which
    // H1 at index 2 then fills.
    QTest::newRow("wrong vendor") << QStringList{}
                                  << Readers{with(hid("W1"), &FakeReader::vendorId, quint16(0x0484)),
                                             with(cdc("W2"), &FakeReader::vendorId, quint16(0x0484)), hid("H1")}
                                  << 1 << QStringList{"H1 (HID @ {2})"} << 0 << QStringList{}
                                  << QStringList{"H1 hid ok"};
    // S1 appears at index 0 and again at index 1 on the other link. Only the first is provisioned,
    // and the second doesn't use up the limit, so C1 is the second result.
    QTest::newRow("one reader on both links") << QStringList{} << Readers{hid("S1"), cdc("S1"), cdc("C1")} << 2
                                              << QStringList{"S1 (HID @ {0})", "C1 (CDC-AT @ {2})"} << 0
                                              << QStringList{} << QStringList{"S1 hid ok", "C1 cdc ok"};
    // H2 is the third reader with a limit of 2, so it is neither started nor recorded.
    QTest::newRow("the count reached") << QStringList{} << Readers{hid("H1"), cdc("C1"), hid("H2")} << 2
                                       << QStringList{"H1 (HID @ {0})", "C1 (CDC-AT @ {1})"} << 0 << QStringList{}
                                       << QStringList{"H1 hid ok", "C1 cdc ok"};
    // An empty serial can't tell two readers apart, so the second is not taken for a repeat of the
    // first. The journal lines begin with a space because the serial in front of it is empty.
    QTest::newRow("readers without a serial number")
        << QStringList{} << Readers{cdc(""), cdc("")} << 2 << QStringList{"S/N (CDC-AT @ {0})", "S/N (CDC-AT @ {1})"}
        << 0 << QStringList{} << QStringList{" cdc ok", " cdc ok"};
}

void tst_watcher::provisions()
{
    QFETCH(QStringList, doneBefore);
    QFETCH(Readers, readers);
    QFETCH(int, limit);
    QFETCH(QStringList, provisioned);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, journal);
    const QString path = journalFolder->filePath(QStringLiteral("watch.jsonl"));
    {
        // Plays the earlier run: the block ends this object before the journal under test loads
        // the same path. The records are successful HID ones, so doneBefore suits HID readers.
        ProvisionJournal earlier(path);
        for (const QString &serial : doneBefore)
            QVERIFY(
                earlier.append({serial, Link::Hid, "2.9m", true, QDateTime::currentDateTimeUtc(), {}, {}}, nullptr));
    }
    ProvisionJournal journalFile(path);
    QVERIFY(journalFile.load(nullptr));
    FakeProvisioning provisioning;
    Watcher watcher(watch.monitor.get(), &journalFile, provisioning.function());
    watcher.setLimit(limit);
    watcher.setProfile(profileName, profileDigest);
    // The spies are attached before the first reader is plugged in, so no early signal is missed.
    QSignalSpy finished(&watcher, &Watcher::finished);
    QSignalSpy said(&watcher, &Watcher::message);
    QSignalSpy results(&watcher, &Watcher::resultLine);
    // Each result is in the journal before it is printed: a signal in between loses nothing.
    QList<int> recordedWhenPrinted;
    QObject::connect(&watcher, &Watcher::resultLine, &watcher,
                     [&] { recordedWhenPrinted.append(journalFile.records().size()); });

    for (const FakeReader &reader : readers)
        QVERIFY2(watch.bed->plug(reader) >= 0, qPrintable(watch.bed->errorString()));
    // wait() notices only an emission made while it runs. Here the jobs end by timer, so the last
    // one needs the event loop that wait() spins.
    QVERIFY(finished.wait(reportTimeoutMs));
    // With one record from before, the first printed line must see 1 + 0 + 1 = 2 records, its own
    // included.
    for (int i = 0; i < recordedWhenPrinted.size(); ++i)
        QCOMPARE(recordedWhenPrinted.at(i), doneBefore.size() + i + 1);
    QCOMPARE(finished.at(0).at(0).toInt(), exitCode);
    QCOMPARE(watcher.exitCode(), exitCode);
    QCOMPARE(provisioning.started, watch.bed->located(provisioned));
    QStringList lines = watch.bed->located(provisioned);
    for (QString &line : lines)
        line.prepend(line.startsWith(QLatin1Char('F')) ? "failed\t" : "ok\t");
    QCOMPARE(textsOf(results), lines);
    // Only the listed messages are required; others may be said as well.
    for (const QString &message : watch.bed->located(messages))
        QVERIFY2(textsOf(said).contains(message), qPrintable(textsOf(said).join(QLatin1Char('\n'))));
    QCOMPARE(journalOf(path), journal);
    ProvisionJournal written(path);
    QVERIFY(written.load(nullptr));
    const QList<JournalRecord> records = written.records();
    // Starts after the records of the earlier run, which were written without a profile.
    for (int i = doneBefore.size(); i < records.size(); ++i) {
        QCOMPARE(records.at(i).profileName, profileName);
        QCOMPARE(records.at(i).profileDigest, profileDigest);
        QCOMPARE(records.at(i).firmware, QStringLiteral("2.9m"));
        QVERIFY(records.at(i).time.isValid());
    }
}

void tst_watcher::replug_data()
{
    QTest::addColumn<FakeReader>("reader");
    QTest::addColumn<bool>("journalled"); // with --journal, or remembered for this run only
    QTest::addColumn<int>("provisionedAfterReplug");

    // A success is provisioned once and skipped on replug, with the journal or without it; a
    // failure is provisioned twice.
    QTest::newRow("done, journal") << FakeReader::hid(QStringLiteral("H1")) << true << 1;
    QTest::newRow("done, no journal") << FakeReader::cdc(QStringLiteral("C1")) << false << 1;
    QTest::newRow("failed: tried again") << FakeReader::hid(QStringLiteral("F1")) << true << 2;
}

void tst_watcher::replug()
{
    QFETCH(FakeReader, reader);
    QFETCH(bool, journalled);
    QFETCH(int, provisionedAfterReplug);
    ProvisionJournal journal(journalFolder->filePath(QStringLiteral("watch.jsonl")));
    FakeProvisioning provisioning;
    Watcher watcher(watch.monitor.get(), journalled ? &journal : nullptr, provisioning.function());
    QSignalSpy said(&watcher, &Watcher::message);
    QSignalSpy results(&watcher, &Watcher::resultLine);
    // Besides counting, this spy supplies the genuine ReaderEntry that is emitted a second time
    // below.
    QSignalSpy added(watch.monitor.get(), &ReaderMonitor::readerAdded);
    QSignalSpy removed(watch.monitor.get(), &ReaderMonitor::readerRemoved);

    const int first = watch.bed->plug(reader);
    QVERIFY2(first >= 0, qPrintable(watch.bed->errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, reportTimeoutMs);
    // Reported again while it stays plugged: nothing happens.
    emit watch.monitor->readerAdded(added.at(0).at(0).value<ReaderEntry>());
    QCOMPARE(provisioning.started.size(), 1);
    QVERIFY(said.isEmpty());

    watch.bed->remove(first);
    // The removal has to be seen before the reader is plugged in again, otherwise the test would
    // not show a replug.
    QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, reportTimeoutMs);
    const int again = watch.bed->plug(reader);
    QVERIFY2(again >= 0, qPrintable(watch.bed->errorString()));
    // Either outcome of the replug ends the wait: H1 gives one result and one skip message, F1
    // gives two results.
    QTRY_COMPARE_WITH_TIMEOUT(said.size() + results.size(), 2, reportTimeoutMs);
    QCOMPARE(provisioning.started.size(), provisionedAfterReplug);
    if (provisionedAfterReplug == 1) {
        // The second plug() has its own index, so the expected name is built from again: an index
        // of 1 turns {%1} into {1}, which located() then resolves.
        const QString name = reader.serial + (reader.link == FakeReader::Hid ? " (HID @ {%1})" : " (CDC-AT @ {%1})");
        QCOMPARE(textsOf(said), QStringList{watch.bed->located(name.arg(again)) + ": already provisioned, skipped"});
    }
    QCOMPARE(watcher.results(), provisionedAfterReplug);
    // No limit was set, so the Watcher goes on watching after its results.
    QVERIFY(!watcher.isFinished());
}

void tst_watcher::oneAfterAnotherOrSideBySide_data()
{
    QTest::addColumn<bool>("concurrent");
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("maxRunning");

    QTest::newRow("one after another") << false << int(FakeProvisioning::Ending::WhenTold) << 1;
    // Three parked jobs overlap only when they may run side by side. Jobs that end at once never
    // overlap, so their peak is 1 in both modes.
    QTest::newRow("side by side") << true << int(FakeProvisioning::Ending::WhenTold) << 3;
    QTest::newRow("jobs ending at once") << false << int(FakeProvisioning::Ending::AtOnce) << 1;
    QTest::newRow("side by side, ending at once") << true << int(FakeProvisioning::Ending::AtOnce) << 1;
}

void tst_watcher::oneAfterAnotherOrSideBySide()
{
    QFETCH(bool, concurrent);
    QFETCH(int, ending);
    QFETCH(int, maxRunning);
    FakeProvisioning provisioning{FakeProvisioning::Ending(ending)};
    Watcher watcher(watch.monitor.get(), nullptr, provisioning.function());
    watcher.setLimit(3);
    watcher.setConcurrent(concurrent);
    QSignalSpy finished(&watcher, &Watcher::finished);
    QSignalSpy added(watch.monitor.get(), &ReaderMonitor::readerAdded);

    for (const FakeReader &reader : {FakeReader::hid("H1"), FakeReader::cdc("C1"), FakeReader::hid("H2")})
        QVERIFY2(watch.bed->plug(reader) >= 0, qPrintable(watch.bed->errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(added.size(), 3, reportTimeoutMs);
    // Ending a job may start the next, which parks itself in pending. One after another, the list
    // refills after each pass; side by side, it holds all three from the start.
    while (!provisioning.pending.isEmpty())
        provisioning.completeNext();
    // Compares the count instead of calling wait(), since finished may already have been emitted
    // inside completeNext() or while the readers were being added.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(provisioning.started,
             watch.bed->located(QStringList{"H1 (HID @ {0})", "C1 (CDC-AT @ {1})", "H2 (HID @ {2})"}));
    QCOMPARE(provisioning.maxRunning, maxRunning);
}

void tst_watcher::journalThatCannotBeWrittenFails()
{
    // The folder "missing" is never created. Loading still succeeds with no file there, so the
    // failure comes only when the result is to be recorded.
    ProvisionJournal journal(journalFolder->filePath(QStringLiteral("missing/watch.jsonl")));
    QVERIFY(journal.load(nullptr));
    FakeProvisioning provisioning;
    Watcher watcher(watch.monitor.get(), &journal, provisioning.function());
    watcher.setLimit(1);
    QSignalSpy finished(&watcher, &Watcher::finished);
    QSignalSpy said(&watcher, &Watcher::message);

    QVERIFY2(watch.bed->plug(FakeReader::hid(QStringLiteral("H1"))) >= 0, qPrintable(watch.bed->errorString()));
    QVERIFY(finished.wait(reportTimeoutMs));
    // Provisioned, but the next run would not know: a failure.
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(provisioning.started.size(), 1);
    QCOMPARE(said.size(), 1);
    // Only the start of the message is compared; what follows the path is the reason for the
    // failure, which the test leaves open.
    QVERIFY2(said.at(0).at(0).toString().startsWith("cannot open the journal " + journal.path() + ": "),
             qPrintable(said.at(0).at(0).toString()));
}

// Runs on a QCoreApplication: the timers and signals need an event loop, but no display.
QTEST_GUILESS_MAIN(tst_watcher)
#include "tst_watcher.moc"
