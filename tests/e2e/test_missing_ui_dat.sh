#!/usr/bin/env bash
# Without ui.dat the boot stops with the installation hint and exit status 1.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\n'
rm "$E2E_RUN/data/ui.dat"
e2e_start_game "$E2E_GAME"
e2e_dismiss_message_boxes
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 1 ] || e2e_fail "exit status $E2E_STATUS, expected 1"
[ -f "$E2E_RUN/message_box" ] || e2e_fail "no message box was shown"
python3 - "$E2E_RUN/log.txt" <<'PY' || e2e_fail "fatal text differs"
import sys
log = open(sys.argv[1]).read()
expected = ("Loading user interface media...\n" + "  Opening ui.dat...".ljust(40) +
            "\n\nFatal error: Could not read from data/ui.dat!\n\nPlease ensure that the game is installed "
            "properly,\nand that you have read access to the file. \n")
assert expected in log, log[-600:]
assert log.endswith(" \n\nThe game will now abort."), log[-200:]
PY
echo "PASS $E2E_NAME"
