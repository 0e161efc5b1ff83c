// Loading the demonstration zone and logging its end. It sits above the
// world and the objects because it fills both.
#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "display/present.h"
#include "log/errors.h"
#include "log/log.h"
#include "objects/objects.h"
#include "game/zone_load.h"
#include "world/zone.h"

constexpr int32_t PLAYER_START_X = 200;
constexpr int32_t PLAYER_START_Y = 760;
constexpr int32_t BLOB_START_X = 800;
constexpr int32_t BLOB_START_Y = 1000;

static void spawn_zone_objects() {
  player = spawn_object(OBJ_WALKER, fix_from_px(PLAYER_START_X), fix_from_px(PLAYER_START_Y));
  spawn_object(OBJ_BLOB, fix_from_px(BLOB_START_X), fix_from_px(BLOB_START_Y));
  // The first frame already shows the player.
  update_camera();
}

void prepare_zone_gameplay() {
  define_demo_tiles();
  optimize_tiles();
  spawn_zone_objects();
}

static void show_loading_picture() {
  RLE_SPRITE* picture = static_cast<RLE_SPRITE*>(ui_data[UI_LOADING_PICTURE].dat);
  acquire_bitmap(draw_buffer);
  clear_to_color(draw_buffer, makecol(0, 0, 0));
  draw_rle_sprite(draw_buffer, picture, FRAME_W / 2 - picture->w / 2, FRAME_H / 2 - picture->h / 2);
  release_bitmap(draw_buffer);
  present_frame(update_mode);
}

void load_zone() {
  std::memcpy(zone_map, initial_zone_map, sizeof zone_map);
  ms_counter = 0;
  log_padded("\n\n___________________\n\nLoading Zone. Please Wait...", LOG_STEP_WIDTH);
  show_loading_picture();

  log_message("\nOpening datafiles...\n");
  world_data = open_datafile("world0.dat");
  actors_data = open_datafile("actors.dat");
  audio_data = open_datafile("audio.dat");
  // There is no music yet: the step only announces itself.
  log_padded("\nPreparing music...", LOG_STEP_WIDTH);

  log_message("\nDefining tiles...");
  define_demo_tiles();
  log_message("\nOptimizing Tiles. This may take a while...");
  optimize_tiles();
  log_padded("\nInitializing gameplay...", LOG_STEP_WIDTH);
  spawn_zone_objects();

  // Ticks counted while loading are not played.
  tics = 0;
  pending_ticks = 0;
  game_state = GAME_RUNNING;
  log_message("Done!\n\nZone loaded in %dms.\n\nEntering main game loop.", ms_counter.load());
}

void unload_zone() {
  char line[LOG_MESSAGE_SIZE];
  std::snprintf(line, sizeof line,
                "\n\n___________________\n\nGame loop ended after %d tics and %d runtics.\nUnloading Zone...",
                tics.load(), runtics.load());
  log_padded(line, LOG_STEP_WIDTH);
  log_message("Done!");
}
