#!/usr/bin/env bash
# Words the engine does not know leave the initial settings, as the boot log
# shows: an unknown limitfps word uncaps the frame rate, a capitalised driver
# word is shown as requested but not used, a non-numeric depth searches.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" \
  $'[graphics]\ndriver = Autowin\nlimitfps = true\nupdate = turbo\nstretch = wide\ndepth = deep\n'
# No sound device (no capture file either): a non-fatal failure, and the game runs silent.
rm "$E2E_RUN/home/.asoundrc"
e2e_start_game "$E2E_GAME"
e2e_wait_log "Entering main game loop." 60
e2e_find_window
e2e_wait_live
e2e_close_window
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS"
# "auto" picks the fullscreen X11 driver first; depth 0 tries 16 first.
python3 "$E2E_LIB_DIR/check_transcript.py" zone "$E2E_RUN/log.txt" driver=Autowin requested=640x480x0 \
  'device=X11 (?:window|fullscreen)' mode=640x480x16 fps=uncapped || e2e_fail "boot transcript"
if ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
  python3 - "$E2E_RUN/log.txt" <<'PY' || e2e_fail "the missing sound device is not logged as a non-fatal failure"
import sys
log = open(sys.argv[1]).read()
assert ("Opening sound device...".ljust(40) + "FAILURE!\n  Non-fatal error. Continuing anyway..."
        "Loading user interface media...\n") in log, log
PY
fi
echo "PASS $E2E_NAME"
