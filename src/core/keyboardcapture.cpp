// SPDX-License-Identifier: GPL-3.0-or-later

#include "keyboardcapture.h"

#include "logging.h"
#include "readerids.h"

#include <QFile>
#include <QSocketNotifier>

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Finds the input device that belongs to the same USB reader as a hidraw node, grabs it through
// libevdev and turns its key events into card texts. start() opens the device and installs a
// socket notifier; from then on readEvents() drains the queue into the decoder, and deliver()
// emits the finished cards. Being open and being grabbed are separate states, since the device is
// already read while the grab waits for a key release. stop() undoes both and may be called at any
// point.
struct UdevFree
{
    void operator()(udev *u) const { udev_unref(u); }
    void operator()(udev_device *d) const { udev_device_unref(d); }
    void operator()(udev_enumerate *e) const { udev_enumerate_unref(e); }
};

} // namespace

KeyboardCapture::KeyboardCapture(QObject *parent) : QObject(parent), m_pause(this)
{
    // Single shot and restarted on key events, so it measures the silence since the last one; a
    // card typed without a closing Enter is still delivered.
    m_pause.setSingleShot(true);
    m_pause.setInterval(KeyDecoder::pauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        m_decoder.endByPause();
        deliver();
    });
}

KeyboardCapture::~KeyboardCapture()
{
    stop();
}

QString KeyboardCapture::keyboardOf(const QString &hidrawNode)
{
    std::unique_ptr<udev, UdevFree> context(udev_new());
    if (!context)
        return QString();
    // The last path component is the device's name in sysfs: "/dev/hidraw3" is looked up as
    // "hidraw3".
    const QByteArray name = QFile::encodeName(hidrawNode.section(QLatin1Char('/'), -1));
    std::unique_ptr<udev_device, UdevFree> hidraw(
        udev_device_new_from_subsystem_sysname(context.get(), "hidraw", name.constData()));
    if (!hidraw)
        return QString();
    // Not owned: it lives as long as its child.
    udev_device *usb = udev_device_get_parent_with_subsystem_devtype(hidraw.get(), "usb", "usb_device");
    // Only a reader's own keyboard is ever taken, never one of another device's.
    const auto idIs = [usb](const char *attribute, quint16 id) {
        const char *value = udev_device_get_sysattr_value(usb, attribute);
        return value && QByteArray(value).toUShort(nullptr, 16) == id;
    };
    // The null test must come first, as idIs() reads the attributes through usb.
    if (!usb || !idIs("idVendor", ReaderIds::vendorId) || !idIs("idProduct", ReaderIds::productId))
        return QString();
    std::unique_ptr<udev_enumerate, UdevFree> inputs(udev_enumerate_new(context.get()));
    udev_enumerate_add_match_subsystem(inputs.get(), "input");
    udev_enumerate_add_match_sysname(inputs.get(), "event*");
    udev_enumerate_add_match_property(inputs.get(), "ID_INPUT_KEY", "1");
    // This match takes in devices anywhere below the reader, so the loop still has to compare each
    // one's nearest USB device.
    udev_enumerate_add_match_parent(inputs.get(), usb);
    udev_enumerate_scan_devices(inputs.get());
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(inputs.get()))
    {
        std::unique_ptr<udev_device, UdevFree> input(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!input || !udev_device_get_devnode(input.get()))
            continue;
        // The reader's own interface, not a keyboard of a device plugged in below it (a hub
        // that claims the reader's ids): its nearest USB device is the reader itself.
        udev_device *owner = udev_device_get_parent_with_subsystem_devtype(input.get(), "usb", "usb_device");
        if (owner && qstrcmp(udev_device_get_syspath(owner), udev_device_get_syspath(usb)) == 0)
            return QFile::decodeName(udev_device_get_devnode(input.get()));
    }
    return QString();
}

bool KeyboardCapture::start(const QString &hidrawNode)
{
    stop();
    m_node = keyboardOf(hidrawNode);
    if (m_node.isEmpty()) {
        m_error = QStringLiteral("%1 has no keyboard input device").arg(hidrawNode);
        return false;
    }
    // Non-blocking, because readEvents() reads until -EAGAIN and would otherwise hang in its loop
    // once the queue is empty.
    m_fd = ::open(QFile::encodeName(m_node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno == EACCES || errno == EPERM
                      ? QStringLiteral("no permission to open %1 (install the udev rule 70-vireo.rules and plug "
                                       "the reader in again)")
                            .arg(m_node)
                      : QStringLiteral("cannot open %1: %2").arg(m_node, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const int created = libevdev_new_from_fd(m_fd, &m_device);
    if (created < 0) {
        m_error = QStringLiteral("cannot read %1: %2").arg(m_node, QString::fromLocal8Bit(std::strerror(-created)));
        // Null keeps stop() from freeing a device that was not created; it still closes m_fd.
        m_device = nullptr;
        stop();
        return false;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KeyboardCapture::readEvents);
    // True may also mean that the grab is still waiting. On false, grabWhenReleased() has already
    // set m_error and called stop().
    if (!grabWhenReleased())
        return false;
    qCDebug(vireoSession).noquote() << m_node << "keyboard captured";
    return true;
}

bool KeyboardCapture::anyKeyHeld() const
{
    // Asks libevdev's own copy of the key state, filled when the device was created and updated as
    // events are read, so no event needs to arrive first.
    for (int code = 0; code <= KEY_MAX; ++code) {
        if (libevdev_has_event_code(m_device, EV_KEY, unsigned(code)) &&
            libevdev_get_event_value(m_device, EV_KEY, unsigned(code)))
            return true;
    }
    return false;
}

bool KeyboardCapture::grabWhenReleased()
{
    // A key held when the grab starts would stay pressed for everyone else: the grab waits for
    // its release, which readEvents() sees.
    if (anyKeyHeld())
        return true;
    const int grab = libevdev_grab(m_device, LIBEVDEV_GRAB);
    if (grab < 0) {
        m_error = grab == -EBUSY
                      ? QStringLiteral("%1 is grabbed by another program").arg(m_node)
                      : QStringLiteral("cannot grab %1: %2").arg(m_node, QString::fromLocal8Bit(std::strerror(-grab)));
        stop();
        return false;
    }
    // From here on readEvents() passes keys to the decoder; those typed earlier also reached other
    // programs and are ignored.
    m_grabbed = true;
    return true;
}

void KeyboardCapture::readEvents()
{
    input_event event{};
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
        const int status = libevdev_next_event(m_device, flags, &event);
        if (status == -EAGAIN) {
            if (flags == LIBEVDEV_READ_FLAG_SYNC)
                flags = LIBEVDEV_READ_FLAG_NORMAL; // the device state is in sync again
            else
                break;
            continue;
        }
        if (status == LIBEVDEV_READ_STATUS_SYNC) {
            if (flags == LIBEVDEV_READ_FLAG_NORMAL) {
                // SYN_DROPPED: events were lost; the sync events that follow only restore state.
                m_decoder.dropped();
                ++m_losses;
                flags = LIBEVDEV_READ_FLAG_SYNC;
            }
            // Sync events end here and do not reach the decoder, which would take a restored key
            // state for a fresh key press.
            continue;
        }
        if (status < 0) {
            const QString reason =
                status == -ENODEV
                    ? QStringLiteral("%1 went away").arg(m_node)
                    : QStringLiteral("cannot read %1: %2").arg(m_node, QString::fromLocal8Bit(std::strerror(-status)));
            // What was typed of a card so far is no identifier.
            if (m_decoder.typing())
                m_decoder.dropped();
            m_decoder.endByPause();
            // The last card goes out before failed(), and stop() runs in between, so a receiver
            // told of the failure finds the capture already closed.
            deliver();
            stop();
            emit failed(reason);
            return;
        }
        if (event.type == EV_KEY && m_grabbed) {
            m_decoder.key(event.code, event.value);
            // Releases and repeats restart the pause as well as presses, as long as a card is
            // under way.
            if (m_decoder.typing())
                m_pause.start();
        }
    }
    // A key held while the grab waited is released now; a grab refused then ends the capture.
    if (!m_grabbed && !grabWhenReleased()) {
        emit failed(m_error);
        return;
    }
    // Comes last because a receiver of cardScanned() may call stop(); nothing after it touches the
    // device.
    deliver();
}

void KeyboardCapture::deliver()
{
    // Once Enter has ended a card there is no silence left to wait for.
    if (!m_decoder.typing())
        m_pause.stop();
    for (const KeyDecoder::Card &card : m_decoder.takeCards())
        emit cardScanned(card.text, card.incomplete);
}

void KeyboardCapture::stop()
{
    m_pause.stop();
    // The notifier goes before the descriptor it watches is closed, and the grab is released while
    // m_device still exists. Each member is reset, so a second call does nothing.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_device) {
        if (m_grabbed)
            libevdev_grab(m_device, LIBEVDEV_UNGRAB);
        libevdev_free(m_device);
        m_device = nullptr;
    }
    m_grabbed = false;
    // libevdev_free() leaves the descriptor open, so it is closed here.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
