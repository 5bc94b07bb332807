// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl and the window send the same HID reports when they write the same settings: the
// window in-process on the hidapi stand-in, vireoctl as the real binary with the stand-in
// preloaded, each on a fresh emulated reader of the same firmware.

#include "boxcatcher.h"
#include "hidemu.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAction>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Milliseconds waitForFinished() may take in ctlWrite(). Running past it counts as a failed write,
// the same as an exit status other than 0.
constexpr int processLimitMs = 60000;
// Upper bound on the timer events of one exchange, so a window whose polls never run out ends the
// loop and fails a check instead of hanging the test.
constexpr int pollLimit = 1000;
const QString serial = QStringLiteral("PAR001");
constexpr int gain = 25;
constexpr int intervalMs = 1234;

QStringList hexReports(const QList<QByteArray> &reports)
{
    QStringList hex;
    for (const QByteArray &report : reports)
        hex.append(QString::fromLatin1(report.toHex()));
    return hex;
}

// vireoctl's reports from the version query that opens its write to the commit.
QStringList writePart(const QStringList &reports)
{
    // QStringList::indexOf() with a regular expression needs the whole string to match, hence the
    // trailing ".*". The first 0201 belongs to the read that comes before the write, the second
    // opens the write.
    const int read = int(reports.indexOf(QRegularExpression(QStringLiteral("^0201.*"))));
    const int write = int(reports.indexOf(QRegularExpression(QStringLiteral("^0201.*")), read + 1));
    const int commit = int(reports.indexOf(QRegularExpression(QStringLiteral("^023f.*")), write));
    if (read < 0 || write < 0 || commit < 0)
        return {};
    // Both ends are included: with write at 12 and commit at 20, mid(12, 9) returns the reports 12
    // to 20.
    return reports.mid(write, commit - write + 1);
}

} // namespace

class tst_ctlparity : public QObject
{
    Q_OBJECT

private:
    // Plays the window's poll timer by hand: sendEvent() delivers each timer event at once, so the
    // exchange advances without an event loop or real waiting. The timer id is asked for again on
    // every round, so a timer restarted in between is still met.
    static void runExchange(VireoConfig &window)
    {
        for (int i = 0; i < pollLimit && window.pollsLeft() > 0; ++i) {
            QTimerEvent event(window.pollTimer());
            QCoreApplication::sendEvent(&window, &event);
        }
    }

    QStringList windowWrite(const QString &firmware)
    {
        HidEmu::reset();
        HidReader *reader = HidEmu::addReader(firmware, serial);
        BoxCatcher boxes;
        VireoConfig window;
        if (!window.connectDevice(serial + QStringLiteral(" (HID @ /dev/hidraw0)")))
            return {};
        // Lets the polling started by the connection run out before the fields are edited, so the
        // edits and the write start from a window that has finished reading.
        runExchange(window);
        window.findChild<QSpinBox *>(QStringLiteral("gainSpin"))->setValue(gain);
        window.findChild<QSpinBox *>(QStringLiteral("intervalSpin"))->setValue(intervalMs);
        // Drops the reports sent while connecting. It has to stand after the first exchange and
        // before the trigger, so that the list begins with the write itself.
        reader->clearWrittenReports();
        window.findChild<QAction *>(QStringLiteral("actionWrite"))->trigger();
        runExchange(window);
        const QStringList reports = hexReports(reader->writtenReports());
        HidEmu::reset();
        return reports;
    }

    QStringList ctlWrite(const QString &firmware)
    {
        QTemporaryDir dir;
        QFile profile(dir.filePath(QStringLiteral("p.json")));
        if (!profile.open(QIODevice::WriteOnly))
            return {};
        profile.write(QStringLiteral("{\"format\": \"vireo-reader-profile\", \"schema\": 1, "
                                     "\"settings\": {\"gain\": %1, \"scanning\": {\"intervalMs\": %2}}}")
                          .arg(gain)
                          .arg(intervalMs)
                          .toUtf8());
        // Closing flushes the buffered text to disk; the child process could otherwise open an
        // incomplete profile.
        profile.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HIDAPI_EMU_PRELOAD));
        env.insert(QStringLiteral("VIREO_EMU_HID"), serial + QLatin1Char('=') + firmware);
        env.insert(QStringLiteral("VIREO_EMU_HID_LOG"), dir.filePath(QStringLiteral("hid.log")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VIREOCTL_BINARY),
                      {QStringLiteral("write"), profile.fileName(), QStringLiteral("--device"), serial});
        if (!process.waitForFinished(processLimitMs) || process.exitCode() != 0) {
            qWarning() << process.readAllStandardOutput() << process.readAllStandardError();
            return {};
        }
        QFile log(dir.filePath(QStringLiteral("hid.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList reports;
        // A log line is the serial, a space and the report in hex, so "PAR001 0201" gives "0201".
        // The newline at the end of the log leaves an empty last piece, which is skipped.
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.isEmpty())
                reports.append(QString::fromLatin1(line.mid(line.indexOf(' ') + 1)));
        }
        // This log also holds the read vireoctl does first, while the window's list was cleared
        // after its read. Cutting here makes the two lists comparable.
        return writePart(reports);
    }

private slots:
    void initTestCase() { enterSettingsSandbox(); }

    void sameReports_data()
    {
        QTest::addColumn<QString>("firmware");
        for (const char *firmware : {"1.0F", "1.4F", "2.8m", "2.9m", "3.0e"})
            QTest::newRow(firmware) << QString::fromLatin1(firmware);
    }
    void sameReports()
    {
        QFETCH(QString, firmware);
        const QStringList window = windowWrite(firmware);
        const QStringList ctl = ctlWrite(firmware);
        // Must come before last(), which may not be called on an empty list.
        QVERIFY(!window.isEmpty());
        // Shows that the window's exchange got as far as its commit and did not stop early at
        // pollLimit.
        QVERIFY(window.last().startsWith(QLatin1String("023f")));
        QCOMPARE(ctl, window);
    }
};

QTEST_MAIN(tst_ctlparity)
#include "tst_ctlparity.moc"
