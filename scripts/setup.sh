#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the end-to-end runs need.
# Skips what is already there.
set -euo pipefail

packages=(
  cmake g++ pkg-config
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-websockets-dev qt6-svg-dev
  libqrencode-dev libxss-dev libx11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils x11-xserver-utils x11-apps xdotool openbox trayer xcompmgr imagemagick
  chromium chromium-driver openssl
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
