#!/usr/bin/env bash
# Records the scripted tour with the real game, replays it twice and times
# it: every run ends with status 0 and the same final digest, having
# compared the digests of every checkpoint. Then the command line: --help,
# an unknown option, and recordings that are missing or damaged.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/tour.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n'

recorded_result() { e2e_recorded_result "$1" tour.rec; }
replayed_result() { e2e_replayed_result "$1"; }

# --- Record the tour.
e2e_run_with record --record tour.rec
e2e_wait_log "Entering main game loop." 60
e2e_find_window
e2e_wait_live 60
[ -e "$E2E_RUN/tour.rec.part" ] && [ ! -e "$E2E_RUN/tour.rec" ] || e2e_fail "while recording only tour.rec.part should exist"
e2e_tour
# F12 saves the frame as a PNG under the first free number.
mkdir -p "$E2E_RUN/screenshots" && echo "not a picture" >"$E2E_RUN/screenshots/pellix-0000.png"
e2e_hold F12 0.15
e2e_wait_log "Screenshot saved to screenshots/pellix-0001.png" 10
[ "$(cat "$E2E_RUN/screenshots/pellix-0000.png")" = "not a picture" ] || e2e_fail "F12 overwrote pellix-0000.png"
[ "$(identify -format '%m %w %h' "$E2E_RUN/screenshots/pellix-0001.png" 2>/dev/null)" = "PNG 640 480" ] ||
  e2e_fail "pellix-0001.png is not a 640x480 PNG"
e2e_alt_f4
e2e_wait_exit 300
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the recorded game exited with status $E2E_STATUS"
e2e_keep_log record
[ -e "$E2E_RUN/tour.rec" ] && [ ! -e "$E2E_RUN/tour.rec.part" ] || e2e_fail "tour.rec was not renamed into place"
recorded=$(recorded_result record)
[ -n "$recorded" ] || e2e_fail "no 'Recording saved' line"
ticks=${recorded% *}
e2e_check "$ticks > 300" "the tour recorded only $ticks ticks"

# --- Replay it twice at normal speed: it ends by itself, with the digest of the recording.
for run in replay1 replay2; do
  e2e_run_with "$run" --replay tour.rec
  e2e_wait_exit 300
  e2e_keep_log "$run"
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$run exited with status $E2E_STATUS"
  grep -qF "Game loop ended after" "$E2E_RUN/$run.log" || e2e_fail "$run did not leave the zone normally"
  grep -qF "Closing normally..." "$E2E_RUN/$run.log" || e2e_fail "$run did not shut down normally"
  [ "$(replayed_result "$run")" = "$recorded" ] || e2e_fail "$run ended with '$(replayed_result "$run")', recorded '$recorded'"
done

# --- Timedemo: every tick, one frame each.
# A sanitized build draws a frame many times slower, so the wait is long.
e2e_run_with timedemo --timedemo tour.rec
e2e_wait_exit 400
e2e_keep_log timedemo
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the timedemo exited with status $E2E_STATUS"
[ "$(replayed_result timedemo)" = "$recorded" ] || e2e_fail "the timedemo ended with '$(replayed_result timedemo)', recorded '$recorded'"
line=$(grep -o "Timedemo: .*" "$E2E_RUN/timedemo.stdout" | head -n 1)
grep -qF "$line" "$E2E_RUN/timedemo.log" || e2e_fail "the timedemo figures are not in the log"
echo "$line" | grep -qE "^Timedemo: $ticks ticks, $ticks frames, [0-9.]+ seconds, [0-9.]+ frames per second" ||
  e2e_fail "timedemo line: '$line' (expected $ticks ticks and frames)"
echo "$line"

# --- The command line.
(cd "$E2E_RUN" && "$E2E_GAME" --help >help.stdout 2>help.stderr) || e2e_fail "--help failed"
grep -qF -- "--timedemo FILE" "$E2E_RUN/help.stdout" || e2e_fail "--help shows no usage"
status=0
(cd "$E2E_RUN" && "$E2E_GAME" --bogus >bogus.stdout 2>bogus.stderr) || status=$?
[ "$status" -eq 2 ] || e2e_fail "an unknown option gave status $status"
grep -qF "usage: pellix" "$E2E_RUN/bogus.stderr" || e2e_fail "an unknown option printed no usage on stderr"
[ ! -s "$E2E_RUN/bogus.stdout" ] || e2e_fail "an unknown option wrote to stdout"

# --- Bad recordings end through the fatal path naming the file and the fault.
head -c 100 "$E2E_RUN/tour.rec" >"$E2E_RUN/cut.rec"
cp "$E2E_RUN/tour.rec" "$E2E_RUN/flipped.rec"
printf '\x55' | dd of="$E2E_RUN/flipped.rec" bs=1 seek=60 conv=notrunc 2>/dev/null
for bad in "missing.rec:cannot open" "cut.rec:truncated" "flipped.rec:checksum"; do
  file=${bad%%:*}
  reason=${bad#*:}
  e2e_run_with "bad-$file" --replay "$file"
  e2e_dismiss_message_boxes
  e2e_wait_exit 300
  [ "$E2E_STATUS" -eq 1 ] || e2e_fail "--replay $file exited with status $E2E_STATUS"
  grep -qF "Fatal error: Could not replay $file: " "$E2E_RUN/log.txt" || e2e_fail "no fatal message naming $file"
  grep -F "Could not replay $file" "$E2E_RUN/log.txt" | grep -qF "$reason" || e2e_fail "the message for $file does not say '$reason'"
done
echo "PASS: $E2E_NAME"
