// SPDX-License-Identifier: GPL-3.0-or-later

// A HID reader types its cards on its keyboard interface, into whatever window has the focus.
// While this application has the focus (this window or one of its dialogs) and is connected over
// HID it takes that keyboard for itself (the grab) and shows each card as the serial link's are
// shown; when the user turns to another application it lets go, and the reader types there again.
// The status bar says when cards are not being captured.

#include "keyboardcapture.h"
#include "logging.h"
#include "vireoconfig.h"

#include <QEvent>
#include <QLabel>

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
    const bool wanted = cardCaptureWanted();
    if (wanted != hidKeyboard->isCapturing()) {
        if (!wanted)
            hidKeyboard->stop();
        // A reader without a keyboard interface, or one another program holds, only shows no cards.
        else if (!hidKeyboard->start(hidNode))
            qCDebug(vireoSession).noquote() << hidKeyboard->errorString();
    }
    if (notCapturing)
        notCapturing->setVisible(transport == Hid && hidHandle() && !hidKeyboard->isCapturing());
}

bool VireoConfig::cardCaptureWanted() const
{
    return applicationActive && transport == Hid && hidHandle() && !hidNode.isEmpty();
}
