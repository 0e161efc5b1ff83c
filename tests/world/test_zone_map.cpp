// The built-in map, the tile table and the trim of tile pictures.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "log/log.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/zone.h"

namespace {

// Checks the built-in map, cell and tile lookup, the tile table, the trimming of picture boxes and
// the world generation counter. The tests work on global state, so the fixture resets the engine
// before each one and tile ids start from 0 again. Most tests build a small world with put_tile or
// define_tile, call one engine function and read the globals back. The trim tests draw their own
// strips, and the generation tests run a table of writes against the counter.
class ZoneMap : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine_state(); }
};

// Cells are stored column after column: column 12, row 2 is 12 * 16 + 2 = 194.
int initial_cell(int column, int row) { return initial_zone_map[column * ZONE_ROWS + row]; }

// The expected counts add up to 512, which is 32 columns of 16 rows, so an id that is not listed
// fails the comparison too.
TEST_F(ZoneMap, InitialMapHoldsTheDocumentedTileCounts) {
  std::map<int, int> counts;
  for (int8_t id : initial_zone_map) counts[id]++;
  const std::map<int, int> expected = {{0, 295}, {1, 169}, {9, 18}, {8, 10}, {2, 8}, {10, 3},
                                       {11, 2},  {7, 2},   {5, 2},  {3, 1},  {4, 1}, {6, 1}};
  EXPECT_EQ(counts, expected);
}

TEST_F(ZoneMap, InitialMapIsColumnMajorWithASolidFrame) {
  EXPECT_EQ(initial_zone_map[194], 9);  // column 12, row 2
  EXPECT_EQ(initial_cell(10, 2), 8);
  EXPECT_EQ(initial_cell(12, 2), 9);
  EXPECT_EQ(initial_cell(14, 2), 10);
  EXPECT_EQ(initial_cell(16, 2), 11);
  EXPECT_EQ(initial_cell(21, 15), 3);
  EXPECT_EQ(initial_cell(27, 10), 6);
  for (int column = 0; column < ZONE_COLUMNS; column++) {
    EXPECT_EQ(initial_cell(column, 0), 1) << column;
    // The bottom row need only be non-empty: column 21 holds id 3 there, not 1.
    EXPECT_NE(initial_cell(column, 15), 0) << column;
  }
  for (int row = 0; row < ZONE_ROWS; row++) {
    EXPECT_EQ(initial_cell(0, row), 1) << row;
    EXPECT_EQ(initial_cell(31, row), 1) << row;
  }
}

TEST_F(ZoneMap, CellsOutsideTheMapAreEmptyWithoutSlope) {
  // Every real cell is made a slope, so a wrong lookup shows. Column 0, row 16 would give index
  // 16, which is column 1, row 0; checking only the index would let it through, so each coordinate
  // needs its own range check.
  std::memset(zone_map, TILE_FLOOR_RISING, sizeof zone_map);
  define_demo_tiles();
  const int outside[][2] = {{-1, 0}, {0, -1}, {32, 0}, {0, 16}, {-100000, 5}, {5, 1 << 30}};
  for (const auto& cell : outside) {
    EXPECT_EQ(zone_cell(cell[0], cell[1]), 0);
    EXPECT_EQ(cell_tile(cell[0], cell[1]).solid, 0);
    EXPECT_EQ(cell_tile(cell[0], cell[1]).slope, 0);
  }
  EXPECT_EQ(zone_cell(31, 15), TILE_FLOOR_RISING);
  EXPECT_EQ(cell_tile(31, 15).slope, 1);
}

// The map hands back the raw negative id, while the tile lookup must not use it as an index and
// answers with an empty tile.
TEST_F(ZoneMap, NegativeTileIdsNameNoTile) {
  define_demo_tiles();
  put_tile(3, 3, -5);
  EXPECT_EQ(zone_cell(3, 3), -5);
  EXPECT_EQ(cell_tile(3, 3).solid, 0);
  EXPECT_EQ(cell_tile(3, 3).slope, 0);
}

TEST_F(ZoneMap, DefineTileStoresItsFieldsAndTheWholePictureBox) {
  // Seven different values, so two swapped fields cannot pass unnoticed.
  define_tile(7, 1, 2, 3, 4, 5, 6);
  ASSERT_EQ(tile_count, 1);
  const TileDef& t = tiles[0];
  EXPECT_EQ(t.solid, 7);
  EXPECT_EQ(t.coll_top, 1);
  EXPECT_EQ(t.coll_bottom, 2);
  EXPECT_EQ(t.coll_left, 3);
  EXPECT_EQ(t.coll_right, 4);
  EXPECT_EQ(t.slope, 5);
  EXPECT_EQ(t.draw_mode, 6);
  EXPECT_EQ(t.gfx_top, 0);
  EXPECT_EQ(t.gfx_bottom, 127);
  EXPECT_EQ(t.gfx_left, 0);
  EXPECT_EQ(t.gfx_right, 127);
}

TEST_F(ZoneMap, The257thDefinitionIsRefusedWithAWarning) {
  for (int i = 0; i < 256; i++) define_tile(1, 0, 127, 0, 127, 0, 1);
  ASSERT_EQ(tile_count, 256);
  TileDef before[MAX_TILES];
  std::memcpy(before, tiles, sizeof tiles);
  // The values differ from those of the 256 accepted tiles, so a stray write anywhere in the table
  // shows in the byte comparison.
  define_tile(0, 9, 9, 9, 9, 9, 9);
  EXPECT_EQ(tile_count, 256);
  EXPECT_EQ(std::memcmp(before, tiles, sizeof tiles), 0);
  EXPECT_STREQ(console_lines[console_line], "WARNING: Can't define more than 256 tiles!");
}

// Tile pictures drawn into a strip of the given depth, all mask colour except
// the listed pixels.
struct StripPixel {
  int tile;
  int x;
  int y;
};

// The caller destroys the bitmap. Mask and pixel colours are both made for the strip's own depth,
// since the trim has to tell them apart at each depth.
BITMAP* make_strip(int depth, int pictures, int height, const StripPixel* pixels, int count) {
  BITMAP* strip = create_bitmap_ex(depth, pictures * TILE_SIZE, height);
  clear_to_color(strip, bitmap_mask_color(strip));
  for (int i = 0; i < count; i++) {
    putpixel(strip, pixels[i].tile * TILE_SIZE + pixels[i].x, pixels[i].y, makecol_depth(depth, 10, 200, 30));
  }
  return strip;
}

void expect_box(int id, int top, int bottom, int left, int right) {
  EXPECT_EQ(tiles[id].gfx_top, top) << "tile " << id;
  EXPECT_EQ(tiles[id].gfx_bottom, bottom) << "tile " << id;
  EXPECT_EQ(tiles[id].gfx_left, left) << "tile " << id;
  EXPECT_EQ(tiles[id].gfx_right, right) << "tile " << id;
}

// The parameter is the strip's colour depth in bits; the reset comes from ZoneMap.
class TileTrim : public ZoneMap, public ::testing::WithParamInterface<int> {};

TEST_P(TileTrim, BoxesHoldExactlyTheVisiblePixels) {
  const int depth = GetParam();
  // Picture 0 has no pixel and must get the inverted box 255..0, which holds nothing. Picture 2
  // has pixels at (10, 5) and (100, 50), giving rows 5..50 and columns 10..100. Picture 3 has two
  // opposite corners, giving the full box.
  const StripPixel pixels[] = {{1, 77, 33}, {2, 10, 5}, {2, 100, 50}, {3, 0, 0}, {3, 127, 127}};
  BITMAP* strip = make_strip(depth, 4, TILE_SIZE, pixels, 5);
  // Only two ids are defined: the trim covers every picture of the strip,
  // and a defined id beyond it keeps the whole-picture box.
  define_tile(1, 10, 20, 30, 40, 0, 1);
  define_tile(1, 64, 127, 0, 127, 0, 1);
  // Adds ids 2 to 4; the strip has pictures 0 to 3, so id 4 lies just past its end.
  for (int i = 0; i < 3; i++) define_tile(0, 0, 0, 0, 0, 0, 0);
  optimize_tiles_in(strip);
  expect_box(0, 255, 0, 255, 0);
  expect_box(1, 33, 33, 77, 77);
  expect_box(2, 5, 50, 10, 100);
  expect_box(3, 0, 127, 0, 127);
  expect_box(4, 0, 127, 0, 127);
  // The collision box is not the picture's business.
  EXPECT_EQ(tiles[0].coll_top, 10);
  EXPECT_EQ(tiles[0].coll_bottom, 20);
  EXPECT_EQ(tiles[0].coll_left, 30);
  EXPECT_EQ(tiles[0].coll_right, 40);
  EXPECT_EQ(tiles[1].coll_top, 64);
  destroy_bitmap(strip);
}

INSTANTIATE_TEST_SUITE_P(Depths, TileTrim, ::testing::Values(8, 16, 32));

// The strip ends at row 64 of a 128-row picture. Allegro's getpixel returns -1 outside a bitmap,
// which is not the mask colour, so reading on would stretch the box downwards.
TEST_F(ZoneMap, TrimOfAShortStripSeesNoPixelsBelowIt) {
  const StripPixel pixels[] = {{0, 5, 10}};
  BITMAP* strip = make_strip(32, 1, 64, pixels, 1);
  define_tile(1, 0, 127, 0, 127, 0, 1);
  optimize_tiles_in(strip);
  expect_box(0, 10, 10, 5, 5);
  destroy_bitmap(strip);
}

// Picture 256 has a visible pixel but no table entry. Entries 254 and 255 are trimmed although no
// tile is defined, and the count stays as it was.
TEST_F(ZoneMap, TrimOfAStripWiderThanTheTableStopsAtTheTable) {
  const StripPixel pixels[] = {{255, 3, 0}, {256, 4, 0}};
  BITMAP* strip = make_strip(32, MAX_TILES + 1, 1, pixels, 2);
  int before = tile_count;
  optimize_tiles_in(strip);
  EXPECT_EQ(tile_count, before);
  expect_box(255, 0, 0, 3, 3);
  expect_box(254, 255, 0, 255, 0);
  destroy_bitmap(strip);
}

TEST_F(ZoneMap, ResetTilesEmptiesTheTable) {
  define_demo_tiles();
  reset_tiles();
  EXPECT_EQ(tile_count, 0);
  // Goes through the whole table, not just the part below tile_count.
  for (const TileDef& t : tiles) EXPECT_EQ(t.solid, 0);
  define_tile(1, 0, 127, 0, 127, 0, 1);
  EXPECT_EQ(tile_count, 1);
}

// Every way the map and the tiles are written, through the engine's
// functions or directly as tests and the zone loader do, gives a new world
// generation; reading does not.
struct WorldWrite {
  const char* what;
  // A plain function pointer, so the lambdas capture nothing and act on the globals alone.
  void (*write)();
};

const WorldWrite WORLD_WRITES[] = {
    {"cell written", [] { put_tile(7, 7, TILE_BLOCK); }},
    {"cell made negative", [] { put_tile(7, 7, -1); }},
    {"last cell written", [] { zone_map[ZONE_CELLS - 1] = TILE_FLOOR_RISING; }},
    {"map copied in", [] { install_builtin_zone_map(); }},
    {"map reset", [] {
       // The map is already in its reset state here, so a block is placed first. The look in
       // between makes that block count as seen; otherwise the reset could cancel it unnoticed.
       put_tile(3, 3, TILE_BLOCK);
       (void)world_generation();
       reset_zone_map();
     }},
    {"tile defined", [] { define_tile(1, 0, 127, 0, 127, 0, 1); }},
    {"tile field written", [] { tiles[TILE_BLOCK].coll_top = 5; }},
    {"unused tile written", [] { tiles[MAX_TILES - 1].slope = 3; }},
    {"picture box written", [] { tiles[TILE_BLOCK].gfx_left = 9; }},
    {"tiles reset", [] { reset_tiles(); }},
};

// Writes go straight to the arrays, so a change is noticed at the next call of world_generation,
// not when it happens. Each entry starts from a fresh demo world, and 0 must never come back as a
// generation.
TEST_F(ZoneMap, WorldGenerationChangesWithEveryWriteAndOnlyThen) {
  for (const WorldWrite& w : WORLD_WRITES) {
    reset_engine_state();
    define_demo_tiles();
    const uint32_t before = world_generation();
    EXPECT_NE(before, 0u);
    EXPECT_EQ(world_generation(), before) << w.what << ": nothing written yet";
    (void)cell_tile(7, 7);
    (void)tile_query(PX(0), PX(2048), PX(0), PX(4096), QUERY_PUSH_Y);
    EXPECT_EQ(world_generation(), before) << w.what << ": reading is no change";
    w.write();
    const uint32_t after = world_generation();
    EXPECT_NE(after, before) << w.what;
    EXPECT_NE(after, 0u) << w.what;
    EXPECT_EQ(world_generation(), after) << w.what << ": seen once";
  }
}

// The cell starts empty, so at the next look the map equals the one last seen. Code that must
// notice a passing state has to ask in between.
TEST_F(ZoneMap, WorldGenerationIgnoresAWriteUndoneBeforeTheNextLook) {
  define_demo_tiles();
  const uint32_t before = world_generation();
  put_tile(4, 4, TILE_BLOCK);
  put_tile(4, 4, TILE_EMPTY);
  EXPECT_EQ(world_generation(), before);
}

}  // namespace
