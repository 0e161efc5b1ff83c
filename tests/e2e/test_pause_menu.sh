#!/usr/bin/env bash
# The pause menu and the console as a player uses them; quits through QUIT.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n'
e2e_start_standing
e2e_shot rest
green_minus_red() { e2e_screen colour "$1" 400 100 640 430 | awk '{print $2 - $1}'; }
# Each menu key is held long enough for the 60 Hz poll; what it did is then
# waited for on the screen.
menu_key() { e2e_hold "$1" 0.12; }
# menu_step KEY SHOT TEST...: presses KEY until the shot SHOT passes TEST.
# A press is only sent again when nothing has changed for 8 s: when the
# game's loop stalls for more than its 9-tick catch-up on a crowded machine,
# the 60 Hz poll can miss a whole 0.12 s hold.
menu_step() {
  local key=$1 shot=$2 press
  shift 2
  for press in 1 2 3; do
    menu_key "$key"
    if e2e_poll_shot 8 "$shot" "$@"; then return 0; fi
    echo "no answer to $key yet (press $press)"
  done
  return 1
}
# Polls the shot NAME until COMMAND... holds; the caller's check then judges it.
until_shown() {
  local name=$1
  shift
  e2e_poll_shot 20 "$name" "$@" || true
}
# e2e_screen differ between two shots in a box, above 0.1.
box_differs() { e2e_is "$(e2e_screen differ "$1" "$E2E_RUN/$2.ppm" "${@:3}") > 0.1"; }


# Esc: the frozen world tinted orange, the root menu with its cursor.
e2e_key Escape
E2E_LAST_TINT=-1000
until_shown paused e2e_tint_settled paused
e2e_check "$(e2e_red_minus_blue paused) > $(e2e_red_minus_blue rest) + 40" "Esc did not tint the picture orange"
[ -n "$(e2e_hud paused Tics)" ] || e2e_fail "the debug overlay is missing while paused"
# The cursor mark moves from RESUME GAME (x 200, y 272) to OPTIONS (x 232, y 288).
cursor_moved() { box_differs paused cursor_on_options 200 272 216 288 && box_differs paused cursor_on_options 232 288 248 304; }
menu_step Down cursor_on_options cursor_moved || true  # judged below
e2e_check "$(e2e_screen differ paused "$E2E_RUN/cursor_on_options.ppm" 200 272 216 288) > 0.1" "the cursor mark did not leave RESUME GAME"
e2e_check "$(e2e_screen differ paused "$E2E_RUN/cursor_on_options.ppm" 232 288 248 304) > 0.1" "the cursor mark did not reach OPTIONS"

# OPTIONS (DEBUG MODE shows at (80, 128)), then DEBUG MODE: the overlay goes away.
menu_step Return options box_differs paused options 80 128 280 144 || e2e_fail "Return did not open OPTIONS"
hud_gone() { [ -z "$(e2e_hud debug_off Tics)" ]; }
menu_step Return debug_off hud_gone || true  # judged below
[ -z "$(e2e_hud debug_off Tics)" ] || e2e_fail "DEBUG MODE did not remove the debug overlay"

# Esc back to the root menu (RESUME GAME shows again), Esc again resumes: the
# tint is gone.
e2e_key Escape
e2e_poll_shot 20 root_again box_differs debug_off root_again 232 272 320 288 || e2e_fail "Esc did not go back to the root menu"
e2e_key Escape
until_shown resumed e2e_untinted resumed
e2e_check "abs($(e2e_red_minus_blue resumed) - ($(e2e_red_minus_blue rest))) < 12" "Esc twice did not resume the live picture"

# The tilde key: the console with the boot log over a dark green tint.
e2e_key grave
console_shown() {
  e2e_screen console console >"$E2E_RUN/console.txt" &&
    grep -qF "Game successfully booted!" "$E2E_RUN/console.txt" &&
    grep -qF "Entering main game loop." "$E2E_RUN/console.txt" &&
    e2e_is "$(green_minus_red console) > $(green_minus_red rest) + 10"
}
until_shown console console_shown
e2e_screen console console >"$E2E_RUN/console.txt"
grep -qF "Game successfully booted!" "$E2E_RUN/console.txt" || e2e_fail "the console does not show the boot log"
grep -qF "Entering main game loop." "$E2E_RUN/console.txt" || e2e_fail "the console does not show the zone log"
e2e_check "$(green_minus_red console) > $(green_minus_red rest) + 10" "the console did not tint the picture dark green"
e2e_key grave
console_gone() {
  e2e_screen console console_closed >"$E2E_RUN/console_closed.txt" &&
    ! grep -qF "Entering main game loop." "$E2E_RUN/console_closed.txt" &&
    e2e_untinted console_closed
}
e2e_poll_shot 20 console_closed console_gone || e2e_fail "the tilde key did not close the console"

# QUIT from the root menu ends the game normally: Esc, the cursor down to
# OPTIONS and to QUIT (x 256, y 312), Return.
e2e_key Escape
E2E_LAST_TINT=-1000
until_shown menu e2e_tint_settled menu
e2e_check "$(e2e_red_minus_blue menu) > $(e2e_red_minus_blue rest) + 40" "Esc did not pause again"
menu_step Down on_options box_differs menu on_options 232 288 248 304 || e2e_fail "the cursor did not reach OPTIONS"
menu_step Down on_quit box_differs on_options on_quit 256 312 272 328 || e2e_fail "the cursor did not reach QUIT"
menu_step Return zoom_out e2e_zoom_out_dark || e2e_fail "no darkening zoom-out after QUIT"
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after QUIT"
python3 "$E2E_LIB_DIR/check_transcript.py" shutdown "$E2E_RUN/log.txt" || e2e_fail "shutdown transcript differs"
echo "PASS $E2E_NAME"
