// SPDX-License-Identifier: GPL-3.0-or-later
// Hot-plug on fake device nodes: a umockdev bed's uevents reach ReaderMonitor's real libudev
// monitor, and discovery runs on the real hidapi hidraw library and Qt serial-port module.
// Runs under umockdev-wrapper. A monitor in the test's own process hears nothing by itself: the
// bed announces every node it plugs in, twice, as a USB device's burst of events would.

#include "monitoredbed.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(FakeReader)
using Readers = QList<FakeReader>;
Q_DECLARE_METATYPE(Readers)

namespace {

constexpr int reportTimeoutMs = 10000;

QStringList namesOf(const QSignalSpy &added)
{
    QStringList names;
    for (const QList<QVariant> &arguments : added)
        names.append(displayName(arguments.at(0).value<ReaderEntry>()));
    return names;
}

QStringList nodesOf(const QSignalSpy &removed)
{
    QStringList nodes;
    for (const QList<QVariant> &arguments : removed)
        nodes.append(arguments.at(0).toString());
    return nodes;
}

} // namespace

class tst_readermonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pluggedReadersReportedOnce_data();
    void pluggedReadersReportedOnce();
    void unplug_data();
    void unplug();

private:
    MonitoredBed watch;
};

void tst_readermonitor::initTestCase()
{
    watch.prepare();
}

void tst_readermonitor::init()
{
    watch.start();
}

void tst_readermonitor::cleanup()
{
    watch.stop();
}

void tst_readermonitor::pluggedReadersReportedOnce_data()
{
    QTest::addColumn<Readers>("readers");
    QTest::addColumn<QStringList>("expected");

    const auto hid = &FakeReader::hid;
    const auto cdc = &FakeReader::cdc;
    QTest::newRow("one link after the other")
        << Readers{hid("H1"), cdc("C1")} << QStringList{"H1 (HID @ {0})", "C1 (CDC-AT @ {1})"};
    QTest::newRow("wrong USB ids") << Readers{with(hid("W1"), &FakeReader::vendorId, quint16(0x0484)),
                                              with(cdc("W2"), &FakeReader::vendorId, quint16(0x0484)),
                                              with(cdc("W3"), &FakeReader::productId, quint16(0xA26B)), hid("H1")}
                                   << QStringList{"H1 (HID @ {3})"};
    // Discovery's rules decide: the ids alone do not make a HID reader, nor a second node of one.
    QTest::newRow("foreign HID strings on the readers' ids")
        << Readers{with(hid("W1"), &FakeReader::manufacturer, QString("Other")), hid("H1")}
        << QStringList{"H1 (HID @ {1})"};
    QTest::newRow("a serial number twice on a link")
        << Readers{hid("S1"), hid("S1"), cdc("S2"), cdc("S2")} << QStringList{"S1 (HID @ {0})", "S2 (CDC-AT @ {2})"};
    QTest::newRow("one reader on both links")
        << Readers{hid("S1"), cdc("S1")} << QStringList{"S1 (HID @ {0})", "S1 (CDC-AT @ {1})"};
    QTest::newRow("readers without a serial number")
        << Readers{cdc(""), cdc("")} << QStringList{"S/N (CDC-AT @ {0})", "S/N (CDC-AT @ {1})"};
}

void tst_readermonitor::pluggedReadersReportedOnce()
{
    QFETCH(Readers, readers);
    QFETCH(QStringList, expected);
    QSignalSpy added(watch.monitor.get(), &ReaderMonitor::readerAdded);
    QSignalSpy removed(watch.monitor.get(), &ReaderMonitor::readerRemoved);

    for (const FakeReader &reader : readers)
        QVERIFY2(watch.bed->plug(reader) >= 0, qPrintable(watch.bed->errorString()));
    // Nodes settle in the order they were announced: once the last one is reported, every
    // earlier node has had its say.
    const int last = watch.bed->plug(FakeReader::cdc(QStringLiteral("LAST")));
    QVERIFY2(last >= 0, qPrintable(watch.bed->errorString()));
    expected.append(QStringLiteral("LAST (CDC-AT @ {%1})").arg(last));
    for (QString &name : expected)
        name = watch.bed->located(name);
    QTRY_COMPARE_WITH_TIMEOUT(added.size(), expected.size(), reportTimeoutMs);
    QCOMPARE(namesOf(added), expected);
    QVERIFY(removed.isEmpty());
}

void tst_readermonitor::unplug_data()
{
    QTest::addColumn<FakeReader>("reader");

    QTest::newRow("HID") << FakeReader::hid(QStringLiteral("H1"));
    QTest::newRow("CDC-AT") << FakeReader::cdc(QStringLiteral("C1"));
}

void tst_readermonitor::unplug()
{
    QFETCH(FakeReader, reader);
    QSignalSpy added(watch.monitor.get(), &ReaderMonitor::readerAdded);
    QSignalSpy removed(watch.monitor.get(), &ReaderMonitor::readerRemoved);

    const int first = watch.bed->plug(reader);
    QVERIFY2(first >= 0, qPrintable(watch.bed->errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, reportTimeoutMs);
    watch.bed->remove(first);
    QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, reportTimeoutMs);
    QCOMPARE(nodesOf(removed), QStringList{watch.bed->location(first)});

    // Gone again before it settled: nothing to report either way.
    const int brief = watch.bed->plug(reader);
    QVERIFY2(brief >= 0, qPrintable(watch.bed->errorString()));
    watch.bed->remove(brief);
    // Plugged in again for good: reported as a new reader.
    const int again = watch.bed->plug(reader);
    QVERIFY2(again >= 0, qPrintable(watch.bed->errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(added.size(), 2, reportTimeoutMs);
    const QString name = reader.serial + (reader.link == FakeReader::Hid ? " (HID @ {%1})" : " (CDC-AT @ {%1})");
    QCOMPARE(namesOf(added), QStringList({watch.bed->located(name.arg(first)), watch.bed->located(name.arg(again))}));
    QCOMPARE(nodesOf(removed), QStringList{watch.bed->location(first)});
}

QTEST_GUILESS_MAIN(tst_readermonitor)
#include "tst_readermonitor.moc"
