// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class CdcAtSession;
class QSerialPort;

// Whether this user may open a reader's node, and a serial reader opened for a conversation.

// Empty when `node` can be opened, or fails for a reason other than permission; otherwise the
// hint the window gives: the udev rule is missing.
QString permissionHint(const QString &node);

// Opens the serial reader at `node` on `port` and starts a session on it (its reply time-out set,
// the port's input and errors wired, the hello sent); the caller owns the session. Null with the
// reason in `failure`: the permission hint, "in use by another program" (then `inUse`, when
// given, is set), or the port's error.
CdcAtSession *openSerialSession(QSerialPort &port, const QString &node, int replyTimeoutMs, QString *failure,
                                bool *inUse = nullptr);
