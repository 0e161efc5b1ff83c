// Writes the built-in zone as files the Tiled map editor opens, next to the
// datafiles, so that a user starts a zone of their own from the demo zone:
//
//   zone_export <data folder>
//
// tiles.png   the engine's tile strip from world0.dat, square 0 included, so
//             that a tile's local id in the tileset is its engine tile id;
// tiles.tsx   the tileset: that picture, magenta as its transparent colour,
//             and the engine's definition of every demo tile as properties;
// zone0.tmx   the built-in map, its tile layer and the player and blob spawns.
#include <allegro.h>
#include <loadpng.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/datafiles.h"
#include "world/zone.h"

constexpr int EXPORT_PATH_SIZE = 1024;

static const char* export_folder = "";

static void fail(const char* what, const char* path) {
  std::fprintf(stderr, "zone_export: %s %s\n", what, path);
  std::exit(1);
}

static void folder_path(char* path, const char* name) {
  std::snprintf(path, EXPORT_PATH_SIZE, "%s/%s", export_folder, name);
}

static FILE* open_output(const char* name) {
  char path[EXPORT_PATH_SIZE];
  folder_path(path, name);
  FILE* file = std::fopen(path, "w");
  if (!file) fail("cannot write", path);
  return file;
}

static void close_output(FILE* file, const char* name) {
  char path[EXPORT_PATH_SIZE];
  folder_path(path, name);
  if (std::ferror(file) || std::fclose(file) != 0) fail("cannot write", path);
  std::printf("wrote %s\n", path);
}

static BITMAP* load_tile_strip() {
  char path[EXPORT_PATH_SIZE];
  folder_path(path, "world0.dat");
  world_data = load_datafile(path);
  if (!world_data) fail("cannot read", path);
  return static_cast<BITMAP*>(world_data[WORLD_TILE_STRIP].dat);
}

// Saved as 24-bit RGB: a 32-bit bitmap would be written with its unused top
// byte as alpha, which makes every pixel transparent. Magenta stays the mask
// colour, and the tileset names it as the transparent one.
static void write_strip_picture(BITMAP* strip) {
  BITMAP* rgb = create_bitmap_ex(24, strip->w, strip->h);
  if (!rgb) fail("out of memory for", "tiles.png");
  blit(strip, rgb, 0, 0, 0, 0, strip->w, strip->h);
  char path[EXPORT_PATH_SIZE];
  folder_path(path, "tiles.png");
  if (save_png(path, rgb, nullptr) != 0) fail("cannot write", path);
  destroy_bitmap(rgb);
  std::printf("wrote %s\n", path);
}

static void write_tile_properties(FILE* tsx, int id) {
  const TileDef& t = tiles[id];
  const struct {
    const char* name;
    int value;
  } numbers[] = {{"coll_top", t.coll_top},   {"coll_bottom", t.coll_bottom}, {"coll_left", t.coll_left},
                 {"coll_right", t.coll_right}, {"slope", t.slope},             {"draw_mode", t.draw_mode}};
  std::fprintf(tsx, " <tile id=\"%d\">\n  <properties>\n", id);
  std::fprintf(tsx, "   <property name=\"solid\" type=\"bool\" value=\"%s\"/>\n", t.solid ? "true" : "false");
  for (const auto& number : numbers) {
    std::fprintf(tsx, "   <property name=\"%s\" type=\"int\" value=\"%d\"/>\n", number.name, number.value);
  }
  std::fprintf(tsx, "  </properties>\n </tile>\n");
}

static void write_tileset(const BITMAP* strip) {
  int count = strip->w / TILE_SIZE;
  FILE* tsx = open_output("tiles.tsx");
  std::fprintf(tsx, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(tsx,
               "<tileset version=\"1.8\" name=\"tiles\" tilewidth=\"%d\" tileheight=\"%d\" tilecount=\"%d\" "
               "columns=\"%d\">\n",
               TILE_SIZE, TILE_SIZE, count, count);
  std::fprintf(tsx, " <image source=\"tiles.png\" trans=\"ff00ff\" width=\"%d\" height=\"%d\"/>\n", strip->w,
               TILE_SIZE);
  // Only the tiles the built-in zone defines carry a definition.
  for (int id = 0; id < tile_count && id < count; id++) write_tile_properties(tsx, id);
  std::fprintf(tsx, "</tileset>\n");
  close_output(tsx, "tiles.tsx");
}

// Tiled's global id of a cell: the tileset starts at 1, and id 0 (and the
// ids that read negative, which name no tile) is an empty cell.
static int cell_gid(int column, int row) {
  int id = initial_zone_cell(column, row);
  return id > 0 ? id + 1 : 0;
}

// Rows top to bottom, each a line of columns left to right, as Tiled writes CSV.
static void write_tile_layer(FILE* tmx) {
  std::fprintf(tmx, " <layer id=\"1\" name=\"tiles\" width=\"%d\" height=\"%d\">\n  <data encoding=\"csv\">\n",
               ZONE_COLUMNS, ZONE_ROWS);
  for (int r = 0; r < ZONE_ROWS; r++) {
    for (int c = 0; c < ZONE_COLUMNS; c++) {
      bool last = r == ZONE_ROWS - 1 && c == ZONE_COLUMNS - 1;
      std::fprintf(tmx, "%d%s", cell_gid(c, r), last ? "" : ",");
    }
    std::fprintf(tmx, "\n");
  }
  std::fprintf(tmx, "</data>\n </layer>\n");
}

static void write_spawns(FILE* tmx) {
  std::fprintf(tmx, " <objectgroup id=\"2\" name=\"objects\">\n");
  std::fprintf(tmx, "  <object id=\"1\" name=\"player\" type=\"player\" x=\"%d\" y=\"%d\">\n   <point/>\n  </object>\n",
               BUILTIN_PLAYER_START_X_PX, BUILTIN_PLAYER_START_Y_PX);
  std::fprintf(tmx, "  <object id=\"2\" name=\"blob\" type=\"blob\" x=\"%d\" y=\"%d\">\n   <point/>\n  </object>\n",
               BUILTIN_BLOB_START_X_PX, BUILTIN_BLOB_START_Y_PX);
  std::fprintf(tmx, " </objectgroup>\n");
}

static void write_map() {
  FILE* tmx = open_output("zone0.tmx");
  std::fprintf(tmx, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(tmx,
               "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"%d\" "
               "height=\"%d\" tilewidth=\"%d\" tileheight=\"%d\" infinite=\"0\" nextlayerid=\"3\" "
               "nextobjectid=\"3\">\n",
               ZONE_COLUMNS, ZONE_ROWS, TILE_SIZE, TILE_SIZE);
  std::fprintf(tmx, " <tileset firstgid=\"1\" source=\"tiles.tsx\"/>\n");
  write_tile_layer(tmx);
  write_spawns(tmx);
  std::fprintf(tmx, "</map>\n");
  close_output(tmx, "zone0.tmx");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zone_export <data folder>\n");
    return 2;
  }
  export_folder = argv[1];
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) fail("cannot start Allegro", "");
  set_color_depth(32);
  set_color_conversion(COLORCONV_TOTAL);
  BITMAP* strip = load_tile_strip();
  define_demo_tiles();
  write_strip_picture(strip);
  write_tileset(strip);
  write_map();
  unload_datafile(world_data);
  return 0;
}
