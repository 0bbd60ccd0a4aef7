#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the end-to-end runs need.
# Skips what is already there.
set -euo pipefail

packages=(
  cmake g++ pkg-config clang-format
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev
  libxss-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-utils xdotool openbox xcompmgr imagemagick trayer xfce4-panel dbus-daemon
  chromium openssl
  firefox-esr libnss3-tools
  libqrencode-dev zbar-tools
  libglib2.0-dev
  dpkg-dev lintian desktop-file-utils appstream man-db
  libwayland-dev wayland-protocols plasma-wayland-protocols
  sway mutter kwin-wayland xwayland grim wtype foot zenity waybar
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
