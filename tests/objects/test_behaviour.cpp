// Per-tick behaviour: activation, type behaviours, controls, jumps, shots,
// lifetimes and water.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/fixmath.h"
#include "core/timing.h"
#include "input/input.h"
#include "log/log.h"
#include "objects/objects.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/zone.h"

namespace {

// The player stands on a floor of blocks in row 5 (top at 641 pixels).
constexpr int32_t PLAYER_X = PX(1000);
// The walker's box ends 32 px below its y, so 641 - 32 = 609 px; the one unit less keeps the box
// just clear of the floor's top instead of overlapping it.
constexpr int32_t STANDING_Y = PX(609) - 1;

// Base of the tests below. After SetUp the player is in slot 0 of an otherwise empty table, so the
// first object a test spawns lands in slot 1; several tests read objects[1] on the strength of
// that.
class Behaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    define_demo_tiles();
    for (int column = 1; column < 31; column++) put_tile(column, 5, TILE_BLOCK);
    player = spawn_object(OBJ_WALKER, PLAYER_X, STANDING_Y);
    // Ground friction needs this flag, and the tests that call apply_controls directly read its
    // effect in the very first call.
    player->on_ground = 1;
    // As every running tick does: no water surface.
    water_level = -1;
  }
  // 1 is the held state. A control at 2 has been consumed and does not reach the player, as
  // OnlyHeldControlsReachThePlayer shows.
  static void hold(int control) { control_state[control] = 1; }
  static void release_all() { std::memset(control_state, 0, CONTROL_COUNT); }
};

// ---- Activation ----

struct ActivationCase {
  const char* name;
  uint8_t activation;
  int32_t dx;
  int32_t dy;
  int32_t vx;
  uint8_t expected_active;
};

// The range is inclusive on both axes: at exactly ACTIVE_RANGE an object stays awake, one unit
// further it sleeps or is freed. A single unit of vx counts as moving, and a policy number without
// a meaning of its own (9) behaves like ACTIVATE_ALWAYS.
const ActivationCase ACTIVATION_CASES[] = {
    {"nearAtTheEdge", ACTIVATE_NEAR, ACTIVE_RANGE, -ACTIVE_RANGE, 0, SLOT_AWAKE},
    {"nearJustOutX", ACTIVATE_NEAR, ACTIVE_RANGE + 1, 0, 0, SLOT_DORMANT},
    {"nearJustOutY", ACTIVATE_NEAR, 0, -ACTIVE_RANGE - 1, 0, SLOT_DORMANT},
    {"despawnAtTheEdge", ACTIVATE_DESPAWN_FAR, -ACTIVE_RANGE, ACTIVE_RANGE, 0, SLOT_AWAKE},
    {"despawnJustOut", ACTIVATE_DESPAWN_FAR, 0, ACTIVE_RANGE + 1, 0, SLOT_FREE},
    {"movingFarResting", ACTIVATE_NEAR_OR_MOVING, PX(2000), 0, 0, SLOT_DORMANT},
    {"movingFarMoving", ACTIVATE_NEAR_OR_MOVING, PX(2000), 0, 1, SLOT_AWAKE},
    {"movingNearResting", ACTIVATE_NEAR_OR_MOVING, PX(10), 0, 0, SLOT_AWAKE},
    {"alwaysFar", ACTIVATE_ALWAYS, PX(3000), PX(3000), 0, SLOT_AWAKE},
    {"unknownPolicyFar", 9, PX(3000), PX(3000), 0, SLOT_AWAKE},
};

class Activation : public Behaviour, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(Activation, FollowsThePolicy) {
  const ActivationCase& c = GetParam();
  GameObject* obj = &objects[10];
  obj->type = OBJ_SPARK;
  obj->active = SLOT_AWAKE;
  obj->activation = c.activation;
  obj->x = PLAYER_X + c.dx;
  obj->y = STANDING_Y + c.dy;
  obj->vx = c.vx;
  // The slot was filled by hand instead of through spawn_object, so the slot bookkeeping has to be
  // brought up to date before a pass runs over the table.
  recount_object_slots();
  update_activation();
  EXPECT_EQ(obj->active, c.expected_active);
  EXPECT_EQ(player->active, SLOT_AWAKE);
}

// The case names become test names, so each must be unique and made of characters that GoogleTest
// accepts; hence the camel case without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, Activation, ::testing::ValuesIn(ACTIVATION_CASES),
                         [](const ::testing::TestParamInfo<ActivationCase>& info) { return info.param.name; });

// At 700 px the shot is out of range and sleeps: ten ticks change neither its lifetime nor its
// place. With the player 100 px nearer the distance is 600 px, and because activation runs before
// the object pass, the shot wakes and moves in the same tick: lifetime 100 to 99, x one pixel on.
TEST_F(Behaviour, DormantShotsKeepTheirLifetimeUntilThePlayerReturns) {
  GameObject* shot = spawn_object(OBJ_SHOT, PLAYER_X + PX(700), PX(300));
  shot->lifetime = 100;
  shot->vx = PX(1);
  for (int tick = 0; tick < 10; tick++) {
    update_activation();
    update_objects();
  }
  EXPECT_EQ(shot->active, SLOT_DORMANT);
  EXPECT_EQ(shot->lifetime, 100);
  EXPECT_EQ(shot->x, PLAYER_X + PX(700));
  player->x = PLAYER_X + PX(100);
  update_activation();
  update_objects();
  EXPECT_EQ(shot->active, SLOT_AWAKE);
  EXPECT_EQ(shot->lifetime, 99);
  EXPECT_EQ(shot->x, PLAYER_X + PX(701));
}

// ---- Controls ----

TEST_F(Behaviour, OnlyHeldControlsReachThePlayer) {
  // Entry i sets bit i of the controls when it is 1. Entries 0, 3 and 5 are held, the last giving
  // 0x20; entries 2 and 4 are consumed and set nothing.
  const uint8_t states[CONTROL_COUNT] = {1, 0, 2, 1, 2, 1, 0};
  std::memcpy(control_state, states, CONTROL_COUNT);
  update_objects();
  EXPECT_EQ(player->controls, CTL_LEFT | CTL_DOWN | 0x20);
  // A consumed jump does not jump.
  EXPECT_EQ(player->jump_latch, 0);
}

struct ControlCase {
  const char* name;
  int32_t vx;
  uint8_t controls;
  uint8_t in_water;
  int32_t expected_vx;
  uint8_t expected_facing;
};

// Each player starts out facing right (1), so an expected 0 means the call turned it. On land one
// step is 0x4000. Braking against the motion takes the friction step and the acceleration step
// together: 0x20000 - 2 x 0x4000 = 0x18000.
const ControlCase CONTROL_CASES[] = {
    // Friction on the ground with no direction held.
    {"slowStopsAtOnce", 0x3000, 0, 0, 0, 1},
    {"decelStopsAtOnce", -0x4000, 0, 0, 0, 1},
    {"rightSlowsDown", 0x20000, 0, 0, 0x1C000, 1},
    {"leftSlowsDown", -0x20000, 0, 0, -0x1C000, 1},
    // Acceleration, up to the top speed.
    {"startRight", 0, CTL_RIGHT, 0, 0x4000, 1},
    {"startLeft", 0, CTL_LEFT, 0, -0x4000, 0},
    {"keepRight", 0x20000, CTL_RIGHT, 0, 0x24000, 1},
    {"topSpeed", 0xA0000, CTL_RIGHT, 0, 0xA0000, 1},
    // At the top speed nothing is applied, so the facing stays.
    {"topSpeedLeft", -0xA0000, CTL_LEFT, 0, -0xA0000, 1},
    // Pressing against the motion brakes twice.
    {"againstTheMotion", 0x20000, CTL_LEFT, 0, 0x18000, 0},
    // Both directions: nothing changes.
    {"bothHeld", 0x20000, CTL_LEFT | CTL_RIGHT, 0, 0x20000, 1},
    // In water the step is 0x4000 x 0.699999988 = 11468.8, and the sum is
    // truncated: 131072 - 11468.8 gives 119603.
    {"waterFriction", 0x20000, 0, 1, 119603, 1},
    {"waterStart", 0, CTL_RIGHT, 1, 11468, 1},
    // A speed of exactly decel is at most decel: it stops at once, in water
    // as on land and in both directions. One unit more brakes by 11468.8.
    {"waterAtDecelStops", 0x4000, 0, 1, 0, 1},
    {"waterAtMinusDecelStops", -0x4000, 0, 1, 0, 1},
    {"waterJustAboveDecel", 0x4001, 0, 1, 4916, 1},
    {"waterJustBelowMinusDecel", -0x4001, 0, 1, -4916, 1},
};

class ControlResponse : public Behaviour, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlResponse, AcceleratesAndBrakes) {
  const ControlCase& c = GetParam();
  player->vx = c.vx;
  player->controls = c.controls;
  player->in_water = c.in_water;
  // Called directly because update_objects would overwrite the player's controls from
  // control_state. The call also moves the player, so on_ground still being 1 afterwards means
  // that the floor caught this tick's gravity.
  apply_controls(player);
  EXPECT_EQ(player->vx, c.expected_vx);
  EXPECT_EQ(player->facing, c.expected_facing);
  EXPECT_EQ(player->on_ground, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlResponse, ::testing::ValuesIn(CONTROL_CASES),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

TEST_F(Behaviour, FrictionNeedsTheGround) {
  player->y = PX(400);
  player->on_ground = 0;
  player->vx = 0x20000;
  apply_controls(player);
  EXPECT_EQ(player->vx, 0x20000);
}

// With gravity off, vy shows the control step alone: the full 0x4000 even in water, where a
// horizontal step would be 11468. At the top speed of 0xA0000 nothing more is added.
TEST_F(Behaviour, VerticalControlsAccelerateWithoutTheWaterFactor) {
  player->y = PX(400);
  player->on_ground = 0;
  player->gravity = 0;
  player->in_water = 1;
  player->controls = CTL_UP;
  apply_controls(player);
  EXPECT_EQ(player->vy, -0x4000);
  player->controls = CTL_DOWN;
  player->vy = 0xA0000;
  apply_controls(player);
  EXPECT_EQ(player->vy, 0xA0000);
}

// A jump sets vy to -0xE8000, and gravity adds 0x8000 in the same tick. While the key stays down
// the latch blocks another jump and only gravity acts; a tick with the key up clears the latch.
TEST_F(Behaviour, OneJumpPerPressAlsoInMidAir) {
  hold(CONTROL_JUMP);
  update_objects();
  EXPECT_EQ(player->vy, -0xE8000 + 0x8000);
  EXPECT_EQ(player->jump_latch, 1);
  EXPECT_EQ(player->on_ground, 0);
  update_objects();
  EXPECT_EQ(player->vy, -0xE8000 + 2 * 0x8000);
  release_all();
  update_objects();
  EXPECT_EQ(player->jump_latch, 0);
  EXPECT_EQ(player->vy, -0xE8000 + 3 * 0x8000);
  // The new press replaces the velocity rather than adding to it, so vy is back at the value of
  // the first jump's tick, with no ground needed.
  hold(CONTROL_JUMP);
  update_objects();
  EXPECT_EQ(player->vy, -0xE8000 + 0x8000);
  EXPECT_EQ(player->jump_latch, 1);
}

TEST_F(Behaviour, JumpInWaterIsNotScaled) {
  // With the surface at the top of the map the player is already below it, and in_water agrees, so
  // no crossing and no splash disturbs the test. Only gravity is scaled: 0x8000 x 0.699999988 =
  // 22937.6.
  water_level = 0;
  player->in_water = 1;
  player->controls = CTL_JUMP;
  apply_controls(player);
  // -950272 + 22937.6, truncated toward zero.
  EXPECT_EQ(player->vy, -927334);
}

struct ShotCase {
  const char* name;
  uint8_t facing;
  int32_t angle;
  int32_t vx;
  int32_t vy;
};

// A full turn is 256.0 in 16.16 fixed point, so 0x400000 (64.0) is a quarter turn and moves the
// whole speed of 10 px per tick from vx to vy.
const ShotCase SHOT_CASES[] = {
    {"right", 1, 0, 0xA0000, 0},
    {"left", 0, 0, -0xA0000, 0},
    // The angle is mirrored: 64.0 facing right aims down, facing left up.
    {"rightAngled", 1, 0x400000, 0, 0xA0000},
    {"leftAngled", 0, 0x400000, 0, -0xA0000},
};

class Shot : public Behaviour, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(Shot, LeavesFromThePlayerAlongItsFacingAndAngle) {
  const ShotCase& c = GetParam();
  player->facing = c.facing;
  player->angle = c.angle;
  player->controls = CTL_FIRE;
  apply_controls(player);
  // The lowest free slot, next to the player. Only the player was processed, so the shot still has
  // its starting place and its full lifetime of 240.
  GameObject* shot = &objects[1];
  ASSERT_EQ(shot->type, OBJ_SHOT);
  EXPECT_EQ(shot->x, PLAYER_X);
  EXPECT_EQ(shot->y, STANDING_Y);
  EXPECT_EQ(shot->vx, c.vx);
  EXPECT_EQ(shot->vy, c.vy);
  EXPECT_EQ(shot->lifetime, 240);
  EXPECT_EQ(player->fire_latch, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shot, ::testing::ValuesIn(SHOT_CASES),
                         [](const ::testing::TestParamInfo<ShotCase>& info) { return info.param.name; });

// The counts include the player: one shot after two ticks of holding, a second one only after the
// key was up for a tick and pressed again.
TEST_F(Behaviour, OneShotPerPress) {
  hold(CONTROL_FIRE);
  update_objects();
  update_objects();
  EXPECT_EQ(count_objects(), 2);
  release_all();
  update_objects();
  EXPECT_EQ(player->fire_latch, 0);
  hold(CONTROL_FIRE);
  update_objects();
  EXPECT_EQ(count_objects(), 3);
}

// The pass goes through the slots in ascending order. The player in slot 0 fills slot 1, which the
// same pass then reaches: one tick of lifetime is spent and the shot has moved 10 px.
TEST_F(Behaviour, AShotInALaterSlotMovesInTheSameTick) {
  player->facing = 0;
  hold(CONTROL_FIRE);
  update_objects();
  GameObject* shot = &objects[1];
  EXPECT_EQ(shot->lifetime, 239);
  EXPECT_EQ(shot->x, PLAYER_X - PX(10));
}

TEST_F(Behaviour, AShotInAnEarlierSlotFirstMovesNextTick) {
  // Move the player to slot 1, leaving slot 0 free.
  objects[1] = *player;
  // The copy made slot 1 active without spawn_object, so the slots are recounted before slot 0 is
  // given up. The player pointer must follow to slot 1, or the held key would steer the freed
  // record.
  recount_object_slots();
  despawn_object(&objects[0]);
  player = &objects[1];
  player->facing = 0;
  hold(CONTROL_FIRE);
  update_objects();
  GameObject* shot = &objects[0];
  ASSERT_EQ(shot->type, OBJ_SHOT);
  EXPECT_EQ(shot->lifetime, 240);
  EXPECT_EQ(shot->x, PLAYER_X);
  update_objects();
  EXPECT_EQ(shot->lifetime, 239);
  EXPECT_EQ(shot->x, PLAYER_X - PX(10));
}

// The last slot is not handed out: with MAX_OBJECTS - 1 objects the table counts as full and the
// spawn fails. The latch is set all the same, so a held key does not try again on every tick.
TEST_F(Behaviour, AFailedShotStillUsesUpThePress) {
  for (int i = 1; i < MAX_OBJECTS - 1; i++) objects[i].active = SLOT_DORMANT;
  recount_object_slots();
  player->controls = CTL_FIRE;
  apply_controls(player);
  EXPECT_EQ(player->fire_latch, 1);
  EXPECT_EQ(count_objects(), MAX_OBJECTS - 1);
}

// ---- Type behaviours ----

TEST_F(Behaviour, ChasersRunTowardThePlayer) {
  GameObject* left = spawn_object(OBJ_WALKER, PLAYER_X - PX(200), STANDING_Y);
  GameObject* right = spawn_object(OBJ_WALKER, PLAYER_X + PX(200), STANDING_Y);
  GameObject* same = spawn_object(OBJ_WALKER, PLAYER_X, STANDING_Y);
  left->on_ground = right->on_ground = same->on_ground = 1;
  update_objects();
  EXPECT_EQ(left->controls, CTL_RIGHT);
  EXPECT_EQ(left->vx, 0x4000);
  EXPECT_EQ(right->controls, CTL_LEFT);
  EXPECT_EQ(right->vx, -0x4000);
  EXPECT_EQ(right->facing, 0);
  EXPECT_EQ(same->controls, 0);
  EXPECT_EQ(same->vx, 0);
}

TEST_F(Behaviour, ChasersFarBelowJumpEverySecondTick) {
  // The player on a block in row 3 (top at 385 pixels), the chaser on the
  // floor of row 5, 256 pixels lower and with open space above it.
  put_tile(7, 3, TILE_BLOCK);
  player->y = PX(353) - 1;
  GameObject* chaser = spawn_object(OBJ_WALKER, PLAYER_X - PX(300), STANDING_Y);
  chaser->on_ground = 1;
  // The chaser jumps on a tick that finds its latch clear and lets go on the next, which clears it
  // again. The fifth tick is therefore a fresh jump in mid-air, and vy is again that of a jump's
  // first tick.
  const uint8_t latches[] = {1, 0, 1, 0, 1};
  for (uint8_t latch : latches) {
    update_objects();
    EXPECT_EQ(chaser->jump_latch, latch);
  }
  EXPECT_EQ(chaser->vy, -0xE8000 + 0x8000);
}

// Green and blue stop at 20 and stay there however long the spark lives; the next test pins the
// exact tick, with 21 after 179 updates.
TEST_F(Behaviour, SparksFadeToTheFloorValue) {
  GameObject* spark = spawn_object(OBJ_SPARK, PX(500), PX(300));
  for (int tick = 0; tick < 180; tick++) update_objects();
  EXPECT_EQ(spark->green, 20);
  EXPECT_EQ(spark->blue, 20);
  EXPECT_EQ(spark->red, 0);
  for (int tick = 0; tick < 20; tick++) update_objects();
  EXPECT_EQ(spark->green, 20);
  EXPECT_EQ(spark->alpha, 192);
}

TEST_F(Behaviour, SparkAfter179UpdatesIsNotYetFaded) {
  GameObject* spark = spawn_object(OBJ_SPARK, PX(500), PX(300));
  for (int tick = 0; tick < 179; tick++) update_objects();
  EXPECT_EQ(spark->green, 21);
}

// y grows downward, so a water level of -1 puts every place on the map below the surface and the
// droplet goes in its first update. With the surface at 1500 px the droplet at 300 px is above it
// and lives on, one step darker.
TEST_F(Behaviour, DropletsVanishAtOrBelowTheSurface) {
  GameObject* droplet = spawn_object(OBJ_DROPLET, PX(1100), PX(300));
  update_objects();
  EXPECT_EQ(droplet->active, SLOT_FREE);
  water_level = PX(1500);
  droplet = spawn_object(OBJ_DROPLET, PX(1100), PX(300));
  update_objects();
  EXPECT_EQ(droplet->active, SLOT_AWAKE);
  EXPECT_EQ(droplet->red, 199);
}

struct PulseCase {
  int runtics;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t alpha;
};

class BlobPulse : public Behaviour, public ::testing::WithParamInterface<PulseCase> {};

// At runtics 2^19 the four angles runtics x rate are, modulo a full turn,
// 64.0 (red, blue) and 192.0 (green, alpha); at 3 x 2^19 the other way round.
TEST_P(BlobPulse, PulsesWithTheRunningTicks) {
  const PulseCase& c = GetParam();
  GameObject* blob = spawn_object(OBJ_BLOB, PX(1100), PX(300));
  runtics = c.runtics;
  update_objects();
  EXPECT_EQ(blob->red, c.red);
  EXPECT_EQ(blob->green, c.green);
  EXPECT_EQ(blob->blue, c.blue);
  EXPECT_EQ(blob->alpha, c.alpha);
}

// Each channel swings as 128 + 127 x sine: 128 at angle 0, 255 at 64.0 and 1 at 192.0, so a
// channel does not reach 0.
INSTANTIATE_TEST_SUITE_P(Cases, BlobPulse,
                         ::testing::Values(PulseCase{0, 128, 128, 128, 128}, PulseCase{1 << 19, 255, 1, 255, 1},
                                           PulseCase{3 << 19, 1, 255, 1, 255}));

TEST_F(Behaviour, BlobPulseStaysInRangeForAnyTickCount) {
  GameObject* blob = spawn_object(OBJ_BLOB, PX(1100), PX(300));
  // Extreme and negative counts, for which the angle has to be reduced to one turn whatever the
  // product of count and rate comes to.
  const int samples[] = {INT32_MAX, INT32_MIN, 47722, -1, 123456789};
  for (int sample : samples) {
    runtics = sample;
    update_objects();
    for (uint8_t value : {blob->red, blob->green, blob->blue, blob->alpha}) {
      EXPECT_GE(value, 1);
      EXPECT_LE(value, 255);
    }
  }
}

// The spin is added to the angle first and then drops by one: 3, 3 + 2, 5 + 1, then no further. A
// negative spin does not decay, so four ticks at -2 give -8.
TEST_F(Behaviour, SpinTurnsAndDecays) {
  GameObject* spark = spawn_object(OBJ_SPARK, PX(500), PX(300));
  spark->spin = 3;
  GameObject* other = spawn_object(OBJ_SPARK, PX(600), PX(300));
  other->spin = -2;
  const int32_t angles[] = {3, 5, 6, 6};
  for (int32_t angle : angles) {
    update_objects();
    EXPECT_EQ(spark->angle, angle);
  }
  EXPECT_EQ(spark->spin, 0);
  EXPECT_EQ(other->angle, -8);
  EXPECT_EQ(other->spin, -2);
}

// The third update takes the lifetime from 1 to 0 and frees the slot at once. A spark whose
// lifetime is left as spawned is still awake after 103 updates.
TEST_F(Behaviour, LifetimeEndsOnTheTickThatReachesZero) {
  GameObject* spark = spawn_object(OBJ_SPARK, PX(500), PX(300));
  spark->lifetime = 3;
  GameObject* endless = spawn_object(OBJ_SPARK, PX(600), PX(300));
  update_objects();
  update_objects();
  EXPECT_EQ(spark->active, SLOT_AWAKE);
  update_objects();
  EXPECT_EQ(spark->active, SLOT_FREE);
  for (int tick = 0; tick < 100; tick++) update_objects();
  EXPECT_EQ(endless->active, SLOT_AWAKE);
}

// ---- Water ----

class Splash : public Behaviour {
 protected:
  void SetUp() override {
    // The base must run first: it resets the engine and sets the water level to -1, which would
    // undo the settings below.
    Behaviour::SetUp();
    // 800 px. The tests place the player at 801 px (0x3210000), just under the surface, or exactly
    // on it.
    water_level = 0x3200000;
    // The player in open water, far from the floor.
    put_tile(7, 5, TILE_EMPTY);
    put_tile(8, 5, TILE_EMPTY);
    player->on_ground = 0;
  }
  // Checks the droplets as they were spawned, before any update moved them: all at one point, with
  // whole-pixel speeds from -10 to 9 sideways and from -9 to 0 vertically, so none starts
  // downward.
  static void expect_splash_at(int32_t x, int32_t y, int droplets) {
    int seen = 0;
    for (const GameObject& obj : objects) {
      // A freed slot may still carry the droplet type, so the type alone does not tell a live
      // droplet.
      if (obj.type != OBJ_DROPLET || obj.active == SLOT_FREE) continue;
      seen++;
      EXPECT_EQ(obj.x, x);
      EXPECT_EQ(obj.y, y);
      EXPECT_EQ(obj.vx % FIX_ONE, 0);
      EXPECT_GE(obj.vx, -PX(10));
      EXPECT_LE(obj.vx, PX(9));
      EXPECT_EQ(obj.vy % FIX_ONE, 0);
      EXPECT_GE(obj.vy, -PX(9));
      EXPECT_LE(obj.vy, 0);
    }
    EXPECT_EQ(seen, droplets);
  }
};

// The 32 droplets appear 2 px above the place where the player was before the move: 801 - 2 = 799
// px. In the next test it is 800 - 2 = 798 px.
TEST_F(Splash, EnteringWaterSplashes) {
  player->y = 0x3210000;
  player->vy = 0x20000;
  apply_controls(player);
  EXPECT_EQ(player->in_water, 1);
  expect_splash_at(PLAYER_X, 0x3210000 - 0x20000, 32);
}

TEST_F(Splash, LeavingWaterSplashes) {
  // Exactly on the surface counts as out of the water; being in it takes a y greater than
  // water_level.
  player->y = 0x3200000;
  player->vy = -0x20000;
  player->in_water = 1;
  apply_controls(player);
  EXPECT_EQ(player->in_water, 0);
  expect_splash_at(PLAYER_X, 0x3200000 - 0x20000, 32);
}

TEST_F(Splash, NoSplashWhileStayingOnOneSide) {
  player->y = 0x3210000;
  player->in_water = 1;
  apply_controls(player);
  // The first call left the player with downward speed, which would carry it under the surface in
  // this one. No splash follows, so the side is decided from the position before the move.
  player->y = 0x3200000;
  player->in_water = 0;
  apply_controls(player);
  EXPECT_EQ(count_objects(), 1);
}

// Both lie 16 px under the surface, yet neither is marked as in water. Without this exception the
// droplets of one splash could set off further ones.
TEST_F(Splash, SparksAndDropletsNeverSplash) {
  GameObject* spark = spawn_object(OBJ_SPARK, PX(1100), 0x3300000);
  GameObject* droplet = spawn_object(OBJ_DROPLET, PX(1150), 0x3300000);
  apply_controls(spark);
  apply_controls(droplet);
  EXPECT_EQ(spark->in_water, 0);
  EXPECT_EQ(droplet->in_water, 0);
  EXPECT_EQ(count_objects(), 3);
}

TEST_F(Splash, AFullTableEndsTheSplash) {
  // Five free slots below the last one.
  for (int i = 1; i < MAX_OBJECTS - 6; i++) objects[i].active = SLOT_DORMANT;
  // Six slots are free, but the last is not handed out, so five of the 32 droplets fit. The sixth
  // fails and ends the loop: one warning, not one for each of the 27 missing droplets.
  recount_object_slots();
  player->y = 0x3210000;
  apply_controls(player);
  EXPECT_EQ(count_objects(), MAX_OBJECTS - 1);
  int warnings = 0;
  for (const auto& line : console_lines) {
    if (std::string(line) == "WARNING! Cannot spawn object of type 3 - Reached object limit!") warnings++;
  }
  EXPECT_EQ(warnings, 1);
}

TEST_F(Splash, WaterSlowsTheMotion) {
  // Under the surface with in_water already set, so there is no splash. Airborne and without
  // controls, vx meets no friction, and the distance covered shows the water factor alone.
  player->y = 0x3210000;
  player->in_water = 1;
  player->vx = PX(10);
  apply_controls(player);
  // 655360 x 0.699999988 = 458751.99, truncated.
  EXPECT_EQ(player->x, PLAYER_X + 458751);
}

}  // namespace
