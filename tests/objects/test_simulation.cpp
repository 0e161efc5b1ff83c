// A scripted walk through the demonstration zone: the player falls onto the
// ground, walks right down one slope and up three, is stopped by a step,
// jumps onto it and walks into the next wall. The resting places are worked
// out from the map by hand:
//
//   - spawn at (200, 760) pixels; the ground under column 1 is the block in
//     row 9 (top at 1153 pixels). Falling from rest, y after n ticks is
//     760 + n (n + 1) / 4 pixels; the box bottom (y + 32) first reaches 1153
//     in tick 38, and the player rests at y = 1153 - 32 pixels - 1 unit.
//   - walking right: the falling slope at (4,9) leads down to the blocks of
//     row 10 (top 1281, resting y = 1249 pixels - 1 unit); the rising slopes
//     at (7,9), (8,8) and (9,7) lead up to the block at (10,7) (top 897,
//     resting y = 865 pixels - 1 unit). The lower half block at (11,6),
//     833..896 pixels high, is a wall at x = 1409: the player stops at
//     x = 1409 - 15 pixels - 1 unit.
//   - a jump clears that step; the player comes down against the blocks of
//     column 12 (left edge 1537) and stands on (11,6) at y = 833 - 32 pixels
//     - 1 unit, x = 1537 - 15 pixels - 1 unit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/datafiles.h"
#include "input/input.h"
#include "objects/objects.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "game/zone_load.h"
#include "world/zone.h"

namespace {

class ZoneWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    use_test_media(32);
    install_builtin_zone_map();
    prepare_zone_gameplay();
    ASSERT_NE(player, nullptr);
  }

  // The gameplay part of a running logic tick.
  void run_tick() {
    water_level = -1;
    update_activation();
    update_objects();
    update_camera();
    ticks_run++;
    ASSERT_EQ(query_object_box(player, QUERY_OVERLAP), 0) << "player inside a tile after tick " << ticks_run;
  }

  static void set_controls(bool right, bool jump) {
    std::memset(control_state, 0, CONTROL_COUNT);
    control_state[CONTROL_RIGHT] = right ? 1 : 0;
    control_state[CONTROL_JUMP] = jump ? 1 : 0;
  }

  int ticks_run = 0;
};

TEST_F(ZoneWalk, PlayerStartsWhereTheZonePutsIt) {
  EXPECT_EQ(player->x, PX(200));
  EXPECT_EQ(player->y, PX(760));
  EXPECT_EQ(tile_count, 12);
  EXPECT_EQ(count_objects(), 2);
  EXPECT_EQ(camera_x, 0);
  EXPECT_EQ(camera_y, PX(520));
}

TEST_F(ZoneWalk, WalkJumpAndClimbEndStandingWhereTheMapSays) {
  // Falling onto the ground.
  set_controls(false, false);
  int landed_at = 0;
  for (int tick = 1; tick <= 60; tick++) {
    run_tick();
    if (HasFatalFailure()) return;
    if (!landed_at && player->on_ground) landed_at = tick;
  }
  EXPECT_EQ(landed_at, 38);
  EXPECT_EQ(player->x, PX(200));
  EXPECT_EQ(player->y, PX(1121) - 1);

  // Walking right to the step at column 11, over the slopes.
  set_controls(true, false);
  int32_t lowest_y = player->y;
  int32_t highest_y = player->y;
  std::vector<int32_t> off_ground_at;
  for (int tick = 0; tick < 200; tick++) {
    run_tick();
    if (HasFatalFailure()) return;
    if (player->y > lowest_y) lowest_y = player->y;
    if (player->y < highest_y) highest_y = player->y;
    if (!player->on_ground) off_ground_at.push_back(player->x);
  }
  EXPECT_EQ(lowest_y, PX(1249) - 1);
  // At the top of the last slope its surface is held level one unit above
  // the block beside it: with the box centre at 1285 pixels (x = 405 + 10 k
  // once at full speed) the player rests there for one tick.
  EXPECT_EQ(highest_y, PX(865) - 2);
  // At full speed (x = 405 + 10 k pixels) the step from the flat block onto
  // the falling slope leaves the ground: with the centre at 505 the foot
  // cell is still the block, so nothing presses the player down, and at 515
  // the slope surface (1155 pixels - 1 unit) lies below the box. The probe
  // of the first airborne tick adds 10 pixels, still short of the surface
  // at 525 (1165 - 1 unit); at 535 the player lands. Everywhere else the
  // probe keeps it on the ground.
  EXPECT_EQ(off_ground_at, (std::vector<int32_t>{PX(515), PX(525)}));
  EXPECT_EQ(player->x, PX(1394) - 1);
  EXPECT_EQ(player->y, PX(865) - 1);
  EXPECT_EQ(player->vx, 0);

  // One press of jump, still holding right.
  set_controls(true, true);
  run_tick();
  if (HasFatalFailure()) return;
  EXPECT_EQ(player->on_ground, 0);
  set_controls(true, false);
  for (int tick = 0; tick < 100; tick++) {
    run_tick();
    if (HasFatalFailure()) return;
  }

  // Letting go: nothing moves any more.
  set_controls(false, false);
  for (int tick = 0; tick < 30; tick++) {
    run_tick();
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(player->x, PX(1522) - 1);
  EXPECT_EQ(player->y, PX(801) - 1);
  EXPECT_EQ(player->on_ground, 1);
  EXPECT_EQ(player->vx, 0);
  EXPECT_EQ(player->vy, 0);
}

}  // namespace
