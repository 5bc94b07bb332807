# shellcheck shell=bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reading a program's --help (sourced by check-manpage.sh and check-completion.sh). Qt's layout:
# an indented option column ("  -l, --lang <lang>") up to two blanks before the description; a
# program with commands lists them under "Commands:" ("  read    Reads ...") and has a --help
# per command.

# help_text <program> [command]: the --help of the program or of one of its commands, with a
# settings store and a display of its own; fails with the program's error output.
help_text() {
    local program=$1 scratch
    shift
    scratch=$(mktemp -d)
    if ! env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch" \
        "$program" "$@" --help 2>"$scratch/stderr"; then
        cat "$scratch/stderr" >&2
        rm -rf "$scratch"
        return 1
    fi
    rm -rf "$scratch"
}

# Option names in the option column of a help text (stdin), one a line.
help_options() {
    sed -nE 's/^  (-[^ ].*)$/\1/p' | sed -E 's/  .*//; s/ <[^>]*>//g; s/=[^,]*//g' | tr ',' '\n' |
        sed -E 's/^ +//; s/ +$//' | grep -E '^-' || true
}

# Options a help text (stdin) names in its prose, such as "vireoctl --version prints the version".
help_mentions() {
    grep -vE '^  -' | grep -oE '(^|[ "(])--?[a-z][a-z-]*' | sed -E 's/^[ "(]//' || true
}

# The commands listed under "Commands:" in a help text (stdin), one a line.
help_commands() {
    awk '/^[^ ].*:$/ { listing = ($0 == "Commands:"); next } listing && /^  [a-z]/ { print $1 }'
}
