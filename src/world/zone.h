// The zone grid, the tile table and the tile collision queries.
#pragma once

#include <cstdint>

#include "core/fixmath.h"
#include "world/zone_file.h"

struct BITMAP;
struct RLE_SPRITE;

// The size of the built-in demonstration zone. A zone read from a file has
// its own size (zone_columns x zone_rows).
constexpr int ZONE_COLUMNS = 32;
constexpr int ZONE_ROWS = 16;
constexpr int TILE_SIZE = 128;
constexpr int MAX_TILES = 256;
constexpr int ZONE_CELLS = ZONE_COLUMNS * ZONE_ROWS;
// Room for the largest zone a file may hold.
constexpr int ZONE_MAP_CAPACITY = ZONE_FILE_MAX_CELLS;

struct TileDef {
  uint8_t solid;
  uint8_t coll_top;
  uint8_t coll_bottom;
  uint8_t coll_left;
  uint8_t coll_right;
  uint8_t gfx_top;
  uint8_t gfx_bottom;
  uint8_t gfx_left;
  uint8_t gfx_right;
  uint8_t draw_mode;  // 0 not drawn, 1 blit, 2 masked_blit
  uint8_t slope;      // 0 rectangle, 1..4 diagonal halves
};

// The current zone's size in cells: ZONE_COLUMNS x ZONE_ROWS for the
// built-in zone, 5 x 4 to 255 x 255 for a zone file. Set by set_zone_size.
extern int zone_columns;
extern int zone_rows;

// Column-major: the cell at column c, row r is byte cell_index(c, r); the
// first zone_columns x zone_rows bytes are the map.
extern int8_t zone_map[ZONE_MAP_CAPACITY];

// Whether a cell lies inside the map.
inline bool cell_inside_map(int column, int row) {
  return column >= 0 && column < zone_columns && row >= 0 && row < zone_rows;
}
// The byte of zone_map that holds a cell inside the map.
inline int cell_index(int column, int row) { return column * zone_rows + row; }
// The zone's width and height in pixels.
inline int zone_width_px() { return zone_columns * TILE_SIZE; }
inline int zone_height_px() { return zone_rows * TILE_SIZE; }
extern const int8_t initial_zone_map[ZONE_CELLS];
// A cell of the built-in map, whatever zone is installed.
inline int8_t initial_zone_cell(int column, int row) { return initial_zone_map[column * ZONE_ROWS + row]; }
// Where the built-in zone spawns the player and its blob, in pixels (the
// object's centre).
constexpr int32_t BUILTIN_PLAYER_START_X_PX = 200;
constexpr int32_t BUILTIN_PLAYER_START_Y_PX = 760;
constexpr int32_t BUILTIN_BLOB_START_X_PX = 800;
constexpr int32_t BUILTIN_BLOB_START_Y_PX = 1000;

// Sets the zone's size (clamped to 1 .. 255 each way) and empties every cell.
void set_zone_size(int columns, int rows);
// The built-in demonstration map at its size, ZONE_COLUMNS x ZONE_ROWS, with
// its settings and world0.dat's tile strip.
void install_builtin_zone_map();
// The bytes of the map in use: zone_columns x zone_rows.
inline int zone_cell_count() { return zone_columns * zone_rows; }

// What a zone sets beside its map. The built-in zone's values are the
// defaults; a zone file sets its own.
struct ZoneSettings {
  fixed32 player_reset_x;  // where R (and leaving the map) puts the player, 16.16
  fixed32 player_reset_y;
  fixed32 water_level;     // the water surface each running tick; -1 no water
  bool open_edges;         // objects far outside the map are removed (zone files)
  // A game's reset point lies in another zone: resetting the player asks
  // for a zone change (reset_requested) instead of moving it.
  bool reset_elsewhere;
  bool reset_requested;
};
extern ZoneSettings zone_settings;
// The built-in zone's settings.
void reset_zone_settings();

// The tile pictures of the zone: a zone file's own strip when it has one
// (set_zone_tile_strip), otherwise the tile strip of world0.dat.
BITMAP* zone_tile_strip();
// Uses the given strip (null: back to world0.dat's). The caller owns it.
void set_zone_tile_strip(BITMAP* strip);
extern TileDef tiles[MAX_TILES];
extern int tile_count;

// The tile id at a cell (a signed byte; negative ids name no tile); cells
// outside the map are empty (0).
int8_t zone_cell(int column, int row);
// The definition of the tile at a cell. Cells outside the map and negative
// ids give an empty definition (not solid, no slope).
const TileDef& cell_tile(int column, int row);

// Defines the twelve tiles of the demonstration zone, ids 0 to 11 in order.
void define_demo_tiles();
// Defines the listed tiles in order, each through define_tile.
void define_tiles(const ZoneFileTile* list, int count);
// Appends the next tile (id tile_count) with its collision box in pixels
// 0..127 of the cell and a picture box of the whole square; a 257th
// definition only logs a warning and changes nothing.
void define_tile(uint8_t solid, uint8_t coll_top, uint8_t coll_bottom, uint8_t coll_left,
                 uint8_t coll_right, uint8_t slope, uint8_t draw_mode);
// Trims every picture of the given strip to the box of its visible pixels.
void optimize_tiles_in(BITMAP* strip);
// optimize_tiles_in on the zone's tile strip (zone_tile_strip).
void optimize_tiles();
// Empties the tile table (the program start state; tests).
void reset_tiles();
// The built-in zone's size with every cell empty (the program start state,
// before a zone is loaded).
void reset_zone_map();
// A number that changes whenever zone_map or the tile table differs from what
// the previous call saw, whoever wrote them and however (never 0). Results
// worked out from the map and the tiles stay valid while it stays the same.
// Compares both tables with a copy: call it once per pass, not per object.
uint32_t world_generation();

// ---- What a zone file draws beside the collision layer ----

// The drawn layers of the zone in Tiled's order, bottom first. The built-in
// zone has none: it draws its sky, its tiles, the objects and the water.
struct ZoneLayer {
  uint8_t kind;          // ZONE_LAYER_ of world/zone_file.h
  bool visible;
  uint8_t opacity;       // 255 opaque
  int offset_x;          // pixels
  int offset_y;
  double parallax_x;     // 1.0: moves with the map
  double parallax_y;
  const uint8_t* cells;  // a scenery layer's tile ids, column-major like zone_map
  BITMAP* picture;       // an image layer's picture
  // The same picture made for fast masked drawing with the same pixels: a
  // plain copy when it has no transparent pixel, else its RLE sprite.
  bool picture_opaque;
  RLE_SPRITE* picture_rle;
  bool repeat_x;
  bool repeat_y;
};
extern int zone_layer_count;
extern ZoneLayer zone_layers[ZONE_FILE_MAX_LAYERS];
// The map's parallax origin in pixels.
extern double zone_parallax_origin_x;
extern double zone_parallax_origin_y;
// Whether an image layer takes the place of the built-in sky.
bool zone_has_image_layer();
// Installs a zone file's layers, scenery cells and animations; image layer
// pictures come in pictures[i] for images[i] (owned by the caller).
void install_zone_layers(const ZoneFile& file, BITMAP* const* pictures);
// No layers, no animations: the built-in drawing.
void clear_zone_layers();

// Where each tile id's picture lies: a strip and the left edge of its square
// there. Ids start on the zone's strip (zone_tile_strip) at id * TILE_SIZE.
BITMAP* tile_picture_strip(int id);
int tile_picture_x(int id);
// Ids first_id .. first_id + count - 1 take their pictures from strip (null:
// the zone's strip), the first at x 0.
void set_tile_pictures(int first_id, int count, BITMAP* strip);
// Every id back on the zone's strip at id * TILE_SIZE.
void reset_tile_pictures();
// A sub-bitmap of each id's trimmed picture, for translucent drawing; made by
// prepare_tile_sprites after the trim (null for an empty picture).
BITMAP* tile_sprite(int id);
void prepare_tile_sprites();
// For masked drawing of a zone file's tiles at the masked blit's pixels but
// faster (made by prepare_tile_sprites): whether an id's trimmed picture has
// no transparent pixel (a plain copy draws it), else its RLE sprite (null
// when the id has no sprite).
bool tile_picture_opaque(int id);
RLE_SPRITE* tile_rle_sprite(int id);

// Animated tiles: the tile id whose picture a cell of tile id shows at a
// clock of 60 Hz ticks. animate_tiles fills the table for one frame.
extern uint8_t tile_shown[MAX_TILES];
void animate_tiles(int32_t clock);

// Tile collision queries.
constexpr uint8_t QUERY_OVERLAP = 0;
constexpr uint8_t QUERY_UP = 1;
constexpr uint8_t QUERY_DOWN = 2;
constexpr uint8_t QUERY_LEFT = 3;
constexpr uint8_t QUERY_RIGHT = 4;
constexpr uint8_t QUERY_PUSH_Y = 5;
constexpr uint8_t QUERY_PUSH_X = 6;

// Tests the box (16.16 world coordinates, edges inclusive of the cells they
// reach into) against the solid tiles in one QUERY_ mode. Returns 0 for no
// contact (and for an unknown mode); otherwise QUERY_OVERLAP returns 1 and
// every other mode the resolved coordinate in 16.16: the box centre (y for
// UP, DOWN and PUSH_Y, x for LEFT, RIGHT and PUSH_X) that puts the box one
// unit clear of the tiles it touches.
fixed32 tile_query(fixed32 top, fixed32 bottom, fixed32 left, fixed32 right, uint8_t mode);
// The first cell, row by row from the top left, whose solid tile the box
// touches as a QUERY_OVERLAP of tile_query counts it; false when none does.
bool find_touched_cell(fixed32 top, fixed32 bottom, fixed32 left, fixed32 right, int* column, int* row);
