#!/usr/bin/env bash
# Hostile settings never crash the game: each boot either stops with exit
# status 1 and a clear fatal message at the end of log.txt (and a message
# box), or boots and quits with status 0. Never a death by signal.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# name | configuration | fatal message | Allegro's error text (no message:
# boots and quits with status 0)
LONG_PATH=$(printf 'p%.0s' $(seq 1 600))
SIZE_HINT='not supported (sides of 1 to 32767 pixels)'
CASES=(
  "negative_width|driver = autowin\nwidth = -640|Could not find a video mode!|Screen size -640x480 $SIZE_HINT"
  "zero_width|driver = autowin\nwidth = wide|Could not find a video mode!|Screen size 0x480 $SIZE_HINT"
  "width_100000|width = 100000|Could not find a video mode!|Screen size 100000x480 $SIZE_HINT"
  "depth_7|driver = autowin\ndepth = 7|Could not find a video mode!|Unsupported color depth"
  "datapath_600|driver = autowin\n[engine]\ndatapath = $LONG_PATH|The data path is too long (519 characters; at most 511 fit)!|"
  "datapath_spaces|driver = autowin\ndepth = 32\n[engine]\ndatapath = sub/../my data/||"
)

for entry in "${CASES[@]}"; do
  IFS='|' read -r name config message error <<<"$entry"
  e2e_make_run "$E2E_BASE/$E2E_NAME-$name" "$E2E_DATA" "$(printf '[graphics]\n%b\n' "$config")"
  mkdir "$E2E_RUN/sub"
  mv "$E2E_RUN/data" "$E2E_RUN/my data"
  e2e_start_game "$E2E_GAME"
  e2e_dismiss_message_boxes
  if [ -z "$message" ]; then
    e2e_wait_log "Entering main game loop." 60
    e2e_find_window
    e2e_wait_live
    e2e_close_window
  fi
  e2e_wait_exit 60
  e2e_status_is_clean "$E2E_STATUS" || e2e_fail "$name: exit status $E2E_STATUS: a crash"
  if [ -z "$message" ]; then
    [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$name: exit status $E2E_STATUS, expected 0"
    python3 "$E2E_LIB_DIR/check_transcript.py" zone "$E2E_RUN/log.txt" || e2e_fail "$name: boot transcript"
    python3 "$E2E_LIB_DIR/check_transcript.py" shutdown "$E2E_RUN/log.txt" || e2e_fail "$name: shutdown transcript"
  else
    [ "$E2E_STATUS" -eq 1 ] || e2e_fail "$name: exit status $E2E_STATUS, expected 1"
    [ -f "$E2E_RUN/message_box" ] || e2e_fail "$name: no message box was shown"
    python3 - "$E2E_RUN/log.txt" "$message" "$error" <<'PY' || e2e_fail "$name: fatal text differs"
import sys
log = open(sys.argv[1], encoding="latin-1").read()
expected = "\n\nFatal error: %s \n%s \n\nThe game will now abort." % (sys.argv[2], sys.argv[3])
assert log.endswith(expected), "log.txt ends with:\n" + log[-400:]
assert "Entering main game loop." not in log
PY
  fi
  echo "ok $name"
done
echo "PASS $E2E_NAME"
