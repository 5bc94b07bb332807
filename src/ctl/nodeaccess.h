// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether this user may open a reader's node, and the advisory lock that keeps two of our
// programs from talking to one HID reader at once (each would take the other's answers).

// Empty when `node` can be opened, or fails for a reason other than permission; otherwise the
// hint the window gives: the udev rule is missing.
QString permissionHint(const QString &node);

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
    void release();

private:
    int m_fd = -1;
};
