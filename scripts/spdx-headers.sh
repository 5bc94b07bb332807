#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence line on every source file of the repository that lacks one:
#   // SPDX-License-Identifier: GPL-3.0-or-later     C++ (first line)
#   # SPDX-License-Identifier: GPL-3.0-or-later      shell, CMake, udev, desktop entry (after a #! line)
#   <!-- SPDX-License-Identifier: ... -->            XML (after <?xml ...?> or <!DOCTYPE ...>)
#   .\" SPDX-License-Identifier: ...                  manual pages
# A file that names any SPDX identifier in its first lines is left alone, so running it twice
# changes nothing, and a file under another licence (the CC0 metainfo) keeps its own.
#   spdx-headers.sh            add the missing lines, list the files changed
#   spdx-headers.sh --check    change nothing; list the files without one and fail if there are any
# Not touched: data (golden traces, fuzz inputs, pictures), documents, and the translation
# source, which lupdate rewrites without comments.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
identifier="SPDX-License-Identifier: GPL-3.0-or-later"
check=0
case "${1:-}" in
"") ;;
--check) check=1 ;;
*)
    echo "usage: spdx-headers.sh [--check]" >&2
    exit 2
    ;;
esac

# style <path>: the comment style of a source file, nothing for a file that takes no header.
style() {
    case "$1" in
    fuzz/corpus/* | fuzz/regressions/* | tests/traces/*) ;;
    *.cpp | *.h | *.c | *.cpp.in | *.h.in) echo cpp ;;
    *.sh | *.bash | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.rules | *.desktop | *.supp | *.bash-completion) echo hash ;;
    .ci/run | packaging/debian/postinst | packaging/debian/prerm | packaging/debian/postrm | packaging/debian/preinst) echo hash ;;
    *.ui | *.xml | *.qrc | *.qrc.in) echo xml ;;
    *.[1-8] | *.[1-8].in) echo roff ;;
    esac
}

# The repository's files; outside a git checkout (a source tarball), the files on disk.
list_files() {
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$root" ls-files --cached --others --exclude-standard
    else
        (cd "$root" && find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||')
    fi
}

has_header() { head -n 5 "$1" | grep -q 'SPDX-License-Identifier:'; }

add_header() {
    local file=$1 kind=$2 line first
    case $kind in
    cpp) line="// $identifier" ;;
    hash) line="# $identifier" ;;
    xml) line="<!-- $identifier -->" ;;
    roff) line=".\\\" $identifier" ;;
    esac
    first=$(head -n 1 "$file")
    local tmp
    tmp=$(mktemp "$file.XXXXXX")
    {
        # A #! line, an XML declaration or a document type must stay first.
        if [[ $first == '#!'* || $first == '<?xml'* || $first == '<!DOCTYPE'* ]]; then
            printf '%s\n%s\n' "$first" "$line"
            tail -n +2 "$file"
        elif [[ $kind == cpp && -n $first ]]; then
            printf '%s\n\n' "$line"
            cat "$file"
        else
            printf '%s\n' "$line"
            cat "$file"
        fi
    } >"$tmp"
    chmod --reference="$file" "$tmp"
    mv "$tmp" "$file"
}

missing=()
while IFS= read -r file; do
    [[ -f $root/$file && ! -L $root/$file ]] || continue
    kind=$(style "$file")
    [[ -n $kind ]] || continue
    has_header "$root/$file" && continue
    missing+=("$file")
    ((check)) || add_header "$root/$file" "$kind"
done < <(list_files | sort)

if ((check)); then
    if ((${#missing[@]} > 0)); then
        printf 'no SPDX-License-Identifier line: %s\n' "${missing[@]}" >&2
        exit 1
    fi
    echo "every source file names its licence"
    exit 0
fi
if ((${#missing[@]} == 0)); then
    echo "every source file names its licence already"
else
    printf 'added: %s\n' "${missing[@]}"
fi
