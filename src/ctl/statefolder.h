// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where vireoctl keeps its own state (the record of uncommitted readers, its lock, the readers'
// claims), and the checks that keep that folder private: the folder names which readers a site
// has, and root writes there.

// $XDG_STATE_HOME when it is set and may be trusted, else ~/.local/state for a user and /var/lib
// for root. Root trusts XDG_STATE_HOME only when it and every folder above it are root's, reached
// through no link and writable by nobody else (sticky folders such as /tmp aside): `su` without
// `-` keeps a user's XDG_STATE_HOME, which would have root make and lock files where the user
// points. `ignored` gets the untrusted value when one was passed over.
QString stateBaseFolder(QString *ignored = nullptr);

// Makes `path` when it is missing (its parents as needed) and makes sure it is private: a folder,
// not a link, owned by this user, mode 0700 (set when it was wider). False with the reason.
bool ensurePrivateFolder(const QString &path, QString *error);
