// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The advisory lock that keeps two of our programs (vireoctl, the window) from talking to one HID
// reader at once: each would take the other's answers.

class NodeLock
{
public:
    enum Outcome {
        Locked,     // ours until release()
        Busy,       // another program holds it
        Unlockable, // not a file we can open (the emulator's nodes): go on without it
    };

    NodeLock() = default;
    NodeLock(const NodeLock &) = delete;
    NodeLock &operator=(const NodeLock &) = delete;
    ~NodeLock() { release(); }

    // flock(LOCK_EX | LOCK_NB) on the node; `why` says what stood in the way.
    Outcome acquire(const QString &node, QString *why);
    // The same on a descriptor already open, which the lock then owns (closed when not Locked).
    Outcome adopt(int fd, QString *why);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
