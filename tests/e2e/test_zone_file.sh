#!/usr/bin/env bash
# Playing a zone file made in Tiled: the built-in zone's Tiled copy with the
# player moved, played from [engine] zone; F5 with a broken file keeps the
# zone, F5 with a sound one restarts in it; a file that cannot be read stops
# the boot with exit status 1 and names file and problem.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

CONFIG=$'[graphics]\ndriver = autowin\ndepth = 32\n[engine]\nzone = zones/zone0.tmx\n'

# Copies the built Tiled files into the run folder, the player at x = $1.
copy_zone() {
  mkdir -p "$E2E_RUN/zones"
  cp "$E2E_DATA/tiles.tsx" "$E2E_DATA/tiles.png" "$E2E_RUN/zones/"
  sed "s/name=\"player\"\\(.*\\) x=\"200\"/name=\"player\"\\1 x=\"$1\"/" "$E2E_DATA/zone0.tmx" >"$E2E_RUN/zones/zone0.tmx"
  grep -q "x=\"$1\"" "$E2E_RUN/zones/zone0.tmx" || e2e_fail "the player was not moved in the copy of zone0.tmx"
}

# The player's x in the overlay once it stands still.
player_x() {
  e2e_wait_player_still 60
  e2e_player_pos still | cut -d, -f1
}

e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" "$CONFIG"
copy_zone 600
e2e_start_game "$E2E_GAME"
e2e_wait_log "Entering main game loop." 60
e2e_log_has $'\nReading zone zones/zone0.tmx...\nDefining tiles...' || e2e_fail "no zone-file step in the log"
e2e_find_window
e2e_wait_live 60
x=$(player_x)
[ "$x" = "600" ] || e2e_fail "the player starts at x $x, not at the file's 600"

# A broken file: the zone stays and says why.
printf '<map orientation="isometric"' >"$E2E_RUN/zones/zone0.tmx"
e2e_key F5
e2e_wait_log "The current zone stays." 60
e2e_log_has "Reloading zone..." || e2e_fail "no reload line"
e2e_wait_live 60

# A sound file: play restarts in it.
copy_zone 900
e2e_key F5
e2e_wait_log "zones/zone0.tmx: 32 x 16 cells, 12 tiles, 1 blob." 60
e2e_wait_live 60
x=$(player_x)
[ "$x" = "900" ] || e2e_fail "after F5 the player is at x $x, not at the file's 900"
e2e_close_window
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after closing"
echo "ok reload"

# A file that is not there stops the boot.
e2e_make_run "$E2E_BASE/$E2E_NAME-missing" "$E2E_DATA" "${CONFIG/zone0.tmx/none.tmx}"
e2e_start_game "$E2E_GAME"
e2e_dismiss_message_boxes
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 1 ] || e2e_fail "missing zone file: exit status $E2E_STATUS, expected 1"
e2e_log_has "Fatal error: Can't load the zone zones/none.tmx: cannot read 'zones/none.tmx'!" ||
  e2e_fail "missing zone file: $(tail -c 300 "$E2E_RUN/log.txt")"
e2e_log_has "Entering main game loop." && e2e_fail "missing zone file: the game started anyway"
echo "ok missing file"
echo "PASS $E2E_NAME"
