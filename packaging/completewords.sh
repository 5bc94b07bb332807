# shellcheck shell=bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the completion checks (sourced): what a completion offers, with bash-completion's own
# helpers loaded as an interactive shell has them.
if [[ ! -r /usr/share/bash-completion/bash_completion ]]; then
    echo "bash-completion is not installed" >&2
    exit 1
fi

# complete_words <completion file> <name> <words...>: what the completion offers for the command
# line "<name> <words...>", the last word being the one completed; one per line, sorted.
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
    ' check /usr/share/bash-completion/bash_completion "$@" | sed '/^$/d' | sort -u
}
