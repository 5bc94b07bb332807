#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the bash completion of a program with commands against the program itself: the first
# word completes to the commands its --help lists, and after each command "--" completes to
# exactly the long options that command's --help lists. Needs bash-completion.
#   check-completion.sh <completion file> <program>
set -uo pipefail

completion=$1
program=$2
name=$(basename "$program")
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/helptext.sh"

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
    ' check "$helpers" "$completion" "$name" "$@" | sed '/^$/d' | sort -u
}

commands=$(help_text "$program" | help_commands | sort -u)
offered=$(complete_words "")
if [[ -n $commands && $offered == "$commands" ]]; then
    echo "ok: commands: $(echo $offered)"
else
    fail "commands offered: $(echo $offered); $name --help lists: $(echo $commands)"
fi

for command in $commands; do
    offered=$(complete_words "$command" --)
    expected=$(help_text "$program" "$command" | help_options | grep -E '^--' | sort -u)
    if [[ -n $expected && $offered == "$expected" ]]; then
        echo "ok: $command: $(echo $offered)"
    else
        fail "$command: completion and --help differ (< only in --help, > only in the completion):"
        diff <(echo "$expected") <(echo "$offered") | grep '^[<>]' >&2
    fi
done

# shellcheck disable=SC2154 # failures is counted by fail() of the sourced checks.sh
((failures == 0))
