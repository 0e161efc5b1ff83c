// Box-against-tiles queries: cell ranges, edges, slopes, the neighbour rule
// and the pushes out of tiles.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/zone.h"

namespace {

struct Placed {
  int column;
  int row;
  int8_t id;
};

struct QueryCase {
  const char* name;
  std::vector<Placed> cells;
  int32_t top;
  int32_t bottom;
  int32_t left;
  int32_t right;
  uint8_t mode;
  int32_t expected;
};

// Tile rectangles used below (pixels; each tile is placed one pixel right of
// and below its cell):
//   block at (2,5): top 641, bottom 768, left 257, right 384
//   block at (3,5): left 385, right 512
//   block at (2,4): bottom 640
//   slopes at (2,5): u = box centre - 257
const QueryCase QUERY_CASES[] = {
    // A 60-pixel-high box falling into a full tile of row 5.
    {"landing60", {{2, 5, TILE_BLOCK}}, PX(590), PX(650), PX(285), PX(315), QUERY_DOWN, 0x262FFFF},
    // Bottom edges on the boundary of row 5 and one pixel past it.
    {"bottomOnBoundary", {{2, 5, TILE_BLOCK}}, PX(580), 0x2800000, PX(285), PX(315), QUERY_OVERLAP, 0},
    {"bottomOnBoundaryDown", {{2, 5, TILE_BLOCK}}, PX(580), 0x2800000, PX(285), PX(315), QUERY_DOWN, 0},
    {"bottomFractionPast", {{2, 5, TILE_BLOCK}}, PX(580), 0x280FFFF, PX(285), PX(315), QUERY_OVERLAP, 0},
    {"bottomOnePixelPast", {{2, 5, TILE_BLOCK}}, PX(580), 0x2810000, PX(285), PX(315), QUERY_OVERLAP, 1},
    {"bottomOnePixelPastDown", {{2, 5, TILE_BLOCK}}, PX(581), 0x2810000, PX(285), PX(315), QUERY_DOWN,
     PX(641) - PX(30) - 1},
    // Right edges on the boundary of column 3, a fraction past it, a pixel past it.
    {"rightOnBoundary", {{3, 5, TILE_BLOCK}}, PX(700), PX(720), PX(354), PX(384), QUERY_RIGHT, 0},
    {"rightFractionPast", {{3, 5, TILE_BLOCK}}, PX(700), PX(720), PX(354), PX(384) + 0x8000, QUERY_RIGHT, 0},
    {"rightOnePixelPast", {{3, 5, TILE_BLOCK}}, PX(700), PX(720), PX(355), PX(385), QUERY_RIGHT,
     PX(385) - PX(15) - 1},
    // Left and top edges exactly on a boundary leave the cell before it out
    // of the range, although the tile's edge lies on that line too.
    {"leftOnBoundary", {{2, 5, TILE_BLOCK}}, PX(700), PX(720), PX(384), PX(414), QUERY_LEFT, 0},
    {"leftJustInside", {{2, 5, TILE_BLOCK}}, PX(700), PX(720), PX(384) - 1, PX(414) - 1, QUERY_LEFT,
     PX(384) + PX(15) + 1},
    {"topOnBoundary", {{2, 4, TILE_BLOCK}}, PX(640), PX(700), PX(300), PX(330), QUERY_UP, 0},
    {"topJustInside", {{2, 4, TILE_BLOCK}}, PX(640) - 1, PX(700) - 1, PX(300), PX(330), QUERY_UP,
     PX(640) + PX(30) + 1},
    // A 4 x 4 box inside a falling floor (slope 2): u = 300 + 2 - 257 = 45,
    // surface at 641 + 45 pixels - 1 unit.
    {"fallingFloorAbove", {{2, 5, TILE_FLOOR_FALLING}}, PX(682) - 2, PX(686) - 2, PX(300), PX(304), QUERY_OVERLAP, 0},
    {"fallingFloorOnSurface", {{2, 5, TILE_FLOOR_FALLING}}, PX(682) - 1, PX(686) - 1, PX(300), PX(304), QUERY_OVERLAP,
     1},
    {"fallingFloorDown", {{2, 5, TILE_FLOOR_FALLING}}, PX(690), PX(694), PX(300), PX(304), QUERY_DOWN, PX(684) - 2},
    // A rising floor (slope 1): surface at 641 + 128 - 45 pixels - 1 unit.
    {"risingFloorAbove", {{2, 5, TILE_FLOOR_RISING}}, PX(720) - 2, PX(724) - 2, PX(300), PX(304), QUERY_OVERLAP, 0},
    {"risingFloorOnSurface", {{2, 5, TILE_FLOOR_RISING}}, PX(720) - 1, PX(724) - 1, PX(300), PX(304), QUERY_OVERLAP,
     1},
    // Beyond its full-height side a slope is level; beyond its thin side
    // the diagonal goes on and is out of reach.
    // Rising floor, centre 133 pixels right of the tile's left edge.
    {"risingFloorLevelBeyondRight", {{2, 5, TILE_FLOOR_RISING}}, PX(600), PX(660), PX(375), PX(405), QUERY_DOWN,
     PX(611) - 2},
    // Falling floor, centre 2 pixels left of the tile's left edge.
    {"fallingFloorLevelBeyondLeft", {{2, 5, TILE_FLOOR_FALLING}}, PX(600), PX(660), PX(240), PX(270), QUERY_DOWN,
     PX(611) - 2},
    // Rising floor, centre 2 pixels left of it: the surface lies below the cell.
    {"risingFloorThinEndOutOfReach", {{2, 5, TILE_FLOOR_RISING}}, PX(700), PX(760), PX(240), PX(270),
     QUERY_OVERLAP, 0},
    // Slopes a box overlaps below the surface: moving right never stops at
    // a rising floor, moving left never at a falling one.
    {"risingFloorRight", {{2, 5, TILE_FLOOR_RISING}}, PX(736), PX(740), PX(300), PX(304), QUERY_RIGHT, 0},
    {"risingFloorLeft", {{2, 5, TILE_FLOOR_RISING}}, PX(736), PX(740), PX(300), PX(304), QUERY_LEFT,
     PX(384) + PX(2) + 1},
    {"fallingFloorLeft", {{2, 5, TILE_FLOOR_FALLING}}, PX(736), PX(740), PX(300), PX(304), QUERY_LEFT, 0},
    {"fallingFloorRight", {{2, 5, TILE_FLOOR_FALLING}}, PX(736), PX(740), PX(300), PX(304), QUERY_RIGHT,
     PX(257) - PX(2) - 1},
    // Ceilings (slope 3 and 4) at u = 45: slope 3 underside at
    // 768 + 45 - 128 pixels - 1 unit, slope 4 at 768 - 45 pixels - 1 unit.
    {"fallingCeilingRight", {{2, 5, TILE_CEILING_FALLING}}, PX(650), PX(654), PX(300), PX(304), QUERY_RIGHT, 0},
    {"risingCeilingLeft", {{2, 5, TILE_CEILING_RISING}}, PX(650), PX(654), PX(300), PX(304), QUERY_LEFT, 0},
    {"fallingCeilingUp", {{2, 5, TILE_CEILING_FALLING}}, PX(680), PX(684), PX(300), PX(304), QUERY_UP, PX(687)},
    {"risingCeilingUp", {{2, 5, TILE_CEILING_RISING}}, PX(720), PX(724), PX(300), PX(304), QUERY_UP, PX(725)},
    // A box falling with its top inside a ceiling slope is resolved
    // against the ceiling: the query turns into QUERY_UP.
    {"downSwitchesToCeiling", {{2, 5, TILE_CEILING_FALLING}}, PX(680), PX(684), PX(300), PX(304), QUERY_DOWN, PX(687)},
    // A box moving up with its bottom above a floor slope's bottom is
    // resolved against the floor surface: the query turns into QUERY_DOWN.
    {"upSwitchesToFloor", {{2, 5, TILE_FLOOR_FALLING}}, PX(690), PX(694), PX(300), PX(304), QUERY_UP, PX(684) - 2},
    // Neighbour rule: a box over a rising slope at (2,5) and the block at
    // (3,5). At u = 128 the slope top is 641 pixels - 1 unit; the block
    // is ignored in every mode.
    {"neighbourOverlap", {{2, 5, TILE_FLOOR_RISING}, {3, 5, TILE_BLOCK}}, PX(700), PX(760), PX(370), PX(400),
     QUERY_OVERLAP, 1},
    {"neighbourRight", {{2, 5, TILE_FLOOR_RISING}, {3, 5, TILE_BLOCK}}, PX(700), PX(760), PX(370), PX(400),
     QUERY_RIGHT, 0},
    {"neighbourDown", {{2, 5, TILE_FLOOR_RISING}, {3, 5, TILE_BLOCK}}, PX(700), PX(760), PX(370), PX(400),
     QUERY_DOWN, PX(611) - 2},
    {"neighbourLeft", {{2, 5, TILE_FLOOR_RISING}, {3, 5, TILE_BLOCK}}, PX(700), PX(760), PX(370), PX(400),
     QUERY_LEFT, PX(399) + 1},
    {"neighbourPushX", {{2, 5, TILE_FLOOR_RISING}, {3, 5, TILE_BLOCK}}, PX(700), PX(760), PX(370), PX(400),
     QUERY_PUSH_X, PX(399) + 1},
    // Once the slope's column is outside the box's range the block counts.
    {"blockAloneRight", {{2, 5, TILE_FLOOR_RISING}, {3, 5, TILE_BLOCK}}, PX(700), PX(760), PX(390), PX(420),
     QUERY_RIGHT, PX(385) - PX(15) - 1},
    // Mirror: a falling slope at (3,5) hides the block at (2,5) on its left.
    {"neighbourMirrorLeft", {{2, 5, TILE_BLOCK}, {3, 5, TILE_FLOOR_FALLING}}, PX(700), PX(760), PX(370), PX(400),
     QUERY_LEFT, 0},
    {"neighbourMirrorBlockAlone", {{2, 5, TILE_BLOCK}, {3, 5, TILE_FLOOR_FALLING}}, PX(700), PX(760), PX(340),
     PX(370), QUERY_LEFT, PX(384) + PX(15) + 1},
    // A right edge exactly on the boundary of the falling slope's column
    // leaves that column out of the range, so the slope hides nothing and the
    // block counts; mirrored, a left edge on the boundary of a rising slope's
    // column leaves the slope out and the block on its right counts.
    {"rightOnBoundaryBesideFallingSlope", {{2, 5, TILE_BLOCK}, {3, 5, TILE_FLOOR_FALLING}}, PX(700), PX(760),
     PX(354), PX(384), QUERY_LEFT, PX(384) + PX(15) + 1},
    {"leftOnBoundaryBesideRisingSlope", {{2, 5, TILE_FLOOR_RISING}, {3, 5, TILE_BLOCK}}, PX(700), PX(760), PX(384),
     PX(414), QUERY_RIGHT, PX(385) - PX(15) - 1},
    // Pushes: a floor entered by 3 pixels, a ceiling entered by 3 pixels.
    {"pushUpOffFloor", {{2, 5, TILE_BLOCK}}, PX(584), PX(644), PX(300), PX(330), QUERY_PUSH_Y, PX(611) - 1},
    {"pushDownFromCeiling", {{2, 4, TILE_BLOCK}}, PX(637), PX(697), PX(300), PX(330), QUERY_PUSH_Y, PX(670) + 1},
    // Equal distances: up and left win.
    {"pushYTie", {{2, 5, TILE_BLOCK}}, PX(674) + 0x8000, PX(734) + 0x8000, PX(300), PX(330), QUERY_PUSH_Y,
     PX(641) - PX(30) - 1},
    {"pushXTie", {{2, 5, TILE_BLOCK}}, PX(700), PX(730), PX(305) + 0x8000, PX(335) + 0x8000, QUERY_PUSH_X,
     PX(257) - PX(15) - 1},
    // A floor at (2,5) and a wall at (3,4) are cleared in one move, past the
    // rightmost right edge (142 pixels against 143 to the left).
    {"pushXFloorAndWall", {{2, 5, TILE_BLOCK}, {3, 4, TILE_BLOCK}}, PX(600), PX(660), PX(370), PX(400),
     QUERY_PUSH_X, PX(527) + 1},
    // Unknown modes answer nothing.
    {"unknownMode", {{2, 5, TILE_BLOCK}}, PX(600), PX(700), PX(300), PX(330), 7, 0},
};

class TileQuery : public ::testing::TestWithParam<QueryCase> {
 protected:
  void SetUp() override {
    reset_engine_state();
    define_demo_tiles();
  }
};

TEST_P(TileQuery, AnswersAsTheGeometryDemands) {
  const QueryCase& c = GetParam();
  for (const Placed& p : c.cells) put_tile(p.column, p.row, p.id);
  EXPECT_EQ(tile_query(c.top, c.bottom, c.left, c.right, c.mode), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TileQuery, ::testing::ValuesIn(QUERY_CASES),
                         [](const ::testing::TestParamInfo<QueryCase>& info) { return info.param.name; });

class TileQueryMap : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    define_demo_tiles();
  }
};

TEST_F(TileQueryMap, EmptyCellsAnswerZeroInEveryMode) {
  install_builtin_zone_map();
  // Column 2, row 2 of the demonstration zone is empty.
  for (uint8_t mode = 0; mode <= QUERY_PUSH_X; mode++) {
    EXPECT_EQ(tile_query(PX(300), PX(304), PX(300), PX(304), mode), 0) << int(mode);
  }
}

TEST_F(TileQueryMap, NeighbourRuleIgnoresTheNeighboursSolidFlag) {
  // Tile 12: a rising slope that is not solid still hides the block right of it.
  define_tile(0, 0, 127, 0, 127, 1, 2);
  put_tile(2, 5, 12);
  put_tile(3, 5, TILE_BLOCK);
  EXPECT_EQ(tile_query(PX(700), PX(760), PX(370), PX(400), QUERY_OVERLAP), 0);
  EXPECT_EQ(tile_query(PX(700), PX(760), PX(390), PX(420), QUERY_OVERLAP), 1);
}

TEST_F(TileQueryMap, BoxesOutsideTheMapTouchNothing) {
  // A solid map everywhere: the cells beyond its edges are still empty.
  std::memset(zone_map, TILE_BLOCK, sizeof zone_map);
  EXPECT_EQ(tile_query(PX(-300), PX(-200), PX(-300), PX(-200), QUERY_OVERLAP), 0);
  EXPECT_EQ(tile_query(PX(3000), PX(3100), PX(5000), PX(5100), QUERY_OVERLAP), 0);
  EXPECT_EQ(tile_query(PX(-100), PX(-2), PX(100), PX(130), QUERY_PUSH_Y), 0);
  // Slopes along the edges look for neighbours beyond them.
  std::memset(zone_map, TILE_FLOOR_FALLING, sizeof zone_map);
  EXPECT_EQ(tile_query(PX(2000), PX(2047), PX(4060), PX(4100), QUERY_OVERLAP), 1);
  std::memset(zone_map, TILE_FLOOR_RISING, sizeof zone_map);
  EXPECT_EQ(tile_query(PX(10), PX(120), PX(-10), PX(60), QUERY_OVERLAP), 1);
}

TEST_F(TileQueryMap, HugeBoxesStayWellDefined) {
  std::memset(zone_map, TILE_BLOCK, sizeof zone_map);
  // The box covers the whole map: every cell is visited once.
  EXPECT_EQ(tile_query(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, QUERY_OVERLAP), 1);
  for (uint8_t mode = 0; mode <= QUERY_PUSH_X; mode++) {
    tile_query(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, mode);
    tile_query(INT32_MAX - 5, INT32_MAX, INT32_MAX - 5, INT32_MAX, mode);
    EXPECT_EQ(tile_query(INT32_MIN, INT32_MIN + 5, INT32_MIN, INT32_MIN + 5, mode), 0);
  }
  std::memset(zone_map, TILE_FLOOR_RISING, sizeof zone_map);
  for (uint8_t mode = 0; mode <= QUERY_PUSH_X; mode++) {
    tile_query(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, mode);
  }
}

}  // namespace
