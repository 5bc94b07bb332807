#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when any of the given binaries needs Qt Gui or Qt Widgets: the reader core
# and the programs built on it alone must run without a display.
status=0
[ $# -gt 0 ] || { echo "no binaries given"; exit 1; }
for binary in "$@"; do
    needed=$(readelf -d "$binary" | grep NEEDED) || { echo "cannot read $binary"; status=1; continue; }
    if echo "$needed" | grep -E 'libQt5(Gui|Widgets)' >/dev/null; then
        echo "$binary needs a GUI library:"
        echo "$needed" | grep -E 'libQt5(Gui|Widgets)'
        status=1
    fi
done
exit $status
