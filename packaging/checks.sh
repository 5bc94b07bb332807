# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the packaging checks (sourced): counting failures, and building the package.

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# build_deb <build dir> <work dir> [given .deb]: prints the package's path, the given one or
# one built with cpack into <work dir>/deb; on a cpack failure prints its log and returns 1.
build_deb() {
    if [[ -n ${3:-} ]]; then
        realpath "$3"
        return
    fi
    (cd "$2" && cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2/deb") >"$2/cpack.log" 2>&1 || {
        cat "$2/cpack.log" >&2
        return 1
    }
    echo "$2"/deb/vireocfg_*.deb
}
