// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "discovery.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QSocketNotifier;
class QTimer;
struct udev;
struct udev_device;
struct udev_monitor;

// Hot-plug of readers: libudev's monitor on the "udev" group, so an event arrives after udevd has
// applied its rules (the uaccess ACL is set by then). Nodes of hidraw and tty devices whose USB
// device has the readers' ids are watched; once a node has been quiet for the settle time,
// discovery runs again and the node is reported when discovery lists a reader there. So the
// identity and de-duplication rules stay those of discovery, and a burst of events for one node
// makes one report.
class ReaderMonitor : public QObject
{
    Q_OBJECT

public:
    // A reader's nodes come and go in bursts while the USB device is set up.
    static constexpr int defaultSettleMs = 500;

    // Lists the attached readers; discoverReaders() over the serial ports present by default.
    using Discover = std::function<QList<ReaderEntry>()>;

    explicit ReaderMonitor(QObject *parent = nullptr);
    ~ReaderMonitor() override;

    // Starts listening; false, with errorString(), when libudev cannot give a monitor.
    bool start();
    QString errorString() const { return m_error; }

    void setSettleMs(int ms) { m_settleMs = ms; }
    int settleMs() const { return m_settleMs; }
    void setDiscover(Discover discover) { m_discover = std::move(discover); }

signals:
    // A reader appeared at `entry.node` (the hidraw path, or the serial port's name).
    void readerAdded(const ReaderEntry &entry);
    // The node of a reader reported by readerAdded went away.
    void readerRemoved(const QString &node);

private:
    void receive();
    void handle(udev_device *device);
    void settle(const QString &node);
    void cancel(const QString &node);

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    Discover m_discover;
    int m_settleMs = defaultSettleMs;
    QString m_error;
    // Nodes waiting to settle, and those reported as readers.
    QHash<QString, QTimer *> m_settling;
    QSet<QString> m_reported;
};

Q_DECLARE_METATYPE(ReaderEntry)
