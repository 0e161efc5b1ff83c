# The one shell library of the end-to-end tests, also used by the headless
# demo and the benchmark: a virtual X display of its own, the real game in a
# run folder of its own, real key events, screenshots, sound capture.
# Every wait polls for something observable and gives up after a timeout, so
# tests stay correct when several run at once on a busy machine.
#
# A test starts with:
#   source "$(dirname "$0")/lib.sh"
#   e2e_begin "$@"     # GAME DATA_DIR TOOLS_DIR: traps, its own display
# Scripts sourcing it run under `set -euo pipefail`, as it does itself.
set -euo pipefail

E2E_WINDOW_TITLE='PellixEngine 0.0.4.16'
E2E_XVFB_PID=""
E2E_GAME_PID=""
E2E_DISMISS_PID=""
E2E_WID=""
E2E_STATUS=""
E2E_SCREEN_PID=""
E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# e2e_begin GAME DATA_DIR TOOLS_DIR: the arguments every test gets from CTest;
# run folders go below $E2E_BASE (default ./e2e-runs), named after the test.
e2e_begin() {
  E2E_GAME=$1
  E2E_DATA=$2
  E2E_TOOLS=$3
  E2E_NAME=$(basename "$0" .sh)
  E2E_BASE=${E2E_BASE:-$(pwd)/e2e-runs}
  mkdir -p "$E2E_BASE"
  trap e2e_cleanup EXIT
  e2e_start_screen_reader
  e2e_start_xvfb
}

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${E2E_RUN:-}" ] && [ -f "$E2E_RUN/log.txt" ]; then
    echo "---- log.txt ----" >&2
    tail -n 40 "$E2E_RUN/log.txt" >&2
  fi
  exit 1
}

e2e_cleanup() {
  local pid
  e2e_stop_screen_reader
  for pid in "$E2E_GAME_PID" "$E2E_DISMISS_PID" "$E2E_XVFB_PID"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  wait 2>/dev/null || true
  return 0
}

# Starts a virtual X display of this script's own and exports DISPLAY. Xvfb
# picks the number itself (-displayfd): it takes the first number whose lock
# it can create, so concurrent tests never race for one. The timeouts are
# generous: many servers starting at once on a crowded machine are slow.
e2e_start_xvfb() {
  local number_file
  number_file=$(mktemp "${TMPDIR:-/tmp}/pellix-display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  E2E_XVFB_PID=$!
  e2e_wait 240 "the virtual display to take a number" grep -q '^[0-9][0-9]*$' "$number_file"
  export DISPLAY=":$(cat "$number_file")"
  rm -f "$number_file"
  e2e_wait 240 "the virtual display $DISPLAY" xdotool getdisplaygeometry
}

# e2e_poll SECONDS COMMAND...: runs COMMAND until it succeeds; returns 1 when
# SECONDS pass first.
e2e_poll() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then return 1; fi
    sleep 0.05
  done
}

# e2e_wait SECONDS WHAT COMMAND...: polls COMMAND until it succeeds, or fails
# the test.
e2e_wait() {
  local seconds=$1 what=$2
  shift 2
  e2e_poll "$seconds" "$@" || e2e_fail "timed out after ${seconds}s waiting for $what"
}

# e2e_make_run DIR DATA_DIR [CONFIG_TEXT]: a run folder with data/ and a config.
e2e_make_run() {
  E2E_RUN=$1
  rm -rf "$E2E_RUN"
  mkdir -p "$E2E_RUN/data" "$E2E_RUN/home"
  cp "$2"/*.dat "$E2E_RUN/data/"
  printf '%s' "${3:-}" >"$E2E_RUN/pellixwin.ini"
  # Sound goes to a WAV file instead of a sound card.
  cat >"$E2E_RUN/home/.asoundrc" <<ASOUND
pcm.!default { type plug slave { pcm "wavout" format S16_LE } }
pcm.wavout { type file slave.pcm "null" file "$E2E_RUN/sound.wav" format "wav" }
ASOUND
}

# Starts the game in the run folder; its output goes to stdout.txt/stderr.txt.
e2e_start_game() {
  local game=$1
  (cd "$E2E_RUN" && HOME="$E2E_RUN/home" exec "$game" >stdout.txt 2>stderr.txt) &
  E2E_GAME_PID=$!
}

# e2e_run_with NAME ARGS...: the game with options (--record, --replay, ...)
# in the run folder; its output in NAME.stdout and NAME.stderr.
e2e_run_with() {
  local name=$1
  shift
  (cd "$E2E_RUN" && HOME="$E2E_RUN/home" exec "$E2E_GAME" "$@" >"$name.stdout" 2>"$name.stderr") &
  E2E_GAME_PID=$!
}

e2e_log_has() { [ -f "$E2E_RUN/log.txt" ] && grep -qF -- "$1" "$E2E_RUN/log.txt"; }

e2e_wait_log() { e2e_wait "${2:-30}" "log line '$1'" e2e_log_has "$1"; }

e2e_find_window() {
  E2E_WID=""
  local deadline=$((SECONDS + ${1:-30}))
  while [ -z "$E2E_WID" ]; do
    E2E_WID=$(xdotool search --name "$E2E_WINDOW_TITLE" 2>/dev/null | head -n 1 || true)
    [ -n "$E2E_WID" ] && break
    if [ $SECONDS -ge $deadline ]; then e2e_fail "the game window did not appear"; fi
    sleep 0.05
  done
}

# Taps keys through synthetic events sent to the game window (they reach the
# keyboard buffer whatever the focus).
e2e_key() { xdotool key --window "$E2E_WID" "$@" 2>/dev/null; }

# e2e_hold KEY SECONDS: holds a key for that long; the 60 Hz poll sees it on
# every tick in between. One xdotool call times the hold, so that a slow
# start of a second process on a busy machine cannot lengthen it (a longer
# hold walks further, and a menu key held past the repeat delay moves twice).
e2e_hold() {
  xdotool keydown --window "$E2E_WID" "$1" sleep "$2" keyup --window "$E2E_WID" "$1" 2>/dev/null
}

e2e_down() { xdotool keydown --window "$E2E_WID" "$@" 2>/dev/null; }
e2e_up() { xdotool keyup --window "$E2E_WID" "$@" 2>/dev/null; }

# Alt+F4 as the keyboard sends it: the modifier state only comes with real
# (XTEST) key events, which go to the focused window.
e2e_alt_f4() {
  xdotool windowfocus "$E2E_WID" keydown alt F4 sleep 0.15 keyup F4 alt 2>/dev/null
}

e2e_screenshot() { timeout 20 import -window root "$1" 2>/dev/null; }

# e2e_shot NAME: the game window as $E2E_RUN/NAME.ppm (8 bits a channel).
# Allegro's fullscreen X11 mode draws into a screen-sized window of its own
# that the title does not name: then the whole screen, the frame centred.
# import waits for a click when its window vanishes as it starts (a game
# that is closing), so each capture gets a time limit.
e2e_shot() {
  timeout 20 import -window "$E2E_WID" -depth 8 "$E2E_RUN/$1.ppm" 2>/dev/null ||
    timeout 20 import -window root -depth 8 "$E2E_RUN/$1.ppm" 2>/dev/null
}

# Starts one screen.py that serves every e2e_screen call of this script
# (through two FIFOs), so that a poll does not start Python each time: on a
# busy machine that alone costs half a second of CPU.
e2e_start_screen_reader() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/pellix-screen.XXXXXX")
  mkfifo "$dir/requests" "$dir/answers"
  python3 "$E2E_LIB_DIR/screen.py" --serve <"$dir/requests" >"$dir/answers" 2>"$dir/errors" &
  E2E_SCREEN_PID=$!
  exec {E2E_SCREEN_IN}>"$dir/requests" {E2E_SCREEN_OUT}<"$dir/answers"
  E2E_SCREEN_DIR=$dir
}

e2e_stop_screen_reader() {
  [ -n "${E2E_SCREEN_PID:-}" ] || return 0
  exec {E2E_SCREEN_IN}>&- {E2E_SCREEN_OUT}<&-
  kill "$E2E_SCREEN_PID" 2>/dev/null || true
  wait "$E2E_SCREEN_PID" 2>/dev/null || true
  if [ -s "$E2E_SCREEN_DIR/errors" ]; then cat "$E2E_SCREEN_DIR/errors" >&2; fi
  rm -rf "$E2E_SCREEN_DIR"
  E2E_SCREEN_PID=""
}

# e2e_screen COMMAND NAME [args]: reads a shot (see screen.py); its output
# and exit status are screen.py's.
e2e_screen() {
  local command=$1 name=$2
  shift 2
  [ -f "$E2E_RUN/glyphs" ] || "$E2E_TOOLS/font_probe" >"$E2E_RUN/glyphs"
  if [ -z "${E2E_SCREEN_PID:-}" ]; then
    python3 "$E2E_LIB_DIR/screen.py" "$E2E_RUN/glyphs" "$command" "$E2E_RUN/$name.ppm" "$@"
    return
  fi
  local request="$E2E_RUN/glyphs"$'\t'"$command"$'\t'"$E2E_RUN/$name.ppm" arg answer status=1
  for arg in "$@"; do request+=$'\t'"$arg"; done
  printf '%s\n' "$request" >&"$E2E_SCREEN_IN"
  while IFS= read -r -u "$E2E_SCREEN_OUT" answer; do
    if [[ $answer == $'\x1e'* ]]; then
      status=${answer#?}
      break
    fi
    printf '%s\n' "$answer"
  done
  return "$status"
}

# e2e_hud NAME LABEL: the value after LABEL in the debug overlay of a shot
# (the first such line; sed reads to the end, so no pipe closes early).
e2e_hud() { e2e_screen hud "$1" | sed -n "0,/^$2: /s/^$2: //p"; }

# e2e_poll_shot SECONDS NAME TEST...: takes the shot NAME of the game window
# again and again until TEST (a command that reads that shot) succeeds;
# returns 1 when SECONDS pass first, so that the caller's own assertion
# reports what it saw.
e2e_poll_shot() {
  local seconds=$1 name=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until e2e_shot "$name" && "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then return 1; fi
    sleep 0.1
  done
}

e2e_shows_live() { e2e_screen live "$1"; }

# Waits until the zoom-in has ended and the live frame shows: the debug
# overlay's tick count is readable.
e2e_wait_live() {
  e2e_poll_shot "${1:-30}" live e2e_shows_live live || e2e_fail "no live picture (debug overlay) after the zoom-in"
}

e2e_player_pos() { e2e_hud "$1" "Player Pos"; }

# How orange a shot is right of the player's start (the pause tint), below
# the overlay's top lines and left of nothing the root menu draws.
e2e_red_minus_blue() { e2e_screen colour "$1" 400 100 640 430 | awk '{print $1 - $3}'; }

# e2e_tint_settled NAME: the orange tint of the pause is strong (against the
# shot "rest" of the live game) and as strong as on the shot before: the
# dissolve brings it in over several frames. Set E2E_LAST_TINT=-1000 before
# polling a new pause with it.
E2E_LAST_TINT=-1000
e2e_tint_settled() {
  local tint
  tint=$(e2e_red_minus_blue "$1")
  if e2e_is "$tint > $(e2e_red_minus_blue rest) + 40 and abs($tint - $E2E_LAST_TINT) < 1.5"; then return 0; fi
  E2E_LAST_TINT=$tint
  return 1
}

# e2e_untinted NAME: as orange as the live game's shot "rest": no pause tint.
e2e_untinted() { e2e_is "abs($(e2e_red_minus_blue "$1") - ($(e2e_red_minus_blue rest))) < 12"; }

# Waits until the player stands still: the same position in the overlay on
# two shots in a row (after the fall onto the floor, or friction's stop).
e2e_wait_player_still() {
  local seconds=${1:-30} before="" now
  local deadline=$((SECONDS + seconds))
  while :; do
    now=""
    if e2e_shot still; then now=$(e2e_player_pos still || true); fi
    if [ -n "$now" ] && [ "$now" = "$before" ]; then return 0; fi
    before=$now
    if [ $SECONDS -ge $deadline ]; then e2e_fail "timed out after ${seconds}s: the player never stood still ($now)"; fi
    sleep 0.1
  done
}

# e2e_start_standing: the game started in the run folder, its window found,
# past the zoom-in and the fall, the player standing still (shot "still").
e2e_start_standing() {
  e2e_start_game "$E2E_GAME"
  e2e_wait_log "Entering main game loop." 60
  e2e_find_window
  e2e_wait_live 60
  e2e_wait_player_still
}

# The size of the sound capture so far: a position to analyse from.
e2e_sound_mark() { stat -c %s "$E2E_RUN/sound.wav" 2>/dev/null || echo 0; }

# e2e_sound_share FROM LOW HIGH: how much of the loudest window after FROM is in the band.
e2e_sound_share() { python3 "$E2E_LIB_DIR/sound.py" "$E2E_RUN/sound.wav" "$@"; }

e2e_zoom_out_dark() { e2e_is "$(e2e_screen dark zoom_out) > 20000"; }

# Right after a quit request: the last frame shrinks and spins away into a
# darkening screen (black around it), then the game exits. Polls the window
# for the darkening while the game lives.
e2e_expect_zoom_out() {
  local deadline=$((SECONDS + 30))
  until e2e_shot zoom_out && e2e_zoom_out_dark; do
    kill -0 "$E2E_GAME_PID" 2>/dev/null || e2e_fail "the game ended without a darkening zoom-out after the quit"
    if [ $SECONDS -ge $deadline ]; then e2e_fail "no darkening zoom-out after the quit"; fi
    sleep 0.02
  done
}

# e2e_is "EXPRESSION": the status of a float comparison for shell tests, in
# Python's spelling (and, or, abs, max), judged by awk: polls call it often,
# and awk starts in a millisecond where Python takes a good part of a second
# on a busy machine.
e2e_is() {
  local expression=${1//' and '/' && '}
  expression=${expression//' or '/' || '}
  awk "function abs(x) { return x < 0 ? -x : x }
       function max(a, b) { return a > b ? a : b }
       BEGIN { exit !($expression) }" </dev/null 2>/dev/null
}

# e2e_check "EXPRESSION" "what": fails the test unless EXPRESSION holds.
e2e_check() { e2e_is "$1" || e2e_fail "$2 ($1)"; }

e2e_close_window() { "$E2E_TOOLS/x_close" "$E2E_WID"; }

# e2e_wait_exit SECONDS: waits for the game to end and sets E2E_STATUS.
e2e_wait_exit() {
  local deadline=$((SECONDS + ${1:-30}))
  while kill -0 "$E2E_GAME_PID" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then e2e_fail "the game did not exit"; fi
    sleep 0.05
  done
  E2E_STATUS=0
  wait "$E2E_GAME_PID" || E2E_STATUS=$?
  E2E_GAME_PID=""
}

# Closes the running game's message boxes (its own xmessage children) as a
# player would, once they show, for as long as the game lives. Call it after
# e2e_start_game. The box is noted before it is closed: closing it lets the
# game exit, and the test may look for the note at once.
e2e_dismiss_message_boxes() {
  local game=$E2E_GAME_PID
  (
    while kill -0 "$game" 2>/dev/null; do
      if pgrep -x -P "$game" xmessage >/dev/null 2>&1; then
        echo shown >"$E2E_RUN/message_box"
        pkill -x -P "$game" xmessage 2>/dev/null || true
      fi
      sleep 0.1
    done
  ) &
  E2E_DISMISS_PID=$!
}

# e2e_status_is_clean STATUS: 0 or 1, the engine's only exit statuses. Any
# other is a crash: above 128 a death by signal, 86 a sanitizer report (the
# status test.sh gives them).
e2e_status_is_clean() { [ "$1" -eq 0 ] || [ "$1" -eq 1 ]; }

# e2e_keep_log NAME: the run's log kept as NAME.log.
e2e_keep_log() { cp "$E2E_RUN/log.txt" "$E2E_RUN/$1.log"; }
# The "ticks digest" pair the run NAME logged on saving the recording FILE,
# and on ending a replay.
e2e_recorded_result() {
  sed -n "s/.*Recording saved to $2: \\([0-9]*\\) ticks, final digest \\([0-9a-f]*\\).*/\\1 \\2/p" "$E2E_RUN/$1.log"
}
e2e_replayed_result() {
  sed -n 's/.*Replay ended after \([0-9]*\) of [0-9]* ticks, final digest \([0-9a-f]*\).*/\1 \2/p' "$E2E_RUN/$1.log"
}
