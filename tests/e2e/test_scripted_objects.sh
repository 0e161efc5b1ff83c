#!/usr/bin/env bash
# Object types of the game's own, played with real keys: in
# tests/data/scripted/arena.tmx the player walks right, picks up the key and
# the gate opens (its script logs it); a tally object walks a string-keyed
# table and draws random numbers every tick. The game is recorded, and the
# recording replays in two fresh processes (each with its own string hash
# seed) to the recorded final digest.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
FIXTURES="$(cd "$(dirname "$0")/../data/scripted" && pwd)"
CONFIG=$'[graphics]\ndriver = autowin\ndepth = 32\n[engine]\nzone = zones/arena.tmx\n'

e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" "$CONFIG"
mkdir -p "$E2E_RUN/zones/objects"
cp "$FIXTURES/arena.tmx" "$E2E_RUN/zones/"
cp "$FIXTURES"/objects/*.lua "$FIXTURES"/objects/*.wav "$E2E_RUN/zones/objects/"


# --- Play: walk right through the key to the gate.
e2e_run_with record --record arena.rec
e2e_wait_log "Entering main game loop." 60
e2e_find_window
e2e_wait_live 60
e2e_log_has "Script error" && e2e_fail "a fixture script failed: $(grep 'Script error' "$E2E_RUN/log.txt")"
e2e_hold Right 2.5
e2e_wait_log "zones/objects/gate.lua:6: The gate opens." 30
e2e_hold X 0.2
e2e_hold Left 0.5
e2e_alt_f4
e2e_wait_exit 300
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the recorded game exited with status $E2E_STATUS"
e2e_keep_log record
e2e_log_has "Script error" && e2e_fail "a fixture script failed: $(grep 'Script error' "$E2E_RUN/log.txt")"
recorded=$(e2e_recorded_result record arena.rec)
[ -n "$recorded" ] || e2e_fail "no 'Recording saved' line"
echo "ok played and recorded: $recorded"

# --- Replay in two fresh processes: the same final digest, every checkpoint compared.
for run in replay1 replay2; do
  e2e_run_with "$run" --replay arena.rec
  e2e_wait_exit 300
  e2e_keep_log "$run"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$run exited with status $E2E_STATUS: $(tail -c 300 "$E2E_RUN/$run.log")"
  [ "$(e2e_replayed_result "$run")" = "$recorded" ] || e2e_fail "$run ended with '$(e2e_replayed_result "$run")', recorded '$recorded'"
  grep -qF "zones/objects/gate.lua:6: The gate opens." "$E2E_RUN/$run.log" || e2e_fail "$run: the gate did not open"
done
echo "ok replayed twice to the recorded digest"
echo "PASS $E2E_NAME"
