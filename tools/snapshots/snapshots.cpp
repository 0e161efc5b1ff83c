// Renders the main scenes of the demonstration zone headlessly and saves them
// as BMP pictures, for looking at the renderer's output without a display.
//
//   snapshots <data folder> <output folder> [colour depth]
//
// The depth is 8, 15, 16, 24 or 32 (default 32). The pictures are the live
// world, the debug world view, the logo, the blob, sparks, each blend effect,
// a water surface, the pause menu, the console and frames of the zone
// transition in and out.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "log/log.h"
#include "objects/objects.h"
#include "render/render.h"
#include "game/zone_load.h"
#include "world/zone.h"

constexpr int SNAPSHOT_TRANSITION_EVERY = 10;  // frames between saved transition frames

static const char* output_folder = nullptr;
static int transition_frame = 0;
static const char* transition_name = "";

static void save_snapshot(const char* name, BITMAP* picture) {
  char path[1024];
  std::snprintf(path, sizeof path, "%s/%s.bmp", output_folder, name);
  PALETTE palette;
  get_palette(palette);
  if (save_bitmap(path, picture, palette) != 0) {
    std::fprintf(stderr, "could not write %s\n", path);
    std::exit(1);
  }
  std::printf("wrote %s\n", path);
}

static int parse_depth(int argc, char** argv) {
  int depth = argc > 3 ? std::atoi(argv[3]) : 32;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
    std::fprintf(stderr, "colour depth must be 8, 15, 16, 24 or 32\n");
    std::exit(2);
  }
  return depth;
}

static void load_media(const char* folder, int depth) {
  std::snprintf(data_path, sizeof data_path, "%s/", folder);
  set_color_depth(depth);
  // As the boot converts: every conversion, the mask colour kept (also to 8
  // bits) and dithering.
  set_color_conversion(0x7FFFFFF);
  core_data = open_datafile("core.dat");
  if (depth == 8) {
    const RGB* palette = static_cast<const RGB*>(core_data[CORE_PALETTE].dat);
    set_palette(palette);
    build_color_tables(palette);
  } else {
    // Without a screen no palette is selected; the menu font's 8-bit glyphs
    // go through it, so give them Allegro's default one.
    select_palette(default_palette);
  }
  ui_data = open_datafile("ui.dat");
  world_data = open_datafile("world0.dat");
  actors_data = open_datafile("actors.dat");
  audio_data = open_datafile("audio.dat");
}

static void create_buffers() {
  draw_buffer = create_bitmap(FRAME_W, FRAME_H);
  effect_buffer = create_bitmap(FRAME_W, FRAME_H);
  world_buffer = create_bitmap(FRAME_W, FRAME_H);
  clear_to_color(draw_buffer, makecol(0, 0, 0));
  clear_to_color(effect_buffer, makecol(0, 0, 0));
  clear_to_color(world_buffer, makecol(0, 0, 0));
}

static void load_zone_state() {
  install_builtin_zone_map();
  prepare_zone_gameplay();
  game_state = GAME_RUNNING;
  runtics = 0;
  tics = 0;
}

// A few sparks around the player, as the Z key sprays them.
static void spray_sparks() {
  if (!player) return;
  for (int i = 0; i < 24; i++) {
    GameObject* spark = spawn_object(OBJ_SPARK, player->x + fix_from_px((i % 6) * 14 - 40),
                                     player->y - fix_from_px(40 + (i / 6) * 14));
    if (spark) spark->green = spark->blue = static_cast<uint8_t>(200 - i * 7);
  }
}

static void live_scenes() {
  view_flags = VIEW_LIVE_WORLD | VIEW_DEBUG_HUD;
  compose_frame();
  save_snapshot("live_world", draw_buffer);
  view_flags |= VIEW_DEBUG_WORLD;
  compose_frame();
  save_snapshot("debug_world", draw_buffer);
  view_flags = VIEW_LIVE_WORLD | VIEW_LOGO;
  tics = 100;
  compose_frame();
  save_snapshot("logo", draw_buffer);
  tics = 0;
  view_flags = VIEW_LIVE_WORLD | VIEW_DEBUG_HUD;
}

// The blob's wobbling quad, pulsing through a few colours and light levels,
// with the camera centred on it.
static void blob_scenes() {
  GameObject* blob = nullptr;
  for (GameObject& obj : objects) {
    if (obj.active == SLOT_AWAKE && obj.type == OBJ_BLOB) blob = &obj;
  }
  if (!blob) return;
  int32_t saved_x = camera_x, saved_y = camera_y;
  camera_x = wrap_add(blob->x, -fix_from_px(FRAME_W / 2));
  camera_y = wrap_add(blob->y, -fix_from_px(FRAME_H / 2));
  view_flags = VIEW_LIVE_WORLD;
  const struct {
    int clock;
    uint8_t red, green, blue, alpha;
    const char* name;
  } looks[] = {{0, 255, 0, 0, 255, "blob_plain"},
               {40, 255, 0, 0, 160, "blob_lit_red"},
               {80, 40, 200, 90, 60, "blob_lit_green"}};
  for (const auto& look : looks) {
    runtics = look.clock;
    blob->red = look.red, blob->green = look.green, blob->blue = look.blue, blob->alpha = look.alpha;
    compose_frame();
    save_snapshot(look.name, draw_buffer);
  }
  runtics = 0;
  camera_x = saved_x, camera_y = saved_y;
  view_flags = VIEW_LIVE_WORLD | VIEW_DEBUG_HUD;
}

// Each effect key held for a dozen frames while the camera pans right.
static void effect_scenes() {
  const struct {
    int key;
    const char* name;
  } effects[] = {{KEY_C, "effect_c_dissolve_trail"},
                 {KEY_V, "effect_v_trans_trail"},
                 {KEY_B, "effect_b_add_self"},
                 {KEY_N, "effect_n_add_grey"}};
  view_flags = VIEW_LIVE_WORLD;
  int32_t start_x = camera_x;
  for (const auto& effect : effects) {
    camera_x = start_x;
    compose_frame();
    key[effect.key] = 1;
    player->vx = fix_from_px(6);
    for (int frame = 0; frame < 12; frame++) {
      camera_x = wrap_add(camera_x, fix_from_px(6));
      runtics = runtics + 1;
      compose_frame();
    }
    key[effect.key] = 0;
    player->vx = 0;
    save_snapshot(effect.name, draw_buffer);
  }
  camera_x = start_x;
}

static void water_scene() {
  view_flags = VIEW_LIVE_WORLD;
  water_level = wrap_add(camera_y, fix_from_px(300));
  runtics = 90;
  compose_frame();
  save_snapshot("water", draw_buffer);
  water_level = -1;
}

static void pause_scenes() {
  view_flags = VIEW_LIVE_WORLD | VIEW_DEBUG_HUD;
  game_state = GAME_PAUSE_REQUESTED;
  compose_frame();
  save_snapshot("pause_first_frame", draw_buffer);
  player->vx = fix_from_px(4);
  for (int frame = 0; frame < 30; frame++) compose_frame();
  player->vx = 0;
  save_snapshot("pause_menu", draw_buffer);

  view_flags = VIEW_LIVE_WORLD | VIEW_DEBUG_HUD | VIEW_CONSOLE;
  game_state = GAME_PAUSE_REQUESTED;
  for (int frame = 0; frame < 10; frame++) compose_frame();
  save_snapshot("console", draw_buffer);
  view_flags = VIEW_LIVE_WORLD | VIEW_DEBUG_HUD;
  game_state = GAME_RUNNING;
}

// Stands in for the 60 Hz timer: one tick per wait, and every tenth frame
// of the transition saved.
static void feed_transition_tick() {
  if (transition_frame % SNAPSHOT_TRANSITION_EVERY == 1) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_frame_%02d", transition_name, transition_frame);
    save_snapshot(name, draw_buffer);
  }
  transition_frame++;
  pending_ticks = 1;
}

static void transition_scenes() {
  transition_wait_hook = feed_transition_tick;
  transition_name = "transition_in";
  transition_frame = 0;
  zone_transition(0);
  save_snapshot("transition_in_last", draw_buffer);
  view_flags = VIEW_LIVE_WORLD | VIEW_DEBUG_HUD;
  compose_frame();
  transition_name = "transition_out";
  transition_frame = 0;
  zone_transition(1);
  save_snapshot("transition_out_last", draw_buffer);
  transition_wait_hook = nullptr;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <data folder> <output folder> [colour depth]\n", argv[0]);
    return 2;
  }
  output_folder = argv[2];
  int depth = parse_depth(argc, argv);
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "Allegro did not start\n");
    return 1;
  }
  load_media(argv[1], depth);
  create_buffers();
  load_zone_state();
  log_message("\nSnapshots of the zone at %d bits per pixel.", depth);
  live_scenes();
  blob_scenes();
  spray_sparks();
  compose_frame();
  save_snapshot("sparks", draw_buffer);
  effect_scenes();
  water_scene();
  pause_scenes();
  transition_scenes();
  return 0;
}
END_OF_MAIN()
