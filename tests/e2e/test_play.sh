# Plays the zone as a player would: walk, jump (with its sound), fire, spray
# sparks, the four effect keys and the debug world view; quits with Alt+F4.
source "$(dirname "$0")/common.sh"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n'
e2e_start_game "$E2E_GAME"
e2e_wait_log "Entering main game loop." 60
e2e_find_window
sleep 2  # the zoom-in and the fall onto the floor

# At rest: the player and the blob.
e2e_shot rest
[ "$(e2e_hud rest Objects)" = 2 ] || e2e_fail "expected 2 objects at the start, read '$(e2e_hud rest Objects)'"
x0=$(e2e_hud rest "Player Pos" | cut -d, -f1)

# Walking right scrolls the view by as much as the camera moved.
e2e_hold Right 0.45
sleep 1.2  # friction stops the player and the look-ahead settles
e2e_shot walked
x1=$(e2e_hud walked "Player Pos" | cut -d, -f1)
e2e_check "$x1 > $x0 + 60" "the player did not walk right: $x0 -> $x1"
shift=$(e2e_screen shift rest "$E2E_RUN/walked.ppm")
e2e_check "$shift > 0 and abs($shift - max(0, $x1 - 320)) <= 8" "the view scrolled $shift pixels for a player at $x1"

# Space jumps and plays the jump sample (a chirp from 620 to 930 Hz).
mark=$(e2e_sound_mark)
before=$(e2e_sound_share 0 600 950)
e2e_hold space 0.15
sleep 0.8
after=$(e2e_sound_share "$mark" 600 950)
e2e_check "$after > 0.5 and $before < 0.2" "jump sound: share $before before, $after after the press"
sleep 1

# X fires one shot.
e2e_hold x 0.15
e2e_shot fired
[ "$(e2e_hud fired Objects)" = 3 ] || e2e_fail "X did not fire a shot: objects '$(e2e_hud fired Objects)'"

# Z held sprays four sparks a tick.
e2e_down z
sleep 0.7
e2e_shot sparks
e2e_up z
sparks=$(e2e_hud sparks Objects)
e2e_check "$sparks >= 100" "Z held 0.7 s gave only $sparks objects"
sleep 4.5  # the sparks and the shot expire
e2e_shot calm

# The effect keys while they are held.
for key in c v b n; do
  e2e_down "$key"
  sleep 0.5
  e2e_shot "effect_$key"
  e2e_up "$key"
  sleep 0.3
done
calm=$(e2e_screen colour calm | awk '{print $1+$2+$3}')
b=$(e2e_screen colour effect_b | awk '{print $1+$2+$3}')
e2e_check "$b > $calm * 1.25" "B did not brighten the picture ($calm -> $b)"
dark_calm=$(e2e_screen dark calm)
dark_n=$(e2e_screen dark effect_n)
e2e_check "$dark_calm > 1000 and $dark_n == 0" "N did not lift the dark scene to grey ($dark_calm -> $dark_n dark pixels)"
for key in c v; do
  e2e_check "$(e2e_screen differ calm "$E2E_RUN/effect_$key.ppm") < 0.5" "effect $key wrecked the picture"
done

# D shows the red collision boxes; D again hides them.
e2e_key d
sleep 0.3
e2e_shot debug_world
e2e_key d
red_calm=$(e2e_screen count calm 255 0 0)
red_debug=$(e2e_screen count debug_world 255 0 0)
e2e_check "$red_debug > 2000 and $red_calm < 50" "D: $red_calm red pixels before, $red_debug after"

# Alt+F4 quits through the zoom-out and the shutdown.
e2e_alt_f4
e2e_shot zoom_out
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after Alt+F4"
e2e_check "$(e2e_screen dark zoom_out) > 20000" "no darkening zoom-out after Alt+F4"
python3 "$E2E_LIB_DIR/check_transcript.py" shutdown "$E2E_RUN/log.txt" || e2e_fail "shutdown transcript differs"
echo "PASS $E2E_NAME"
