#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command so that file modes bind it: as it is for a normal user; as root in a user
# namespace of its own, where root still owns its files but can no longer override their modes.
# Where such namespaces are not allowed the command runs as root, and a test that needs modes to
# bind says so and skips.
if [ "$(id -u)" -ne 0 ] || ! unshare --user true 2>/dev/null; then
    exec "$@"
fi
exec unshare --user -- "$@"
