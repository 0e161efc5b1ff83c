// The zone grid, the built-in demonstration map and the tile table.
#include <allegro.h>

#include <cstring>

#include "core/datafiles.h"
#include "log/log.h"
#include "world/zone.h"

int zone_columns = ZONE_COLUMNS;
int zone_rows = ZONE_ROWS;
int8_t zone_map[ZONE_MAP_CAPACITY];

// One line per column, rows 0 (top) to 15 (bottom). The frame of the world
// (row 0, row 15, column 0, column 31) is solid everywhere.
const int8_t initial_zone_map[ZONE_CELLS] = {
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // column 0
     1,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  0,  0,  0,  0,  1,  // column 1
     1,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  0,  0,  0,  0,  1,  // column 2
     1,  0,  0,  1,  0,  0,  0,  0,  0,  1,  1,  0,  0,  0,  0,  1,  // column 3
     1,  0,  0,  8,  0,  0,  0,  0,  0,  8,  1,  0,  0,  0,  0,  1,  // column 4
     1,  0,  0,  9,  0,  0,  0,  0,  0,  0,  1,  0,  0,  2,  0,  1,  // column 5
     1,  0,  0,  1,  0,  0,  0,  0,  0,  0,  1,  0,  1,  2,  0,  1,  // column 6
     1,  0,  0,  1,  1,  0,  0,  0,  0,  9,  1,  0,  1,  0,  0,  1,  // column 7
     1,  0,  0,  8,  1, 11,  0,  0,  9,  1,  1,  0,  0,  0,  0,  1,  // column 8
     1,  0,  0,  0,  8,  1,  0,  9,  1,  1,  1,  1,  0,  0,  0,  1,  // column 9
     1,  0,  8,  0,  0,  0,  0,  1,  1,  1,  0,  0,  0,  1,  0,  1,  // column 10
     1,  0,  0,  0,  0,  0,  2,  1,  1, 10,  9,  1,  0,  0,  0,  1,  // column 11
     1,  0,  9,  0,  0,  2,  1,  1, 10,  0,  1,  1,  0,  0,  0,  1,  // column 12
     1,  0,  0,  0,  0,  0,  1,  1,  0,  0,  8,  1,  0,  0,  0,  1,  // column 13
     1,  0, 10,  0,  0,  0,  0,  0,  0,  0,  0,  1,  0,  0,  0,  1,  // column 14
     1,  0,  0,  0,  0,  0,  1,  0,  0,  0,  9,  1,  0,  0,  0,  1,  // column 15
     1,  0, 11,  0,  0,  9,  1,  0,  0,  0,  1,  1,  0,  0,  0,  1,  // column 16
     1,  0,  0,  0,  0,  0,  1,  0,  0,  0,  8,  1,  0,  0,  0,  1,  // column 17
     1,  0,  0,  0,  0,  0,  1,  0,  0,  0,  0,  1,  0,  1,  0,  1,  // column 18
     1,  0,  0,  0,  0,  8,  1,  0,  0,  0,  9,  1,  0,  0,  0,  1,  // column 19
     1,  0,  0,  0,  0,  0,  1,  0,  0,  0,  0,  1,  0,  0,  0,  1,  // column 20
     1,  0,  0,  0,  1,  0,  1,  0,  0,  0,  0,  1,  0,  2,  0,  3,  // column 21
     1,  0,  0,  7,  7,  0,  0,  0,  0,  0,  9,  1,  0,  2,  0,  1,  // column 22
     1,  0,  8,  1,  5,  0,  0,  0,  0,  9,  1,  1,  0,  0,  0,  2,  // column 23
     1,  0,  8,  1,  4,  0,  0,  0,  9,  1,  1,  0,  0,  0,  0,  1,  // column 24
     1,  0,  0,  1,  0,  0,  0,  9,  1,  1,  5,  0,  0,  0,  0,  2,  // column 25
     1,  0,  0,  1,  0,  0,  9,  1,  1,  1,  1,  0,  0,  0,  0,  1,  // column 26
     1,  0,  0,  0,  0,  9,  1,  1,  0,  0,  6,  0,  0,  0,  0,  1,  // column 27
     1,  0,  0,  0,  9,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  // column 28
     1,  0,  0,  9,  1,  1,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  // column 29
     1,  0,  9,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  // column 30
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  // column 31
};

void set_zone_size(int columns, int rows) {
  zone_columns = columns < 1 ? 1 : (columns > ZONE_FILE_MAX_COLUMNS ? ZONE_FILE_MAX_COLUMNS : columns);
  zone_rows = rows < 1 ? 1 : (rows > ZONE_FILE_MAX_ROWS ? ZONE_FILE_MAX_ROWS : rows);
  std::memset(zone_map, 0, sizeof zone_map);
}

static void use_builtin_settings();

void install_builtin_zone_map() {
  set_zone_size(ZONE_COLUMNS, ZONE_ROWS);
  std::memcpy(zone_map, initial_zone_map, sizeof initial_zone_map);
  use_builtin_settings();
}

// The built-in zone's player reset point: (200, 700) pixels.
constexpr fixed32 BUILTIN_RESET_X = 200 * FIX_ONE;
constexpr fixed32 BUILTIN_RESET_Y = 700 * FIX_ONE;

ZoneSettings zone_settings = {BUILTIN_RESET_X, BUILTIN_RESET_Y, -1, false, false, false};

void reset_zone_settings() { zone_settings = ZoneSettings{BUILTIN_RESET_X, BUILTIN_RESET_Y, -1, false, false, false}; }

static BITMAP* own_tile_strip = nullptr;

BITMAP* zone_tile_strip() {
  if (own_tile_strip) return own_tile_strip;
  return static_cast<BITMAP*>(world_data[WORLD_TILE_STRIP].dat);
}

void set_zone_tile_strip(BITMAP* strip) { own_tile_strip = strip; }

static void use_builtin_settings() {
  reset_zone_settings();
  set_zone_tile_strip(nullptr);
  reset_tile_pictures();
  clear_zone_layers();
}

TileDef tiles[MAX_TILES];
int tile_count = 0;

// Stands in for cells outside the map and for ids the table cannot hold.
static const TileDef EMPTY_TILE = {};

int8_t zone_cell(int column, int row) { return cell_inside_map(column, row) ? zone_map[cell_index(column, row)] : 0; }

const TileDef& cell_tile(int column, int row) {
  int8_t id = zone_cell(column, row);
  // Ids are read as signed bytes; a negative one names no slot of the table.
  if (id < 0) return EMPTY_TILE;
  return tiles[id];
}

// The twelve tiles of the demonstration zone, ids 0 to 11 in order.
static const ZoneFileTile ZONE_TILES[] = {
    {0, 0, 0, 0, 0, 0, 0},      // empty
    {1, 0, 127, 0, 127, 0, 1},  // full block
    {1, 64, 127, 0, 127, 0, 1}, // lower half block
    {1, 0, 63, 0, 127, 0, 1},   // upper half block
    {1, 0, 127, 0, 127, 0, 1},  // full block
    {1, 0, 127, 0, 63, 0, 1},   // left half block
    {1, 0, 127, 64, 127, 0, 1}, // right half block
    {1, 0, 127, 0, 127, 0, 1},  // full block
    {1, 0, 127, 0, 127, 2, 2},  // floor falling toward +x
    {1, 0, 127, 0, 127, 1, 2},  // floor rising toward +x
    {1, 0, 127, 0, 127, 4, 2},  // ceiling
    {1, 0, 127, 0, 127, 3, 2},  // ceiling
};

void define_tiles(const ZoneFileTile* list, int count) {
  for (int i = 0; i < count; i++) {
    const ZoneFileTile& t = list[i];
    define_tile(t.solid, t.coll_top, t.coll_bottom, t.coll_left, t.coll_right, t.slope, t.draw_mode);
  }
}

void define_demo_tiles() { define_tiles(ZONE_TILES, static_cast<int>(sizeof ZONE_TILES / sizeof ZONE_TILES[0])); }

void define_tile(uint8_t solid, uint8_t coll_top, uint8_t coll_bottom, uint8_t coll_left,
                 uint8_t coll_right, uint8_t slope, uint8_t draw_mode) {
  if (tile_count == MAX_TILES) {
    log_message("WARNING: Can't define more than %d tiles!", MAX_TILES);
    return;
  }
  TileDef& tile = tiles[tile_count];
  tile = TileDef{};
  tile.solid = solid;
  tile.coll_top = coll_top;
  tile.coll_bottom = coll_bottom;
  tile.coll_left = coll_left;
  tile.coll_right = coll_right;
  tile.slope = slope;
  tile.draw_mode = draw_mode;
  // Until the trim measures the picture, all of it is drawn.
  tile.gfx_top = 0;
  tile.gfx_bottom = TILE_SIZE - 1;
  tile.gfx_left = 0;
  tile.gfx_right = TILE_SIZE - 1;
  tile_count++;
}

// Measures the visible pixels of one 128 x 128 picture of the strip. A picture
// without any keeps the empty box 255, 0, 255, 0.
// Whether the pixel at (x, y) of the strip is not the mask colour: 32-bit
// memory bitmaps (a zone's own strips on a 32-bit screen, the large ones)
// are read in place rather than through a call a pixel.
static bool tile_pixel_visible(BITMAP* strip, bool direct_32, int mask, int x, int y) {
  if (direct_32) return reinterpret_cast<const uint32_t*>(strip->line[y])[x] != static_cast<uint32_t>(mask);
  return getpixel(strip, x, y) != mask;
}

static void trim_tile_picture(BITMAP* strip, int left, int id) {
  const bool direct_32 = bitmap_color_depth(strip) == 32 && is_memory_bitmap(strip);
  TileDef& tile = tiles[id];
  tile.gfx_top = 255;
  tile.gfx_bottom = 0;
  tile.gfx_left = 255;
  tile.gfx_right = 0;
  int mask = bitmap_mask_color(strip);
  // Rows below a short strip are not part of the picture (getpixel would
  // report them as -1, which is not the mask colour).
  int rows = strip->h < TILE_SIZE ? strip->h : TILE_SIZE;
  bool content_seen = false;
  for (int j = 0; j < rows; j++) {
    bool row_visible = false;
    for (int k = 0; k < TILE_SIZE; k++) {
      if (!tile_pixel_visible(strip, direct_32, mask, left + k, j)) continue;
      row_visible = true;
      if (k < tile.gfx_left) tile.gfx_left = static_cast<uint8_t>(k);
      if (k > tile.gfx_right) tile.gfx_right = static_cast<uint8_t>(k);
    }
    if (!row_visible) continue;
    if (!content_seen) tile.gfx_top = static_cast<uint8_t>(j);
    content_seen = true;
    tile.gfx_bottom = static_cast<uint8_t>(j);
  }
}

void optimize_tiles_in(BITMAP* strip) {
  int pictures = strip->w / TILE_SIZE;
  // The table has room for MAX_TILES pictures; the rest of a wider strip is
  // never drawn.
  if (pictures > MAX_TILES) pictures = MAX_TILES;
  for (int id = 0; id < pictures; id++) trim_tile_picture(strip, id * TILE_SIZE, id);
}

// Each id's picture where it lies (on the zone's strip, id * TILE_SIZE, for
// the built-in zone: as optimize_tiles_in on that strip).
void optimize_tiles() {
  for (int id = 0; id < MAX_TILES; id++) {
    BITMAP* strip = tile_picture_strip(id);
    const int left = tile_picture_x(id);
    if (left + TILE_SIZE <= strip->w) trim_tile_picture(strip, left, id);
  }
}

void reset_tiles() {
  std::memset(tiles, 0, sizeof tiles);
  tile_count = 0;
}

void reset_zone_map() {
  set_zone_size(ZONE_COLUMNS, ZONE_ROWS);
  use_builtin_settings();
}

// The map, its size and the tile table as world_generation last saw them.
// They start like the tables themselves.
static int8_t seen_zone_map[ZONE_MAP_CAPACITY];
static int seen_columns = ZONE_COLUMNS;
static int seen_rows = ZONE_ROWS;
static TileDef seen_tiles[MAX_TILES];
static uint32_t generation = 1;

uint32_t world_generation() {
  const size_t cells = static_cast<size_t>(zone_cell_count());
  const bool size_same = seen_columns == zone_columns && seen_rows == zone_rows;
  const bool map_same = size_same && std::memcmp(seen_zone_map, zone_map, cells) == 0;
  const bool tiles_same = std::memcmp(seen_tiles, tiles, sizeof tiles) == 0;
  if (map_same && tiles_same) return generation;
  seen_columns = zone_columns;
  seen_rows = zone_rows;
  std::memcpy(seen_zone_map, zone_map, cells);
  std::memcpy(seen_tiles, tiles, sizeof tiles);
  generation++;
  if (generation == 0) generation = 1;
  return generation;
}
