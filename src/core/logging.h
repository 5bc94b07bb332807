// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

// Traffic and session logs: off by default (the window prints nothing), turned on with
// QT_LOGGING_RULES="vireo.*.debug=true" or by vireoctl -v.
Q_DECLARE_LOGGING_CATEGORY(vireoLinkCdc)   // "vireo.link.cdc": every frame out, every line in
Q_DECLARE_LOGGING_CATEGORY(vireoLinkHid)   // "vireo.link.hid": every report out and in
Q_DECLARE_LOGGING_CATEGORY(vireoSession)   // "vireo.session": reads, writes, failures
Q_DECLARE_LOGGING_CATEGORY(vireoDiscovery) // "vireo.discovery": what enumeration found

// Key material never reaches a log: the digits of CDC-AT key commands and answers
// ("+KA..", "+KU..", "+A..", "+U..", "+X..") are replaced by "*".
QString maskedCdcText(const QByteArray &frame);
// A HID report as hex, the key bytes of command 52 shown as "**"; `answer`: an input report.
QString maskedHidReport(const QByteArray &report, bool answer);
