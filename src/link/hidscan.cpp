// SPDX-License-Identifier: GPL-3.0-or-later

// A HID reader types its cards on its keyboard interface, into whatever window has the focus.
// While this window is the active one and connected over HID it takes that keyboard for itself
// (the grab) and shows each card as the serial link's are shown; when the user turns to another
// window it lets go, and the reader types there again.

#include "keyboardcapture.h"
#include "logging.h"
#include "vireoconfig.h"

#include <QEvent>

void VireoConfig::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        followActivation();
}

void VireoConfig::followActivation()
{
    if (!hidKeyboard) {
        hidKeyboard = new KeyboardCapture(this);
        connect(hidKeyboard, &KeyboardCapture::cardScanned, this,
                [this](const QString &card) { showScannedCard(card); });
    }
    const bool wanted = isActiveWindow() && transport == Hid && hidHandle() && !hidNode.isEmpty();
    if (wanted == hidKeyboard->isCapturing())
        return;
    if (!wanted) {
        hidKeyboard->stop();
        return;
    }
    // A reader without a keyboard interface, or one another program holds, only shows no cards.
    if (!hidKeyboard->start(hidNode))
        qCDebug(vireoSession).noquote() << hidKeyboard->errorString();
}
