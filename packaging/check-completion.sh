#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the bash completion of a program with commands against the program itself: the first
# word completes to the commands given here, and after each command "--" completes to exactly the
# long options that command's --help lists. Needs bash-completion.
#   check-completion.sh <completion file> <program> <command>...
set -uo pipefail

completion=$1
program=$2
shift 2
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

helpers=/usr/share/bash-completion/bash_completion
if [[ ! -r $helpers ]]; then
    echo "bash-completion is not installed" >&2
    exit 1
fi

# complete_words <words...>: what the completion offers for the command line "<name> <words...>",
# the last word being the one completed; one per line, sorted.
complete_words() {
    bash -c '
        source "$1" && source "$2" || exit 1
        shift 2
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        function=$(complete -p "$1" | sed -E "s/.*-F ([^ ]+).*/\1/")
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"
    ' check "$helpers" "$completion" "$name" "$@" | sort -u
}

# Long options of a --help text in Qt's layout.
long_options() {
    env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work" "$program" "$@" --help 2>/dev/null |
        sed -nE 's/^  (-[^ ].*)$/\1/p' | sed -E 's/  .*//; s/ <[^>]*>//g' | tr ',' '\n' |
        sed -E 's/^ +//' | grep -E '^--' | sort -u
}

offered=$(complete_words "")
expected=$(printf '%s\n' "$@" | sort -u)
[[ $offered == "$expected" ]] && echo "ok: commands: $(echo $offered)" ||
    fail "commands offered: $(echo $offered); expected: $(echo $expected)"

for command in "$@"; do
    offered=$(complete_words "$command" --)
    expected=$(long_options "$command")
    if [[ -n $expected && $offered == "$expected" ]]; then
        echo "ok: $command: $(echo $offered)"
    else
        fail "$command: completion and --help differ (< only in --help, > only in the completion):"
        diff <(echo "$expected") <(echo "$offered") | grep '^[<>]' >&2
    fi
done

((failures == 0))
