#!/usr/bin/env bash
# Installs what is missing, builds the game and its data, and plays it from
# the run folder ./run. With a display the game window opens (the sample
# game: cd run && ../build/pellix --game brook); without one an unattended
# demo plays the game on a virtual display and saves screenshots, then
# replays a play-through of the sample game to its finish.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target pellix pellix_data pellix_sample_game x_close font_probe

RUN=$(pwd)/run
mkdir -p "$RUN/data"
cp build/data/*.dat "$RUN/data/"
# The sample game, fresh: a copy of the built one, nothing else beside it.
rm -rf "$RUN/data/games"
cp -r build/data/games "$RUN/data/"
[ -f "$RUN/pellixwin.ini" ] || cp pellixwin.ini "$RUN/pellixwin.ini"

if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  cd "$RUN"
  exec ../build/pellix
fi
exec scripts/demo.sh "$(pwd)/build/pellix" "$RUN" "$(pwd)/build/tools" "$(pwd)/tests/data/brook.rec"
