#!/usr/bin/env bash
# The sample game as a player gets it: cmake --install into a temporary
# prefix, then the installed game started with --game brook from an
# unrelated folder with a fresh home, played with real keys (Right held,
# Space tapped when the player stands against the step) to its first
# checkpoint. Reaching it saves
# the game in the per-user folder; after the close button (status 0) the
# next start continues from that save.
#
# usage: test_sample_game.sh BUILD_DIR TOOLS_DIR (the folder of x_close)
set -euo pipefail
BUILD=$1
E2E_TOOLS=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../e2e/lib.sh"
source "$HERE/install_lib.sh"

install_into_temp_prefix "$BUILD"
PLAYER_HOME=$WORK/home
ELSEWHERE=$WORK/elsewhere
mkdir -p "$PLAYER_HOME" "$ELSEWHERE"
cat >"$PLAYER_HOME/.asoundrc" <<'ASOUND'
pcm.!default { type plug slave.pcm "null" }
ASOUND
E2E_RUN=$PLAYER_HOME/.local/share/pellix  # where lib.sh looks for log.txt

start_sample_game() {
  (cd "$ELSEWHERE" && exec env -u XDG_DATA_HOME HOME="$PLAYER_HOME" "$PREFIX/bin/pellix" --game brook \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  E2E_GAME_PID=$!
}
close_game() {
  e2e_close_window
  e2e_wait_exit 60 || true
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS, expected 0 (stderr: $(cat "$WORK/stderr.txt"))"
}
checkpoint_reached() { e2e_log_has "Checkpoint meadow reached."; }

e2e_start_xvfb
start_sample_game
e2e_wait_log "Entering main game loop." 60
real_world=$(cd "$PREFIX/share/pellix" && pwd -P)/games/brook/brook.world
e2e_log_has "Reading world $real_world..." || e2e_fail "the installed sample game was not read: $(grep -a 'Reading' "$E2E_RUN/log.txt")"
e2e_log_has "Reading zone ${real_world%brook.world}meadow.tmx..." || e2e_fail "the game did not start in the meadow"
e2e_find_window

# East through the meadow with Right held; when the overlay shows the player
# standing at the same place twice (against the step), a tap of Space jumps.
e2e_start_screen_reader
e2e_down Right
deadline=$((SECONDS + 90))
before=""
while ! checkpoint_reached && [ $SECONDS -lt $deadline ]; do
  now=""
  if e2e_shot walk; then now=$(e2e_player_pos walk || true); fi
  if [ -n "$now" ] && [ "$now" = "$before" ]; then e2e_hold space 0.1; fi
  before=$now
done
e2e_up Right
e2e_stop_screen_reader
checkpoint_reached || e2e_fail "the first checkpoint was not reached in 90 s: $(tail -n 5 "$E2E_RUN/log.txt")"
e2e_log_has "Collected coin: 1 of 18." || e2e_fail "no coin collected on the way"
[ -f "$E2E_RUN/brook.save" ] || e2e_fail "the checkpoint did not save the game in the per-user folder"
close_game
[ ! -e "$ELSEWHERE/brook.save" ] && [ ! -e "$ELSEWHERE/log.txt" ] || e2e_fail "files were written to the working folder"

# The next start continues from the checkpoint's save.
rm "$E2E_RUN/log.txt"
start_sample_game
e2e_wait_log "Entering main game loop." 60
e2e_log_has "Continuing from brook.save: zone" || e2e_fail "the second start did not continue: $(grep -a 'brook.save' "$E2E_RUN/log.txt")"
e2e_find_window
close_game
echo "PASS test_sample_game"
