// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "keydecoder.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
struct libevdev;

// A HID reader's keyboard output, taken for this program alone: the input device of the same USB
// device as the reader's hidraw node, read with libevdev under an exclusive grab (so the keystrokes
// reach no other program while it is held) and decoded into identifiers.
class KeyboardCapture : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardCapture(QObject *parent = nullptr);
    ~KeyboardCapture() override;

    // The event node ("/dev/input/event5") of the keyboard on the same USB device as `hidrawNode`;
    // empty when it has none.
    static QString keyboardOf(const QString &hidrawNode);

    // Opens the keyboard of the reader at `hidrawNode` and grabs it once no key is held. False with
    // the reason in errorString(): no keyboard, no permission (the udev rule), grabbed by another
    // program.
    bool start(const QString &hidrawNode);
    void stop();
    bool isCapturing() const { return m_device != nullptr; }
    const QString &errorString() const { return m_error; }
    const QString &eventNode() const { return m_node; }
    // A card is being typed now; how many times the kernel said it lost events.
    bool typing() const { return m_decoder.typing(); }
    int lossesSeen() const { return m_losses; }

signals:
    void cardScanned(const QString &id, bool incomplete);
    // The keyboard went away (unplugged) or could not be read; capturing has stopped.
    void failed(const QString &reason);

private:
    void readEvents();
    // Grabs the keyboard unless a key is held; false after stop() when the grab was refused.
    bool grabWhenReleased();
    void deliver();
    bool anyKeyHeld() const;

    QString m_node;
    QString m_error;
    int m_fd = -1;
    libevdev *m_device = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    bool m_grabbed = false;
    int m_losses = 0;
    QTimer m_pause;
    KeyDecoder m_decoder;
};
