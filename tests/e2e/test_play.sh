#!/usr/bin/env bash
# Plays the zone as a player would: walk, jump (with its sound), fire, spray
# sparks, the four effect keys and the debug world view; quits with Alt+F4.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"
e2e_make_run "$E2E_BASE/$E2E_NAME" "$E2E_DATA" $'[graphics]\ndriver = autowin\ndepth = 32\n'
# The zoom-in, then the fall onto the floor.
e2e_start_standing

# At rest: the player and the blob.
e2e_shot rest
[ "$(e2e_hud rest Objects)" = 2 ] || e2e_fail "expected 2 objects at the start, read '$(e2e_hud rest Objects)'"
x0=$(e2e_hud rest "Player Pos" | cut -d, -f1)

# Walking right scrolls the view by as much as the camera moved.
e2e_hold Right 0.45
# Friction stops the player, then the look-ahead settles: the view has
# scrolled as far as the player's position asks.
e2e_wait_player_still
view_settled() {
  x1=$(e2e_hud walked "Player Pos" | cut -d, -f1)
  shift=$(e2e_screen shift rest "$E2E_RUN/walked.ppm")
  e2e_is "$shift > 0 and abs($shift - max(0, $x1 - 320)) <= 8"
}
x1="" shift=""
# Thirty seconds: a sanitized game beside a busy test run may take long to
# settle.
e2e_poll_shot 30 walked view_settled || true  # judged below
e2e_check "$x1 > $x0 + 60" "the player did not walk right: $x0 -> $x1"
e2e_check "$shift > 0 and abs($shift - max(0, $x1 - 320)) <= 8" "the view scrolled $shift pixels for a player at $x1"

# Space jumps and plays the jump sample (a chirp from 620 to 930 Hz).
mark=$(e2e_sound_mark)
before=$(e2e_sound_share 0 600 950)
jump_heard() {
  after=$(e2e_sound_share "$mark" 600 950)
  e2e_is "$after > 0.5"
}
# A game starved of the processor can miss a short press (its ticks are
# clamped): the press is repeated, never the judgement.
after=""
for attempt in 1 2 3; do
  e2e_hold space 0.15
  e2e_poll 5 jump_heard && break
done
e2e_check "$after > 0.5 and $before < 0.2" "jump sound: share $before before, $after after the press"
# The player lands.
e2e_wait_player_still

# X fires one shot (pressed again if a busy machine let a short shot's
# whole flight pass between two pictures).
objects_are() { [ "$(e2e_hud "$1" Objects)" = "$2" ]; }
fired=no
for attempt in 1 2 3; do
  e2e_hold x 0.15
  if e2e_poll_shot 5 fired objects_are fired 3; then fired=yes; break; fi
done
[ $fired = yes ] || e2e_fail "X did not fire a shot: objects '$(e2e_hud fired Objects)'"

# Z held sprays four sparks a tick.
e2e_down z
sleep 0.7
e2e_shot sparks
e2e_up z
sparks=$(e2e_hud sparks Objects)
e2e_check "$sparks >= 100" "Z held 0.7 s gave only $sparks objects"
# The sparks and the shot expire.
e2e_poll_shot 30 calm objects_are calm 2 ||
  e2e_fail "the sparks and the shot did not expire: objects '$(e2e_hud calm Objects)'"

# The effect keys while they are held.
# Each key is held at least half a second (the trails build up); B and N are
# held until their picture shows, and each effect has gone before the next.
calm=$(e2e_screen colour calm | awk '{print $1+$2+$3}')
brightness() { e2e_screen colour "$1" | awk '{print $1+$2+$3}'; }
effect_shows() {
  case $1 in
    b) e2e_is "$(brightness effect_b) > $calm * 1.25" ;;
    n) [ "$(e2e_screen dark effect_n)" = 0 ] ;;
    *) return 0 ;;
  esac
}
effect_gone() { e2e_is "abs($(brightness after_effect) - $calm) < 0.08 * $calm"; }
for key in c v b n; do
  e2e_down "$key"
  sleep 0.5
  e2e_poll_shot 10 "effect_$key" effect_shows "$key" || true  # judged below
  e2e_up "$key"
  e2e_poll_shot 10 after_effect effect_gone || e2e_fail "effect $key did not end"
done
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
red_calm=$(e2e_screen count calm 255 0 0)
boxes_shown() { e2e_is "$(e2e_screen count debug_world 255 0 0) > 2000"; }
e2e_poll_shot 10 debug_world boxes_shown || true  # judged below
e2e_key d
red_debug=$(e2e_screen count debug_world 255 0 0)
e2e_check "$red_debug > 2000 and $red_calm < 50" "D: $red_calm red pixels before, $red_debug after"

# Alt+F4 quits through the zoom-out and the shutdown.
e2e_alt_f4
e2e_expect_zoom_out
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after Alt+F4"
e2e_check "$(e2e_screen dark zoom_out) > 20000" "no darkening zoom-out after Alt+F4"
python3 "$E2E_LIB_DIR/check_transcript.py" shutdown "$E2E_RUN/log.txt" || e2e_fail "shutdown transcript differs"
echo "PASS $E2E_NAME"
