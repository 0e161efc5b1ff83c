#!/usr/bin/env bash
# A recording game killed with SIGKILL after a few seconds of play leaves
# killed.rec.part written out up to its last state digest (every 60 ticks):
# --replay and --timedemo of the .part say that it was cut, play it up to
# that digest without a desync and exit with status 0, both with the same
# final digest.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n'

part_size() { stat -c %s "$E2E_RUN/killed.rec.part" 2>/dev/null || echo 0; }
grown_past() { [ "$(part_size)" -gt "$1" ]; }
replayed_result() { sed -n 's/.*Replay ended after \([0-9]*\) of \([0-9]*\) ticks, final digest \([0-9a-f]*\).*/\1 \2 \3/p' "$E2E_RUN/$1.log"; }

e2e_run_with record --record killed.rec
e2e_wait_log "Recording to killed.rec..." 60
e2e_find_window
e2e_wait_live 60
# Some play: walking, a jump, sparks. The file grows at each digest (the
# header and the start digest are 40 bytes).
e2e_down Right
e2e_wait 30 "the first digest in killed.rec.part" grown_past 40
e2e_hold space 0.3
e2e_hold z 0.5
e2e_up Right
size=$(part_size)
e2e_wait 30 "another digest in killed.rec.part" grown_past "$size"
size=$(part_size)
e2e_wait 30 "a third digest in killed.rec.part" grown_past "$size"
kill -KILL "$E2E_GAME_PID"
e2e_wait_exit 30
[ "$E2E_STATUS" -eq 137 ] || e2e_fail "the killed game ended with status $E2E_STATUS"
[ ! -e "$E2E_RUN/killed.rec" ] || e2e_fail "a killed game left killed.rec"
echo "killed with killed.rec.part of $(part_size) bytes"

for mode in replay timedemo; do
  e2e_run_with "$mode" "--$mode" killed.rec.part
  e2e_wait_exit 300
  cp "$E2E_RUN/log.txt" "$E2E_RUN/$mode.log"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "--$mode of the .part exited with status $E2E_STATUS"
  grep -qF "The recording was cut short (its game did not end): it plays up to its last digest" "$E2E_RUN/$mode.log" ||
    e2e_fail "--$mode did not say that the recording was cut"
  grep -qF "Replay desync" "$E2E_RUN/$mode.log" && e2e_fail "--$mode desynced"
  grep -qF "Closing normally..." "$E2E_RUN/$mode.log" || e2e_fail "--$mode did not shut down normally"
done
read -r played total digest <<<"$(replayed_result replay)"
[ -n "${digest:-}" ] || e2e_fail "no 'Replay ended' line"
[ "$played" = "$total" ] || e2e_fail "the replay played $played of $total ticks"
e2e_check "$played >= 180 && $played % 60 == 0" "the replay did not end on a digest after three of them"
[ "$(replayed_result timedemo)" = "$played $total $digest" ] ||
  e2e_fail "the timedemo ended with '$(replayed_result timedemo)', the replay with '$played $total $digest'"
echo "replayed $played ticks up to the last digest, final digest $digest"
echo "PASS: $E2E_NAME"
