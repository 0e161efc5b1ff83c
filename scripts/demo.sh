#!/usr/bin/env bash
# The unattended demo: plays the real game on a virtual X display with real
# key presses, saves screenshots and prints the log; then replays the golden
# play-through of the sample game (tests/data/brook.rec, which the run
# folder's data/games/brook plays) from its start to its finish, with a
# screenshot in each zone and at the finish. Exit status: the first game's
# that failed, else 0.
# Each step waits until the game shows what the step did (read from the
# screen or the log), so the demo keeps pace with a slow or busy machine.
# usage: demo.sh GAME RUN_FOLDER TOOLS_FOLDER SAMPLE_RECORDING
set -euo pipefail
GAME=$1
E2E_RUN=$2
E2E_TOOLS=$3
SAMPLE_RECORDING=$4
SHOTS="$E2E_RUN/screenshots"
source "$(dirname "$0")/../tests/e2e/lib.sh"
trap e2e_cleanup EXIT
mkdir -p "$SHOTS" "$E2E_RUN/home"
rm -f "$SHOTS"/*.png "$E2E_RUN/log.txt" "$E2E_RUN/glyphs"

say() { echo "demo: $*"; }
shot() { timeout 20 import -window "$E2E_WID" "$SHOTS/$1.png" 2>/dev/null && say "screenshot $SHOTS/$1.png"; }

# The overlay's line LABEL on a fresh look at the game (empty when hidden).
overlay() { e2e_shot demo_look >/dev/null && e2e_hud demo_look "$1" || true; }
objects_at_least() { [ "$(overlay Objects)" -ge "$1" ] 2>/dev/null; }
# The run-tick count stands (paused, the overlay shown) or runs.
runtics() { overlay Tics | sed -n 's/.*Runtics: //p'; }
paused() { local a; a=$(runtics); [ -n "$a" ] && [ "$a" = "$(runtics)" ]; }
running() { local a; a=$(runtics); [ -n "$a" ] && [ "$(runtics)" -gt "$a" ]; }
console_shown() { [ -z "$(overlay Tics)" ]; }
red_boxes_shown() { e2e_shot demo_look && e2e_is "$(e2e_screen count demo_look 255 0 0) > 2000"; }
# The menu picture changed at the box X0 Y0 X1 Y1 since the shot BEFORE.
menu_changed() { e2e_shot demo_look && e2e_is "$(e2e_screen differ "$1" "$E2E_RUN/demo_look.ppm" "${@:2}") > 0.1"; }

e2e_start_xvfb
say "virtual display $DISPLAY"
# The tour is kept as a recording: replay it with pellix --replay demo.rec.
(cd "$E2E_RUN" && HOME="$E2E_RUN/home" exec "$GAME" --record demo.rec >/dev/null 2>&1) &
E2E_GAME_PID=$!
e2e_wait_log "Entering main game loop." 60
e2e_find_window
e2e_wait_live 60
e2e_wait_player_still
shot 01-zone
say "walking right and jumping"
e2e_down Right
sleep 0.6
e2e_hold space 0.15
sleep 0.8
e2e_up Right
e2e_wait_player_still
shot 02-walked-right
say "firing and spraying sparks"
e2e_hold x 0.2
e2e_down z
e2e_wait 30 "the sparks" objects_at_least 60
shot 03-sparks
e2e_up z
say "holding V for the motion-blur effect"
e2e_down Right v
sleep 0.7
shot 04-blur-effect
e2e_up Right v
say "debug world view"
e2e_key d
e2e_wait 30 "the debug world view" red_boxes_shown
shot 05-debug-world
e2e_key d
say "pause menu"
e2e_key Escape
e2e_wait 30 "the pause" paused
e2e_shot menu_root
shot 06-pause-menu
e2e_hold Down 0.12
e2e_wait 30 "the cursor on OPTIONS" menu_changed menu_root 232 288 248 304
e2e_shot menu_options_cursor
e2e_hold Return 0.12
e2e_wait 30 "the options menu" menu_changed menu_options_cursor 80 128 280 144
e2e_shot menu_options
shot 07-options-menu
e2e_key Escape
e2e_wait 30 "the root menu" menu_changed menu_options 80 128 280 144
e2e_key Escape
e2e_wait 30 "the game to resume" running
say "console"
e2e_key grave
e2e_wait 30 "the console" console_shown
shot 08-console
e2e_key grave
e2e_wait 30 "the game to resume" running
say "quitting through the menu"
e2e_key Escape
e2e_wait 30 "the pause" paused
e2e_shot menu_quit_root
e2e_hold Down 0.12
e2e_wait 30 "the cursor on OPTIONS" menu_changed menu_quit_root 232 288 248 304
e2e_shot menu_quit_options
e2e_hold Down 0.12
e2e_wait 30 "the cursor on QUIT" menu_changed menu_quit_options 256 312 272 328
e2e_hold Return 0.12
e2e_wait_exit 30
say "the game exited with status $E2E_STATUS; its log:"
cat "$E2E_RUN/log.txt"
echo
say "screenshots are in $SHOTS"
[ -f "$E2E_RUN/demo.rec" ] && say "the tour's recording: $E2E_RUN/demo.rec (replay: cd $E2E_RUN && $GAME --replay demo.rec)"
TOUR_STATUS=$E2E_STATUS

say "the sample game: its golden play-through, replayed from the start to the finish"
cp "$SAMPLE_RECORDING" "$E2E_RUN/brook.rec"
rm -f "$E2E_RUN/log.txt"
(cd "$E2E_RUN" && HOME="$E2E_RUN/home" exec "$GAME" --replay brook.rec >/dev/null 2>&1) &
E2E_GAME_PID=$!
e2e_wait_log "Entering main game loop." 60
e2e_find_window
# A picture of each zone shortly after play enters it, and of the finish.
for step in "meadow|Entering main game loop.|4" "ridge|Reading zone data/games/brook/ridge.tmx...Done!|6" \
            "cave|Reading zone data/games/brook/cave.tmx...Done!|3" \
            "summit|Reading zone data/games/brook/summit.tmx...Done!|4" "finish|Finished in |1"; do
  IFS='|' read -r zone line after <<<"$step"
  e2e_wait_log "$line" 120
  sleep "$after"
  shot "sample-$zone"
done
e2e_wait_exit 120
say "the replay exited with status $E2E_STATUS; its log:"
cat "$E2E_RUN/log.txt"
echo
say "play it yourself with a display: cd $E2E_RUN && $GAME --game brook"
[ "$TOUR_STATUS" -ne 0 ] && exit "$TOUR_STATUS"
exit "$E2E_STATUS"
