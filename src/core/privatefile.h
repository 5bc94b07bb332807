// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Files only their owner may read, for profiles that carry reader keys.

// Replaces `path` with `data` atomically, mode 0600 from the first byte on: a temporary file
// beside it, created exclusively 0600, written and synced, renamed over the target, then the
// directory synced. A reader of `path` sees the old content or the new, never a mix, and an
// existing 0644 file ends 0600. A path that holds anything but a regular file (a device, FIFO,
// socket, directory or symbolic link) is refused and nothing is written. On failure the target
// is untouched, no temporary is left, and `error` (may be null) says what failed.
bool writePrivateFile(const QString &path, const QByteArray &data, QString *error);

// Why writePrivateFile(`path`) could not succeed, found before anything is done: the target
// is no regular file, or its folder is missing, no folder or not writable. Empty when nothing
// stands in the way now (a write may still fail later: a full disk).
QString privateFileProblem(const QString &path);

// The permission bits of the file at `path` (e.g. 0644), following links; -1 when it cannot
// be examined.
int filePermissions(const QString &path);

// Writes all of `data` to the open descriptor, going on after interruptions and short writes
// and waiting for room on a non-blocking one; false with errno set when it cannot.
// `waitForRoom`, when given, does the waiting: it is asked before each part (false, with errno
// set, gives up), and the parts are then no larger than a pipe takes at once.
bool writeAllTo(int fd, const QByteArray &data, const std::function<bool()> &waitForRoom = {});
