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
source "$(dirname "${BASH_SOURCE[0]}")/completewords.sh"

commands=$(help_text "$program" | help_commands | sort -u)
offered=$(complete_words "$completion" "$name" "")
if [[ -n $commands && $offered == "$commands" ]]; then
    echo "ok: commands: $(echo $offered)"
else
    fail "commands offered: $(echo $offered); $name --help lists: $(echo $commands)"
fi

for command in $commands; do
    offered=$(complete_words "$completion" "$name" "$command" --)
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
