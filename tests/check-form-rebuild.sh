#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An edit of the window's form rebuilds, in the one build that follows it, every file that includes
# the form's header: in a scratch copy of the sources, the includers are built, the form is edited,
# and one build must rebuild each of them from the new header.
#   check-form-rebuild.sh <source dir> [Qt major version, 5 by default]
set -euo pipefail

source_dir=$(cd "$1" && pwd)
qt=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The sources without build trees or version control.
mkdir "$work/src"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$work/src" -xf -
cmake -S "$work/src" -B "$work/build" -G Ninja -DVIREO_QT_MAJOR="$qt" -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2
    exit 1
}

# The object of every product source that includes the header.
mapfile -t includers < <(cd "$work/src/src" && grep -rl --include='*.cpp' '#include "ui_vireoconfig.h"' . | sed 's|^\./||' | sort)
((${#includers[@]} > 1)) || fail "expected several files that include the form's header, found ${#includers[@]}"
all_targets=$(ninja -C "$work/build" -t targets all)
objects=()
for source in "${includers[@]}"; do
    object=$(grep -oE "^[^:]*/vireocfg_window\.dir/$source\.o" <<<"$all_targets" || true)
    [[ -n $object ]] || fail "no object for $source"
    objects+=("$object")
done
ninja -C "$work/build" "${objects[@]}" >"$work/build.log" 2>&1 || {
    cat "$work/build.log" >&2
    exit 1
}

# A change the generated header shows: the window's width.
form="$work/src/src/editor/vireoconfig.ui"
grep -q '<width>482</width>' "$form" || fail "the form no longer starts with a width of 482"
touch "$work/before-edit"
sed -i '0,/<width>482<\/width>/s//<width>483<\/width>/' "$form"
ninja -C "$work/build" "${objects[@]}" >"$work/rebuild.log" 2>&1 || {
    cat "$work/rebuild.log" >&2
    exit 1
}
header=$(find "$work/build" -name ui_vireoconfig.h | head -1)
grep -q 'resize(483, ' "$header" || fail "the form's header was not made again from the edited form"
for object in "${objects[@]}"; do
    [[ $work/build/$object -nt $work/before-edit ]] || fail "$object was not rebuilt after the form changed"
done
if ((failures == 0)); then
    echo "ok: one build after an edit of the form rebuilt all ${#objects[@]} files that include its header"
fi
exit $((failures > 0))
