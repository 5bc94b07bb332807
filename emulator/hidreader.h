// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// One emulated reader behind the hidapi stand-in: 64-byte output reports in, 64-byte input reports out.
//
// Output report: [0] report id 2, [1] command, [2..63] data.
// Input report:  [0] report id 2, [1] the command answered, [2..5] status (LE32), [6..63] data.
// Commands and their answers (data[0] is report byte 6; switch values: 0 query, 1 on, 2 off):
//   1        version: data[0] = length, data[1..] = firmware text (Latin-1)
//   48 LED (readers with one), 49 buzzer, 53 capitalize, 66 13.56 MHz, 67 125 kHz (both only on
//            readers with both front ends), 54 append Return, 55 SAK, 56 UID(1)/block(2)
//            (54..57 only on the legacy 1.0/1.1 firmware): data[0] = 1 on, 0 off
//   65       scanning mode: set 1 automatic, 2 manual; data[0] = 1 automatic, 0 manual
//   50       gain (13.56 MHz readers): set one byte 18..48; data[0] = gain
//   51       interval: set LE16; data[0..1] = interval LE16
//   52       keys (13.56 MHz readers): query 0x3F -> type letter, 6 Classic, 4 Ultralight, 16 Plus bytes;
//            set 'A'/'B' + 6 bytes, 'U' + 4 (Ultralight readers), 'X' + 16 (Plus readers)
//            -> that letter and the stored bytes
//   57       block number (legacy firmware): set 0x31, n; data[0] = n
//   58       format line (other firmware): set 0x01, text, optional 0x00 (text up to the firmware's
//            limit); data = text, zero-padded
//   68       host interface (switch readers): set 1 HID, 2 CDC; status 0, data[0] = 1 or 2
//   63       commits the working settings; status 0
//   129      upgrade mode: no answer, now or later
// A command the reader does not have, or a value out of range, is answered with its code, status 1
// and zero data, and changes nothing (setUnsupportedSilent makes it unanswered instead).
//
// Answers wait in a queue for hid_read; reads never block. A new session (hid_open, hid_open_path) and a session
// closed without command 63 (hid_close) drop the uncommitted changes.
//
// Knobs for faults:
//   setAnswerDelay(polls)      an answer shows only after this many empty reads
//   setSilent(true)            reports are logged, never answered
//   setReportId(id)            answers carry this report id instead of 2
//   failReads() / failReadsAfter(n[, reads])
//                              hid_read returns -1 from now on / once n more commands have been written
//                              and, when given, `reads` more reads made (an unplug while the program idles)
//   setWriteFails(true)        hid_write returns -1 (the report is still logged)
//   setCommitStatus(s)         status of the answer to 63 (the settings are committed only when it is 0)
//   setKeyAnswerLetter(c)      every answer to 52 carries this letter instead ('P', 'Z', ...); 0 = off
//   refuseCommand(cmd, s)      every report with that command is answered with its code, status s and
//                              zero data, and changes nothing (a reader that turns a value down); s = 0: off
//   answerWithCode(cmd, code)  every answer to that command carries another command code; cmd = code: off
//   overrideNextAnswer(cmd, data, status)
//                              the next answer to that command carries this data and status instead
//   injectReport(bytes)        queues any input report as it is (shorter ones are zero-padded to 64)
//   injectRawReport(bytes)     queues it unpadded: hid_read returns a short report as short as it is

#include "readermodel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

class HidReader : public QObject
{
    Q_OBJECT

public:
    static constexpr int ReportSize = 64;
    static constexpr quint8 ReportId = 2;
    static constexpr quint32 StatusUnsupported = 1;

    HidReader(const QString &firmware, const QString &serial, const QString &path, QObject *parent = nullptr);

    ReaderModel &model() { return m_model; }
    const ReaderModel &model() const { return m_model; }
    QString serial() const { return m_model.serial(); }
    QString path() const { return m_path; }

    // Every report the program wrote, as written (report id first).
    QList<QByteArray> writtenReports() const { return m_written; }
    // The command byte of each written report, in order.
    QList<int> writtenCommands() const;
    void clearWrittenReports() { m_written.clear(); }
    // Input reports waiting for hid_read.
    int pendingAnswers() const { return m_answers.size(); }
    bool isOpen() const { return m_openHandles > 0; }
    int openHandleCount() const { return m_openHandles; }
    bool inUpgradeMode() const { return m_upgrade; }

    void setAnswerDelay(int polls) { m_answerDelay = polls; }
    void setSilent(bool silent) { m_silent = silent; }
    void setReportId(quint8 id) { m_reportId = id; }
    void failReads() { m_readsFail = true; }
    void failReadsAfter(int commands, int reads = 0)
    {
        m_failAfter = commands;
        m_readsBeforeFailure = reads;
    }
    void setWriteFails(bool fails) { m_writeFails = fails; }
    void setCommitStatus(quint32 status) { m_commitStatus = status; }
    void setKeyAnswerLetter(char letter) { m_keyLetter = letter; }
    void refuseCommand(quint8 command, quint32 status);
    void answerWithCode(quint8 command, quint8 code);
    void overrideNextAnswer(quint8 command, const QByteArray &data, quint32 status = 0);
    void setUnsupportedSilent(bool silent) { m_unsupportedSilent = silent; }
    void injectReport(const QByteArray &report);
    void injectRawReport(const QByteArray &report) { m_answers.append({report.left(ReportSize), 0}); }

    // The stand-in's side of hidapi. write returns the bytes taken or -1; read the bytes copied,
    // 0 when nothing is due, -1 on a (simulated) failure.
    int write(const unsigned char *data, size_t length);
    int read(unsigned char *data, size_t length);
    void sessionOpened();
    void sessionClosed();

    // The answer the reader gives to one output report (empty when it gives none); no knobs applied.
    QByteArray answer(const QByteArray &report);

signals:
    void reportWritten(const QByteArray &report);
    // An input report hid_read has just handed to the program, as handed over.
    void reportRead(const QByteArray &report);
    void committed();

private:
    QByteArray makeAnswer(quint8 command, quint32 status, const QByteArray &data) const;
    QByteArray unsupported(quint8 command) const;
    QByteArray switchAnswer(quint8 command, quint8 value, bool *setting);
    QByteArray keyAnswer(const QByteArray &data);

    struct Pending
    {
        QByteArray report;
        int emptyReadsLeft = 0;
    };
    struct Override
    {
        QByteArray data;
        quint32 status = 0;
    };

    ReaderModel m_model;
    QString m_path;
    QList<QByteArray> m_written;
    QList<Pending> m_answers;
    QHash<quint8, Override> m_overrides;
    QHash<quint8, quint32> m_refusals;
    QHash<quint8, quint8> m_answerCodes;
    int m_openHandles = 0;
    bool m_upgrade = false;
    int m_answerDelay = 0;
    bool m_silent = false;
    quint8 m_reportId = ReportId;
    bool m_readsFail = false;
    int m_failAfter = 0;
    int m_readsBeforeFailure = 0;
    int m_readsLeft = -1; // reads that still succeed before the failure; -1: none is due
    bool m_writeFails = false;
    quint32 m_commitStatus = 0;
    char m_keyLetter = 0;
    bool m_unsupportedSilent = false;
};
