// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readersession.h"

#include <QByteArray>
#include <QTimer>

#include <array>

struct hid_device_;
typedef struct hid_device_ hid_device;

// The HID report protocol: one 64-byte output report per command, its answer polled
// for (input reports are not signalled), and the read and write chains in which each
// answer is stored in reported(), signalled, and followed by the next command.
struct HidStep;

class HidSession : public ReaderSession
{
    Q_OBJECT

public:
    struct Policy
    {
        int pollIntervalMs = 0; // 0: polled from outside, the window's 50 ms timer
        int replyPolls = 9;     // polls without the awaited answer before the time-out
    };

    explicit HidSession(QObject *parent = nullptr);
    explicit HidSession(const Policy &policy, QObject *parent = nullptr);
    ~HidSession() override;

    // Opens the node for non-blocking reads; false when it cannot be opened.
    bool openPath(const QByteArray &path);
    // Takes over a handle the owner opened and made non-blocking; `path` names the reader in logs.
    void attach(hid_device *device, const QByteArray &path);
    hid_device *handle() const { return m_device; }

    void read() override;
    void write(ConfigSource desired) override;
    void upgrade() override;
    void close() override;

    // One poll step: takes at most one input report. With Policy::pollIntervalMs 0 the owner
    // calls it; otherwise the session's own timer does, while an answer is outstanding.
    void poll();
    // Polls left for the outstanding answer; 0 when none is awaited.
    int pollsLeft() const { return m_replyCountdown; }

    // The report level, for diagnostics and tests. A send arms the countdown for its answer,
    // whether or not the report could be written.
    bool send(quint8 command, const QByteArray &data);
    bool sendValue(quint8 command, quint8 value);
    // Interprets an answer as the poll does once a report has passed its checks.
    void handleAnswer(quint8 command, quint32 status, const quint8 *data);

    // The chains' steps, for the checks that every setting has one: the command that carries
    // `setting` (0: none) and whether a read asks for it; the settings a command's answer carries.
    static int stepCommand(Setting setting, bool *asks = nullptr);
    static Settings commandSettings(quint8 command);
    static Settings stepSettings();

private:
    void interpret(quint8 command, quint32 status, const quint8 *data);
    void applyVersion(const quint8 *data);
    // The read and write chains, a step per command (hidsession.cpp).
    static const HidStep steps[];
    static const HidStep *step(quint8 command);
    bool runs(const HidStep &step) const;
    void proceedAfter(quint8 command);
    void hfAnswerWhileWriting(const quint8 *data);
    void commitAnswer(quint32 status);
    void finishRead();
    void writeKey(quint8 type);
    void keysRead(const quint8 *data);
    void keysWritten(const quint8 *data);

    // The link carries the setting on this firmware: the chains' one condition.
    bool carries(Setting setting) const;
    // The configuration to write, pulled when each set command is built.
    ReaderConfig desired() const;
    // The next command of the chain, unless a handler ended or replaced this exchange meanwhile.
    bool next(quint8 command, const QByteArray &data = QByteArray());
    bool nextValue(quint8 command, quint8 value);
    bool current() const { return m_answering == m_exchange; }
    void received(Setting setting);
    void available(Setting setting, bool on);
    void fail(LinkFailure failure);
    void closeHandle();

    Policy m_policy;
    hid_device *m_device = nullptr;
    QByteArray m_path;
    QTimer m_pollTimer;
    ConfigSource m_desired;

    std::array<quint8, 64> m_outReport{};
    std::array<quint8, 64> m_inReport{};
    static constexpr int NoAnswerAwaited = -1;
    // The command whose answer the poll waits for; reports for any other are no answer.
    int m_awaited = NoAnswerAwaited;
    int m_replyCountdown = 0;
    int m_hfRetries = 0;

    // Counts exchanges (read, write, upgrade, close, failure); m_answering is the one whose
    // answer is being interpreted, so a chain never goes on into another exchange.
    quint64 m_exchange = 0;
    quint64 m_answering = 0;
};
