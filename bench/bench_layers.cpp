// The layered zone scene: a zone file with an image layer scrolled by
// parallax (repeated sideways) behind everything, two scenery tile layers
// behind the objects (one translucent and offset) and one translucent layer
// in front, the collision layer between them, and forty cells of animated
// tiles in view (twenty in a layer behind, twenty in front), written to a
// temporary folder with its sky picture. Its frame is measured against the
// built-in zone's live frame, and its play counted for allocations.
#include <allegro.h>
#include <loadpng.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "alloc_counter.h"
#include "bench_layers.h"
#include "bench_registry.h"
#include "bench_support.h"
#include "core/boot.h"
#include "core/config.h"
#include "core/fixmath.h"
#include "core/timing.h"
#include "display/present.h"
#include "game/zone_load.h"
#include "objects/objects.h"
#include "render/render.h"
#include "world/zone.h"

constexpr int LAYERS_COLUMNS = 16;
constexpr int LAYERS_ROWS = 8;
constexpr int LAYERS_FLOOR_ROW = 6;
// The camera's corner, in pixels: the view holds columns 1 to 5 and rows 1
// to 4 whole or in part.
constexpr int LAYERS_CAMERA_X = 128;
constexpr int LAYERS_CAMERA_Y = 128;
constexpr int LAYERS_ANIMATED_FIRST_COLUMN = 1;
constexpr int LAYERS_ANIMATED_COLUMNS = 5;
constexpr int LAYERS_ANIMATED_FIRST_ROW = 1;
constexpr int LAYERS_ANIMATED_ROWS = 2;
constexpr int LAYERS_SKY_W = 320;
constexpr int LAYERS_SKY_H = 480;
constexpr int LAYERS_TICKS_PER_FRAME = 10;

// Tile ids of the built-in strip (an imageless tileset uses it): a block for
// the floor and walls, scenery blocks, and the animated tile (its frames run
// through three ids).
constexpr int TILE_BLOCK = 1;
constexpr int TILE_SCENERY = 3;
constexpr int TILE_ANIMATED = 5;

static bool animated_cell(int column, int row, int first_row) {
  return column >= LAYERS_ANIMATED_FIRST_COLUMN && column < LAYERS_ANIMATED_FIRST_COLUMN + LAYERS_ANIMATED_COLUMNS &&
         row >= first_row && row < first_row + LAYERS_ANIMATED_ROWS;
}

// One tile layer's CSV: gid = id + 1, 0 for no tile.
static std::string layer_csv(int (*cell)(int column, int row)) {
  std::ostringstream csv;
  for (int row = 0; row < LAYERS_ROWS; row++) {
    for (int column = 0; column < LAYERS_COLUMNS; column++) {
      const int id = cell(column, row);
      csv << (id ? id + 1 : 0) << (row == LAYERS_ROWS - 1 && column == LAYERS_COLUMNS - 1 ? "" : ",");
    }
    csv << "\n";
  }
  return csv.str();
}

static int collision_cell(int column, int row) {
  const bool wall = column == 0 || column == LAYERS_COLUMNS - 1 || row >= LAYERS_FLOOR_ROW;
  return wall ? TILE_BLOCK : 0;
}
static int far_cell(int column, int row) { return (column + row) % 2 == 0 && row < LAYERS_FLOOR_ROW ? TILE_SCENERY : 0; }
static int near_cell(int column, int row) {
  return animated_cell(column, row, LAYERS_ANIMATED_FIRST_ROW) ? TILE_ANIMATED : 0;
}
static int front_cell(int column, int row) {
  return animated_cell(column, row, LAYERS_ANIMATED_FIRST_ROW + LAYERS_ANIMATED_ROWS) ? TILE_ANIMATED : 0;
}

static void tile_layer(std::ostringstream& map, int id, const char* name, const char* attributes,
                       int (*cell)(int, int)) {
  map << " <layer id=\"" << id << "\" name=\"" << name << "\" width=\"" << LAYERS_COLUMNS << "\" height=\""
      << LAYERS_ROWS << "\"" << attributes << ">\n  <data encoding=\"csv\">\n"
      << layer_csv(cell) << "</data>\n </layer>\n";
}

static std::string layers_map() {
  std::ostringstream map;
  map << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" width=\""
      << LAYERS_COLUMNS << "\" height=\"" << LAYERS_ROWS
      << "\" tilewidth=\"128\" tileheight=\"128\" infinite=\"0\">\n"
         " <tileset firstgid=\"1\" name=\"world\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"12\" "
         "columns=\"0\">\n  <tile id=\""
      << TILE_ANIMATED << "\"><animation><frame tileid=\"" << TILE_ANIMATED
      << "\" duration=\"150\"/><frame tileid=\"" << TILE_ANIMATED + 1 << "\" duration=\"150\"/><frame tileid=\""
      << TILE_ANIMATED + 2 << "\" duration=\"150\"/></animation></tile>\n </tileset>\n"
      << " <imagelayer id=\"1\" name=\"sky\" repeatx=\"1\" repeaty=\"1\" parallaxx=\"0.5\" parallaxy=\"0.5\">\n"
         "  <image source=\"sky.png\" width=\""
      << LAYERS_SKY_W << "\" height=\"" << LAYERS_SKY_H << "\"/>\n </imagelayer>\n";
  tile_layer(map, 2, "far", " offsetx=\"40\" offsety=\"-24\"", far_cell);
  tile_layer(map, 3, "near", "", near_cell);
  tile_layer(map, 4, "tiles", "", collision_cell);
  map << " <objectgroup id=\"5\" name=\"objects\">\n"
         "  <object id=\"1\" name=\"player\" x=\"448\" y=\"700\"><point/></object>\n </objectgroup>\n";
  tile_layer(map, 6, "front", "", front_cell);
  map << "</map>\n";
  return map.str();
}

// A sky of shades of blue, repeated both ways.
static bool write_sky(const std::string& path) {
  BITMAP* sky = create_bitmap_ex(24, LAYERS_SKY_W, LAYERS_SKY_H);
  if (!sky) return false;
  for (int y = 0; y < LAYERS_SKY_H; y++)
    for (int x = 0; x < LAYERS_SKY_W; x++) putpixel(sky, x, y, makecol24(40 + y / 4, 80 + x / 8, 200));
  const bool ok = save_png(path.c_str(), sky, nullptr) == 0;
  destroy_bitmap(sky);
  return ok;
}

bool load_layers_zone() {
  static std::string path;
  if (path.empty()) {
    char pattern[] = "/tmp/pellix-bench-layers-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    const std::string folder = pattern;
    if (!write_sky(folder + "/sky.png")) return false;
    path = folder + "/layers.tmx";
    std::ofstream(path) << layers_map();
  }
  std::snprintf(zone_path, sizeof zone_path, "%s", path.c_str());
  load_bench_zone();
  const bool loaded = reload_zone();
  zone_path[0] = '\0';
  bench_tick();
  camera_x = fix_from_px(LAYERS_CAMERA_X);
  camera_y = fix_from_px(LAYERS_CAMERA_Y);
  return loaded;
}

int64_t check_layers_allocations(int ticks) {
  int64_t total = 0;
  for (int depth : BENCH_DEPTHS) {
    use_bench_media(depth);
    if (!load_layers_zone()) {
      std::printf("  the layered zone did not load\n");
      return 1;
    }
    start_counting_allocations();
    for (int tick = 0; tick < ticks; tick++) {
      runtics.fetch_add(1);
      bench_tick();
      if (tick % LAYERS_TICKS_PER_FRAME == 0) {
        camera_x = fix_from_px(LAYERS_CAMERA_X + tick % 256);
        compose_frame();
        present_double_buffer(memory_screen, FRAME_W, FRAME_H);
      }
    }
    const int64_t count = stop_counting_allocations();
    std::printf("layered zone (3 scenery layers, parallax image layer, %d animated tiles in view), %2d-bit: %d ticks, "
                "%d frames, %lld allocations\n",
                LAYERS_ANIMATED_IN_VIEW, depth, ticks, ticks / LAYERS_TICKS_PER_FRAME, static_cast<long long>(count));
    total += count;
  }
  load_bench_zone();
  return total;
}

static double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Microseconds the quickest of frames frames of the scene took, the
// animation clock moving on: on a busy machine other processes only ever
// lengthen a frame, so the quickest is the scene's own cost.
static double frame_us(bool layered, int frames) {
  if (layered) {
    if (!load_layers_zone()) return -1;
  } else {
    begin_frame_scene(FRAME_SCENES[0]);
  }
  for (int i = 0; i < 10; i++) compose_frame();
  double quickest = 1e30;
  for (int i = 0; i < frames; i++) {
    runtics.fetch_add(1);
    const double start = now_seconds();
    compose_frame();
    quickest = std::min(quickest, now_seconds() - start);
  }
  if (!layered) end_frame_scene(FRAME_SCENES[0]);
  load_bench_zone();
  return quickest * 1e6;
}

constexpr int LAYERS_COMPARISON_ROUNDS = 3;

int run_layers_comparison(int frames) {
  int status = 0;
  for (int depth : {32, 16}) {
    use_bench_media(depth);
    // Alternated rounds, the quickest frame of each scene kept.
    double builtin = 1e30, layered = 1e30;
    for (int round = 0; round < LAYERS_COMPARISON_ROUNDS; round++) {
      builtin = std::min(builtin, frame_us(false, frames));
      layered = std::min(layered, frame_us(true, frames));
    }
    const double ratio = layered / builtin;
    std::printf("%2d-bit: built-in live frame %.0f us, layered zone frame %.0f us, ratio %.2f (at most 2)\n", depth,
                builtin, layered, ratio);
    if (!(ratio <= 2.0)) status = 1;
  }
  return status;
}

static void layers_benchmark(benchmark::State& state, int depth) {
  use_bench_media(depth);
  if (!load_layers_zone()) {
    state.SkipWithError("the layered zone did not load");
    return;
  }
  AllocationWindow window;
  for (auto _ : state) {
    runtics.fetch_add(1);
    compose_frame();
  }
  window.report(state);
  load_bench_zone();
}

void register_layers_benchmarks() {
  for (int depth : BENCH_DEPTHS) {
    char name[64];
    std::snprintf(name, sizeof name, "compose/%d/layers", depth);
    benchmark::RegisterBenchmark(name, layers_benchmark, depth)->Unit(benchmark::kMicrosecond);
  }
}
