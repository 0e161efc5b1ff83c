#!/usr/bin/env bash
# Without audio.dat the game stops while the zone loads, after world0.dat and
# actors.dat, with the installation hint naming the full path; exit status 1.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\n'
rm "$E2E_RUN/data/audio.dat"
e2e_start_game "$E2E_GAME"
e2e_dismiss_message_boxes
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 1 ] || e2e_fail "exit status $E2E_STATUS, expected 1"
python3 - "$E2E_RUN/log.txt" <<'PY' || e2e_fail "fatal text differs"
import sys
log = open(sys.argv[1]).read()
expected = ("\nOpening datafiles...\n"
            + "  Opening world0.dat...".ljust(40) + "Success!\n"
            + "  Opening actors.dat...".ljust(40) + "Success!\n"
            + "  Opening audio.dat...".ljust(40)
            + "\n\nFatal error: Could not read from data/audio.dat!\n\nPlease ensure that the game is installed "
              "properly,\nand that you have read access to the file. \n")
assert expected in log, log[-700:]
assert log.endswith(" \n\nThe game will now abort."), log[-200:]
assert "Entering main game loop." not in log
PY
echo "PASS $E2E_NAME"
