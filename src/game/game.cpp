// The whole-program sequence. It sits above the subsystems so that none of
// them has to reach up into the ones it drives.
#include "game/game.h"

#include <allegro.h>

#include "core/boot.h"
#include "core/timing.h"
#include "game/demo_run.h"
#include "input/input.h"
#include "render/render.h"
#include "game/zone_load.h"
#include "world/zone.h"

static const LoopStages GAME_LOOP_STAGES = {read_controls, logic_tick, render_played_frame, rest_between_passes,
                                            wait_for_tick};

int run_game() {
  if (!boot_for_play()) return 1;
  load_zone();
  zone_transition(0);
  run_main_loop(GAME_LOOP_STAGES);
  zone_transition(1);
  unload_zone();
  shutdown_engine();
  return 0;
}
