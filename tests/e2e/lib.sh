# Shared by the end-to-end tests and the headless demo: a virtual X display,
# the real game in a run folder, real key events, screenshots, sound capture.
# Every wait polls for something observable and gives up after a timeout.

E2E_WINDOW_TITLE='PellixEngine 0.0.4.16'
E2E_XVFB_PID=""
E2E_GAME_PID=""
E2E_DISMISS_PID=""
E2E_WID=""
E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${E2E_RUN:-}" ] && [ -f "$E2E_RUN/log.txt" ]; then
    echo "---- log.txt ----" >&2
    tail -n 40 "$E2E_RUN/log.txt" >&2
  fi
  exit 1
}

e2e_cleanup() {
  [ -n "$E2E_GAME_PID" ] && kill "$E2E_GAME_PID" 2>/dev/null
  [ -n "$E2E_DISMISS_PID" ] && kill "$E2E_DISMISS_PID" 2>/dev/null
  [ -n "$E2E_XVFB_PID" ] && kill "$E2E_XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  return 0
}

# Starts Xvfb on the first free display number and exports DISPLAY.
e2e_start_xvfb() {
  local n=${E2E_FIRST_DISPLAY:-91}
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  E2E_XVFB_PID=$!
  export DISPLAY=":$n"
  e2e_wait 10 "the virtual display" xdotool getdisplaygeometry
}

# e2e_wait SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
e2e_wait() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && e2e_fail "timed out after ${seconds}s waiting for $what"
    sleep 0.1
  done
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

e2e_log_has() { [ -f "$E2E_RUN/log.txt" ] && grep -qF -- "$1" "$E2E_RUN/log.txt"; }

e2e_wait_log() { e2e_wait "${2:-30}" "log line '$1'" e2e_log_has "$1"; }

e2e_find_window() {
  E2E_WID=""
  local deadline=$((SECONDS + ${1:-30}))
  while [ -z "$E2E_WID" ]; do
    E2E_WID=$(xdotool search --name "$E2E_WINDOW_TITLE" 2>/dev/null | head -n 1)
    [ -n "$E2E_WID" ] && break
    [ $SECONDS -ge $deadline ] && e2e_fail "the game window did not appear"
    sleep 0.1
  done
}

# Taps keys through synthetic events sent to the game window (they reach the
# keyboard buffer whatever the focus).
e2e_key() { xdotool key --window "$E2E_WID" "$@" 2>/dev/null; }

# e2e_hold KEY SECONDS: holds a key long enough for the 60 Hz poll to see it.
e2e_hold() {
  e2e_down "$1"
  sleep "$2"
  e2e_up "$1"
}

e2e_down() { xdotool keydown --window "$E2E_WID" "$@" 2>/dev/null; }
e2e_up() { xdotool keyup --window "$E2E_WID" "$@" 2>/dev/null; }

# Alt+F4 as the keyboard sends it: the modifier state only comes with real
# (XTEST) key events, which go to the focused window.
e2e_alt_f4() {
  xdotool windowfocus "$E2E_WID" 2>/dev/null
  xdotool keydown alt F4 2>/dev/null
  sleep 0.15
  xdotool keyup F4 alt 2>/dev/null
}

e2e_screenshot() { import -window root "$1" 2>/dev/null; }

# e2e_shot NAME: the game window as $E2E_RUN/NAME.ppm (8 bits a channel).
e2e_shot() { import -window "$E2E_WID" -depth 8 "$E2E_RUN/$1.ppm" 2>/dev/null; }

# e2e_screen COMMAND NAME [args]: reads a shot (see screen.py).
e2e_screen() {
  local command=$1 name=$2
  shift 2
  [ -f "$E2E_RUN/glyphs" ] || "$E2E_TOOLS/font_probe" >"$E2E_RUN/glyphs"
  python3 "$E2E_LIB_DIR/screen.py" "$E2E_RUN/glyphs" "$command" "$E2E_RUN/$name.ppm" "$@"
}

# e2e_hud NAME LABEL: the value after LABEL in the debug overlay of a shot.
e2e_hud() { e2e_screen hud "$1" | sed -n "s/^$2: //p" | head -n 1; }

# The size of the sound capture so far: a position to analyse from.
e2e_sound_mark() { stat -c %s "$E2E_RUN/sound.wav" 2>/dev/null || echo 0; }

# e2e_sound_share FROM LOW HIGH: how much of the loudest window after FROM is in the band.
e2e_sound_share() { python3 "$E2E_LIB_DIR/sound.py" "$E2E_RUN/sound.wav" "$@"; }

# Right after a quit request: the last frame shrinks and spins away into a
# darkening screen (black around it), then the game exits.
e2e_expect_zoom_out() {
  sleep 0.3
  e2e_shot zoom_out
  local dark
  dark=$(e2e_screen dark zoom_out)
  e2e_check "$dark > 20000" "no darkening zoom-out after the quit ($dark dark pixels)"
}

# Float comparison for shell tests: e2e_check "EXPRESSION" "what".
e2e_check() { python3 -c "import sys; sys.exit(0 if ($1) else 1)" || e2e_fail "$2 ($1)"; }

e2e_close_window() { "$E2E_TOOLS/x_close" "$E2E_WID"; }

# e2e_wait_exit SECONDS: waits for the game to end and sets E2E_STATUS.
e2e_wait_exit() {
  local deadline=$((SECONDS + ${1:-30}))
  while kill -0 "$E2E_GAME_PID" 2>/dev/null; do
    [ $SECONDS -ge $deadline ] && e2e_fail "the game did not exit"
    sleep 0.1
  done
  wait "$E2E_GAME_PID"
  E2E_STATUS=$?
  E2E_GAME_PID=""
}

# Closes the running game's message boxes (its own xmessage children) as a
# player would, once they show, for as long as the game lives. Call it after
# e2e_start_game.
e2e_dismiss_message_boxes() {
  local game=$E2E_GAME_PID
  (
    while kill -0 "$game" 2>/dev/null; do
      if pkill -x -P "$game" xmessage 2>/dev/null; then echo shown >"$E2E_RUN/message_box"; fi
      sleep 0.1
    done
  ) &
  E2E_DISMISS_PID=$!
}

# e2e_status_is_clean STATUS: 0 or 1, the engine's only exit statuses. Any
# other is a crash: above 128 a death by signal, 86 a sanitizer report (the
# status test.sh gives them).
e2e_status_is_clean() { [ "$1" -eq 0 ] || [ "$1" -eq 1 ]; }
