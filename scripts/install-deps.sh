#!/usr/bin/env bash
# Installs the system packages the project needs, skipping what is already there.
# Usage: scripts/install-deps.sh [run|test]   (test adds what the test suites need)
set -euo pipefail
mode=${1:-run}

packages=(build-essential cmake ninja-build pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev fonts-liberation2 xfonts-base
  libgl-dev libglu1-mesa-dev libstb-dev libosmesa6-dev libassimp-dev libmeshoptimizer-dev)
if [ "$mode" = test ]; then
  packages+=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev x11-xkb-utils
    xvfb xdotool x11-utils imagemagick python3 desktop-file-utils libglib2.0-bin
    x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy
    sway grim xwayland libwayland-dev libxkbcommon-dev librust-wayland-protocols-dev
    g++-mingw-w64-x86-64 wine64 wine)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
