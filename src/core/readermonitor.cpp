// SPDX-License-Identifier: GPL-3.0-or-later
// Hot-plug through libudev's monitor; which node is which reader is left to discovery.

#include "readermonitor.h"
#include "logging.h"
#include "readerids.h"

#include <QSocketNotifier>
#include <QTimer>

#include <libudev.h>

namespace {

// After udevd's rules: the node's permissions are final when the event arrives.
constexpr char monitorGroup[] = "udev";
constexpr char hidrawSubsystem[] = "hidraw";
constexpr char ttySubsystem[] = "tty";
constexpr char addAction[] = "add";
constexpr char removeAction[] = "remove";

QByteArray text(const char *value)
{
    return value ? QByteArray(value) : QByteArray();
}

quint16 hexAttribute(udev_device *device, const char *name)
{
    bool ok = false;
    const quint16 value = text(udev_device_get_sysattr_value(device, name)).trimmed().toUShort(&ok, 16);
    return ok ? value : 0;
}

// The readers' USB ids, read from the usb_device above the node; a node without one is no reader.
bool hasReaderIds(udev_device *device)
{
    udev_device *usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    return usb && hexAttribute(usb, "idVendor") == ReaderIds::vendorId &&
           hexAttribute(usb, "idProduct") == ReaderIds::productId;
}

// The node as a ReaderEntry names it: the hidraw path hidapi lists, the port name the serial-port
// module lists.
QString nodeOf(udev_device *device, bool hidraw)
{
    return QString::fromLocal8Bit(hidraw ? text(udev_device_get_devnode(device))
                                         : text(udev_device_get_sysname(device)));
}

} // namespace

ReaderMonitor::ReaderMonitor(QObject *parent)
    : QObject(parent), m_discover([] { return discoverReaders(availableSerialPorts()); })
{
    // For queued connections and signal spies.
    qRegisterMetaType<ReaderEntry>();
}

ReaderMonitor::~ReaderMonitor()
{
    // The notifier must not outlive the descriptor it watches.
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool ReaderMonitor::start()
{
    if (m_notifier)
        return true;
    if (!m_udev)
        m_udev = udev_new();
    if (m_udev && !m_monitor)
        m_monitor = udev_monitor_new_from_netlink(m_udev, monitorGroup);
    if (!m_monitor) {
        m_error = QStringLiteral("cannot open a udev monitor");
        return false;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, hidrawSubsystem, nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, ttySubsystem, nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        m_error = QStringLiteral("cannot receive udev events");
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ReaderMonitor::receive);
    return true;
}

void ReaderMonitor::receive()
{
    // The socket is non-blocking: take every waiting event.
    while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
        handle(device);
        udev_device_unref(device);
    }
}

void ReaderMonitor::handle(udev_device *device)
{
    const QByteArray action = text(udev_device_get_action(device));
    const bool hidraw = text(udev_device_get_subsystem(device)) == hidrawSubsystem;
    const QString node = nodeOf(device, hidraw);
    if (node.isEmpty())
        return;
    if (action == removeAction) {
        cancel(node);
        if (m_reported.remove(node)) {
            qCDebug(vireoDiscovery) << "reader gone from" << node;
            emit readerRemoved(node);
        }
        return;
    }
    // A "change" says nothing new about which reader sits there.
    if (action != addAction || m_reported.contains(node))
        return;
    if (!hasReaderIds(device)) {
        qCDebug(vireoDiscovery) << "not a reader's USB ids at" << node;
        return;
    }
    QTimer *&timer = m_settling[node];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        // Nodes settle in the order they were announced, which a coarse timer may swap.
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, node] { settle(node); });
    }
    timer->start(m_settleMs);
}

void ReaderMonitor::settle(const QString &node)
{
    cancel(node);
    const QList<ReaderEntry> readers = m_discover();
    for (const ReaderEntry &entry : readers) {
        if (entry.node != node)
            continue;
        m_reported.insert(node);
        qCDebug(vireoDiscovery) << "reader plugged in:" << displayName(entry);
        emit readerAdded(entry);
        return;
    }
    // A foreign device on the readers' ids, or a second node of a reader listed by its first.
    qCDebug(vireoDiscovery) << "discovery lists no reader at" << node;
}

void ReaderMonitor::cancel(const QString &node)
{
    if (QTimer *timer = m_settling.take(node))
        timer->deleteLater();
}
