// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readersession.h"

#include <QByteArray>
#include <QStringList>
#include <QTimer>

class QIODevice;

// The CDC-AT text protocol on a serial link: "AT" + command + CR goes out, lines ending in
// CR LF come back. Reads identify the reader, then ask the query table; writes send the write
// table and commit; firmware 2 gets its 13.56 MHz switch read back after a write.
//
// A write takes its configuration once, when it starts: the whole queue of set commands is
// built from one call of the ConfigSource (the HID session asks it again for each command).
//
// The session talks over a device its owner opened and owns. The owner hands over what
// arrives: it connects the device's readyRead to readAvailable() (or feeds receive() itself).
// ERROR and the reply time-out close the link (close() closes the device) before failed()
// is emitted.
class CdcAtSession : public ReaderSession
{
    Q_OBJECT

public:
    // Where the conversation stands; the window shows these values as its own.
    enum Phase { Idle = 0, Identify = 1, Query = 2, Write = 3, VerifyHf = 4 };

    // How long a command may wait for its first reply line, unless the owner says otherwise.
    static constexpr int replyTimeoutMs = 1000;
    // The reply time-out of the commands from now on (vireoctl --reply-timeout-ms).
    void setReplyTimeoutMs(int milliseconds) { m_replyTimer.setInterval(milliseconds); }

    explicit CdcAtSession(QIODevice *device, QObject *parent = nullptr);

    // The command tables' rows for one setting, for the check that every setting has those its
    // carriage needs: the query that asks for it (empty: none), and whether an answer row stores
    // it and a write row sets it.
    static QString queryFor(Setting setting);
    static bool answerStores(Setting setting);
    static bool writeSets(Setting setting);
    // Every setting any of the tables names.
    static Settings tableSettings();

    // The hello that puts the reader into its command mode, sent once after opening the port.
    // Its "OK" comes before the identification's, so no reply is waited for.
    void greet();
    void read() override;
    void write(ConfigSource desired) override;
    void upgrade() override;
    // Stops the time-out, forgets buffered input and closes the device (quietly: whatever
    // closing raises is no news). The phase stays where the exchange stopped.
    void close() override;

    // The wire, for owners and tests. readAvailable() takes in what the device holds.
    void readAvailable();
    // The line splitter: bytes as they come from the port, in chunks of any size.
    void receive(const QByteArray &bytes);
    void receive(const char *bytes, int size);
    void processLine(const QByteArray &line);
    void send(const QString &command);

    // A serial port error that means the reader is gone (read, write or resource error, such
    // as a hang-up) becomes failed(Disconnected). Off by default: the window watches its port
    // itself.
    void reportPortErrors();

    // Read-only views of the conversation.
    Phase phase() const { return m_phase; }
    const QStringList &pendingCommands() const { return m_commandQueue; }
    int pendingBytes() const { return m_rxBuffer.size(); }
    const QTimer &replyTimeout() const { return m_replyTimer; }
    // The text after "S/N" in the last identification; empty for a reader without one.
    const QString &serialNumber() const { return m_serialNumber; }

private:
    void writeFrame(const QByteArray &frame);
    void acknowledged();
    void identifyLine(const QByteArray &line);
    void queryAnswer(const QByteArray &line);
    void verifyHfLine(const QByteArray &line);
    void finishRead();
    void finishWrite();
    void fail(LinkFailure failure);
    void dropOverlongLine();
    // The port name, for the traffic log.
    QString readerName() const;

    QIODevice *m_device;
    QTimer m_replyTimer;
    QByteArray m_rxBuffer;
    // The leading bytes of the buffer already known to hold no line end.
    int m_searchedUpTo = 0;
    // Set while the rest of an overlong line is still to be skipped.
    bool m_droppingLine = false;
    QStringList m_commandQueue;
    Phase m_phase = Idle;
    ConfigSource m_desired;
    QString m_serialNumber;
};
