# shellcheck shell=bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the packaging checks (sourced): counting failures, and building the package.

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# build_debs <build dir> <work dir> [given .deb files]: prints the packages' paths, one per line,
# vireoctl's first: the given ones, or those cpack builds into <work dir>/deb; on a cpack failure
# prints its log and returns 1.
build_debs() {
    if (($# > 2)); then
        realpath "${@:3}" | sort -r
        return
    fi
    # cpack packages the tree as it is built. A Makefile tree would otherwise get its pre-install step,
    # which builds everything (while other tests run): Ninja names a generator that has none.
    (cd "$2" && cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2/deb" -D CPACK_CMAKE_GENERATOR=Ninja) \
        >"$2/cpack.log" 2>&1 || {
        cat "$2/cpack.log" >&2
        return 1
    }
    printf '%s\n' "$2"/deb/vireoctl_*.deb "$2"/deb/vireocfg_*.deb
}

# run_lintian <.deb>: Debian's own checks on the package; passes when lintian reports no error
# and no warning. Informational tags are listed, not counted; those left are explained in
# deb.cmake, an override in debian/lintian-overrides.
run_lintian() {
    local report
    if ! command -v lintian >/dev/null; then
        fail "lintian is not installed (scripts/setup.sh installs it)"
        return
    fi
    local status=0 errors
    errors=$(mktemp)
    report=$(lintian --display-info --fail-on error,warning "$1" 2>"$errors") || status=$?
    # Its remark on running as root is no finding: it needs no privilege and changes nothing.
    report=$({
        printf '%s\n' "$report"
        grep -v '^running with root privileges' "$errors" || true
    } | sed '/^$/d')
    rm -f "$errors"
    if [[ -n $report ]]; then
        echo "$report"
    fi
    if ((status == 0)) && ! grep -q '^[EW]: ' <<<"$report"; then
        pass "lintian: no error, no warning"
    else
        fail "lintian reports errors or warnings (above)"
    fi
}

# check_licence_lines: every source file of the repository names its licence.
check_licence_lines() {
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    if bash "$root/scripts/spdx-headers.sh" --check; then
        pass "every source file has its SPDX licence line"
    else
        fail "source files without an SPDX licence line (scripts/spdx-headers.sh adds it)"
    fi
}
