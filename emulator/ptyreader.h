// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A Vireo reader on a pseudo-terminal, for tests in the same process and for vireo-emu.
//
//   PtyReader reader("2.8m", "ABC123");
//   program.connectDevice("S/N (CDC-AT @ " + reader.slavePath() + ")");
//   QTRY_COMPARE(reader.receivedCommands().last(), QStringLiteral("+P"));
//   QCOMPARE(reader.model().committed.gain, 40);
//
// The reader owns the master side; the program opens slavePath() (raw mode is already set on it).
// It takes "AT" + command + "\r" frames and answers with "\r\n"-terminated lines, as AtEngine says
// (ATI, ATH, the "+x?" queries, the set commands, "+P" to commit, "+X" to upgrade). Bytes that arrive
// without "AT" in front are dropped up to the next "\r"; "\n" after a command is ignored.
// Everything is event-driven (QSocketNotifier, timers), so the reader and a window under test share
// one thread; nothing here ever blocks.
//
// The reader keeps the slave end open itself, so a program may close and reopen the port
// without the pseudo-terminal going away; only hangUp() (or the disconnect knob) ends it.
//
// Knobs for faults:
//   setReplyDelay(ms)          every reply leaves this long after its command
//   setSilent(true)            commands are recorded but never answered
//   addErrorOn(pattern)        a command equal to the pattern, or starting with it, gets "ERROR"
//                              and changes nothing ("+G=" hits every gain command)
//   setDisconnectAfter(n)      the n-th command from now is recorded, then the master is closed
//                              (the program's QSerialPort sees a ReadError); 0 switches it off
//   hangUp()                   closes the master now
//   sendRaw(bytes)             writes any bytes (garbage, binary, partial lines); sendLine adds "\r\n"
//   setSplitReplies(n, gapMs)  every reply goes out in pieces of n bytes, gapMs apart; 0 switches off
//   setLineEnd(bytes)          reply lines end with these bytes instead of "\r\n" (a lone "\r" or "\n")
//   injectCard(id)             sends the card identifier as a line, as a scan does
//   setVersionLineEnabled / setSerialLineEnabled
//                              leave the version line or the "S/N" line out of the ATI reply
//   setSerialLine(bytes)       the "S/N" line as these bytes ("S/N: C30", control characters, ...)
//
// The identification reply to "ATI" is "Vireo RFID reader <firmware>", then "S/N <serial>"
// (just "S/N" when the serial is empty), then "OK".

#include "atengine.h"
#include "readermodel.h"

#include <QObject>
#include <QStringList>

class QSocketNotifier;
class QTimer;

class PtyReader : public QObject
{
    Q_OBJECT

public:
    explicit PtyReader(const QString &firmware = QStringLiteral("2.9m"),
                       const QString &serial = QStringLiteral("ABC123"), QObject *parent = nullptr);
    ~PtyReader() override;

    // False when the pseudo-terminal could not be made, or after a hang-up.
    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    ReaderModel &model() { return m_engine.model(); }
    const ReaderModel &model() const { return m_engine.model(); }
    AtEngine &engine() { return m_engine; }

    // Every command received, in order, without "AT" and "\r" (Latin-1).
    QStringList receivedCommands() const { return m_received; }
    void clearReceivedCommands() { m_received.clear(); }
    bool inUpgradeMode() const { return m_engine.inUpgradeMode(); }

    void setReplyDelay(int milliseconds) { m_replyDelay = milliseconds; }
    void setSilent(bool silent) { m_silent = silent; }
    // Takes the first set command (not a query) that starts with `prefix` as any other, but answers neither it
    // nor anything after it until the next connection's hello: a reader that stops in the
    // middle of a write.
    void setSilentAfter(const QString &prefix) { m_silentAfter = prefix; }
    void addErrorOn(const QString &pattern) { m_engine.addErrorOn(pattern); }
    void clearErrorOn() { m_engine.clearErrorOn(); }
    void setDisconnectAfter(int commands) { m_disconnectAfter = commands; }
    void setSplitReplies(int pieceBytes, int gapMilliseconds);
    void setLineEnd(const QByteArray &lineEnd) { m_lineEnd = lineEnd; }
    void setVersionLineEnabled(bool enabled) { m_engine.setVersionLineEnabled(enabled); }
    void setSerialLineEnabled(bool enabled) { m_engine.setSerialLineEnabled(enabled); }
    void setSerialLine(const QByteArray &line) { m_engine.setSerialLine(line); }

    // Takes in at once whatever the program has written so far, instead of on the next pass of
    // the event loop: a test that records an exchange calls it right after the program acted, so
    // that the commands show up before anything the test does next.
    void receiveNow();

    void sendRaw(const QByteArray &bytes);
    // Like a reply: after the replies already due, with the reply delay and splitting.
    void sendAsReply(const QByteArray &bytes) { queueReply(bytes); }
    void sendLine(const QByteArray &line) { sendRaw(line + "\r\n"); }
    void injectCard(const QString &id) { sendLine(id.toLatin1()); }
    void hangUp();

signals:
    // The bytes of one read from the program, before they are cut into frames.
    void bytesReceived(const QByteArray &bytes);
    void commandReceived(const QString &command);
    // Bytes that were neither a command nor part of one (no "AT" in front).
    void garbageReceived(const QByteArray &bytes);
    void committed();
    void upgradeModeEntered();
    void hungUp();

private:
    void onReadable();
    // One read from the program; false when nothing was there.
    bool readInput();
    void onWritable();
    void handleCommand(const QByteArray &frame);
    void queueReply(const QByteArray &bytes);
    void flushOutput();

    struct Piece
    {
        QByteArray bytes;
        int delay = 0; // ms to wait before this piece goes out
    };

    AtEngine m_engine;
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_error;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_pieceTimer = nullptr;
    QByteArray m_input;
    QList<Piece> m_pending; // waiting for their delay
    QByteArray m_outgoing;  // due now, waiting for room in the pty
    QStringList m_received;
    int m_replyDelay = 0;
    bool m_silent = false;
    QString m_silentAfter;
    bool m_silentUntilHello = false;
    int m_disconnectAfter = 0;
    int m_splitBytes = 0;
    int m_splitGap = 0;
    QByteArray m_lineEnd = QByteArrayLiteral("\r\n");
};
