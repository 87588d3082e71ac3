#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Harlix need; with the argument
# `fuzz`, also what scripts/fuzz.sh needs (clang 14 with its sanitizer runtimes, python3 for seeds).
# Non-interactive; installs only what is missing; uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format lld
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qttest
  libgl-dev libxkbcommon-dev
  qcoro-qt6-dev nlohmann-json3-dev libzxing-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev
  openvpn nginx-light wireguard-tools iproute2 systemd
  libglib2.0-dev libglib2.0-bin gsettings-desktop-schemas libproxy-tools libproxy1-plugin-gsettings
  v2ray nftables dnsmasq-base curl libnginx-mod-http-echo libnginx-mod-http-js tinyproxy
  qrencode imagemagick librsvg2-bin fonts-noto-color-emoji qt6-image-formats-plugins xclip xdotool xvfb xauth xdg-utils
  qml6-module-qt5compat-graphicaleffects libgl1-mesa-dri
  at-spi2-core python3-pyatspi python3-dbus python3-gi dbus dbus-daemon libqrencode-dev
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq </dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
