#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the project needs. Idempotent: when everything
# is present it only asks dpkg and returns.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev libqt5serialport5-dev qttools5-dev-tools qttools5-dev
    qttranslations5-l10n
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    qt6-translations-l10n qt6-qpa-plugins
    libhidapi-dev
    fonts-material-design-icons-iconfont adwaita-icon-theme imagemagick
    xvfb xauth weston qtwayland5
    desktop-file-utils appstream dpkg-dev file debootstrap lintian groff-base bash-completion
    umockdev libumockdev-dev
    libudev-dev libevdev-dev
    clang-14 libclang-rt-14-dev
    shellcheck
    ansible-core python3-pytest python3-voluptuous puppet-agent udev systemd
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
