#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when any of the given binaries needs Qt Gui or Qt Widgets: the reader core and the
# programs built on it alone must run without a display. The Qt in use is named, and a binary
# that does not link its Core fails too: a check of the wrong Qt's names would pass on nothing.
#   headless_link_check.sh <Qt major version> <binary>...
status=0
major=$1
shift
[ -n "$major" ] && [ $# -gt 0 ] || { echo "usage: headless_link_check.sh <Qt major version> <binary>..."; exit 1; }
for binary in "$@"; do
    needed=$(readelf -d "$binary" | grep NEEDED) || { echo "cannot read $binary"; status=1; continue; }
    if ! echo "$needed" | grep -E "libQt${major}Core\\.so" >/dev/null; then
        echo "$binary links no Qt $major Core: nothing to check"
        status=1
    fi
    if echo "$needed" | grep -E "libQt${major}(Gui|Widgets)" >/dev/null; then
        echo "$binary needs a GUI library:"
        echo "$needed" | grep -E "libQt${major}(Gui|Widgets)"
        status=1
    fi
done
exit $status
