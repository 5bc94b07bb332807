// SPDX-License-Identifier: GPL-3.0-or-later
#include "nodeaccess.h"

#include "cdcatsession.h"
#include "readeropen.h"

#include <QSerialPort>

// Turns a failed open of a reader's node into a reason the user can act on, and starts a session
// on a serial reader that does open. The session only borrows the port, so the caller keeps the
// port alive for as long as it uses the session.
QString permissionHint(const QString &node)
{
    if (!ReaderOpen::permissionDenied(node))
        return QString();
    return QStringLiteral("You have no permission to open %1. Install the udev rule 70-vireo.rules (see README) "
                          "and plug the reader in again.")
        .arg(node);
}

CdcAtSession *openSerialSession(QSerialPort &port, const QString &node, int replyTimeoutMs, QString *failure,
                                bool *inUse)
{
    if (!ReaderOpen::openSerial(port, node)) {
        const QString hint = permissionHint(ReaderOpen::nodePath(node));
        // Without a permission problem, what refused the port is another program's lock or
        // exclusive open.
        const bool held = hint.isEmpty() && port.error() == QSerialPort::PermissionError;
        // Written on every failed open, false included, but left alone on success, so the caller
        // sets its starting value.
        if (inUse)
            *inUse = held;
        *failure = !hint.isEmpty() ? hint
                   : held          ? QStringLiteral("in use by another program")
                                   : QStringLiteral("cannot be opened: %1").arg(port.errorString());
        return nullptr;
    }
    auto *session = new CdcAtSession(&port);
    session->setReplyTimeoutMs(replyTimeoutMs);
    // Connected before greet(), so that the answer to the hello finds its receiver.
    QObject::connect(&port, &QSerialPort::readyRead, session, &CdcAtSession::readAvailable);
    session->reportPortErrors();
    session->greet();
    return session;
}
