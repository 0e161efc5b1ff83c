#include "bench_support.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/boot.h"
#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "input/input.h"
#include "objects/objects.h"
#include "render/render.h"
#include "game/zone_load.h"
#include "world/zone.h"

BITMAP* memory_screen = nullptr;

static int loaded_depth = -1;

static uint64_t placement_state = 1;

// Knuth's 64-bit linear congruential step; the top 31 bits are well mixed.
int bench_random(int range) {
  placement_state = placement_state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<int>((placement_state >> 33) % static_cast<uint64_t>(range));
}

bool start_headless_allegro() { return install_allegro(SYSTEM_NONE, &errno, atexit) == 0; }

int frame_bytes(int depth) { return FRAME_W * FRAME_H * ((depth + 7) / 8); }

static DATAFILE* load_bench_datafile(const char* name) {
  char path[1024];
  std::snprintf(path, sizeof path, "%s%s", PELLIX_BENCH_DATA_DIR, name);
  DATAFILE* data = load_datafile(path);
  if (!data) {
    std::fprintf(stderr, "missing datafile %s (build the pellix_data target)\n", path);
    std::exit(2);
  }
  return data;
}

static void load_media(int depth) {
  DATAFILE** handles[] = {&core_data, &ui_data, &world_data, &actors_data, &audio_data};
  const char* names[] = {"core.dat", "ui.dat", "world0.dat", "actors.dat", "audio.dat"};
  for (int i = 0; i < 5; i++) {
    if (*handles[i]) unload_datafile(*handles[i]);
    *handles[i] = nullptr;
  }
  // As the boot converts: everything, the mask colour kept, dithering on.
  set_color_conversion(0x7FFFFFF);
  // The core palette must be selected before the other files are converted
  // to 8 bits; the other depths use Allegro's default palette, as a fresh
  // graphics mode does (the menu font's glyphs go through it).
  core_data = load_bench_datafile(names[0]);
  if (depth == 8) {
    const RGB* palette = static_cast<const RGB*>(core_data[CORE_PALETTE].dat);
    select_palette(palette);
    build_color_tables(palette);
  } else {
    select_palette(default_palette);
  }
  for (int i = 1; i < 5; i++) *handles[i] = load_bench_datafile(names[i]);
}

static BITMAP* fresh_frame(BITMAP* old) {
  if (old) destroy_bitmap(old);
  BITMAP* frame = create_bitmap(FRAME_W, FRAME_H);
  clear_to_color(frame, makecol(0, 0, 0));
  return frame;
}

void use_bench_media(int depth) {
  set_color_depth(depth);
  if (loaded_depth == depth) return;
  load_media(depth);
  draw_buffer = fresh_frame(draw_buffer);
  world_buffer = fresh_frame(world_buffer);
  effect_buffer = fresh_frame(effect_buffer);
  memory_screen = fresh_frame(memory_screen);
  loaded_depth = depth;
}

void load_bench_zone() {
  reset_object_table();
  reset_tiles();
  reset_controls();
  reset_menus();
  install_builtin_zone_map();
  reset_camera();
  reset_blur_residues();
  reset_shared_flags();
  runtics = 0;
  prepare_zone_gameplay();
  tics = 0;
  pending_ticks = 0;
  game_state = GAME_RUNNING;
  water_level = -1;
  placement_state = 1;
  std::srand(1);
}

void bench_tick() {
  update_activation();
  update_objects();
  update_camera();
}

void run_bench_ticks(int count) {
  for (int i = 0; i < count; i++) bench_tick();
}

int awake_objects() {
  int count = 0;
  for (const GameObject& obj : objects) count += obj.active == SLOT_AWAKE;
  return count;
}

static int free_slots_to_use(int wanted) {
  int room = MAX_OBJECTS - 1 - count_objects();
  return wanted < room ? wanted : room;
}

void spread_sparks_over_zone(int count) {
  int n = free_slots_to_use(count);
  for (int i = 0; i < n; i++) {
    int32_t x = fix_from_px(bench_random(ZONE_COLUMNS * TILE_SIZE));
    int32_t y = fix_from_px(bench_random(ZONE_ROWS * TILE_SIZE));
    GameObject* spark = spawn_object(OBJ_SPARK, x, y);
    if (!spark) return;
    // The speeds of the Z spray: -8 to +8 pixels per tick.
    spark->vx = fix_from_px(bench_random(400) - 200) / 25;
    spark->vy = fix_from_px(bench_random(400) - 200) / 25;
  }
}

void scatter_sparks_in_view(int count) {
  int n = free_slots_to_use(count);
  for (int i = 0; i < n; i++) {
    int32_t x = wrap_add(camera_x, fix_from_px(bench_random(FRAME_W)));
    int32_t y = wrap_add(camera_y, fix_from_px(bench_random(FRAME_H)));
    GameObject* spark = spawn_object(OBJ_SPARK, x, y);
    if (!spark) return;
    spark->x = x;
    spark->y = y;
  }
}

void place_camera(const CameraSpot& spot) {
  camera_x = fix_from_px(spot.x_px);
  camera_y = fix_from_px(spot.y_px);
}

const FrameScene FRAME_SCENES[] = {
    {"live/start", CAMERA_START, 0, 0, 0, false},
    {"live/player_blob", CAMERA_PLAYER_AND_BLOB, 0, 0, 0, false},
    {"live/top_left", CAMERA_TOP_LEFT, 0, 0, 0, false},
    {"live/middle", CAMERA_MIDDLE, 0, 0, 0, false},
    {"live/bottom_right", CAMERA_BOTTOM_RIGHT, 0, 0, 0, false},
    {"effect_C_dissolve_trail", CAMERA_PLAYER_AND_BLOB, KEY_C, 0, 0, false},
    {"effect_V_trans_trail", CAMERA_PLAYER_AND_BLOB, KEY_V, 0, 0, false},
    {"effect_B_add_self", CAMERA_PLAYER_AND_BLOB, KEY_B, 0, 0, false},
    {"effect_N_add_grey", CAMERA_PLAYER_AND_BLOB, KEY_N, 0, 0, false},
    {"paused_menu", CAMERA_PLAYER_AND_BLOB, 0, 0, 0, true},
    {"sparks_1000", CAMERA_PLAYER_AND_BLOB, 0, 1000, 0, false},
    {"sparks_full_table", CAMERA_PLAYER_AND_BLOB, 0, SPARKS_TO_FILL, 0, false},
    {"debug_world", CAMERA_PLAYER_AND_BLOB, 0, 0, VIEW_DEBUG_WORLD, false},
};
const int FRAME_SCENE_COUNT = sizeof FRAME_SCENES / sizeof FRAME_SCENES[0];

void begin_frame_scene(const FrameScene& scene) {
  load_bench_zone();
  // One tick first, as every frame of the game follows one: the blob's pulse
  // lights it (its alpha is 0 until its first tick). The tick moves the
  // camera, so the spot is taken afterwards.
  bench_tick();
  place_camera(scene.camera);
  if (scene.sparks > 0) scatter_sparks_in_view(scene.sparks);
  view_flags |= scene.extra_view_flags;
  if (scene.effect_key) key[scene.effect_key] = 1;
  if (scene.paused) {
    // The first frame of a pause freezes the picture; the frames after it
    // are the ones a paused game keeps drawing.
    game_state = GAME_PAUSE_REQUESTED;
    compose_frame();
  }
}

void end_frame_scene(const FrameScene& scene) {
  if (scene.effect_key) key[scene.effect_key] = 0;
  game_state = GAME_RUNNING;
}
