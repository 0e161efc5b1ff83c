/*
 * Starts the engine without window, timers or sound and steps it by hand. Both start functions
 * first reset the engine and seed the generator, then set up either the built-in zone or one
 * loaded from a path. The replay builds on the first of them, feeding recorded input through the
 * controls and logic one tick at a time and comparing digests until one differs.
 */
#include "support/headless_play.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/timing.h"
#include "input/input.h"
#include "input/input_source.h"
#include "input/recording.h"
#include "objects/objects.h"
#include "support/test_support.h"
#include "game/zone_load.h"
#include "world/zone.h"

static void no_sound(int) {}

// A fresh process's engine, seeded as the boot seeds the generator (and
// draws the tagline).
static void start_headless_engine(uint32_t seed) {
  use_test_media(32);
  reset_engine_state();
  // The controls' start state of a fresh process (reset_controls settles
  // them as a read with no key down would).
  active_control = 0;
  key_hold_ticks = 0;
  key_repeat_delay = 0;
  ui_sound_player = no_sound;
  std::srand(seed);
  (void)std::rand();
}

void start_headless_zone(uint32_t seed) {
  start_headless_engine(seed);
  install_builtin_zone_map();
  prepare_zone_gameplay();
  tics = 0;
  pending_ticks = 0;
  game_state = GAME_RUNNING;
}

void start_headless_game(uint32_t seed, const char* zone) {
  start_headless_engine(seed);
  std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
  std::snprintf(zone_path, sizeof zone_path, "%s", zone);
  load_zone();
}

int replay_loaded_recording_headless(void (*tamper)(int tick)) {
  const RecordingHeader& header = loaded_recording_header();
  start_headless_zone(header.seed);
  // Set after the zone start, whose engine reset puts the settings back to their start values.
  limit_fps = header.limit_fps;
  use_vsync = header.use_vsync;
  rewind_playback();
  if (!check_playback_start()) return 0;
  input_mode = INPUT_PLAYBACK;
  int desync = -1;
  bool checked;
  // With no ticks the loop below never compares a digest, so the start state is checked here.
  if (loaded_recording_ticks() == 0 && !check_playback_digest(&checked)) desync = 0;
  TickInput tick;
  while (desync < 0 && next_playback_tick(&tick)) {
    input_play_tick(tick);
    read_controls();
    logic_tick();
    // Runs before the digest check, so a change made here at tick 5 can be reported as 5.
    if (tamper) tamper(playback_ticks_played());
    if (!check_playback_digest(&checked)) desync = playback_ticks_played();
  }
  input_mode = INPUT_LIVE;
  return desync;
}
