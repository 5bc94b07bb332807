#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks what `cmake --install` and `cpack -G DEB` make of a build: exactly the files a user needs
# (the programs, their manual pages, udev rules, the provisioning service, desktop entry,
# metainfo, icons, what sites deploy with, the copyright files; no emulator, tests or stand-ins),
# each valid by its own validator, and two Debian packages that split them, vireoctl (nothing of
# Qt Gui or Widgets) and vireocfg (which depends on vireoctl at its version), each with its
# changelog, with the right dependencies, that lintian passes without an error or a warning.
# Needs no root and changes nothing outside a temporary directory.
#   check-install.sh <build dir> [Qt major version, 5 by default]
set -euo pipefail

build=$(cd "$1" && pwd)
qt=${2:-5}
# Debian 12's names of the Qt libraries and of Qt's catalogues.
if ((qt == 5)); then
    qt_core=libqt5core5a qt_gui=libqt5gui5 qt_widgets=libqt5widgets5 qt_serial=libqt5serialport5
    qt_catalogues=qttranslations5-l10n
else
    qt_core=libqt6core6 qt_gui=libqt6gui6 qt_widgets=libqt6widgets6 qt_serial=libqt6serialport6
    qt_catalogues=qt6-translations-l10n
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

app_id=example.quillion.vireocfg
collection=share/ansible/collections/ansible_collections/vireo/reader
# Each package's files, relative to the prefix.
vireoctl_files=(
    bin/vireoctl
    lib/udev/rules.d/70-vireo.rules
    lib/udev/rules.d/71-vireo-provision.rules
    lib/systemd/system/vireo-provision@.service
    lib/systemd/system/vireo-provision.path
    lib/systemd/system/vireo-provision-attached.service
    libexec/vireoctl/trigger-readers
    share/doc/vireoctl/deploying.md
    share/doc/vireoctl/copyright
    share/man/man1/vireoctl.1.gz
    share/bash-completion/completions/vireoctl
    "$collection/README.md"
    "$collection/galaxy.yml"
    "$collection/meta/runtime.yml"
    "$collection/plugins/modules/reader_profile.py"
    share/puppet/modules/vireo_readers/manifests/init.pp
    share/salt-formulas/env/vireo_readers.sls
)
if [[ -e $build/packaging/vireo-reader-1.0.0.tar.gz ]]; then
    vireoctl_files+=(share/vireoctl/vireo-reader-1.0.0.tar.gz)
fi
vireocfg_files=(
    bin/vireocfg
    "share/applications/$app_id.desktop"
    "share/icons/hicolor/24x24/apps/$app_id.png"
    "share/icons/hicolor/48x48/apps/$app_id.png"
    "share/icons/hicolor/symbolic/apps/$app_id-symbolic.svg"
    "share/metainfo/$app_id.metainfo.xml"
    share/man/man1/vireocfg.1.gz
    share/doc/vireocfg/copyright
)
expected_files=("${vireoctl_files[@]}" "${vireocfg_files[@]}")

# --- The install tree ---------------------------------------------------------------------------
prefix="$work/install/usr"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install"
    exit 1
}
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
expected_list=$(printf '%s\n' "${expected_files[@]}" | sort)
if [[ $installed == "$expected_list" ]]; then
    pass "install tree holds exactly the expected files"
else
    fail "install tree differs from the expected files:"
    diff <(echo "$expected_list") <(echo "$installed") >&2 || true
fi

program="$prefix/bin/vireocfg"
mkdir -m 700 "$work/runtime"
run_program() {
    env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" "$program" "$@"
}
if [[ -x $program ]]; then
    version=$(run_program --version) || true
    [[ $version == "VireoCfg 1.4.0" ]] && pass "--version: $version" || fail "--version printed: $version"
    help=$(run_program --help) || true
    [[ $help == *"--port <port>"* ]] && pass "--help lists the options" || fail "--help printed: $help"
    if ldd "$program" | grep -q 'not found'; then
        fail "unresolved libraries: $(ldd "$program" | grep 'not found')"
    fi
    # Build-tree run paths must not survive installation.
    if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -q "$build"; then
        fail "the installed program keeps a run path into the build tree"
    fi
else
    fail "no executable program at bin/vireocfg"
fi

ctl="$prefix/bin/vireoctl"
if [[ -x $ctl ]]; then
    version=$("$ctl" --version) || true
    [[ $version == "vireoctl 1.4.0" ]] && pass "vireoctl --version: $version" || fail "vireoctl --version printed: $version"
    help=$("$ctl" write --help) || true
    [[ $help == *"--strict"* ]] && pass "vireoctl write --help lists the options" || fail "vireoctl write --help printed: $help"
    # Runs without a display: no GUI library in its dynamic section.
    if ! readelf -d "$ctl" | grep -qE "libQt${qt}Core"; then
        fail "vireoctl links no Qt $qt Core: the check below would see nothing"
    fi
    if readelf -d "$ctl" | grep -qE "libQt${qt}(Gui|Widgets)"; then
        fail "vireoctl needs a GUI library"
    fi
else
    fail "no executable program at bin/vireoctl"
fi

# --- Desktop entry, metainfo, icons -------------------------------------------------------------
desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
if desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 && [[ ! -s $work/desktop.log ]]; then
    pass "desktop-file-validate"
else
    fail "desktop-file-validate: $(cat "$work/desktop.log")"
fi
desktop_key() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(desktop_key Exec) == vireocfg ]] && pass "Exec=vireocfg" || fail "Exec is $(desktop_key Exec)"
[[ $(desktop_key Icon) == "$app_id" ]] && pass "Icon=$app_id" || fail "Icon is $(desktop_key Icon)"

if appstreamcli validate --no-net --pedantic "$metainfo" >"$work/metainfo.log" 2>&1; then
    pass "appstreamcli validate --no-net"
else
    fail "appstreamcli validate: $(cat "$work/metainfo.log")"
fi
# Everything but the heuristic about the reverse-DNS name (quillion.example reversed is right).
if grep -E '^[EWI]:' "$work/metainfo.log" | grep -v 'cid-maybe-not-rdns' >&2; then
    fail "appstreamcli has remarks beyond the reverse-DNS heuristic"
fi
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" &&
    pass "metainfo launches the installed desktop entry" || fail "metainfo launchable"
grep -q "<id>$app_id</id>" "$metainfo" && pass "metainfo id" || fail "metainfo id"

for size in 24 48; do
    icon="$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png"
    info=$(file -b "$icon" 2>/dev/null || true)
    [[ $info == "PNG image data, $size x $size,"* ]] && pass "icon ${size}x$size" || fail "icon ${size}x$size: $info"
done
symbolic="$prefix/share/icons/hicolor/symbolic/apps/$app_id-symbolic.svg"
[[ $(file -b "$symbolic" 2>/dev/null) == "SVG Scalable Vector Graphics image"* ]] &&
    pass "symbolic icon" || fail "symbolic icon: $(file -b "$symbolic" 2>&1)"

# --- udev rule ----------------------------------------------------------------------------------
rules="$prefix/lib/udev/rules.d/70-vireo.rules"
provision_rules="$prefix/lib/udev/rules.d/71-vireo-provision.rules"
# own_ids <line>: the rule asks for the reader's ids on the node's own USB device (from usb_id), not
# only somewhere above it.
own_ids() { [[ $1 == *'ENV{ID_VENDOR_ID}=="0483"'* && $1 == *'ENV{ID_MODEL_ID}=="a26a"'* ]]; }
# the_import <line>: the line that has usb_id give those ids.
the_import() { [[ $1 == *'IMPORT{builtin}="usb_id"'* && $1 != *TAG* && $1 != *SYSTEMD_WANTS* ]]; }
wanted=0
while IFS= read -r line; do
    [[ $line == *'ATTRS{idVendor}=="0483"'* && $line == *'ATTRS{idProduct}=="a26a"'* ]] ||
        fail "provisioning rule not limited to 0483:a26a: $line"
    the_import "$line" && continue
    own_ids "$line" || fail "provisioning rule not limited to the reader's own nodes: $line"
    if [[ $line == *'ENV{SYSTEMD_WANTS}+="vireo-provision@%k.service"'* ]]; then
        [[ $line == *'ACTION=="add"'* ]] || fail "the service is wanted on more than \"add\": $line"
        wanted=1
    fi
done < <(grep -Ev '^[[:space:]]*(#|$)' "$provision_rules")
((wanted)) && pass "the provisioning rule wants the service" || fail "the provisioning rule wants no service"
grep -q "^ExecStart=vireoctl write " "$prefix/lib/systemd/system/vireo-provision@.service" &&
    pass "the provisioning service runs vireoctl write" || fail "the provisioning service does not run vireoctl write"
rule_lines=$(grep -Ev '^[[:space:]]*(#|$)' "$rules" || true)
if [[ -z $rule_lines ]]; then
    fail "the udev rule file has no rules"
fi
while IFS= read -r line; do
    [[ -n $line ]] || continue
    [[ $line == *'ATTRS{idVendor}=="0483"'* && $line == *'ATTRS{idProduct}=="a26a"'* ]] ||
        fail "rule not limited to 0483:a26a: $line"
    the_import "$line" && continue
    own_ids "$line" || fail "rule not limited to the reader's own nodes: $line"
    [[ $line == *'TAG+="uaccess"'* ]] || fail "rule without TAG+=\"uaccess\": $line"
    # A mode whose last digit grants others write access opens the reader to every user.
    if [[ $line =~ MODE:?=\"?([0-7]*)\"? && ${BASH_REMATCH[1]} =~ [2367]$ ]]; then
        fail "world-writable mode: $line"
    fi
done <<<"$rule_lines"
grep -Eq '^SUBSYSTEM=="hidraw",' <<<"$rule_lines" && pass "rule for the hidraw node" || fail "no hidraw rule"
if grep -E '^SUBSYSTEM=="tty",' <<<"$rule_lines" | grep -q 'ENV{ID_MM_DEVICE_IGNORE}="1"'; then
    pass "rule for the tty node keeps ModemManager away"
else
    fail "no tty rule with ENV{ID_MM_DEVICE_IGNORE}=\"1\""
fi
# udevadm learnt to check rule syntax after Debian 12's version; use it where it exists.
if udevadm verify --help >/dev/null 2>&1; then
    udevadm verify "$rules" >/dev/null && pass "udevadm verify" || fail "udevadm verify"
fi

# --- What sites deploy with ----------------------------------------------------------------------
tarball="$prefix/share/vireoctl/vireo-reader-1.0.0.tar.gz"
if [[ -e $tarball ]]; then
    contents=$(tar -tzf "$tarball")
    grep -qx MANIFEST.json <<<"$contents" && grep -qx plugins/modules/reader_profile.py <<<"$contents" &&
        pass "the collection's tarball holds the module" || fail "the collection's tarball: $contents"
    ! grep -qE '(^|/)(__pycache__|output)/' <<<"$contents" || fail "the collection's tarball holds leftovers"
fi
# Ansible finds the installed collection without configuration once the prefix is its own (/usr).
ANSIBLE_COLLECTIONS_PATH="$prefix/share/ansible/collections" ANSIBLE_HOME="$work/ansible" \
    ansible-doc vireo.reader.reader_profile >/dev/null 2>"$work/ansible-doc.log" &&
    pass "ansible-doc reads the installed collection" || fail "ansible-doc: $(cat "$work/ansible-doc.log")"

# --- Debian packages ----------------------------------------------------------------------------
mapfile -t debs < <(build_debs "$build" "$work") && ((${#debs[@]} == 2)) || {
    fail "cpack -G DEB"
    exit 1
}
packages=(vireoctl vireocfg)
for i in 0 1; do
    deb=${debs[i]} package=${packages[i]}
    [[ -f $deb ]] || {
        fail "no ${package}_*.deb"
        continue
    }
    pass "built $(basename "$deb") ($(stat -c %s "$deb") bytes)"
    field() { dpkg-deb -f "$deb" "$1"; }
    [[ $(field Package) == "$package" ]] || fail "Package: $(field Package)"
    [[ $(field Version) == 1.4.0-* ]] || fail "$package: Version: $(field Version)"
    [[ $(field Source) == vireocfg ]] || fail "$package: Source: $(field Source)"
    [[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "$package: Architecture: $(field Architecture)"
    depends=$(field Depends)
    echo "$package: Depends: $depends"
    # The package names of Depends, alternatives included, without versions.
    depends_names=" $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$depends" | xargs) "
    duplicates=$(tr ' ' '\n' <<<"$depends_names" | grep . | sort | uniq -d | xargs)
    [[ -z $duplicates ]] || fail "$package: Depends names $duplicates more than once"
    # Nothing for building or testing.
    for name in $depends_names; do
        if [[ $name == *-dev || $name == *umockdev* || $name == xvfb ]]; then
            fail "$package: Depends names $name, a build or test package"
        fi
    done
    if [[ $package == vireoctl ]]; then
        needed=(libc6 libstdc++6 "$qt_core" "$qt_serial" libhidapi-hidraw0 libudev1 libevdev2)
        # A headless workstation gets no display stack with it.
        for name in $depends_names; do
            [[ $name != "$qt_gui"* && $name != "$qt_widgets" && $name != *x11* && $name != *xcb* ]] ||
                fail "vireoctl: Depends names $name"
        done
        files=("${vireoctl_files[@]}")
    else
        needed=(libc6 libstdc++6 "$qt_core" "$qt_gui" "$qt_widgets" "$qt_serial" libhidapi-hidraw0 vireoctl)
        [[ $depends == *"vireoctl (= $(field Version))"* ]] || fail "vireocfg: not on vireoctl at its version: $depends"
        [[ $(field Recommends) == *"$qt_catalogues"* ]] || fail "vireocfg: Recommends: $(field Recommends)"
        files=("${vireocfg_files[@]}")
    fi
    for name in "${needed[@]}"; do
        [[ $depends_names == *" $name "* ]] || fail "$package: Depends lacks $name"
    done

    packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort)
    # The Debian changelog and lintian's overrides are the packages' alone.
    extra=("share/doc/$package/changelog.Debian.gz")
    [[ $package == vireoctl ]] && extra+=(share/lintian/overrides/vireoctl)
    expected_list=$(printf '%s\n' "${files[@]}" "${extra[@]}" | sort)
    if [[ $packaged == "$expected_list" ]]; then
        pass "$package holds exactly its files under /usr"
    else
        fail "$package: contents differ from the expected files:"
        diff <(echo "$expected_list") <(echo "$packaged") >&2 || true
    fi
    dpkg-deb -x "$deb" "$work/unpacked-$package"
    [[ $(file -b "$work/unpacked-$package/usr/bin/$package") == *", stripped"* ]] &&
        pass "packaged $package is stripped" || fail "packaged $package is not stripped"
    if [[ $package == vireoctl ]]; then
        dpkg-deb -e "$deb" "$work/control"
        if [[ -x $work/control/postinst ]] && sh -n "$work/control/postinst"; then
            pass "postinst present"
        else
            fail "postinst missing or broken"
        fi
    fi
    # Debian's own checks: the package as Debian's tools see it.
    run_lintian "$deb"
done

# shellcheck disable=SC2154 # failures is counted by fail() of the sourced checks.sh
if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "All install and package checks passed."
