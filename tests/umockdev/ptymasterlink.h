// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "atengine.h"
#include "hidreader.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

// An emulated reader on the master side of a pseudo-terminal that someone else made, such as the
// one behind a umockdev device node. The master stays its maker's; the link holds the slave open
// itself, because a master without any open slave reads EIO at every turn, and the program may
// close and reopen its node. Event-driven, in the thread of the window under test.
class PtyMasterLink : public QObject
{
    Q_OBJECT

public:
    explicit PtyMasterLink(int master, QObject *parent = nullptr);
    ~PtyMasterLink() override;

    // False when the slave could not be opened.
    bool isOpen() const { return m_slave >= 0; }
    QString errorString() const { return m_error; }

    // Commands (or reports) received so far, including one that made the reader vanish.
    int commandCount() const { return m_commands; }
    // The reader vanishes as its `command`-th command arrives: it is not answered, and vanished()
    // tells the owner of the master to take the node away.
    void vanishAtCommand(int command) { m_vanishAt = command; }
    // Stops watching and answering the master, which its maker is about to close or silence.
    void stop();

signals:
    void vanished();

protected:
    // Applies the line settings the program's side starts with.
    void setSlaveMode(int minimumRead);
    // Counts one more command; false when it must not be answered because the reader is gone.
    bool takeCommand();
    // New bytes have been appended to `input`; take every whole unit out of it.
    virtual void consume(QByteArray &input) = 0;
    void send(const QByteArray &bytes);

private:
    void onReadable();
    void flush();

    int m_master = -1;
    int m_slave = -1;
    QString m_error;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_input;
    QByteArray m_output;
    int m_commands = 0;
    int m_vanishAt = 0;
    bool m_stopped = false;
};

// A serial reader: "AT" + command + "\r" frames in, AtEngine's reply lines out.
class AtMasterLink : public PtyMasterLink
{
    Q_OBJECT

public:
    AtMasterLink(int master, const QString &firmware, const QString &serial, QObject *parent = nullptr);

    AtEngine &engine() { return m_engine; }
    // Every command received, without "AT" and "\r".
    QStringList receivedCommands() const { return m_received; }

protected:
    void consume(QByteArray &input) override;

private:
    AtEngine m_engine;
    QStringList m_received;
};

// A HID reader: 64-byte output reports in, HidReader's 64-byte input reports out.
class HidMasterLink : public PtyMasterLink
{
    Q_OBJECT

public:
    HidMasterLink(int master, const QString &firmware, const QString &serial, const QString &path,
                  QObject *parent = nullptr);

    HidReader &reader() { return m_reader; }

protected:
    void consume(QByteArray &input) override;

private:
    HidReader m_reader;
};
