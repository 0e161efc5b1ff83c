// Zones of other sizes than the built-in one: walking and landing in a
// larger zone, the camera held inside it, and objects leaving a zone that
// has no walls around it.
#include <gtest/gtest.h>

#include <cstring>

#include "core/engine_state.h"
#include "input/input.h"
#include "objects/objects.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/zone.h"

namespace {

// Resting places follow the built-in zone's arithmetic: a block's top edge
// is the pixel row below the cell's first, and the walker's box is 30 x 64
// pixels around its centre (offset so that its bottom is y + 32).
constexpr int32_t WALKER_HALF_HEIGHT_PX = 32;
constexpr int32_t WALKER_HALF_WIDTH_PX = 15;

class ZoneSize : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    use_test_media(32);
    define_demo_tiles();
  }
  // A walled zone of the given size.
  static void make_walled_zone(int columns, int rows) {
    set_zone_size(columns, rows);
    for (int c = 0; c < columns; c++) {
      put_tile(c, 0, TILE_BLOCK);
      put_tile(c, rows - 1, TILE_BLOCK);
    }
    for (int r = 0; r < rows; r++) {
      put_tile(0, r, TILE_BLOCK);
      put_tile(columns - 1, r, TILE_BLOCK);
    }
  }
  void run_ticks(int count, bool left, bool right) {
    std::memset(control_state, 0, CONTROL_COUNT);
    control_state[CONTROL_LEFT] = left ? CONTROL_STATE_HELD : CONTROL_STATE_UP;
    control_state[CONTROL_RIGHT] = right ? CONTROL_STATE_HELD : CONTROL_STATE_UP;
    for (int i = 0; i < count; i++) {
      water_level = zone_settings.water_level;
      update_activation();
      update_objects();
      update_camera();
    }
  }
};

TEST_F(ZoneSize, TheSizeIsClampedAndEveryCellStartsEmpty) {
  struct Case {
    int columns, rows, want_columns, want_rows;
  } cases[] = {{60, 30, 60, 30}, {255, 255, 255, 255}, {300, 0, 255, 1}, {5, 4, 5, 4}};
  for (const Case& c : cases) {
    std::memset(zone_map, TILE_BLOCK, sizeof zone_map);
    set_zone_size(c.columns, c.rows);
    EXPECT_EQ(zone_columns, c.want_columns);
    EXPECT_EQ(zone_rows, c.want_rows);
    EXPECT_EQ(zone_cell(c.want_columns - 1, c.want_rows - 1), 0);
    EXPECT_FALSE(cell_inside_map(c.want_columns, 0));
    EXPECT_FALSE(cell_inside_map(0, c.want_rows));
  }
}

TEST_F(ZoneSize, QueriesReachTheCellsBeyondTheBuiltInSize) {
  make_walled_zone(60, 30);
  // The bottom wall lies in row 29, far below the built-in 16 rows.
  const fixed32 landed = tile_query(PX(3700), PX(3720), PX(6400), PX(6420), QUERY_DOWN);
  EXPECT_EQ(landed, PX(3713 - 10) - 1);
  // And the right wall in column 59.
  const fixed32 stopped = tile_query(PX(3000), PX(3020), PX(7540), PX(7560), QUERY_RIGHT);
  EXPECT_EQ(stopped, PX(7553 - 10) - 1);
}

TEST_F(ZoneSize, TheGenerationChangesWithTheSizeAlone) {
  set_zone_size(40, 20);
  const uint32_t before = world_generation();
  set_zone_size(20, 40);  // the same 800 empty bytes
  EXPECT_NE(world_generation(), before);
}

TEST_F(ZoneSize, APlayerLandsWalksToBothWallsAndTheCameraStopsAtEachEdge) {
  make_walled_zone(60, 30);
  player = spawn_object(OBJ_WALKER, PX(50 * 128 + 64), PX(25 * 128));
  ASSERT_NE(player, nullptr);
  run_ticks(120, false, false);
  ASSERT_EQ(player->on_ground, 1);
  EXPECT_EQ(player->y, PX(29 * 128 + 1 - WALKER_HALF_HEIGHT_PX) - 1);
  // The view's bottom edge meets the zone's: 30 rows of 128 less 480.
  EXPECT_EQ(camera_y, PX(30 * 128 - 480));

  run_ticks(300, false, true);
  EXPECT_EQ(player->x, PX(59 * 128 + 1 - WALKER_HALF_WIDTH_PX) - 1);
  EXPECT_EQ(camera_x, PX(60 * 128 - 640));
  // Tile boxes sit one pixel right of and below their cell (the right
  // wall's first column is 7553, the left wall's last 128).
  const fixed32 gap_right = PX(59 * 128 + 1) - (player->x + PX(WALKER_HALF_WIDTH_PX));

  run_ticks(900, true, false);
  EXPECT_EQ(camera_x, 0);
  // Mirrored: the box stops as far from the left wall as from the right one.
  const fixed32 gap_left = (player->x - PX(WALKER_HALF_WIDTH_PX)) - PX(128);
  EXPECT_EQ(gap_left, gap_right);
  EXPECT_EQ(player->on_ground, 1);
}

// A floating platform in a 10 x 6 zone without walls: rows 0..5 are 768
// pixels high, so leaving by a screen means falling below 768 + 480.
class OpenEdges : public ZoneSize {
 protected:
  void SetUp() override {
    ZoneSize::SetUp();
    set_zone_size(10, 6);
    for (int c = 3; c <= 6; c++) put_tile(c, 3, TILE_BLOCK);
    zone_settings.open_edges = true;
    zone_settings.player_reset_x = PX(600);
    zone_settings.player_reset_y = PX(300);
    player = spawn_object(OBJ_WALKER, PX(600), PX(300));
    ASSERT_NE(player, nullptr);
  }
};

TEST_F(OpenEdges, APlayerWhoFallsOffEitherSideStartsAgain) {
  for (bool right : {true, false}) {
    SCOPED_TRACE(right ? "off the right end" : "off the left end");
    player->x = zone_settings.player_reset_x;
    player->y = zone_settings.player_reset_y;
    int64_t deepest = 0;
    bool started_again = false;
    for (int tick = 0; tick < 400 && !started_again; tick++) {
      run_ticks(1, !right, right);
      if (player->y >> 16 > deepest) deepest = player->y >> 16;
      started_again = deepest > 768 && player->x == zone_settings.player_reset_x &&
                      player->y == zone_settings.player_reset_y;
    }
    EXPECT_TRUE(started_again);
    EXPECT_EQ(player->vx, 0);
    // Taken back in the tick that crossed the limit: after a tick it was
    // never seen beyond it, and the last sight was within a tick's fall.
    EXPECT_LE(deepest, 768 + 480);
    EXPECT_GT(deepest, 768 + 480 - 32);
  }
}

TEST_F(OpenEdges, OtherObjectsOutsideAreRemovedOnlyInAnOpenZone) {
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "open zone" : "walled rules");
    zone_settings.open_edges = open;
    // Sparks stay awake however far from the player they are.
    GameObject* spark = spawn_object(OBJ_SPARK, PX(-700), PX(100));
    ASSERT_NE(spark, nullptr);
    spark->lifetime = 100;
    spark->vx = -PX(4);
    const int before = count_objects();
    run_ticks(1, false, false);
    EXPECT_EQ(count_objects(), open ? before - 1 : before);
    if (!open) despawn_object(spark);
  }
}

}  // namespace
