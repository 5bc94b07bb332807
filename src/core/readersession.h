// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readerconfig.h"

#include <QObject>
#include <QString>
#include <QVersionNumber>

#include <functional>

// The configuration a write sends, asked for each time a set command is BUILT, never taken
// once at the start: the window's HID 13.56 MHz comparison, its interface choice and edits made
// while a write runs all rely on the value of the moment.
using ConfigSource = std::function<ReaderConfig()>;

// The common face of both links: one reader, one exchange at a time. Signals are emitted
// synchronously, after an answer is stored in reported() and before the next command is
// built, so a handler sees every step in order. A handler may open a modal box: a session
// takes each line or report off its buffer before it interprets it and holds no iterator
// across an emit.
class ReaderSession : public QObject
{
    Q_OBJECT

public:
    // How a link failed; the session has closed it before it says so. The names are what
    // logs and vireoctl's result lines say ("NotResponding": "not responding").
    enum class Failure {
        NotResponding,      // no answer in time
        CommunicationError, // the reader answered ERROR, or the HID read failed
        Disconnected,       // the serial port went away
    };
    Q_ENUM(Failure)

    // Where the link stands: Closed (no link, or it failed), Idle (open, no exchange running),
    // Reading or Writing. It changes before the signal that tells why, so a handler of
    // readFinished() sees Idle and may start the next exchange.
    enum class State { Closed, Idle, Reading, Writing };
    Q_ENUM(State)

    using QObject::QObject;

    virtual void read() = 0;
    virtual void write(ConfigSource desired) = 0;
    // Sends the upgrade command; no answer comes.
    virtual void upgrade() = 0;
    // Stops every exchange and closes the link; no signal follows.
    virtual void close() = 0;

    // What the reader reported in the last read (and the answers of the last write).
    const ReaderConfig &reported() const { return m_reported; }
    bool isWriting() const { return m_writing; }
    const QVersionNumber &firmware() const { return m_firmware; }
    const QString &versionText() const { return m_versionText; }
    // Firmware 1.0 and 1.1: separate output options instead of a format line.
    bool usesLegacyFormat() const;
    State state() const { return m_state; }
    // How the link failed last; meaningful once failed() was emitted.
    Failure lastFailure() const { return m_lastFailure; }
    // "not responding", "communication error", "disconnected": the failure's name in words.
    static QString failureText(Failure failure);
    // A firmware known before the reader says it (the window keeps the last one between reads).
    void setFirmware(const QVersionNumber &firmware, const QString &text)
    {
        m_firmware = firmware;
        m_versionText = text;
    }

signals:
    void stateChanged(ReaderSession::State state);
    // The reader's version text arrived and firmware() follows it.
    void versionReceived();
    // The identification is complete (the text protocol's "S/N" line); the queries follow.
    void identified();
    // A setting's controls become usable or not, as an answer shows what the reader has.
    void settingAvailable(Setting setting, bool available);
    // reported() holds a new value of the setting.
    void settingReceived(Setting setting);
    void readFinished();
    void writeFinished();
    // The reader refused a set command or the commit; nothing was committed.
    void writeFailed(quint32 status);
    // The reader sent data for the setting that fits no rule; the exchange stops.
    void answerRejected(Setting setting);
    // The reader turned a key down while writing; the write stops there, nothing committed.
    void keyRefused();
    void cardScanned(const QString &id);
    void failed(ReaderSession::Failure failure);

protected:
    // Notes the failure, then says so; the link is closed already.
    void reportFailure(Failure failure)
    {
        m_lastFailure = failure;
        setState(State::Closed);
        emit failed(failure);
    }
    void setState(State state);

    ReaderConfig m_reported;
    Failure m_lastFailure = Failure::NotResponding;
    State m_state = State::Closed;
    bool m_writing = false;
    QVersionNumber m_firmware;
    QString m_versionText;
};

// The failure's short name, as the code spells it.
using LinkFailure = ReaderSession::Failure;
