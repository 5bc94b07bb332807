#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a manual page against its program: the options in the page's tagged paragraphs are
# exactly those the program's --help names, together with those of each command's --help for a
# program with commands (each of which the page must also describe), and the page renders
# without a warning.
#   check-manpage.sh <page> <program>
set -uo pipefail

page=$1
program=$2
name=$(basename "$program")
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/helptext.sh"

# The tags of the page's .TP paragraphs; options are written \fB\-x\fR, \fB\-\-long\fR.
page_tags() { awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page"; }
page_options() {
    page_tags | grep -oE '\\fB\\-[^\\]*(\\-[^\\]*)*\\fR' | sed -E 's/^\\fB//; s/\\fR$//; s/\\-/-/g' || true
}

if ! top=$(help_text "$program"); then
    fail "$name --help failed"
fi
commands=$(help_commands <<<"$top")
from_help=$({
    help_options <<<"$top"
    help_mentions <<<"$top"
})
for command in $commands; do
    if text=$(help_text "$program" "$command"); then
        from_help+=$'\n'$(help_options <<<"$text")
    else
        fail "$name $command --help failed"
    fi
    page_tags | grep -qE "^\.BI? $command( |\$)" || fail "$(basename "$page") has no paragraph on the command $command"
done
from_help=$(sed '/^$/d' <<<"$from_help" | sort -u)
from_page=$(page_options | sort -u)

if [[ -z $from_help ]]; then
    fail "no options found in $name's --help"
elif [[ $from_help == "$from_page" ]]; then
    echo "ok: $(basename "$page") documents the options of --help: $(echo $from_help)"
else
    fail "$(basename "$page") and --help differ (< only in --help, > only in the page):"
    diff <(echo "$from_help") <(echo "$from_page") | grep '^[<>]' >&2
fi
[[ -n $commands ]] && echo "commands: $(echo $commands)"

# Rendering: groff's warnings, and mandoc's stricter reading where it is installed.
if command -v groff >/dev/null; then
    warnings=$(groff -ww -z -man "$page" 2>&1)
    [[ -z $warnings ]] && echo "ok: groff renders it without warnings" || fail "groff: $warnings"
fi
if command -v mandoc >/dev/null; then
    warnings=$(mandoc -T lint -W warning "$page" 2>&1)
    [[ -z $warnings ]] && echo "ok: mandoc -T lint" || fail "mandoc: $warnings"
fi

# shellcheck disable=SC2154 # failures is counted by fail() of the sourced checks.sh
((failures == 0))
