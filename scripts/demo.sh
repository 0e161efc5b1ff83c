#!/usr/bin/env bash
# The unattended demo: plays the real game on a virtual X display with real
# key presses, saves screenshots and prints the log. Exit status: the game's.
# usage: demo.sh GAME RUN_FOLDER TOOLS_FOLDER
set -u
GAME=$1
E2E_RUN=$2
E2E_TOOLS=$3
SHOTS="$E2E_RUN/screenshots"
source "$(dirname "$0")/../tests/e2e/lib.sh"
trap e2e_cleanup EXIT
mkdir -p "$SHOTS" "$E2E_RUN/home"
rm -f "$SHOTS"/*.png "$E2E_RUN/log.txt"

say() { echo "demo: $*"; }
shot() { import -window "$E2E_WID" "$SHOTS/$1.png" 2>/dev/null && say "screenshot $SHOTS/$1.png"; }

e2e_start_xvfb
say "virtual display $DISPLAY"
# The tour is kept as a recording: replay it with pellix --replay demo.rec.
(cd "$E2E_RUN" && HOME="$E2E_RUN/home" exec "$GAME" --record demo.rec >/dev/null 2>&1) &
E2E_GAME_PID=$!
e2e_wait_log "Entering main game loop." 60
e2e_find_window
sleep 1.5
shot 01-zone
say "walking right and jumping"
xdotool keydown --window "$E2E_WID" Right
sleep 0.6
e2e_hold space 0.15
sleep 0.8
xdotool keyup --window "$E2E_WID" Right
shot 02-walked-right
say "firing and spraying sparks"
e2e_hold x 0.2
xdotool keydown --window "$E2E_WID" z
sleep 0.8
shot 03-sparks
xdotool keyup --window "$E2E_WID" z
say "holding V for the motion-blur effect"
xdotool keydown --window "$E2E_WID" Right v
sleep 0.7
shot 04-blur-effect
xdotool keyup --window "$E2E_WID" Right v
say "debug world view"
e2e_key d
sleep 0.4
shot 05-debug-world
e2e_key d
say "pause menu"
e2e_key Escape
sleep 0.6
shot 06-pause-menu
e2e_hold Down 0.12
sleep 0.2
e2e_hold Return 0.12
sleep 0.5
shot 07-options-menu
e2e_key Escape
sleep 0.2
e2e_key Escape
sleep 0.4
say "console"
e2e_key grave
sleep 0.6
shot 08-console
e2e_key grave
sleep 0.4
say "quitting through the menu"
e2e_key Escape
sleep 0.4
e2e_hold Down 0.12
sleep 0.2
e2e_hold Down 0.12
sleep 0.2
e2e_hold Return 0.12
e2e_wait_exit 30
say "the game exited with status $E2E_STATUS; its log:"
cat "$E2E_RUN/log.txt"
echo
say "screenshots are in $SHOTS"
[ -f "$E2E_RUN/demo.rec" ] && say "the tour's recording: $E2E_RUN/demo.rec (replay: cd $E2E_RUN && $GAME --replay demo.rec)"
exit "$E2E_STATUS"
