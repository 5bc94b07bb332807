// SPDX-License-Identifier: GPL-3.0-or-later

// vireoctl scan and upgrade end to end: a serial reader's cards as lines, the exit statuses, and
// the upgrade command on both links, refused without --yes. (The HID reader's keyboard is the
// umockdev bed's: tst_watchcommand.)

#include "ctlharness.h"

#include <QDateTime>

class tst_ctlscan : public QObject, public CtlHarness
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(begin()); }
    void cleanup() { end(); }

    // The cards a serial reader sends while idle, one line each: serial (from its identification),
    // link, identifier, time; escaped, so a card's text adds no column.
    void serialCards()
    {
        const QString port =
            startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"),
                        {QStringLiteral("--scan"), QStringLiteral("04A1B2C3"), QStringLiteral("--scan"),
                         QStringLiteral("AB\tCD"), QStringLiteral("--scan-every"), QStringLiteral("100")});
        QVERIFY(!port.isEmpty());
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const Run run = ctl(
            {QStringLiteral("scan"), QStringLiteral("--port"), port, QStringLiteral("--count"), QStringLiteral("2")},
            QString());
        QVERIFY2(run.code == 0, run.out + run.err);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        // The reader sends its two cards in turn, every 100 ms; one sent while the program still
        // reads the reader may be the first it sees.
        QStringList identifiers;
        for (const QByteArray &line : lines) {
            const QStringList fields = QString::fromUtf8(line).split('\t');
            QCOMPARE(fields.size(), 4);
            QCOMPARE(fields.mid(0, 2), (QStringList{"CDC001", "cdc"}));
            identifiers << fields.at(2);
            const QDateTime time = QDateTime::fromString(fields.at(3), Qt::ISODateWithMs);
            QVERIFY2(time.isValid() && time >= before && time <= QDateTime::currentDateTimeUtc(), line);
        }
        identifiers.sort();
        QCOMPARE(identifiers, (QStringList{"04A1B2C3", "AB\\tCD"}));

        const Run json = ctl({QStringLiteral("scan"), QStringLiteral("--port"), port, QStringLiteral("--count"),
                              QStringLiteral("1"), QStringLiteral("--json")},
                             QString());
        QCOMPARE(json.code, 0);
        const QJsonObject card = jsonLines(json.out).value(0);
        QVERIFY2(QStringList({"04A1B2C3", "AB\tCD"}).contains(card.value(QStringLiteral("card")).toString()), json.out);
        QCOMPARE(card.value(QStringLiteral("link")).toString(), QStringLiteral("cdc"));
    }

    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("hid");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("no reader") << QStringList{"scan"} << "" << 3 << "no reader";
        // The stand-in's reader has no keyboard device to read.
        QTest::newRow("a reader without its keyboard")
            << QStringList{"scan", "--device", "HID001"} << "HID001=2.9m" << 1 << "has no keyboard input device";
        QTest::newRow("upgrade without --yes") << QStringList{"upgrade", "--all"} << "HID001=2.9m" << 2 << "--yes";
        QTest::newRow("upgrade without a reader")
            << QStringList{"upgrade", "--yes"} << "HID001=2.9m" << 2 << "--device SEL";
    }
    void exitStatus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, hid);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Run run = ctl(arguments + QStringList{QStringLiteral("--timeout"), QStringLiteral("5")}, hid);
        QVERIFY2(run.code == code, run.out + run.err);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err);
        QCOMPARE(hidLog(QStringLiteral("HID001")).filter(QRegularExpression(QStringLiteral("^0281"))).size(), 0);
    }

    // The upgrade command on each reader, a result line each; the readers then answer no more.
    void upgradeBothLinks()
    {
        const QString port = startSerial(QStringLiteral("2.9m"), QStringLiteral("CDC001"));
        QVERIFY(!port.isEmpty());
        const Run run = ctl({QStringLiteral("upgrade"), QStringLiteral("--all"), QStringLiteral("--yes"),
                             QStringLiteral("--port"), port},
                            QStringLiteral("HID001=2.9m"));
        QVERIFY2(run.code == 0, run.out + run.err);
        const QMap<QString, QStringList> lines = resultLines(run.out);
        QCOMPARE(lines.size(), 2);
        for (const QStringList &line : lines)
            QCOMPARE(line.value(4), QStringLiteral("OK"));
        QCOMPARE(hidLog(QStringLiteral("HID001")).filter(QRegularExpression(QStringLiteral("^0281"))).size(), 1);
        const Run read = ctl({QStringLiteral("read"), QStringLiteral("--device"), port, QStringLiteral("--port"), port,
                              QStringLiteral("--timeout"), QStringLiteral("5")},
                             QString());
        QCOMPARE(read.code, 1);
        QVERIFY2(read.err.contains("not responding"), read.err);
    }
};

QTEST_GUILESS_MAIN(tst_ctlscan)
#include "tst_ctlscan.moc"
