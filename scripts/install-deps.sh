#!/usr/bin/env bash
# Installs every Debian 12 package the editor needs to build, run and be tested. Run as root.
set -euo pipefail
packages=(
    cmake ninja-build g++ clang pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libicu-dev
    libbenchmark-dev
    libxcb1-dev
    xvfb xauth x11-utils xdotool imagemagick openbox libxcb-xtest0-dev
    weston qt6-wayland
    fonts-wine fonts-dejavu-core
    libclang-rt-14-dev
    dpkg-dev file desktop-file-utils
    debhelper help2man lintian devscripts appstream
    libcsv-dev libquazip1-qt6-dev libisal-dev
    libhunspell-dev hunspell-sr hunspell-hr hunspell-bs
    python3 python3-openpyxl gnumeric
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=900 update
    apt-get install -y -o DPkg::Lock::Timeout=900 --no-install-recommends "${missing[@]}"
fi
