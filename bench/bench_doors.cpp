// Going through a door into a large map: a game of two maps written to a
// temporary folder, a hall of 10 x 5 cells whose door leads into a hall of
// 255 x 255 cells (two tile layers, 64 tiles from an 8192 x 128 PNG strip
// with alpha, 252 items and a door back). change_zone is timed: the map and
// tileset read, the picture decoded and converted to the 32-bit screen
// format, tiles defined and trimmed, objects spawned, markers installed. The
// zoom around it is animation, not loading, and is left out.
#include <allegro.h>
#include <loadpng.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_registry.h"
#include "bench_support.h"
#include "core/config.h"
#include "game/world_game.h"
#include "game/zone_load.h"
#include "objects/objects.h"
#include "progress/progress.h"
#include "world/zone.h"

constexpr int BIG_CELLS = 255;
constexpr int BIG_TILES = 64;  // the tileset picture: a strip of 64 tiles of 128 x 128
constexpr int BIG_TILE_PX = 128;
constexpr int BIG_ITEM_SPACING = 64;  // four items along each floor: 252 in all, the markers' room

static const char* const TILESET =
    " <tileset firstgid=\"1\" name=\"big\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"64\" columns=\"64\">\n"
    "  <image source=\"big.png\" width=\"8192\" height=\"128\"/>\n"
    " </tileset>\n";

// Walls round the edge and a floor every fourth row with a gap; the solid
// cells use tiles 1 to 32 of the set, the background layer 33 to 64.
static bool big_cell_solid(int column, int row) {
  if (column == 0 || row == 0 || column == BIG_CELLS - 1 || row == BIG_CELLS - 1) return true;
  return row % 4 == 0 && (column + row) % 17 != 0;
}

static void write_layer(std::ostream& out, int id, const char* name, bool solid) {
  out << " <layer id=\"" << id << "\" name=\"" << name << "\" width=\"" << BIG_CELLS << "\" height=\"" << BIG_CELLS
      << "\">\n  <data encoding=\"csv\">\n";
  for (int row = 0; row < BIG_CELLS; row++) {
    for (int column = 0; column < BIG_CELLS; column++) {
      const int mix = (column * 7 + row * 13) % (BIG_TILES / 2);
      const int id_here = solid ? (big_cell_solid(column, row) ? 1 + mix : 0) : BIG_TILES / 2 + 1 + mix;
      out << id_here << (row == BIG_CELLS - 1 && column == BIG_CELLS - 1 ? "" : ",");
    }
    out << "\n";
  }
  out << "</data>\n </layer>\n";
}

static std::string big_map() {
  std::ostringstream map;
  map << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" width=\""
      << BIG_CELLS << "\" height=\"" << BIG_CELLS << "\" tilewidth=\"128\" tileheight=\"128\" infinite=\"0\">\n"
      << TILESET;
  // Tiles of the second half are scenery: not solid.
  write_layer(map, 1, "back", false);
  write_layer(map, 2, "tiles", true);
  map << " <objectgroup id=\"3\" name=\"objects\">\n"
         "  <object id=\"1\" name=\"player\" x=\"300\" y=\"400\"><point/></object>\n"
         "  <object id=\"2\" name=\"arrival\" x=\"400\" y=\"400\"><point/></object>\n"
         "  <object id=\"3\" name=\"back\" type=\"door\" x=\"200\" y=\"256\" width=\"128\" height=\"256\">\n"
         "   <properties><property name=\"to\" type=\"file\" value=\"hall.tmx\"/></properties>\n"
         "  </object>\n";
  int id = 4;
  for (int row = 4; row < BIG_CELLS - 1; row += 4) {
    for (int column = 2; column < BIG_CELLS - 1; column += BIG_ITEM_SPACING) {
      map << "  <object id=\"" << id++ << "\" type=\"item\" x=\"" << column * BIG_TILE_PX + 40 << "\" y=\""
          << row * BIG_TILE_PX - 80 << "\" width=\"48\" height=\"48\"/>\n";
    }
  }
  map << " </objectgroup>\n</map>\n";
  return map.str();
}

static const char* const HALL_MAP =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<map version=\"1.8\" orientation=\"orthogonal\" width=\"10\" height=\"5\" tilewidth=\"128\" tileheight=\"128\" "
    "infinite=\"0\">\n"
    " <tileset firstgid=\"1\" name=\"plain\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"2\" columns=\"0\"/>\n"
    " <layer id=\"1\" name=\"tiles\" width=\"10\" height=\"5\">\n  <data encoding=\"csv\">\n"
    "0,0,0,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,0,0,\n"
    "2,2,2,2,2,2,2,2,2,2\n</data>\n </layer>\n"
    " <objectgroup id=\"2\" name=\"objects\">\n"
    "  <object id=\"1\" name=\"player\" x=\"200\" y=\"450\"><point/></object>\n"
    "  <object id=\"2\" name=\"in\" type=\"door\" x=\"600\" y=\"384\" width=\"128\" height=\"128\">\n"
    "   <properties><property name=\"to\" type=\"file\" value=\"big.tmx\"/>"
    "<property name=\"at\" value=\"arrival\"/></properties>\n"
    "  </object>\n"
    " </objectgroup>\n</map>\n";

// Each tile a colour of its own, with a transparent corner (alpha 0) so
// that the conversion's transparency test has work to do.
static bool write_big_tileset(const std::string& path) {
  BITMAP* picture = create_bitmap_ex(32, BIG_TILES * BIG_TILE_PX, BIG_TILE_PX);
  if (!picture) return false;
  for (int y = 0; y < picture->h; y++) {
    for (int x = 0; x < picture->w; x++) {
      const int tile = x / BIG_TILE_PX;
      const bool corner = x % BIG_TILE_PX < 24 && y % BIG_TILE_PX < 24;
      _putpixel32(picture, x, y,
                  makeacol32(tile * 4, 255 - tile * 3, (x ^ y) & 0xFF, corner ? 0 : 255));
    }
  }
  const bool saved = save_png(path.c_str(), picture, nullptr) == 0;
  destroy_bitmap(picture);
  return saved;
}

static std::string door_game_folder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  char pattern[] = "/tmp/pellix-bench-doors-XXXXXX";
  if (!mkdtemp(pattern)) return "";
  const std::string made = pattern;
  std::ofstream(made + "/doors.world")
      << "{\"maps\": [{\"fileName\": \"hall.tmx\", \"x\": 0, \"y\": 0}], \"type\": \"world\"}\n";
  std::ofstream(made + "/hall.tmx") << HALL_MAP;
  std::ofstream(made + "/big.tmx") << big_map();
  if (!write_big_tileset(made + "/big.png")) return "";
  folder = made;
  return folder;
}

// The game started in the hall; the map number of the big hall, or -1.
static int start_door_game() {
  const std::string folder = door_game_folder();
  if (folder.empty()) return -1;
  use_bench_media(32);
  std::snprintf(zone_path, sizeof zone_path, "%s/doors.world", folder.c_str());
  load_bench_zone();
  game_saves_enabled = false;
  start_world_game();
  if (!reload_zone()) return -1;
  for (int map = 0; map < game_map_count(); map++)
    if (std::strstr(game_map_path(map), "big.tmx")) return map;
  return -1;
}

static void door_load_benchmark(benchmark::State& state) {
  const int big = start_door_game();
  if (big < 0) {
    state.SkipWithError("the door game did not load");
    return;
  }
  const ZoneCarry into_big = {big, fix_from_px(400), fix_from_px(400), 0, 0};
  const ZoneCarry into_hall = {0, fix_from_px(200), fix_from_px(450), 0, 0};
  bool loaded = true;
  for (auto _ : state) {
    loaded = change_zone(into_big) && loaded;
    state.PauseTiming();
    loaded = loaded && zone_columns == BIG_CELLS && zone_rows == BIG_CELLS;
    loaded = change_zone(into_hall) && loaded;
    state.ResumeTiming();
  }
  if (!loaded) state.SkipWithError("a zone change failed");
  reset_zone_loading();
  zone_path[0] = '\0';
}

void register_door_benchmark() {
  benchmark::RegisterBenchmark("door_load/255x255", door_load_benchmark)->Unit(benchmark::kMillisecond);
}
