// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// The far end of a serial link with no reader behind it: a pseudo-terminal whose
// slave the program opens by path, and whose master the test reads and closes.
class PtyPeer
{
public:
    PtyPeer()
    {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        // Without raw mode the line discipline echoes and maps CR, corrupting the traffic.
        termios mode;
        tcgetattr(slave, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // A program started meanwhile must not inherit the master, or closing it here hangs nothing up.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = QString::fromLocal8Bit(name);
    }
    ~PtyPeer()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool isOpen() const { return master >= 0; }
    // The slave's path, such as /dev/pts/3.
    const QString &slavePath() const { return path; }

    // Everything the program has written so far.
    QByteArray received()
    {
        char chunk[256];
        ssize_t count;
        while (master >= 0 && (count = ::read(master, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, int(count));
        return bytes;
    }

    // What the program has written since the last call.
    QByteArray take()
    {
        const QByteArray all = received();
        bytes.clear();
        return all;
    }

    // Bytes from the reader to the program.
    void send(const QByteArray &data)
    {
        if (master >= 0 && ::write(master, data.constData(), size_t(data.size())) != data.size())
            qWarning("the reader's bytes did not all reach the pseudo-terminal");
    }

    // The reader is unplugged: the program's port sees a hang-up.
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

private:
    int master = -1;
    int slave = -1;
    QString path;
    QByteArray bytes;
};
