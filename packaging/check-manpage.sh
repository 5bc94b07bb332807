#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a manual page against its program: the options in the page's tagged paragraphs are
# exactly those the program's --help lists (with each command's --help, for a program whose
# commands have options of their own), and the page renders without a warning.
#   check-manpage.sh <page> <program> [command...]
set -uo pipefail

page=$1
program=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
    echo "$*" >>"$work/failures"
}

# Option names from Qt's help layout: an indented option column ("-l, --lang <lang>"), up to
# the two blanks before its description.
help_options() {
    sed -nE 's/^  (-[^ ].*)$/\1/p' | sed -E 's/  .*//; s/ <[^>]*>//g; s/=[^,]*//g' | tr ',' '\n' |
        sed -E 's/^ +//; s/ +$//' | grep -E '^-' || true
}
# Option names from the page: the tags of .TP paragraphs, written as \fB\-x\fR, \fB\-\-long\fR.
page_options() {
    awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" | grep -oE '\\fB\\-[^\\]*(\\-[^\\]*)*\\fR' |
        sed -E 's/^\\fB//; s/\\fR$//; s/\\-/-/g' || true
}

# run_help [command]: the program's help, or that of one of its commands, into $work/help.
run_help() {
    env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
        "$program" "$@" --help >"$work/help" 2>"$work/stderr" ||
        fail "$(basename "$program") $* --help: $(cat "$work/stderr")"
}

from_help=$(
    run_help
    help_options <"$work/help"
    for command in "$@"; do
        run_help "$command"
        help_options <"$work/help"
    done
)
[[ -s $work/failures ]] && failures=1
from_help=$(sort -u <<<"$from_help")
from_page=$(page_options | sort -u)

if [[ -z $from_help ]]; then
    fail "no options found in $(basename "$program")'s --help"
elif [[ $from_help == "$from_page" ]]; then
    echo "ok: $(basename "$page") documents the options of --help: $(echo $from_help)"
else
    fail "$(basename "$page") and --help differ (< only in --help, > only in the page):"
    diff <(echo "$from_help") <(echo "$from_page") | grep '^[<>]' >&2
fi

# Rendering: groff's warnings, and mandoc's stricter reading where it is installed.
if command -v groff >/dev/null; then
    warnings=$(groff -ww -z -man "$page" 2>&1)
    [[ -z $warnings ]] && echo "ok: groff renders it without warnings" || fail "groff: $warnings"
fi
if command -v mandoc >/dev/null; then
    warnings=$(mandoc -T lint -W warning "$page" 2>&1)
    [[ -z $warnings ]] && echo "ok: mandoc -T lint" || fail "mandoc: $warnings"
fi

if ((failures > 0)); then
    exit 1
fi
