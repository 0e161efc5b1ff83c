#!/usr/bin/env bash
# A gamepad without a device: Allegro's joystick_device setting names a FIFO,
# a preloaded shim answers the joydev ioctls for it, and the test writes
# struct js_event records into it. The real game walks, jumps and works the
# pause menu from the pad, binds JUMP to another button through CONTROLS
# (refusing one BACK TO START holds) and keeps it after a restart; that game
# is recorded and replays the same without the pad; a game started before
# its pad exists finds the pad once it appears, lets go of it when it is
# pulled out while its stick is held (the keyboard plays alone), and finds it
# again when it comes back.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
SHIM="$E2E_TOOLS/joydev_shim.so"
[ -f "$SHIM" ] || e2e_fail "the joydev shim $SHIM was not built"
# A sanitizer build refuses to start unless its runtime is the first library
# loaded, so the runtime the game links goes ahead of the shim.
PRELOAD=$SHIM
SANITIZER_RUNTIME=$(ldd "$E2E_GAME" | awk '/lib[at]san\.so/ {print $3; exit}')
[ -z "$SANITIZER_RUNTIME" ] || PRELOAD="$SANITIZER_RUNTIME:$SHIM"
RUN="$E2E_BASE/$E2E_NAME"
PAD="$RUN-pad"
rm -f "$PAD"
e2e_make_run "$RUN" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n[joystick]\njoystick_device = '"$PAD"$'\n'

# pad KIND NUMBER VALUE...: js_event records (time, value, type, number)
# into the FIFO in one write, a VALUE each; KIND is button (1) or axis (2).
# The shim holds each state for a fixed number of the game's polls, so a press
# written with its release is taken once however loaded the machine is.
pad() {
  local type=1 number=$2 value event records=""
  [ "$1" = axis ] && type=2
  shift 2
  for value in "$@"; do
    printf -v event '\\x00\\x00\\x00\\x00\\x%02x\\x%02x\\x%02x\\x%02x' \
      $((value & 255)) $(((value >> 8) & 255)) "$type" "$number"
    records+=$event
  done
  printf "$records" >&"$PAD_FD"
}
# tap KIND NUMBER VALUE: pushed to VALUE and back to rest at once.
tap() { pad "$1" "$2" "$3" 0; }
open_pad() {
  mkfifo "$PAD"
  # Held open for reading and writing: neither the game's open nor a write blocks.
  exec {PAD_FD}<>"$PAD"
}
# As a pad pulled out: its device file goes, and the game's reads fail (with
# no writer left the shim answers them as joydev answers a device that has
# gone away).
pull_pad() {
  exec {PAD_FD}>&-
  rm -f "$PAD"
}
found_twice() { [ "$(grep -cF "Gamepad found: 1 sticks, 11 buttons." "$E2E_RUN/log.txt")" -eq 2 ]; }

# start_and_stand [NAME ARGS...]: the game (with options, as e2e_run_with) on
# the pad, standing in the live world.
start_and_stand() {
  rm -f "$E2E_RUN/log.txt"
  if [ $# -gt 0 ]; then
    LD_PRELOAD="$PRELOAD" e2e_run_with "$@"
  else
    LD_PRELOAD="$PRELOAD" e2e_start_game "$E2E_GAME"
  fi
  e2e_wait_log "Entering main game loop." 60
  e2e_find_window
  e2e_wait_live 60
  e2e_wait_player_still
}

moved_from() { local now; now=$(e2e_player_pos "$1"); [ -n "$now" ] && [ "$now" != "$2" ]; }
# button_moves BUTTON SECONDS SHOT: the player, standing still, leaves its
# place within SECONDS while BUTTON is held (released again either way).
button_moves() {
  local standing moved=0
  e2e_wait_player_still
  standing=$(e2e_player_pos still)
  pad button "$1" 1
  e2e_poll_shot "$2" "$3" moved_from "$3" "$standing" || moved=1
  pad button "$1" 0
  return $moved
}
x_of() { e2e_player_pos "$1" | cut -d, -f1 | tr -d ' '; }
box_differs() { e2e_is "$(e2e_screen differ "$1" "$E2E_RUN/$2.ppm" "${@:3}") > 0.1"; }
# Behind the menu the paused picture dissolves what the menu showed before
# over a number of frames, so the root menu's RESUME GAME (232, 272) fades out
# of OPTIONS slowly. A settled OPTIONS differs from the root menu there by
# about 0.7, the root menu from itself by the dissolve's noise (under 0.05).
# OPTIONS: DEBUG MODE (80, 128) is shown and RESUME GAME has mostly gone.
options_shown() {
  box_differs on_options options 80 128 280 144 &&
    e2e_is "$(e2e_screen differ on_options "$E2E_RUN/options.ppm" 232 272 320 288) > 0.5"
}
# The root menu again: RESUME GAME as it was before OPTIONS opened.
root_shown() { e2e_is "$(e2e_screen differ on_options "$E2E_RUN/root_again.ppm" 232 272 320 288) < 0.2"; }

# open_options SUFFIX: Start (7) pauses into the root menu over the world
# tinted orange; the stick down puts the cursor mark at OPTIONS (x 232,
# y 288); A opens OPTIONS. The steps compare the menu box by box, so the tint
# is waited for first. SUFFIX tells the failures of a second time apart.
open_options() {
  e2e_wait_player_still
  e2e_shot rest
  tap button 7 1
  E2E_LAST_TINT=-1000
  e2e_poll_shot 20 paused e2e_tint_settled paused || e2e_fail "Start did not pause the game$1"
  tap axis 1 32767
  e2e_poll_shot 20 on_options box_differs paused on_options 232 288 248 304 ||
    e2e_fail "the stick did not move the cursor$1"
  tap button 0 1
  e2e_poll_shot 20 options options_shown || e2e_fail "A did not open OPTIONS$1"
}

open_pad
# Recorded: the replay at the end must play the same without a pad.
start_and_stand record --record pad.rec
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

open_options ""
tap button 7 1
e2e_poll_shot 20 root_again root_shown || e2e_fail "Start did not go back to the root menu"
# Start again resumes: the tint is gone. The overlay is still there, so the
# one A opened OPTIONS without also toggling its first item, DEBUG MODE.
tap button 7 1
e2e_poll_shot 20 resumed e2e_untinted resumed || e2e_fail "Start did not resume the game"
e2e_shows_live resumed || e2e_fail "the debug overlay is gone: A was taken more than once in OPTIONS"

# JUMP's button moved from the pad through CONTROLS: Start, the stick down to
# OPTIONS, A, the stick up round to CONTROLS, A, four times down to JUMP, A.
open_options " again"
# The mark leaves DEBUG MODE (y 128) for CONTROLS (y 224).
tap axis 1 -32767
e2e_poll_shot 20 on_controls box_differs options on_controls 48 224 64 240 || e2e_fail "the stick up did not reach CONTROLS"
tap button 0 1
e2e_poll_shot 20 controls box_differs on_controls controls 80 112 280 128 || e2e_fail "A did not open CONTROLS"
before=controls
for press in 1 2 3 4; do
  tap axis 1 32767
  e2e_poll_shot 20 "cursor$press" box_differs "$before" "cursor$press" 48 $((96 + 16 * press)) 64 $((128 + 16 * press)) ||
    e2e_fail "the stick down $press did not move the cursor in CONTROLS"
  before=cursor$press
done
# A makes JUMP wait; under the list the prompt says a button will do.
tap button 0 1
e2e_poll_shot 20 waiting box_differs cursor4 waiting 560 176 640 192 || e2e_fail "A did not make JUMP wait"
e2e_check "$(e2e_screen differ waiting "$E2E_RUN/cursor4.ppm" 80 368 400 384) > 0.1" "no prompt for a button under the list"
# Y (3) belongs to BACK TO START: refused with a message, nothing saved.
# The refusal counts as shown once PRESS A KEY has faded out of JUMP's value
# (a settled refusal differs from the waiting picture there by about 0.33,
# with the prompt's ghost by under 0.1), so the next wait is seen against it.
refused_shown() {
  box_differs waiting refused 80 368 400 384 &&
    e2e_is "$(e2e_screen differ refused "$E2E_RUN/waiting.ppm" 560 176 640 192) > 0.25"
}
tap button 3 1
e2e_poll_shot 20 refused refused_shown || e2e_fail "no refusal message for button 3"
if grep -q '_button' "$RUN/pellixwin.ini"; then e2e_fail "a refused button was written to the settings"; fi
tap button 0 1
e2e_poll_shot 20 waiting_again box_differs refused waiting_again 560 176 640 192 || e2e_fail "A did not make JUMP wait again"
tap button 8 1
e2e_wait 20 "jump_button = 8 in the settings file" grep -q '^jump_button = 8$' "$RUN/pellixwin.ini"
grep -q '^reset_button = 3$' "$RUN/pellixwin.ini" || e2e_fail "BACK TO START lost its button"
grep -q '^jump = SPACE$' "$RUN/pellixwin.ini" || e2e_fail "JUMP's key changed with its button"
# Start leaves CONTROLS for the root menu and Start again resumes. Had the
# button that was bound also been taken as a press, JUMP would wait again and
# the first Start would only end that wait: the game would stay paused.
tap button 7 1
tap button 7 1
e2e_poll_shot 20 resumed_bound e2e_untinted resumed_bound || e2e_fail "two Starts did not leave CONTROLS and resume"
button_moves 8 10 jumped_8 || e2e_fail "button 8 did not jump after the binding"
if button_moves 0 3 jumped_a; then e2e_fail "A still jumps after JUMP moved to button 8"; fi

# After a restart the settings file's button still jumps.
e2e_close_window
e2e_wait_exit 60
e2e_keep_log record
recorded=$(e2e_recorded_result record pad.rec)
[ -n "$recorded" ] || e2e_fail "the game played from the pad was not recorded"
start_and_stand
e2e_log_has "WARNING" && e2e_fail "the written-back controls were refused at the start"
button_moves 8 10 jumped_restart || e2e_fail "button 8 did not jump after a restart"
e2e_close_window
e2e_wait_exit 30
pull_pad

# The recording replays to the same digest without the pad: the button that
# ended CONTROLS' wait is in it.
e2e_run_with timedemo --timedemo pad.rec
e2e_wait_exit 400
e2e_keep_log timedemo
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the replay of the game played from the pad exited with status $E2E_STATUS"
[ "$(e2e_replayed_result timedemo)" = "$recorded" ] ||
  e2e_fail "the replay ended with '$(e2e_replayed_result timedemo)', recorded '$recorded'"

# No pad at the start; it appears while the game runs and is found.
start_and_stand
e2e_log_has "Gamepad found" && e2e_fail "a pad was found before there was one"
open_pad
e2e_wait_log "Gamepad found: 1 sticks, 11 buttons." 20
e2e_wait_player_still
standing=$(e2e_player_pos still)
pad axis 0 32767
e2e_poll_shot 10 walked_late moved_from walked_late "$standing" || e2e_fail "the pad found late did not walk the player"

# Pulled out while its stick still holds right: the game lets go of it. With
# the stick's right still held, Left on the keyboard would not walk (both
# directions held), so the keyboard walking left shows the pad was let go.
pull_pad
e2e_wait_log "Gamepad lost." 20
e2e_wait_player_still
standing=$(e2e_player_pos still)
e2e_hold Left 0.5
e2e_poll_shot 10 keyboard_left moved_from keyboard_left "$standing" ||
  e2e_fail "the keyboard did not walk the player once the pad holding right was pulled out"
e2e_check "$(x_of keyboard_left) < $(echo "$standing" | cut -d, -f1)" "Left on the keyboard did not walk left"

# Plugged in again: found at the next look, and it plays.
open_pad
e2e_wait 20 "the pad plugged in again to be found" found_twice
e2e_wait_player_still
standing=$(e2e_player_pos still)
pad axis 0 -32767
e2e_poll_shot 10 walked_again moved_from walked_again "$standing" || e2e_fail "the pad plugged in again did not walk the player"
pad axis 0 0
e2e_close_window
e2e_wait_exit 30
pull_pad
[ ! -e "$RUN/allegro.cfg" ] || e2e_fail "the game left an allegro.cfg behind"
echo "PASS"
