// The camera: look-ahead, vertical band, ground drift and clamps.
#include <gtest/gtest.h>

#include "objects/objects.h"
#include "support/test_support.h"
#include "world/world_fixture.h"

namespace {

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    player = &objects[0];
    player->active = SLOT_AWAKE;
    player->x = PX(2000);
    player->y = PX(1000);
    camera_y = PX(800);
  }
};

TEST_F(Camera, NoLeadWhileStandingStill) {
  for (int call = 0; call < 10; call++) {
    update_camera();
    EXPECT_EQ(camera_lead, 0);
  }
  EXPECT_EQ(camera_x, PX(2000 - 320));
}

struct LeadCase {
  const char* name;
  int32_t vx;
  uint8_t in_water;
  int32_t after_one_call;
  int32_t settled;
  int32_t settled_at_rest;
};

// Running at 10 pixels per tick the target is 80 pixels: one pixel per step
// while the lead is at most 75, back while it is at least 84. In water the
// target is 56 x 0.699999988 / 0.7 = 55.99999 pixels, just short of 56.
// Back at rest (target 0) the lead stops at the edge of the dead zone from
// -4 to 3 pixels it comes from.
const LeadCase LEAD_CASES[] = {
    {"right", PX(10), 0, PX(2), PX(76), PX(3)},
    {"left", -PX(10), 0, -PX(2), -PX(77), -PX(4)},
    {"rightInWater", PX(10), 1, PX(2), PX(51), PX(3)},
};

class CameraLead : public Camera, public ::testing::WithParamInterface<LeadCase> {};

TEST_P(CameraLead, LeadGrowsTwoPixelsPerCallAndSettles) {
  const LeadCase& c = GetParam();
  player->vx = c.vx;
  player->in_water = c.in_water;
  update_camera();
  EXPECT_EQ(camera_lead, c.after_one_call);
  for (int call = 0; call < 100; call++) update_camera();
  EXPECT_EQ(camera_lead, c.settled);
  EXPECT_EQ(camera_x, PX(2000 - 320) + c.settled);
  player->vx = 0;
  for (int call = 0; call < 100; call++) update_camera();
  EXPECT_EQ(camera_lead, c.settled_at_rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraLead, ::testing::ValuesIn(LEAD_CASES),
                         [](const ::testing::TestParamInfo<LeadCase>& info) { return info.param.name; });

TEST_F(Camera, FirstCallAfterLoadingShowsThePlayer) {
  player->x = PX(200);
  player->y = PX(760);
  camera_y = 0;
  update_camera();
  EXPECT_EQ(camera_x, 0);
  EXPECT_EQ(camera_y, PX(520));
}

TEST_F(Camera, OnTheGroundTheViewDriftsUpToTheBandBottom) {
  player->y = PX(1121);
  player->on_ground = 1;
  camera_y = PX(900);
  const int32_t expected[] = {PX(896), PX(892), PX(888), PX(884), PX(881), PX(881), PX(881)};
  for (int32_t value : expected) {
    update_camera();
    EXPECT_EQ(camera_y, value);
  }
}

TEST_F(Camera, InTheAirTheViewFollowsTwoThirdsOfTheFall) {
  player->vy = PX(6);
  update_camera();
  EXPECT_EQ(camera_y, PX(804));
  // Two thirds of half a pixel is no whole number: the sum is truncated
  // toward zero, which for a positive sum rounds down either way.
  camera_y = PX(800);
  player->vy = 0x8000;
  update_camera();
  EXPECT_EQ(camera_y, PX(800) + 21845);
  camera_y = PX(800);
  player->vy = -0x8000;
  update_camera();
  EXPECT_EQ(camera_y, PX(800) - 21846);
}

TEST_F(Camera, TheBandKeepsThePlayerInView) {
  // Above the band top: the view jumps up to 160 pixels above the player.
  camera_y = PX(900);
  update_camera();
  EXPECT_EQ(camera_y, PX(840));
  // Below the band bottom.
  camera_y = PX(700);
  update_camera();
  EXPECT_EQ(camera_y, PX(760));
}

TEST_F(Camera, ClampsComeLast) {
  player->x = PX(4000);
  player->y = PX(100);
  player->on_ground = 1;
  camera_y = 0;
  update_camera();
  EXPECT_EQ(camera_x, PX(3456));
  EXPECT_EQ(camera_y, 0);
  player->x = PX(10);
  player->y = PX(2040);
  update_camera();
  EXPECT_EQ(camera_x, 0);
  EXPECT_EQ(camera_y, PX(1568));
}

}  // namespace
