// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class AtMasterLink;
class HidMasterLink;
class PtyMasterLink;
class ReaderModel;
struct _UMockdevTestbed;
struct _UMockdevIoctlBase;

// One reader as it shows itself on the USB: its link and its identity. A null manufacturer or
// product leaves that string out; an empty serial number means the reader reports none.
struct FakeReader
{
    enum Link { Hid, Cdc };

    Link link = Hid;
    QString serial;
    QString manufacturer;
    QString product;
    quint16 vendorId = 0x0483;
    quint16 productId = 0xA26A;
    QString firmware = QStringLiteral("2.9m");

    // A reader with the identity Vireo readers have on that link.
    static FakeReader hid(const QString &serial);
    static FakeReader cdc(const QString &serial);
};

// `reader` with one field changed, for tables of readers that differ from the usual one.
template <typename T> FakeReader with(FakeReader reader, T FakeReader::*field, T value)
{
    reader.*field = value;
    return reader;
}

// Fake sysfs and /dev trees of Vireo readers, built with umockdev, so that the real hidapi hidraw
// library and the real QSerialPortInfo/QSerialPort find and open them. Each device node is backed
// by a pseudo-terminal whose master an emulated reader answers on, in the thread that made the bed
// (its event loop must run). Only works in a process that runs under umockdev-wrapper (the preload
// library redirects /sys and /dev into the bed); a child process started from it sees the bed too.
// Freeing the bed removes its directory from $TMPDIR.
class FakeReaderBed
{
public:
    // At most this many readers: the USB ports 1-1 ... 1-9 keep enumeration in the order of adding.
    static constexpr int maxReaders = 9;

    FakeReaderBed();
    ~FakeReaderBed();
    FakeReaderBed(const FakeReaderBed &) = delete;
    FakeReaderBed &operator=(const FakeReaderBed &) = delete;

    static bool inMockEnvironment();

    // Adds the reader's USB device, interface and node (/dev/hidraw<n> or a ttyACM port) and starts
    // its emulator. Returns the reader's index, or -1 (see errorString()).
    int addReader(const FakeReader &reader);
    int count() const { return int(m_nodes.size()); }

    // Where the program finds reader `index`: the hidraw path, or the serial port's name.
    QString location(int index) const;
    // `text` with each "{i}" replaced by location(i), as tests write display names before the
    // nodes are known.
    QString located(QString text) const;
    QStringList located(QStringList texts) const;
    ReaderModel &model(int index);
    // Null when the reader is on the other link.
    HidMasterLink *hidLink(int index);
    AtMasterLink *cdcLink(int index);
    // How many commands (AT commands or output reports) reached reader `index`.
    int commandCount(int index) const;

    // Announces reader `index`'s node to libudev monitors: "add", "change" or "remove". A monitor in
    // this process hears of nothing by itself, not even of a reader being added. The monitors of this
    // thread take the event in before this returns: a monitor's socket in the bed queues only ten.
    void uevent(int index, const char *action);
    // Adds the reader and announces its node with a burst of "add" events, as a USB device makes
    // while it is set up. Returns the reader's index, or -1 (see errorString()).
    int plug(const FakeReader &reader);
    // The reader is unplugged and its USB device leaves the bed, announced by a "remove" for its node
    // first (taking the device away sends none).
    void remove(int index);

    // The reader goes away now: reads on its tty fail with EIO, its hidraw node hangs up.
    void unplug(int index);
    // The reader goes away as its `command`-th command arrives, without answering it.
    void unplugAtCommand(int index, int command);

    QString errorString() const { return m_error; }

    // A keyboard (an input device with an event node) on the USB device of reader `index`, as a
    // HID reader's keyboard interface; with `index` -1 on a USB device of its own, another vendor's
    // keyboard. Returns the keyboard's number for the calls below, or -1 (see errorString()).
    // Its event node answers libevdev's ioctls: identity, capabilities (a keyboard's keys), key
    // state, and the grab, which it counts.
    int addKeyboard(int index);
    // Another vendor's keyboard on a USB device of its own plugged in below reader `index`'s (as
    // into a hub that claims the reader's ids).
    int addKeyboardBelow(int index);
    // The event node, "/dev/input/event<n>".
    QString keyboardNode(int keyboard) const;
    // Key events as the kernel delivers them: each (code, value) with a SYN_REPORT after it.
    bool type(int keyboard, const QList<QPair<int, int>> &keys);
    // A SYN_DROPPED: the kernel lost events.
    bool dropEvents(int keyboard);
    // Grabs held on the keyboard now, and grabs taken in all.
    int grabsHeld(int keyboard) const;
    int grabsTaken(int keyboard) const;
    // EBUSY for every grab from now on, as when another program holds one.
    void refuseGrabs(int keyboard);
    // Keys the keyboard reports held (EVIOCGKEY) until released with type().
    void holdKey(int keyboard, int code);
    // The keyboard goes away: reads on its node fail.
    void unplugKeyboard(int keyboard);

private:
    struct Node;
    struct Keyboard;

    bool addRecords(const QByteArray &records);
    bool attachHandlers(Node &node);
    bool writeEvent(int keyboard, int type, int code, int value);
    // A keyboard interface on the USB device at `usb` (a sysfs path without "/sys"), after
    // `records` (the device's own, when it is new).
    int addKeyboardOn(const QByteArray &usb, QByteArray records);

    _UMockdevTestbed *m_bed = nullptr;
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::vector<std::unique_ptr<Keyboard>> m_keyboards;
    QString m_error;
};
