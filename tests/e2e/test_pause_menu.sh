# The pause menu and the console as a player uses them; quits through QUIT.
source "$(dirname "$0")/common.sh"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n'
e2e_start_game "$E2E_GAME"
e2e_wait_log "Entering main game loop." 60
e2e_find_window
sleep 2
e2e_shot rest
red_minus_blue() { e2e_screen colour "$1" 400 100 640 430 | awk '{print $1 - $3}'; }
green_minus_red() { e2e_screen colour "$1" 400 100 640 430 | awk '{print $2 - $1}'; }
menu_key() { e2e_hold "$1" 0.12; sleep 0.35; }

# Esc: the frozen world tinted orange, the root menu with its cursor.
e2e_key Escape
sleep 1.5  # the dissolve settles on the tinted picture
e2e_shot paused
e2e_check "$(red_minus_blue paused) > $(red_minus_blue rest) + 40" "Esc did not tint the picture orange"
[ -n "$(e2e_hud paused Tics)" ] || e2e_fail "the debug overlay is missing while paused"
menu_key Down
e2e_shot cursor_on_options
# The cursor mark moves from RESUME GAME (x 200, y 272) to OPTIONS (x 232, y 288).
e2e_check "$(e2e_screen differ paused "$E2E_RUN/cursor_on_options.ppm" 200 272 216 288) > 0.1" "the cursor mark did not leave RESUME GAME"
e2e_check "$(e2e_screen differ paused "$E2E_RUN/cursor_on_options.ppm" 232 288 248 304) > 0.1" "the cursor mark did not reach OPTIONS"

# OPTIONS, then DEBUG MODE: the overlay goes away.
menu_key Return
menu_key Return
sleep 0.3
e2e_shot debug_off
[ -z "$(e2e_hud debug_off Tics)" ] || e2e_fail "DEBUG MODE did not remove the debug overlay"

# Esc back to the root menu, Esc again resumes: the tint is gone.
e2e_key Escape
sleep 0.3
e2e_key Escape
sleep 0.8
e2e_shot resumed
e2e_check "abs($(red_minus_blue resumed) - ($(red_minus_blue rest))) < 12" "Esc twice did not resume the live picture"

# The tilde key: the console with the boot log over a dark green tint.
e2e_key grave
sleep 1.5
e2e_shot console
e2e_screen console console >"$E2E_RUN/console.txt"
grep -qF "Game successfully booted!" "$E2E_RUN/console.txt" || e2e_fail "the console does not show the boot log"
grep -qF "Entering main game loop." "$E2E_RUN/console.txt" || e2e_fail "the console does not show the zone log"
e2e_check "$(green_minus_red console) > $(green_minus_red rest) + 10" "the console did not tint the picture dark green"
e2e_key grave
sleep 0.5

# QUIT from the root menu ends the game normally.
e2e_key Escape
sleep 0.5
menu_key Down
menu_key Down
e2e_hold Return 0.12
e2e_expect_zoom_out
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after QUIT"
python3 "$E2E_LIB_DIR/check_transcript.py" shutdown "$E2E_RUN/log.txt" || e2e_fail "shutdown transcript differs"
echo "PASS $E2E_NAME"
