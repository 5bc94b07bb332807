// SPDX-License-Identifier: GPL-3.0-or-later

// While a read or a write runs, Read, Write and Upgrade are off wherever they appear, and a
// trigger that reaches them all the same leaves the exchange alone; they are back as soon as it
// ends, however it ends.

#include "boxcatcher.h"
#include "hidemu.h"
#include "ptyreader.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAction>
#include <QStatusBar>
#include <QTimerEvent>
#include <QToolBar>
#include <QtTest>

namespace {

// Object names of the window's actions. They serve to look the actions up and also as data rows.
const char *const exchangeActions[] = {"actionRead", "actionWrite", "actionUpgrade"};

// Callers use the result without a null check, so the names passed in must match the actions'
// object names.
QAction *action(const VireoConfig &window, const char *name)
{
    return window.findChild<QAction *>(QLatin1String(name));
}

// Returns names instead of a flag, so that a failed comparison shows which action was in the wrong
// state.
QStringList enabledActions(const VireoConfig &window)
{
    QStringList names;
    for (const char *name : exchangeActions) {
        if (action(window, name)->isEnabled())
            names << QLatin1String(name);
    }
    return names;
}

// In the order of exchangeActions, because comparing string lists takes order into account.
const QStringList allEnabled = {"actionRead", "actionWrite", "actionUpgrade"};

// Delivers the poll timer's events by hand instead of waiting for them, one poll per turn. It
// stops when no answer is awaited, or after 200 polls, so that an exchange that hangs ends in a
// failed check and not in an endless loop.
void pollUntilIdle(VireoConfig &window)
{
    for (int i = 0; i < 200 && window.pollsLeft() > 0; ++i) {
        QTimerEvent event(window.pollTimer());
        QCoreApplication::sendEvent(&window, &event);
    }
}

bool toolBarEnabled(const VireoConfig &window)
{
    return window.findChild<QToolBar *>(QStringLiteral("mainToolBar"))->isEnabled();
}

} // namespace

// Starts an exchange, triggers a second action from inside it, and checks that the first one runs
// to its end undisturbed. The reader's own signal for a received command gives the moment, so the
// intrusion falls at the same step in each run. The HID test is driven by pollUntilIdle(), the
// serial one by the event loop.
class tst_exchangeguard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { enterSettingsSandbox(); }
    // Runs when a test's local objects are gone, so the window has been destroyed before the
    // emulation is reset.
    void cleanup() { HidEmu::reset(); }

    void hidExchangeIsNotCutShort_data();
    void hidExchangeIsNotCutShort();
    void serialWriteIsNotCutShort_data();
    void serialWriteIsNotCutShort();
    void refusedCommitKeepsTheMenuUsable();
};

void tst_exchangeguard::hidExchangeIsNotCutShort_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QString>("intruder");
    // Gives six rows, among them an action that meets itself, such as "actionWrite during
    // actionWrite".
    for (const char *exchange : {"actionRead", "actionWrite"}) {
        for (const char *intruder : exchangeActions)
            QTest::newRow(qPrintable(QStringLiteral("%1 during %2").arg(intruder, exchange))) << exchange << intruder;
    }
}

// The intruder is triggered as the Ultralight key goes out, in the middle of the chain.
void tst_exchangeguard::hidExchangeIsNotCutShort()
{
    QFETCH(QString, exchange);
    QFETCH(QString, intruder);

    BoxCatcher boxes;
    VireoConfig window;
    HidReader *reader = HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
    QVERIFY(window.connectDevice(QStringLiteral("ABC123 (HID @ /dev/hidraw0)")));
    // Connecting starts a read of its own. It has to finish first, or its commands would mix with
    // those of the exchange under test.
    pollUntilIdle(window);
    QCOMPARE(enabledActions(window), allEnabled);

    const bool writing = exchange == QLatin1String("actionWrite");
    const quint8 midChain = writing ? 0x34 : 0x41; // a key while writing, the scan mode while reading
    QStringList enabledDuring;
    bool triggered = false;
    connect(reader, &HidReader::reportWritten, this, [&](const QByteArray &report) {
        // Byte 0 is the report id and byte 1 the command. A write sends the key command more than
        // once, so the flag limits the intrusion to the first.
        if (triggered || quint8(report.at(1)) != midChain)
            return;
        // Set before the trigger, so that a report written as a result of it could not enter this
        // branch again.
        triggered = true;
        enabledDuring = enabledActions(window);
        action(window, qPrintable(intruder))->trigger();
    });
    reader->clearWrittenReports();
    action(window, qPrintable(exchange))->trigger();
    pollUntilIdle(window);

    // Must be checked first: had the chosen command never gone out, enabledDuring would be empty
    // as well and the next check would pass for nothing.
    QVERIFY(triggered);
    QCOMPARE(enabledDuring, QStringList());
    QCOMPARE(enabledActions(window), allEnabled);
    QVERIFY(!reader->inUpgradeMode());
    const QList<int> commands = reader->writtenCommands();
    QCOMPARE(commands.count(0x01), 1); // one version query: no second exchange began
    // The chain's own final command, the commit when writing, is still the last one sent; nothing
    // was appended by the intruder.
    QCOMPARE(commands.last(), writing ? 0x3F : 0x3A);
    QCOMPARE(reader->model().commitCount(), writing ? 1 : 0);
    QCOMPARE(window.statusBar()->currentMessage(),
             writing ? QStringLiteral("Configuration has been written") : QStringLiteral("Config read"));
    QVERIFY(toolBarEnabled(window));
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_exchangeguard::serialWriteIsNotCutShort_data()
{
    QTest::addColumn<QString>("intruder");
    for (const char *intruder : exchangeActions)
        QTest::newRow(intruder) << intruder;
}

void tst_exchangeguard::serialWriteIsNotCutShort()
{
    QFETCH(QString, intruder);

    BoxCatcher boxes;
    VireoConfig window;
    PtyReader reader(QStringLiteral("2.9m"));
    QVERIFY(reader.isOpen());
    // Set up before connecting, so the first read's messages are recorded even if the status bar
    // has moved on by the time they are looked for.
    QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
    QVERIFY(window.connectDevice("S/N (CDC-AT @ " + reader.slavePath() + ")"));
    QTRY_VERIFY(messages.contains(QVariantList{QStringLiteral("Config read")}));
    QCOMPARE(enabledActions(window), allEnabled);

    QStringList enabledDuring;
    bool triggered = false;
    connect(&reader, &PtyReader::commandReceived, this, [&](const QString &command) {
        if (triggered || !command.startsWith(QLatin1String("+KU")))
            return;
        triggered = true;
        enabledDuring = enabledActions(window);
        action(window, qPrintable(intruder))->trigger();
    });
    QSignalSpy committed(&reader, &PtyReader::committed);
    action(window, "actionWrite")->trigger();
    QTRY_VERIFY(messages.contains(QVariantList{QStringLiteral("Configuration has been written")}));

    QVERIFY(triggered);
    QCOMPARE(enabledDuring, QStringList());
    // A second write let in by the guard would show up here as a second commit.
    QCOMPARE(committed.size(), 1);
    QCOMPARE(enabledActions(window), allEnabled);
    QVERIFY(boxes.boxes.isEmpty());
}

// A commit the reader refuses leaves the tool bar off (the form no longer shows what the reader
// holds) and the menu's actions usable.
void tst_exchangeguard::refusedCommitKeepsTheMenuUsable()
{
    VireoConfig window;
    HidReader *reader = HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
    QVERIFY(window.connectDevice(QStringLiteral("ABC123 (HID @ /dev/hidraw0)")));
    pollUntilIdle(window);
    // Set after the first read is through; the number comes back in the status message, "Config
    // write error 7".
    reader->setCommitStatus(7);
    action(window, "actionWrite")->trigger();
    pollUntilIdle(window);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Config write error 7"));
    // The tool bar is switched separately from the actions: it is off here while all three actions
    // stay enabled.
    QVERIFY(!toolBarEnabled(window));
    QCOMPARE(enabledActions(window), allEnabled);
}

QTEST_MAIN(tst_exchangeguard)
#include "tst_exchangeguard.moc"
