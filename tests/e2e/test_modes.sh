#!/usr/bin/env bash
# Every update mode and colour depth boots, draws the zone and quits cleanly.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

# name | configuration | transcript options | overlay readable at (0, 0)
MODES=(
  "pageflip|update = pageflip\ndepth = 32|update=1 requested=640x480x32 mode=640x480x32|yes"
  "tbuffer|update = tbuffer\ndepth = 32|update=2 requested=640x480x32 mode=640x480x32|yes"
  "depth8|depth = 8|palette=1 requested=640x480x8 mode=640x480x8|yes"
  "depth16|depth = 16|requested=640x480x16 mode=640x480x16|yes"
  "depth32_resize|depth = 32\nstretch = resize\nwidth = 800\nheight = 600|requested=800x600x32 mode=800x600x32|no"
  "temporal|depth = 24\nstretch = temporal|requested=640x480x24 mode=640x480x24|no"
  "pageflip_ignores_size|update = pageflip\ndepth = 16\nwidth = 800|update=1 requested=800x480x16 mode=640x480x16|yes"
)
zone_brightness() { e2e_screen colour zone 0 60 600 430 | awk '{print $1 + $2 + $3}'; }
# The zone is drawn and no longer zooming in: bright, and as bright as on the
# shot before (the zoom-in turns and grows the picture from frame to frame).
LAST_BRIGHTNESS=-100
zone_drawn() {
  local now
  now=$(zone_brightness)
  e2e_is "$now > 60 and abs($now - $LAST_BRIGHTNESS) < 0.03 * $now" && return 0
  LAST_BRIGHTNESS=$now
  return 1
}

for entry in "${MODES[@]}"; do
  IFS='|' read -r name config options hud <<<"$entry"
  e2e_make_run "$E2E_BASE/$E2E_NAME-$name" "$E2E_DATA" "$(printf '[graphics]\ndriver = autowin\n%b\n' "$config")"
  e2e_start_game "$E2E_GAME"
  e2e_wait_log "Entering main game loop." 60
  e2e_find_window
  [ "$hud" = no ] || e2e_wait_live 60
  LAST_BRIGHTNESS=-100
  e2e_poll_shot 60 zone zone_drawn || true  # judged below
  brightness=$(zone_brightness)
  e2e_check "$brightness > 60" "$name: the zone is not drawn (brightness $brightness)"
  [ "$hud" = no ] || [ -n "$(e2e_hud zone Tics)" ] || e2e_fail "$name: no debug overlay"
  e2e_close_window
  e2e_wait_exit 60
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$name: exit status $E2E_STATUS"
  # shellcheck disable=SC2086
  python3 "$E2E_LIB_DIR/check_transcript.py" zone "$E2E_RUN/log.txt" $options || e2e_fail "$name: boot transcript"
  python3 "$E2E_LIB_DIR/check_transcript.py" shutdown "$E2E_RUN/log.txt" || e2e_fail "$name: shutdown transcript"
  echo "ok $name"
done
echo "PASS $E2E_NAME"
