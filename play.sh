#!/usr/bin/env bash
# Installs what is missing, builds the game and its data, and plays it from
# the run folder ./run. With a display the game window opens; without one an
# unattended demo plays the game on a virtual display and saves screenshots.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target pellix pellix_data x_close font_probe

RUN=$(pwd)/run
mkdir -p "$RUN/data"
cp build/data/*.dat "$RUN/data/"
[ -f "$RUN/pellixwin.ini" ] || cp pellixwin.ini "$RUN/pellixwin.ini"

if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  cd "$RUN"
  exec ../build/pellix
fi
exec scripts/demo.sh "$(pwd)/build/pellix" "$RUN" "$(pwd)/build/tools"
