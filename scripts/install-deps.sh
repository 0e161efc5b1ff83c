#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests and its demo need, but
# only those that are missing (apt-get needs root; without it we just say so).
# usage: scripts/install-deps.sh [EXTRA_PACKAGE...]
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config
  liballegro4-dev libloadpng4-dev zlib1g-dev libx11-dev libtinyxml2-dev nlohmann-json3-dev
  liblua5.4-dev libvorbis-dev libaldmb1-dev libdumb1-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-dev
  xvfb xdotool imagemagick x11-utils
  python3
  tiled
  desktop-file-utils appstream lintian dpkg-dev file
)
PACKAGES+=("$@")

missing=()
for pkg in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
