#!/usr/bin/env bash
# Own keys through the menu with real key presses: OPTIONS, CONTROLS, JUMP;
# X (held by FIRE) is refused with a message, G is taken; G then jumps and
# Space no longer does, and after a restart G still jumps.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'# my settings\n[graphics]\ndriver = autowin\ndepth = 32\nsparkle = 3\n'
INI="$E2E_RUN/pellixwin.ini"

start_and_stand() {
  rm -f "$E2E_RUN/log.txt"
  e2e_start_standing
}

box_differs() { e2e_is "$(e2e_screen differ "$1" "$E2E_RUN/$2.ppm" "${@:3}") > 0.1"; }
# menu_step KEY SHOT BEFORE X0 Y0 X1 Y1: presses KEY until the box changed
# from the shot BEFORE (a press is repeated only after 8 s without change).
menu_step() {
  local key=$1 shot=$2 press
  shift 2
  for press in 1 2 3; do
    e2e_hold "$key" 0.12
    if e2e_poll_shot 8 "$shot" box_differs "$1" "$shot" "${@:2}"; then return 0; fi
  done
  return 1
}

moved_from() { local now; now=$(e2e_player_pos "$1"); [ -n "$now" ] && [ "$now" != "$2" ]; }
# jumps KEY: the player leaves its standing place after KEY is held. A game
# starved of the processor for the whole hold never sees the key, so the
# press is tried three times; a key that does not jump fails all three.
jumps() {
  local standing press
  e2e_wait_player_still
  standing=$(e2e_player_pos still)
  for press in 1 2 3; do
    e2e_hold "$1" 0.25
    if e2e_poll_shot 4 jump moved_from jump "$standing"; then return 0; fi
  done
  return 1
}

start_and_stand
e2e_shot rest
e2e_key Escape
menu_step Down root rest 232 288 320 304 || e2e_fail "Esc and Down did not show the root menu's cursor on OPTIONS"
menu_step Return options root 80 128 280 144 || e2e_fail "Return did not open OPTIONS"
# Up from the first item wraps to CONTROLS, the item after the menu's own.
menu_step Up on_controls options 48 224 64 240 || e2e_fail "Up did not reach CONTROLS"
menu_step Return controls on_controls 80 112 280 128 || e2e_fail "Return did not open CONTROLS"
for press in 1 2 3 4; do
  # The mark leaves one row and reaches the next (x 48, 16 pixels a row).
  menu_step Down "cursor$press" "$([ $press = 1 ] && echo controls || echo cursor$((press - 1)))" \
    48 $((96 + 16 * press)) 64 $((128 + 16 * press)) ||
    e2e_fail "Down $press did not move the cursor"
done
# JUMP waits for a key; X belongs to FIRE: refused with a message under the list.
menu_step Return waiting cursor4 560 176 640 192 || e2e_fail "Return did not make JUMP wait for a key"
menu_step x refused waiting 80 368 280 384 || e2e_fail "no refusal message for X"
grep -q '^jump = X' "$INI" && e2e_fail "X was bound to JUMP although FIRE holds it"
menu_step Return waiting_again refused 560 176 640 192 || e2e_fail "Return did not make JUMP wait again"
e2e_hold g 0.12
e2e_wait 20 "jump = G in the settings file" grep -q '^jump = G$' "$INI"
grep -q '^# my settings$' "$INI" || e2e_fail "the settings file lost its comment"
grep -q '^sparkle = 3$' "$INI" || e2e_fail "the settings file lost an unknown key"
grep -q '^fire = X$' "$INI" || e2e_fail "FIRE is not kept on X"

e2e_key Escape
e2e_key Escape
e2e_wait 20 "the game to run again" e2e_poll_shot 1 running e2e_shows_live running
jumps g || e2e_fail "G did not jump after the rebinding"
if jumps space; then e2e_fail "Space still jumps after JUMP moved to G"; fi

e2e_close_window
e2e_wait_exit 30
start_and_stand
jumps g || e2e_fail "G did not jump after a restart"
e2e_close_window
e2e_wait_exit 30
echo "PASS"
