#!/usr/bin/env bash
# Two minutes of random keys at the real game: the game's keys and others,
# held and released in random order, taps, and Escape and tilde now and then.
# The game must keep answering (the window stays, the picture keeps changing),
# then quit through the close button from the console, exit 0 and leave a
# complete log.
#
# Keys that would end the game are never sent, so any exit before the close
# is a failure: no Alt (Alt+F4), no F4, no Ctrl (Ctrl+Alt+End is Allegro's
# emergency exit), and Space or Enter only while the script's own model of
# the game says it is running: in the pause menu they would activate the item
# under the cursor, which may be QUIT. The model follows the hot keys (Esc
# pauses and resumes at the root menu, tilde opens and closes the console and
# Esc does nothing while the console is shown); Space and Enter are released
# before each hot key and the game is seen to run ticks after the release;
# after each hot key the game is seen in the model's state (running: its
# run-tick count advances; paused: it stands), so the game and the model
# agree however busy the machine is. While paused the arrows still move the
# menu cursor; without Space or Enter no item is ever activated.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\n'
e2e_start_game "$E2E_GAME"
e2e_wait_log "Entering main game loop." 90
e2e_find_window
e2e_wait_live 90

MASH_SECONDS=${E2E_MASH_SECONDS:-120}
CHECK_EVERY=10
RANDOM=20261215
GAME_KEYS=(Left Right Up Down space Return z x r c v b n d)
OTHER_KEYS=(a q w 1 2 Tab F1 F2 F5 F12 Home End Page_Up Delete BackSpace minus slash KP_5 Shift_L comma)
KEYS=("${GAME_KEYS[@]}" "${OTHER_KEYS[@]}")
declare -A HELD=()
MODEL=running   # running | menu | console
EVENTS=0

# Sets PICKED to a random key that may be sent in the model's state.
pick_key() {
  while :; do
    PICKED=${KEYS[RANDOM % ${#KEYS[@]}]}
    if [ "$MODEL" != running ] && { [ "$PICKED" = space ] || [ "$PICKED" = Return ]; }; then continue; fi
    return
  done
}

# The overlay's counters on a fresh shot: TICS and RUNTICS (both empty while
# the console hides the overlay).
read_counters() {
  TICS="" RUNTICS=""
  e2e_shot counters || return 0
  local line
  line=$(e2e_hud counters Tics || true)
  if [[ $line =~ ^([0-9]+)\ +Runtics:\ ([0-9]+)$ ]]; then
    TICS=${BASH_REMATCH[1]}
    RUNTICS=${BASH_REMATCH[2]}
  fi
}

# The game keeps drawing: a shot of it differs from the shot NAME.
picture_changes_from() {
  local before
  before=$(md5sum <"$E2E_RUN/$1.ppm")
  e2e_shot changed && [ "$(md5sum <"$E2E_RUN/changed.ppm")" != "$before" ]
}

# Waits until the game has run TICKS more ticks (read on the overlay; while
# the console hides it, until the picture changes).
wait_ticks() {
  local ticks=$1 start deadline=$((SECONDS + 30))
  read_counters
  start=$TICS
  until { [ -z "$start" ] && picture_changes_from counters; } ||
    { [ -n "$start" ] && read_counters && [ -n "$TICS" ] && [ "$TICS" -ge $((start + ticks)) ]; }; do
    alive_or_fail
    if [ $SECONDS -ge $deadline ]; then e2e_fail "the game ran no ticks for 30 s ($MODEL)"; fi
  done
}

# The game is in the model's state: running when its run ticks advance
# between two shots, paused when they stand (or the console hides them).
in_model_state() {
  local first
  read_counters
  first=$RUNTICS
  if [ -z "$first" ]; then [ "$MODEL" = console ]; return; fi
  [ "$MODEL" != console ] || return 1
  read_counters
  [ -n "$RUNTICS" ] || return 1
  if [ "$MODEL" = running ]; then [ "$RUNTICS" -gt "$first" ]; else [ "$RUNTICS" -eq "$first" ]; fi
}

wait_model_state() {
  local deadline=$((SECONDS + 30))
  until in_model_state; do
    alive_or_fail
    if [ $SECONDS -ge $deadline ]; then e2e_fail "the game did not reach the state $MODEL after a hot key"; fi
  done
}

release_activators() {
  local k released=0
  for k in space Return; do
    if [ -n "${HELD[$k]:-}" ]; then
      e2e_up "$k"
      unset "HELD[$k]"
      released=1
    fi
  done
  # A poll of the keyboard sees the release before the hot key comes.
  if [ $released = 1 ]; then wait_ticks 3; fi
}

hot_key() {
  release_activators
  e2e_key "$1"
  case "$MODEL:$1" in
    running:Escape) MODEL=menu ;;
    menu:Escape) MODEL=running ;;
    running:grave | menu:grave) MODEL=console ;;
    console:grave) MODEL=running ;;
  esac
  wait_model_state
}

alive_or_fail() {
  kill -0 "$E2E_GAME_PID" 2>/dev/null || {
    e2e_wait_exit 5
    e2e_fail "the game ended during the mashing, after $EVENTS key events (status $E2E_STATUS)"
  }
  xdotool getwindowname "$E2E_WID" >/dev/null 2>&1 || e2e_fail "the game window is gone"
}

# The game answers: its picture changed since the last check, or its log grew.
LAST_SUM=""
LAST_LOG=0
CHECKS=0
check_answering() {
  alive_or_fail
  e2e_shot answer || e2e_fail "no screenshot of the game window"
  local sum log
  sum=$(md5sum <"$E2E_RUN/answer.ppm")
  log=$(stat -c %s "$E2E_RUN/log.txt")
  if [ -n "$LAST_SUM" ] && [ "$sum" = "$LAST_SUM" ] && [ "$log" -eq "$LAST_LOG" ]; then
    e2e_fail "the game stopped answering: same picture and log as ${CHECK_EVERY}s before ($MODEL)"
  fi
  LAST_SUM=$sum
  LAST_LOG=$log
  CHECKS=$((CHECKS + 1))
}

# Adds one random key event to BATCH (arguments of a single xdotool call, so
# that the events come quickly).
add_random_event() {
  local r=$((RANDOM % 100)) held k
  if [ $r -lt 45 ]; then
    pick_key
    BATCH+=(keydown --window "$E2E_WID" "$PICKED")
    HELD[$PICKED]=1
  elif [ $r -lt 80 ] && [ ${#HELD[@]} -gt 0 ]; then
    held=("${!HELD[@]}")
    k=${held[RANDOM % ${#held[@]}]}
    BATCH+=(keyup --window "$E2E_WID" "$k")
    unset "HELD[$k]"
  else
    pick_key
    BATCH+=(key --window "$E2E_WID" "$PICKED")
  fi
  BATCH+=(sleep "0.0$((RANDOM % 6))")
  EVENTS=$((EVENTS + 1))
}

# Mostly play: a pause or the console is left again after a few seconds.
PAUSED_SINCE=$SECONDS
END=$((SECONDS + MASH_SECONDS))
NEXT_CHECK=$SECONDS
while [ $SECONDS -lt $END ]; do
  if [ $SECONDS -ge $NEXT_CHECK ]; then
    check_answering
    NEXT_CHECK=$((SECONDS + CHECK_EVERY))
  fi
  BATCH=()
  for _ in $(seq $((1 + RANDOM % 8))); do add_random_event; done
  xdotool "${BATCH[@]}" 2>/dev/null || alive_or_fail
  r=$((RANDOM % 100))
  if [ "$MODEL" = running ]; then
    PAUSED_SINCE=$SECONDS
    if [ $r -lt 4 ]; then hot_key Escape; elif [ $r -lt 8 ]; then hot_key grave; fi
  elif [ $r -lt 6 ] || [ $((SECONDS - PAUSED_SINCE)) -ge 2 ]; then
    # Esc in the console does nothing: sometimes tried all the same.
    if [ "$MODEL" = console ] && [ $r -lt 2 ]; then hot_key Escape; fi
    if [ "$MODEL" = menu ]; then hot_key Escape; else hot_key grave; fi
  fi
done
for k in "${!HELD[@]}"; do e2e_up "$k"; done
check_answering
echo "mashed $EVENTS key events in ${MASH_SECONDS}s, $CHECKS checks, game $MODEL"

# Close it from the console: a paused game must quit as well.
[ "$MODEL" = console ] || hot_key grave
alive_or_fail
e2e_close_window
e2e_wait_exit 90
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS, expected 0"
python3 "$E2E_LIB_DIR/check_transcript.py" shutdown "$E2E_RUN/log.txt" || e2e_fail "shutdown transcript differs"
cmp -s "$E2E_RUN/log.txt" "$E2E_RUN/stdout.txt" || e2e_fail "standard output differs from log.txt"
echo "PASS $E2E_NAME"
