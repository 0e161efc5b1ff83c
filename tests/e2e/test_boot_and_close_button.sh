#!/usr/bin/env bash
# Boots the real game, checks the boot transcript, closes it through the
# window's close button and checks the shutdown and exit status 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n'
e2e_start_game "$E2E_GAME"
e2e_wait_log "Entering main game loop." 60
e2e_find_window
e2e_wait_live
e2e_close_window
e2e_expect_zoom_out
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS, expected 0"

python3 "$(dirname "$0")/check_transcript.py" zone "$E2E_RUN/log.txt" || e2e_fail "boot and zone transcript differs"
python3 "$(dirname "$0")/check_transcript.py" shutdown "$E2E_RUN/log.txt" || e2e_fail "shutdown transcript differs"
cmp -s "$E2E_RUN/log.txt" "$E2E_RUN/stdout.txt" || e2e_fail "standard output differs from log.txt"
echo "PASS $E2E_NAME"
