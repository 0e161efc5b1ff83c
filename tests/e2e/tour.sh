set -euo pipefail
# A scripted tour of the zone with real key events, shared by the demo, the
# record-and-replay test and the golden recording: walking, jumps, shots,
# sparks, the effect keys, the reset key, the debug world view, the pause
# menu and the console. Needs lib.sh and a found window (E2E_WID).
# e2e_tour [SHOT_COMMAND]: SHOT_COMMAND NAME is called at the scenes worth a picture.
e2e_tour() {
  local shot=${1:-true}
  "$shot" 01-zone
  e2e_down Right
  sleep 0.6
  e2e_hold space 0.15
  sleep 0.8
  e2e_up Right
  "$shot" 02-walked-right
  e2e_hold x 0.2
  e2e_down z
  sleep 0.8
  "$shot" 03-sparks
  e2e_up z
  e2e_down Right v
  sleep 0.7
  "$shot" 04-blur-effect
  e2e_up Right v
  e2e_down Left c
  sleep 0.5
  e2e_up Left c
  e2e_hold r 0.1
  e2e_key d
  sleep 0.4
  "$shot" 05-debug-world
  e2e_key d
  e2e_key Escape
  sleep 0.6
  "$shot" 06-pause-menu
  e2e_hold Down 0.12
  sleep 0.2
  e2e_hold Return 0.12
  sleep 0.5
  "$shot" 07-options-menu
  e2e_key Escape
  sleep 0.2
  e2e_key Escape
  sleep 0.4
  e2e_key grave
  sleep 0.6
  "$shot" 08-console
  e2e_key grave
  sleep 0.4
}
