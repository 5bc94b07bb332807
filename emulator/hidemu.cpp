// SPDX-License-Identifier: GPL-3.0-or-later

#include "hidemu.h"
#include "hidemuregistry.h"

#include <QFile>

#include <cstdlib>

// Holds the emulated devices and call counters in one process-wide registry, which the HidEmu
// functions fill and query. Adding a reader stores it twice: in the reader list, which owns it,
// and as a record that points to it. A record added alone has no reader behind it. Both lists keep
// insertion order, so the first match wins in each search. Setup from the environment goes through
// the same addReader call. A reset deletes the readers, so pointers obtained earlier must not be
// used after it.
HidEmuRegistry &HidEmuRegistry::instance()
{
    // Never destroyed: a preloaded program may still close its handle while exiting.
    static HidEmuRegistry *registry = new HidEmuRegistry;
    return *registry;
}

// m_environmentRead stays as it is, so a reset registry is not filled from the environment a
// second time.
void HidEmuRegistry::reset()
{
    m_records.clear();
    qDeleteAll(m_readers);
    m_readers.clear();
    m_calls = HidEmu::CallLog();
    m_nextIndex = 0;
}

QString HidEmuRegistry::nextPath()
{
    return QStringLiteral("/dev/hidraw%1").arg(m_nextIndex++);
}

HidReader *HidEmuRegistry::readerAt(const QString &path) const
{
    for (const HidEmuRecord &record : m_records) {
        // A record without a reader is passed over, so its path gives null just as an unknown path
        // does.
        if (record.reader && record.path == path)
            return record.reader;
    }
    return nullptr;
}

namespace HidEmu {

void reset()
{
    HidEmuRegistry::instance().reset();
}

HidReader *addReader(const QString &firmware, const QString &serial, const QString &path)
{
    HidEmuRegistry &registry = HidEmuRegistry::instance();
    // A path given by the caller uses up no number: the next automatic path continues from the
    // last automatic one.
    const QString location = path.isEmpty() ? registry.nextPath() : path;
    auto *reader = new HidReader(firmware, serial, location);
    registry.m_readers.append(reader);
    registry.m_records.append(
        {location, QStringLiteral("Quillion"), QStringLiteral("USB HID RFID"), serial, 0x0483, 0xA26A, reader});
    return reader;
}

void addRecord(const QString &path, const QString &manufacturer, const QString &product, const QString &serial,
               unsigned short vendorId, unsigned short productId)
{
    HidEmuRegistry::instance().m_records.append({path, manufacturer, product, serial, vendorId, productId, nullptr});
}

QList<HidReader *> readers()
{
    QList<HidReader *> list;
    for (HidReader *reader : qAsConst(HidEmuRegistry::instance().m_readers))
        list.append(reader);
    return list;
}

HidReader *reader(const QString &serial)
{
    for (HidReader *reader : qAsConst(HidEmuRegistry::instance().m_readers)) {
        // Null and empty QStrings compare equal, so asking for either finds the first reader
        // without a serial.
        if (reader->serial() == serial)
            return reader;
    }
    return nullptr;
}

const CallLog &calls()
{
    return HidEmuRegistry::instance().m_calls;
}

int openHandles()
{
    int open = 0;
    for (HidReader *reader : qAsConst(HidEmuRegistry::instance().m_readers))
        open += reader->openHandleCount();
    return open;
}

void configureFromEnvironment()
{
    const QString readers = QString::fromLocal8Bit(qgetenv("VIREO_EMU_HID"));
    const QString stateFile = QString::fromLocal8Bit(qgetenv("VIREO_EMU_STATE"));
    const QString logFile = QString::fromLocal8Bit(qgetenv("VIREO_EMU_HID_LOG"));
    // Splitting an unset variable still gives one empty element, so first() below has something to
    // return, and its toInt() of 0 leaves the unplug off.
    const QStringList unplugAfter = QString::fromLocal8Bit(qgetenv("VIREO_EMU_HID_UNPLUG_AFTER")).split(':');

    for (const QString &entry : readers.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // "ABC123=1.4F" gives serial ABC123 and firmware 1.4F, "=1.4F" an empty serial, and
        // "ABC123" alone the default firmware.
        const int equals = entry.indexOf(QLatin1Char('='));
        const QString serial = equals < 0 ? entry.trimmed() : entry.left(equals).trimmed();
        const QString firmware = equals < 0 ? QStringLiteral("2.9m") : entry.mid(equals + 1).trimmed();
        // An empty serial is passed on as a null string, which the record keeps distinct from an
        // empty one.
        HidReader *reader = addReader(firmware, serial.isEmpty() ? QString() : serial);
        if (!stateFile.isEmpty())
            reader->model().setStateFile(stateFile);
        // A third field pulls out only the reader with that serial number.
        const bool unplugged = unplugAfter.size() < 3 || unplugAfter.at(2) == serial;
        // "5:2" fails reads after 5 reports and 2 more reads; with "5" alone value(1) is empty and
        // counts as 0.
        if (unplugAfter.first().toInt() > 0 && unplugged)
            reader->failReadsAfter(unplugAfter.first().toInt(), unplugAfter.value(1).toInt());
        if (!logFile.isEmpty()) {
            // The lambda outlives this loop, so it copies the file name and serial. The file is
            // opened anew for each report and closed at the end of the call, which puts the line
            // out at once.
            QObject::connect(reader, &HidReader::reportWritten, reader, [logFile, serial](const QByteArray &report) {
                QFile log(logFile);
                if (log.open(QIODevice::Append))
                    log.write((serial.isEmpty() ? QByteArray("-") : serial.toUtf8()) + ' ' + report.toHex() + '\n');
            });
        }
    }
}

} // namespace HidEmu
