#!/usr/bin/env bash
# Alt+Enter under Xvfb: to fullscreen and back to the window (or refused
# with its log line), the game still playing and its state untouched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n'
e2e_start_standing
before=$(e2e_player_pos still)

# Alt+Enter as the keyboard sends it (the modifier comes only with real
# XTEST events, which go to the focused window or the keyboard's grabber).
alt_enter() {
  xdotool windowfocus "$E2E_WID" 2>/dev/null || true
  xdotool keydown alt Return sleep 0.15 keyup Return alt 2>/dev/null
}
settings_say() { grep -qx "$1" "$E2E_RUN/pellixwin.ini"; }
switched_or_refused() { e2e_log_has "$1" || e2e_log_has "Display switch refused:"; }

alt_enter
e2e_wait 30 "Alt+Enter to switch or refuse" switched_or_refused "Switched to fullscreen ("
if e2e_log_has "Display switch refused:"; then
  echo "the display refused fullscreen: $(grep -o 'Display switch refused:.*' "$E2E_RUN/log.txt")"
else
  # Fullscreen shows the picture over the screen (the aspect stretch): the
  # root window is no longer mostly the empty black of the server.
  lit() { e2e_screenshot "$E2E_RUN/full.png" && /usr/bin/convert "$E2E_RUN/full.png" -colorspace Gray -format '%[fx:mean>0.05]' info: | grep -q 1; }
  e2e_wait 20 "the picture in fullscreen" lit
  # Each switch is written back as the driver that opens that mode.
  e2e_wait 20 "fullscreen written back" settings_say "driver = autofull"
  alt_enter
  e2e_wait 30 "the switch back to a window" e2e_log_has "Switched to a window (640x480)"
  e2e_wait 20 "the window written back" settings_say "driver = autowin"
fi
e2e_find_window
e2e_wait_live 60
e2e_wait_player_still
after=$(e2e_player_pos still)
[ "$before" = "$after" ] || e2e_fail "the player moved from $before to $after across the switches"
e2e_hold Right 0.45
moved() { local now; now=$(e2e_player_pos walked); [ -n "$now" ] && [ "$now" != "$after" ]; }
e2e_poll_shot 10 walked moved || e2e_fail "the game does not play after the switches"
e2e_close_window
e2e_wait_exit 30

# Page flipping keeps its video pages in the mode: the switch is refused with
# its log line and the game plays on in its window.
e2e_make_run "$E2E_BASE/$E2E_NAME-pages" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\nupdate = pageflip\n'
e2e_start_standing
before=$(e2e_player_pos still)
alt_enter
e2e_wait_log "Display switch refused: only double buffering switches between a window and fullscreen" 30
e2e_log_has "Switched to fullscreen" && e2e_fail "page flipping switched to fullscreen"
[ "$(cat "$E2E_RUN/pellixwin.ini")" = $'[graphics]\ndriver = autowin\ndepth = 32\nupdate = pageflip' ] ||
  e2e_fail "the refused switch changed the settings file: $(cat "$E2E_RUN/pellixwin.ini")"
e2e_hold Right 0.45
after=$before
e2e_poll_shot 10 walked moved || e2e_fail "the game does not play after the refused switch"
e2e_close_window
e2e_wait_exit 30
echo "PASS"
