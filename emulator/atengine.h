// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The reader's side of the text protocol, without any I/O: one command in, reply lines out.
// PtyReader feeds it; tests can also drive it directly.
//
// Commands (text between "AT" and "\r"); every reply ends with "OK" unless it is just "ERROR":
//   I            "Vireo RFID reader <firmware>", "S/N <serial>" ("S/N" alone without a serial), OK
//   H            opens a session: uncommitted changes are dropped (kept by a reader that keeps its
//                working settings); OK
//   +m? +h?      "+m1"/"+m0", "+h1"/"+h0"   125 kHz / 13.56 MHz, readers with both front ends
//   +L? +Z?      "+L1"/"+L0", "+Z1"/"+Z0"   LED (readers with one) / buzzer
//   +G?          "+G=30"                    gain, 13.56 MHz readers
//   +T?          "+T100"                    scan interval in ms
//   +K?          "+A"/"+B" + 12 hex digits, then "+U" + 8 (Ultralight readers), "+X" + 32 (Plus readers)
//   +SCAN?       "+SCAN=2" automatic, "+SCAN=0" manual
//   +H?          "+H1" keyboard enabled, "+H0" blocked    (keyboard-combo readers)
//   +IF?         "+IF=H" / "+IF=C"                        (HID/CDC switch readers)
//   +F?          "+F=<format line>"                       (all but the legacy 1.0/1.1 firmware)
//   set commands: +m0/1 +h0/1 +L0/1 +Z0/1 +G=<18..48> +T<0..65535> +KA<12 hex> +KB<12 hex>
//                 +KU<8 hex> +KX<32 hex> +SCAN0/1/2 (1 and 2 both mean automatic) +H0/1
//                 +IF=H/C (either case) +F=<text up to the firmware's limit>      -> OK or ERROR
//   +P           commits the working settings; OK
//   +X           OK, then upgrade mode: nothing is answered any more
// A command the reader's firmware does not have, a value out of range, or anything else -> ERROR.
// Numbers are plain decimal digits (no sign, no blanks); hex digits may be of either case and are
// answered in upper case.

#include "readermodel.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class AtEngine
{
public:
    explicit AtEngine(const QString &firmware = QStringLiteral("2.9m"),
                      const QString &serial = QStringLiteral("ABC123"));

    ReaderModel &model() { return m_model; }
    const ReaderModel &model() const { return m_model; }

    // The reply lines, without their "\r\n". Empty in upgrade mode. `committedNow` is set when the
    // command committed the settings.
    QList<QByteArray> handle(const QByteArray &command, bool *committedNow = nullptr);

    // Framing on the link. takeFrame takes the next frame, up to its "\r", out of `input`,
    // without a line feed a terminal sent after the previous "\r"; false while no whole frame
    // is waiting. commandIn gives the command of a frame that starts with "AT" (either case).
    static bool takeFrame(QByteArray &input, QByteArray *frame);
    static bool commandIn(const QByteArray &frame, QByteArray *command);
    // Reply lines as they go over the link, each ended by "\r\n" (or by `lineEnd`, for a faulty reader).
    static QByteArray onTheWire(const QList<QByteArray> &lines, const QByteArray &lineEnd = QByteArrayLiteral("\r\n"));

    // The link went away: whatever was not committed is lost, unless the reader keeps its
    // working settings (setKeepsWorking).
    void endSession()
    {
        if (!m_keepsWorking)
            m_model.discardWorking();
    }
    // A reader that is not power cycled between sessions: its working settings outlive the link
    // and the hello of the next session, and answer its queries.
    void setKeepsWorking(bool keeps) { m_keepsWorking = keeps; }

    bool inUpgradeMode() const { return m_upgrade; }
    void leaveUpgradeMode() { m_upgrade = false; }

    void addErrorOn(const QString &pattern) { m_errorOn.append(pattern); }
    void clearErrorOn() { m_errorOn.clear(); }
    void setVersionLineEnabled(bool enabled) { m_versionLine = enabled; }
    void setSerialLineEnabled(bool enabled) { m_serialLine = enabled; }
    // The serial-number line of the identification reply as these bytes, whatever their shape
    // ("S/N: C30", "S/N=C30", text with control characters); a null array restores "S/N <serial>".
    void setSerialLine(const QByteArray &line) { m_serialLineText = line; }

private:
    QList<QByteArray> query(const QByteArray &command) const;
    bool set(const QByteArray &command);

    ReaderModel m_model;
    QStringList m_errorOn;
    bool m_versionLine = true;
    bool m_serialLine = true;
    QByteArray m_serialLineText;
    bool m_upgrade = false;
    bool m_keepsWorking = false;
};
