#!/usr/bin/env bash
# A gamepad without a device: Allegro's joystick_device setting names a FIFO,
# a preloaded shim answers the joydev ioctls for it, and the test writes
# struct js_event records into it. The real game walks, jumps and works the
# pause menu from the pad; a second game started before its pad exists finds
# the pad once it appears.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
SHIM="$E2E_TOOLS/joydev_shim.so"
[ -f "$SHIM" ] || e2e_fail "the joydev shim $SHIM was not built"
RUN="$E2E_BASE/$E2E_NAME"
PAD="$RUN-pad"
rm -f "$PAD"
e2e_make_run "$RUN" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n[joystick]\njoystick_device = '"$PAD"$'\n'

# pad KIND NUMBER VALUE: one js_event (time, value, type, number) into the
# FIFO; KIND is button (1) or axis (2).
pad() {
  local type=1
  [ "$1" = axis ] && type=2
  python3 -c 'import struct, sys; f = open(sys.argv[1], "wb"); f.write(struct.pack("<IhBB", 0, int(sys.argv[4]), int(sys.argv[2]), int(sys.argv[3])))' \
    "$PAD" "$type" "$2" "$3"
}
# press NUMBER: a button held as long as a key hold of the other tests, so
# that the game's 60 Hz poll sees it down between the two events.
press() {
  pad button "$1" 1
  sleep 0.15
  pad button "$1" 0
}
# press_until NUMBER SECONDS POLL_ARGS...: presses the button until the
# screen shows its effect, up to three times. A game starved of the processor
# for longer than the hold polls the press and the release together and sees
# no press at all; a missed press changes nothing, so pressing again is safe.
press_until() {
  local button=$1 seconds=$2 try
  shift 2
  for try in 1 2 3; do
    press "$button"
    e2e_poll_shot "$seconds" "$@" && return 0
  done
  return 1
}
open_pad() {
  mkfifo "$PAD"
  # Held open for reading and writing: neither the game's open nor a write blocks.
  exec {PAD_FD}<>"$PAD"
}

start_and_stand() {
  rm -f "$E2E_RUN/log.txt"
  LD_PRELOAD="$SHIM" e2e_start_game "$E2E_GAME"
  e2e_wait_log "Entering main game loop." 60
  e2e_find_window
  e2e_wait_live 60
  e2e_wait_player_still
}

moved_from() { local now; now=$(e2e_player_pos "$1"); [ -n "$now" ] && [ "$now" != "$2" ]; }
x_of() { e2e_player_pos "$1" | cut -d, -f1 | tr -d ' '; }
box_differs() { e2e_is "$(e2e_screen differ "$1" "$E2E_RUN/$2.ppm" "${@:3}") > 0.1"; }

open_pad
start_and_stand
e2e_log_has "Gamepad found: 1 sticks, 11 buttons." || e2e_fail "the pad on the FIFO was not found at the start"

# The stick to the left, past the dead zone: the player walks left.
standing=$(e2e_player_pos still)
pad axis 0 -32767
e2e_poll_shot 10 walked moved_from walked "$standing" || e2e_fail "the stick did not walk the player"
pad axis 0 0
e2e_check "$(x_of walked) < $(echo "$standing" | cut -d, -f1)" "the stick to the left did not walk left"
# Inside the dead zone nothing moves.
e2e_wait_player_still
standing=$(e2e_player_pos still)
pad axis 0 -9000
if e2e_poll_shot 2 creep moved_from creep "$standing"; then e2e_fail "the stick moved the player inside the dead zone"; fi
pad axis 0 0

# Button A (0) jumps.
e2e_wait_player_still
standing=$(e2e_player_pos still)
pad button 0 1
e2e_poll_shot 10 jumped moved_from jumped "$standing" || e2e_fail "button A did not jump"
pad button 0 0

# Start (7) pauses into the root menu; the stick down moves the cursor to
# OPTIONS, A opens it; Start back to the root, Start again resumes.
e2e_wait_player_still
e2e_shot rest
press_until 7 8 paused box_differs rest paused 232 272 320 288 || e2e_fail "Start did not show the pause menu"
pad axis 1 32767
e2e_poll_shot 20 on_options box_differs paused on_options 232 288 248 304 || e2e_fail "the stick did not move the cursor"
pad axis 1 0
press_until 0 8 options box_differs on_options options 80 128 280 144 || e2e_fail "A did not open OPTIONS"
press_until 7 8 root_again box_differs options root_again 232 272 320 288 || e2e_fail "Start did not go back to the root menu"
press_until 7 8 resumed e2e_shows_live resumed || e2e_fail "Start did not resume the game"
e2e_close_window
e2e_wait_exit 30
exec {PAD_FD}>&-
rm -f "$PAD"

# No pad at the start; it appears while the game runs and is found.
start_and_stand
e2e_log_has "Gamepad found" && e2e_fail "a pad was found before there was one"
open_pad
e2e_wait_log "Gamepad found: 1 sticks, 11 buttons." 20
e2e_wait_player_still
standing=$(e2e_player_pos still)
pad axis 0 32767
e2e_poll_shot 10 walked_late moved_from walked_late "$standing" || e2e_fail "the pad found late did not walk the player"
pad axis 0 0
e2e_close_window
e2e_wait_exit 30
exec {PAD_FD}>&-
[ ! -e "$RUN/allegro.cfg" ] || e2e_fail "the game left an allegro.cfg behind"
echo "PASS"
