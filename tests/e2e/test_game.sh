#!/usr/bin/env bash
# A game of several zones played with real keys: the fixture game of
# tests/data/games/trio from its world file. Right across the coin and the
# edge into the neighbouring map, past the checkpoint and the gem into the
# door, Up through it into the cellar, Right past a coin to the finish; the
# summary screen shows and a key starts a new game in the first map. That
# second game is killed (SIGKILL) after its checkpoint; the next start
# continues from the save made there. Both runs are recorded: each recording
# replays in a fresh process to its recorded digests without the player's
# save (the killed one up to its last digest, the second from the progress
# it continued from), and a replay after one tile of east.tmx changed is
# refused, naming that map.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
GAME_DIR="$(cd "$(dirname "$0")/../data/games/trio" && pwd)"

CONFIG=$'[graphics]\ndriver = autowin\ndepth = 32\n[engine]\nzone = game/trio.world\n'
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" "$CONFIG"
mkdir -p "$E2E_RUN/game"
cp "$GAME_DIR"/* "$E2E_RUN/game/"

e2e_run_with first --record trio.rec
e2e_wait_log "Entering main game loop." 60
for map in start east cellar; do
  e2e_log_has $'\nChecking zone game/'"$map.tmx..." || e2e_fail "the map $map.tmx was not checked at the start"
done
e2e_log_has $'\nReading zone game/start.tmx...\nDefining tiles...' || e2e_fail "the game did not start in start.tmx"
e2e_find_window
e2e_wait_live 60

# Right: the coin, the edge, the checkpoint, the gem, into the door (it
# reaches the wall, so the player stops inside it).
e2e_down Right
e2e_wait_log "Collected coin: 1 of 2." 60
e2e_wait_log "Reading zone game/east.tmx...Done!" 60
e2e_wait_log "Checkpoint camp reached." 60
e2e_wait_log "Collected gem: 1 of 1." 60
e2e_wait_player_still 60
e2e_up Right
e2e_log_has "Reading zone game/cellar.tmx" && e2e_fail "the door was used without Up"
e2e_hold Up 0.2
e2e_wait_log "Reading zone game/cellar.tmx...Done!" 60
e2e_wait_live 60

# Right again: the cellar's coin, then the finish and its summary.
e2e_down Right
e2e_wait_log "Collected coin: 2 of 2." 60
e2e_wait_log "Finished in " 60
e2e_up Right
e2e_poll 30 e2e_shot finish || e2e_fail "no picture of the summary"
if [ -n "${PELLIX_FINISH_PICTURE:-}" ]; then convert "$E2E_RUN/finish.ppm" "$PELLIX_FINISH_PICTURE"; fi

# Any key: a new game in the first map.
lines_before=$(grep -c "Reading zone game/start.tmx" "$E2E_RUN/log.txt")
e2e_key space
e2e_wait 60 "a new game in start.tmx" \
  bash -c "[ \$(grep -c 'Reading zone game/start.tmx' '$E2E_RUN/log.txt') -gt $lines_before ]"
e2e_wait_live 60
# The new game's own save was written before its first frame.
save_at_start=$(md5sum <"$E2E_RUN/trio.save")

# The second game, killed in the middle after its checkpoint, once the
# checkpoint's save is in place: the file (renamed into place whole) has
# changed. Killed earlier, the game would continue from the new game's save.
e2e_down Right
e2e_wait 60 "the second game's checkpoint" \
  bash -c "[ \$(grep -c 'Checkpoint camp reached.' '$E2E_RUN/log.txt') -ge 2 ]"
e2e_up Right
e2e_wait 30 "the checkpoint's save" bash -c "[ \"\$(md5sum <'$E2E_RUN/trio.save')\" != '$save_at_start' ]"
kill -KILL "$E2E_GAME_PID"
e2e_wait_exit 30
[ -f "$E2E_RUN/trio.rec.part" ] || e2e_fail "the killed game left no trio.rec.part"
[ ! -f "$E2E_RUN/trio.save.tmp" ] || e2e_fail "a half-written save was left behind"
[ ! -f "$E2E_RUN/trio.save.bad" ] || e2e_fail "a save was set aside"

# Started again: it continues in the neighbouring map with its counters.
mv "$E2E_RUN/log.txt" "$E2E_RUN/log-first.txt"
e2e_run_with second --record again.rec
e2e_wait_log "Entering main game loop." 60
e2e_log_has "Continuing from trio.save: zone game/east.tmx" || e2e_fail "the game did not continue from its save"
e2e_log_has $'\nReading zone game/east.tmx...\nDefining tiles...' || e2e_fail "the game did not start in east.tmx"
e2e_find_window
e2e_wait_live 60
# The gem is the next item: the coin of the first map stays counted.
e2e_down Right
e2e_wait_log "Collected gem: 1 of 1." 60
e2e_up Right
e2e_close_window
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after closing"
e2e_keep_log second
recorded=$(e2e_recorded_result second again.rec)
[ -n "$recorded" ] || e2e_fail "no 'Recording saved' line"
echo "ok game"

# Each recording replayed in a fresh process: the killed game's through the
# door, the edge, the items, the checkpoints, the finish and the new game up
# to its last digest; the continued game's from its starting progress. The
# player's save (moved on since both started) is neither read nor written.
save_sum=$(md5sum <"$E2E_RUN/trio.save")
replay_clean() {
  e2e_run_with "$1" --timedemo "$2"
  e2e_wait_exit 300
  e2e_keep_log "$1"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "the replay of $2 exited with status $E2E_STATUS"
  grep -qF "Replay desync" "$E2E_RUN/$1.log" && e2e_fail "the replay of $2 desynced"
  [ "$(md5sum <"$E2E_RUN/trio.save")" = "$save_sum" ] || e2e_fail "the replay of $2 changed the save"
}
replay_clean replay-killed trio.rec.part
read -r played total <<<"$(sed -n 's/.*Replay ended after \([0-9]*\) of \([0-9]*\) ticks.*/\1 \2/p' "$E2E_RUN/replay-killed.log")"
[ "${played:-0}" = "${total:-}" ] || e2e_fail "the killed game's replay played ${played:-0} of ${total:-?} ticks"
for step in "Reading zone game/east.tmx...Done!" "Reading zone game/cellar.tmx...Done!" "Finished in " \
  "Checkpoint camp reached."; do
  grep -qF "$step" "$E2E_RUN/replay-killed.log" || e2e_fail "the killed game's replay did not log '$step'"
done
replay_clean replay-again again.rec
e2e_log_has "Continuing from the recording's progress: zone game/east.tmx" ||
  e2e_fail "the replay did not start from the recorded progress"
[ "$(e2e_replayed_result replay-again)" = "$recorded" ] ||
  e2e_fail "the replay ended with '$(e2e_replayed_result replay-again)', recorded '$recorded'"
echo "ok replayed both recordings in fresh processes"

# One tile of east.tmx changed: the replay stops before playing, naming it.
sed -i '0,/0,0,0,0,0,0,0,0,0,2,/s//0,0,0,0,0,0,0,0,2,2,/' "$E2E_RUN/game/east.tmx"
e2e_run_with changed --replay again.rec
e2e_dismiss_message_boxes
e2e_wait_exit 300
[ "$E2E_STATUS" -eq 1 ] || e2e_fail "the replay of a changed game exited with status $E2E_STATUS"
e2e_log_has "Could not replay again.rec: the game file game/east.tmx is not the one it was recorded with" ||
  e2e_fail "the refusal does not name game/east.tmx"
e2e_log_has "Entering main game loop." && e2e_fail "the changed game was played"
echo "ok a changed map refused"
