// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "discovery.h"
#include "keyboardcapture.h"

#include <QObject>

class CdcAtSession;
class QSerialPort;

// One reader's cards as it outputs them: on the serial link the lines it sends while idle, on
// the HID link what it types on its keyboard interface, taken under a grab.
class Scanner : public QObject
{
    Q_OBJECT

public:
    Scanner(const ReaderEntry &entry, int serialReplyTimeoutMs, QObject *parent = nullptr);
    ~Scanner() override;

    // False with the reason in errorString() when the reader cannot be listened to.
    bool start();
    void stop();
    const ReaderEntry &entry() const { return m_entry; }
    const QString &errorString() const { return m_error; }

signals:
    void cardScanned(const QString &id, bool incomplete);
    void failed(const QString &reason);

private:
    bool startSerial();

    ReaderEntry m_entry;
    int m_replyTimeoutMs;
    QString m_error;
    KeyboardCapture m_keyboard;
    QSerialPort *m_port = nullptr;
    CdcAtSession *m_session = nullptr;
};
