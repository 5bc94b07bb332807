// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner.h"

#include "cdcatsession.h"
#include "nodeaccess.h"

#include <QSerialPort>

Scanner::Scanner(const ReaderEntry &entry, int serialReplyTimeoutMs, QObject *parent)
    : QObject(parent), m_entry(entry), m_replyTimeoutMs(serialReplyTimeoutMs), m_keyboard(this)
{
    connect(&m_keyboard, &KeyboardCapture::cardScanned, this, &Scanner::cardScanned);
    connect(&m_keyboard, &KeyboardCapture::failed, this, &Scanner::failed);
}

Scanner::~Scanner()
{
    stop();
}

bool Scanner::start()
{
    if (m_entry.link == Link::CdcAt)
        return startSerial();
    if (!m_keyboard.start(m_entry.node)) {
        m_error = m_keyboard.errorString();
        return false;
    }
    return true;
}

bool Scanner::startSerial()
{
    m_port = new QSerialPort(this);
    m_session = openSerialSession(*m_port, m_entry.node, m_replyTimeoutMs, &m_error);
    if (!m_session)
        return false;
    m_session->setParent(this);
    connect(m_session, &ReaderSession::cardScanned, this, [this](const QString &id) { emit cardScanned(id, false); });
    // A port given by name says its serial number when it identifies itself.
    connect(m_session, &ReaderSession::identified, this, [this] {
        if (m_entry.serial.isEmpty())
            m_entry.serial = m_session->serialNumber();
    });
    connect(m_session, &ReaderSession::failed, this,
            [this](ReaderSession::Failure failure) { emit failed(ReaderSession::failureText(failure)); });
    // The hello puts the reader in command mode, where it sends its cards as lines; the read
    // after it takes the hello's answer and leaves the session idle, listening.
    m_session->read();
    return true;
}

void Scanner::stop()
{
    m_keyboard.stop();
    if (m_session)
        m_session->close();
    if (m_port)
        m_port->close();
}
