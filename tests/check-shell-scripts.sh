#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every shell script of the project passes shellcheck at warning level: the scripts, the
# packaging checks and their sourced helpers, the benchmarks, the fuzz campaign, .ci/run, the
# package's maintainer script and the bash completion.
#   check-shell-scripts.sh <source dir>
set -uo pipefail

root=$1
scripts=()
while IFS= read -r -d '' file; do
    case $file in
    *.sh | */.ci/run | *.bash-completion | */debian/postinst | */debian/prerm | */debian/postrm)
        scripts+=("$file")
        ;;
    *)
        # Any other file that starts as a shell script.
        if head -c 64 "$file" 2>/dev/null | head -n 1 | grep -qE '^#!.*\b(ba|da)?sh\b'; then
            scripts+=("$file")
        fi
        ;;
    esac
done < <(find "$root" \( -name .git -o -name 'build*' -o -name corpus -o -name regressions \) -prune -o \
    -type f -print0)

if ((${#scripts[@]} == 0)); then
    echo "FAIL: no shell script found under $root" >&2
    exit 1
fi
echo "shellcheck -S warning on ${#scripts[@]} scripts"
shellcheck -S warning "${scripts[@]}"
