// One tick of motion: integration, the speed limit, the slope probe and the
// collision response of every move kind.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "objects/objects.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/zone.h"

namespace {

// Block tiles used below: row 5 spans 641..768 pixels in y; the block at
// column 3 starts at x = 385 pixels.
class Movement : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    define_demo_tiles();
  }
  static void lay_floor() {
    for (int column = 1; column < 20; column++) put_tile(column, 5, TILE_BLOCK);
  }
  static GameObject* spawn(int32_t type, int32_t x, int32_t y) {
    GameObject* obj = spawn_object(type, x, y);
    EXPECT_EQ(obj->x, x) << "spawned clear of tiles";
    EXPECT_EQ(obj->y, y) << "spawned clear of tiles";
    return obj;
  }
};

TEST_F(Movement, WalkerStandingOnAFloorKeepsItsHeight) {
  lay_floor();
  GameObject* walker = spawn(OBJ_WALKER, PX(300), PX(609) - 1);
  walker->on_ground = 1;
  for (int tick = 0; tick < 5; tick++) {
    move_object(walker);
    EXPECT_EQ(walker->y, PX(609) - 1);
    EXPECT_EQ(walker->vy, 0);
    EXPECT_EQ(walker->on_ground, 1);
    EXPECT_EQ(walker->ground_check, 0);
  }
}

TEST_F(Movement, HalfBounceOnLanding) {
  lay_floor();
  GameObject* spark = spawn(OBJ_SPARK, PX(300), PX(637));
  spark->vy = 0x50000;
  move_object(spark);
  EXPECT_EQ(spark->vy, -(0x58000 / 2));
  EXPECT_EQ(spark->y, PX(639) - 1);
  EXPECT_EQ(spark->on_ground, 1);
}

TEST_F(Movement, HalfBounceTruncatesTowardZero) {
  put_tile(3, 5, TILE_BLOCK);
  GameObject* spark = spawn(OBJ_SPARK, PX(383) - 2, PX(700));
  spark->vx = 3;
  move_object(spark);
  EXPECT_EQ(spark->vx, -1);
  EXPECT_EQ(spark->x, PX(383) - 1);
}

struct WallCase {
  uint8_t move_kind;
  int32_t vx_after;
  int32_t vy_after;
  int32_t y_after;  // pixels moved down in the tick
  int32_t gravity_after;
  int32_t ax_after;
};

class WallResponse : public Movement, public ::testing::WithParamInterface<WallCase> {};

// A 30 x 60 box moving right at 2 pixels and down at 3 pixels per tick
// into the wall at column 3; ax 0x1000 and gravity 0x8000.
TEST_P(WallResponse, RespondsByMoveKind) {
  const WallCase& c = GetParam();
  put_tile(3, 5, TILE_BLOCK);
  GameObject* obj = spawn(OBJ_WALKER, PX(368), PX(690));
  obj->move_kind = c.move_kind;
  obj->vx = PX(2);
  obj->vy = PX(3);
  obj->ax = 0x1000;
  obj->ground_check = 1;
  move_object(obj);
  EXPECT_EQ(obj->x, PX(370) - 1);
  EXPECT_EQ(obj->vx, c.vx_after);
  EXPECT_EQ(obj->vy, c.vy_after);
  EXPECT_EQ(obj->y, PX(690) + c.y_after);
  EXPECT_EQ(obj->gravity, c.gravity_after);
  EXPECT_EQ(obj->ax, c.ax_after);
  EXPECT_EQ(obj->on_ground, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WallResponse,
    ::testing::Values(WallCase{MOVE_STOP, 0, 0x38000, 0x38000, 0x8000, 0x1000},
                      WallCase{MOVE_BOUNCE_HALF, -(0x21000 / 2), 0x38000, 0x38000, 0x8000, 0x1000},
                      // Halting at the wall also cancels this tick's fall.
                      WallCase{MOVE_HALT, 0, 0, 0, 0x8000, 0x1000}, WallCase{MOVE_STICK, 0, 0, 0, 0, 0},
                      WallCase{MOVE_BOUNCE, -0x21000, 0x38000, 0x38000, 0x8000, 0x1000},
                      // Kinds without a response only correct the position.
                      WallCase{7, 0x21000, 0x38000, 0x38000, 0x8000, 0x1000},
                      WallCase{9, 0x21000, 0x38000, 0x38000, 0x8000, 0x1000}));

// A half bounce reverses and halves the velocity, truncating toward zero:
// 3 units into a wall on the right leave -1, and -3 into a wall on the left
// leave +1 (not +2, as a floor would give).
TEST_F(Movement, HalfBounceTruncatesTowardZeroBothWays) {
  struct {
    int32_t start_x;
    int32_t vx;
    int32_t x_after;
    int32_t vx_after;
  } cases[] = {
      {PX(370) - 1, 3, PX(370) - 1, -1}, {PX(399) + 1, -3, PX(399) + 1, 1},
      {PX(370) - 1, 4, PX(370) - 1, -2}, {PX(399) + 1, -4, PX(399) + 1, 2},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.vx);
    reset_engine_state();
    define_demo_tiles();
    put_tile(c.vx > 0 ? 3 : 2, 5, TILE_BLOCK);
    GameObject* obj = spawn(OBJ_WALKER, c.start_x, PX(690));
    obj->move_kind = MOVE_BOUNCE_HALF;
    obj->vx = c.vx;
    obj->vy = 0;
    obj->ax = 0;
    obj->gravity = 0;
    move_object(obj);
    EXPECT_EQ(obj->x, c.x_after);
    EXPECT_EQ(obj->vx, c.vx_after);
  }
}

TEST_F(Movement, BounceReversesAVerticalLanding) {
  lay_floor();
  GameObject* spark = spawn(OBJ_SPARK, PX(300), PX(637));
  spark->move_kind = MOVE_BOUNCE;
  spark->vy = 0x50000;
  move_object(spark);
  EXPECT_EQ(spark->vy, -0x58000);
  EXPECT_EQ(spark->y, PX(639) - 1);
}

TEST_F(Movement, VelocityIsLimitedBeforeTheMove) {
  GameObject* spark = spawn(OBJ_SPARK, PX(1000), PX(900));
  spark->move_kind = MOVE_GHOST;
  spark->vx = 0x280000;
  spark->vy = 0x1FC000;
  move_object(spark);
  EXPECT_EQ(spark->vx, MAX_VELOCITY);
  EXPECT_EQ(spark->vy, MAX_VELOCITY);
  EXPECT_EQ(spark->x, PX(1032));
  EXPECT_EQ(spark->y, PX(932));
  spark->vx = -0x280000;
  spark->vy = -0x300000;
  move_object(spark);
  EXPECT_EQ(spark->vx, -MAX_VELOCITY);
  EXPECT_EQ(spark->vy, -MAX_VELOCITY);
  EXPECT_EQ(spark->x, PX(1000));
}

TEST_F(Movement, NoHorizontalQueryWithoutHorizontalSpeed) {
  put_tile(3, 5, TILE_BLOCK);
  GameObject* walker = spawn(OBJ_WALKER, PX(370) - 1, PX(698));
  walker->gravity = 0;
  // Overlapping the wall by 10 pixels at rest: left where it is.
  walker->x = PX(380);
  move_object(walker);
  EXPECT_EQ(walker->x, PX(380));
  // The smallest move to the right meets the wall.
  walker->vx = 1;
  move_object(walker);
  EXPECT_EQ(walker->x, PX(370) - 1);
  EXPECT_EQ(walker->vx, 0);
}

TEST_F(Movement, FallingIntoACeilingSlopeCountsAsLanding) {
  // Slope 3 at (2,5): at a box centre 302 pixels its underside is at
  // 768 + 45 - 128 pixels - 1 unit.
  put_tile(2, 5, TILE_CEILING_FALLING);
  GameObject* spark = spawn(OBJ_SPARK, PX(302), PX(600));
  spark->move_kind = MOVE_STOP;
  spark->ground_check = 1;
  spark->y = PX(681) + 0x8000;
  move_object(spark);
  EXPECT_EQ(spark->y, PX(687));
  EXPECT_EQ(spark->vy, 0);
  EXPECT_EQ(spark->on_ground, 1);
}

TEST_F(Movement, VanishingObjectsDisappearOnContact) {
  lay_floor();
  GameObject* obj = spawn(OBJ_SPARK, PX(300), PX(630));
  obj->move_kind = MOVE_VANISH;
  move_object(obj);
  EXPECT_EQ(obj->active, SLOT_AWAKE);
  EXPECT_EQ(obj->y, PX(630) + 0x8000);
  obj->vy = PX(10);
  move_object(obj);
  EXPECT_EQ(obj->active, SLOT_FREE);
  EXPECT_EQ(count_objects(), 0);
}

TEST_F(Movement, VanishingObjectsDisappearInsideWalls) {
  put_tile(3, 5, TILE_BLOCK);
  GameObject* obj = spawn(OBJ_SPARK, PX(380), PX(700));
  obj->move_kind = MOVE_VANISH;
  obj->gravity = 0;
  obj->vx = PX(10);
  move_object(obj);
  EXPECT_EQ(obj->active, SLOT_FREE);
}

TEST_F(Movement, HoppingDropletsJumpOutOfTheFloorWithoutCorrection) {
  lay_floor();
  std::srand(7);
  for (int attempt = 0; attempt < 50; attempt++) {
    clear_objects();
    GameObject* droplet = spawn(OBJ_DROPLET, PX(300), PX(636));
    droplet->vx = PX(3);
    droplet->vy = PX(3);
    move_object(droplet);
    EXPECT_EQ(droplet->x, PX(303));
    EXPECT_EQ(droplet->y, PX(639) + 0x8000);
    EXPECT_EQ(droplet->vx, 0);
    EXPECT_LE(droplet->vy, 0);
    EXPECT_GE(droplet->vy, -32767);
    EXPECT_EQ(droplet->on_ground, 0);
  }
}

TEST_F(Movement, GhostsPassThroughTilesAndProbeOnlyOnce) {
  for (int column = 0; column < ZONE_COLUMNS; column++) {
    for (int row = 0; row < ZONE_ROWS; row++) put_tile(column, row, TILE_FLOOR_FALLING);
  }
  GameObject blob{};
  blob.type = OBJ_BLOB;
  apply_type_defaults(&blob);
  blob.active = SLOT_AWAKE;
  blob.x = PX(800);
  blob.y = PX(1000);
  blob.vx = PX(5);
  // First tick: the probe finds a slope under the blob and presses it down.
  move_object(&blob);
  EXPECT_EQ(blob.vy, PX(5) + 1);
  EXPECT_EQ(blob.x, PX(805));
  EXPECT_EQ(blob.y, PX(1005) + 1);
  EXPECT_EQ(blob.on_ground, 0);
  EXPECT_EQ(blob.ground_check, 1);
  move_object(&blob);
  EXPECT_EQ(blob.vy, PX(5) + 1);
  EXPECT_EQ(blob.y, PX(1010) + 2);
  EXPECT_EQ(blob.on_ground, 0);
}

TEST_F(Movement, WaterScalesGravityAndMotion) {
  GameObject* walker = spawn(OBJ_WALKER, PX(1000), PX(900));
  walker->in_water = 1;
  walker->vx = PX(1);
  move_object(walker);
  // trunc(0x8000 * 0.699999988) and trunc(0x10000 * 0.699999988).
  EXPECT_EQ(walker->vy, 0x5999);
  EXPECT_EQ(walker->vx, PX(1));
  EXPECT_EQ(walker->x, PX(1000) + 45875);
  EXPECT_EQ(walker->y, PX(900) + 16055);
}

// Positions move like 32-bit registers at the ends of the int range: out of
// water the factor is 1, in water the sum is taken in double precision and
// truncated toward zero before it wraps.
TEST_F(Movement, PositionsWrapLikeRegistersInAndOutOfWater) {
  struct WrapCase {
    int32_t x;
    int32_t vx;
    uint8_t in_water;
    int32_t expected_x;
  };
  const WrapCase cases[] = {
      {0x7FFF0000, 0x20000, 0, INT32_MIN + 0x10000},
      {INT32_MIN + 0x10000, -0x20000, 0, 0x7FFF0000},
      // 0x20000 * 0.699999988 = 91750.4: the sum 2147509862.4 wraps to 0x80006666.
      {0x7FFF0000, 0x20000, 1, INT32_MIN + 0x6666},
      // -2147509862.4 truncates to -2147509862 and wraps to 0x7FFF999A.
      {INT32_MIN + 0x10000, -0x20000, 1, 0x7FFF999A},
  };
  for (const WrapCase& c : cases) {
    // A blob is a ghost without gravity: nothing but the move changes x.
    GameObject ghost{};
    ghost.type = OBJ_BLOB;
    apply_type_defaults(&ghost);
    ghost.active = SLOT_AWAKE;
    ghost.x = c.x;
    ghost.vx = c.vx;
    ghost.in_water = c.in_water;
    move_object(&ghost);
    EXPECT_EQ(ghost.x, c.expected_x) << "x " << c.x << ", vx " << c.vx << ", in water " << int(c.in_water);
    EXPECT_EQ(ghost.vx, c.vx);
  }
}

TEST_F(Movement, ProbeKeepsAWalkerOnAFallingSlope) {
  // Slope 2 at (2,5). At a box centre of 320 pixels (u = 63) the surface
  // is at 704 pixels - 1 unit, at 323 pixels (u = 66) at 707 - 1 unit.
  put_tile(2, 5, TILE_FLOOR_FALLING);
  GameObject* walker = spawn(OBJ_WALKER, PX(320), PX(672) - 2);
  walker->on_ground = 1;
  walker->vx = PX(3);
  move_object(walker);
  EXPECT_EQ(walker->x, PX(323));
  EXPECT_EQ(walker->y, PX(675) - 2);
  EXPECT_EQ(walker->on_ground, 1);
  EXPECT_EQ(walker->ground_check, 1);
}

TEST_F(Movement, WithoutTheProbeAWalkerLeavesTheSlope) {
  put_tile(2, 5, TILE_FLOOR_FALLING);
  GameObject* walker = spawn(OBJ_WALKER, PX(320), PX(672) - 2);
  // Airborne from the previous tick: the probe stays off.
  walker->on_ground = 0;
  walker->ground_check = 1;
  walker->vx = PX(3);
  move_object(walker);
  EXPECT_EQ(walker->y, PX(672) - 2 + 0x8000);
  EXPECT_EQ(walker->on_ground, 0);
}

// A walker record (not in the table) standing at (x, y) and moving at vx.
GameObject walker_on_ground(int32_t x, int32_t y, int32_t vx) {
  GameObject walker{};
  walker.type = OBJ_WALKER;
  apply_type_defaults(&walker);
  walker.active = SLOT_AWAKE;
  walker.x = x;
  walker.y = y;
  walker.on_ground = 1;
  walker.vx = vx;
  return walker;
}

// The probe's cell of a position left of or above the map is the floor of
// the division: column or row -1 from -128 px to just below 0, never 0.
TEST_F(Movement, TheProbeReadsNoSlopeForPositionsJustLeftOfOrAboveTheMap) {
  put_tile(0, 5, TILE_FLOOR_FALLING);
  put_tile(2, 0, TILE_FLOOR_FALLING);
  const struct Case {
    const char* what;
    int32_t x;
    int32_t y;  // the walker's box ends 32 px below y
    bool pressed;
  } cases[] = {
      {"column 0 (the slope's own)", PX(60), PX(660), true},
      {"column -1", PX(-60), PX(660), false},
      {"column -1, one unit short of 0", PX(-15) - 1, PX(660), false},
      {"column -1 at -128 px", PX(-128), PX(660), false},
      {"row -1, the slope in row 0 below", PX(300), PX(-42), false},
      {"row -1, one unit above row 0", PX(300), PX(-32) - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject walker = walker_on_ground(c.x, c.y, -PX(3));
    move_object(&walker);
    // Pressed onto a slope: |vx| + 1 more downward speed before gravity.
    EXPECT_EQ(walker.vy, (c.pressed ? PX(3) + 1 : 0) + walker.gravity);
    EXPECT_EQ(walker.ground_check, c.pressed ? 1 : 0);
  }
}

TEST_F(Movement, ObjectsFarOutsideTheMapReadNothingOutsideIt) {
  std::memset(zone_map, TILE_FLOOR_RISING, sizeof zone_map);
  const int32_t places[][2] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {PX(-5000), PX(100)},
                               {PX(100), PX(-64)}, {PX(100), 0}};
  for (const auto& place : places) {
    GameObject walker = walker_on_ground(place[0], place[1], MAX_VELOCITY);
    move_object(&walker);
    EXPECT_EQ(walker.vx, MAX_VELOCITY);
  }
}

// Objects at rest repeat their moves tick after tick, and the object pass
// reuses such moves. A scene of resting objects is played twice: once as the
// game plays it, once with the world's generation moved on before every pass
// (by writing a tile definition no cell uses), so that every move is worked
// out afresh. After settling, the scene is disturbed from outside the pass:
// the map or the tiles written directly, velocities, boxes or the water level
// changed. Both plays must agree on every object after every tick, and the
// disturbance must show.
constexpr int SCENE_SLOTS = 48;  // the player, the sparks and any splash
constexpr int SCENE_TICKS = 160;
constexpr int DISTURB_TICK = 120;
constexpr int UNUSED_TILE = 200;
// Slots of the scene: the player stands at x = 300 px, sparks rest at
// x = 340 px (column 2, like the player), 420 px (column 3) and on the
// falling slope at (10,5).
constexpr int PLAYER_SLOT = 0;
constexpr int SPARK_COLUMN_2 = 1;
constexpr int SPARK_COLUMN_3 = 2;
constexpr int SPARK_ON_SLOPE = 3;
// A spark rests on the last pixel of the floor, which ends at 2560 px.
constexpr int SPARK_AT_LEDGE = 4;

using SceneFrames = std::vector<GameObject>;  // SCENE_SLOTS records per tick

struct Disturbance {
  const char* what;
  void (*disturb)();
  int watched_slot;
  // Checks the watched object at rest (before the disturbance) against the
  // tick right after it and against the end of the scene.
  void (*expect_change)(const GameObject& at_rest, const GameObject& next, const GameObject& end);
};

void expect_fell(const GameObject& at_rest, const GameObject& next, const GameObject& end) {
  EXPECT_EQ(next.on_ground, 0);
  EXPECT_GT(next.y, at_rest.y);
  EXPECT_GT(end.y, at_rest.y + PX(40));
}

const Disturbance DISTURBANCES[] = {
    {"floor cell under a spark emptied", [] { put_tile(3, 5, TILE_EMPTY); }, SPARK_COLUMN_3, expect_fell},
    {"floor cell under the player emptied", [] { put_tile(2, 5, TILE_EMPTY); }, PLAYER_SLOT, expect_fell},
    {"floor tile made not solid", [] { tiles[TILE_BLOCK].solid = 0; }, SPARK_COLUMN_2, expect_fell},
    {"tile table emptied", [] { reset_tiles(); }, PLAYER_SLOT, expect_fell},
    {"floor cell turned into a falling slope", [] { put_tile(3, 5, TILE_FLOOR_FALLING); }, SPARK_COLUMN_3,
     [](const GameObject& at_rest, const GameObject&, const GameObject& end) {
       // The surface at the spark's centre (u = 35 px) lies 35 px less one
       // unit below the block's top.
       EXPECT_EQ(end.y, at_rest.y + PX(35) - 1);
       EXPECT_EQ(end.on_ground, 1);
     }},
    {"slope under a spark made flat", [] { tiles[TILE_FLOOR_FALLING].slope = 0; }, SPARK_ON_SLOPE,
     [](const GameObject& at_rest, const GameObject& next, const GameObject&) {
       // Resting on the surface at u = 59 px, the spark is inside the block
       // it has become; its next fall puts it onto the block's top.
       EXPECT_EQ(next.y, at_rest.y - PX(59) + 1);
       EXPECT_EQ(next.on_ground, 1);
     }},
    {"spark thrown up", [] { objects[SPARK_COLUMN_2].vy = -PX(6); }, SPARK_COLUMN_2,
     [](const GameObject& at_rest, const GameObject& next, const GameObject&) {
       EXPECT_EQ(next.y, at_rest.y - PX(6) + 0x8000);
       EXPECT_EQ(next.on_ground, 0);
     }},
    {"spark box made taller", [] { objects[SPARK_COLUMN_3].height = PX(8); }, SPARK_COLUMN_3,
     [](const GameObject& at_rest, const GameObject&, const GameObject& end) {
       EXPECT_EQ(end.y, at_rest.y - PX(2));
     }},
    {"spark gravity turned off", [] { objects[SPARK_COLUMN_3].gravity = 0; }, SPARK_COLUMN_3,
     [](const GameObject& at_rest, const GameObject&, const GameObject& end) {
       // The last bounce carries it up for good.
       EXPECT_LT(end.y, at_rest.y - PX(1));
     }},
    {"spark at the ledge made narrower", [] { objects[SPARK_AT_LEDGE].width = PX(2); }, SPARK_AT_LEDGE, expect_fell},
    {"spark at the ledge made a ghost", [] { objects[SPARK_AT_LEDGE].move_kind = MOVE_GHOST; }, SPARK_AT_LEDGE,
     expect_fell},
    {"player box moved down", [] { objects[PLAYER_SLOT].box_offset_y = PX(6); }, PLAYER_SLOT,
     [](const GameObject& at_rest, const GameObject& next, const GameObject&) {
       EXPECT_EQ(next.y, at_rest.y - PX(4));
       EXPECT_EQ(next.on_ground, 1);
     }},
    {"spark put in water", [] { objects[SPARK_COLUMN_2].in_water = 1; }, SPARK_COLUMN_2,
     [](const GameObject&, const GameObject&, const GameObject& end) {
       // Bouncing in place on 0.7 of the gravity: -(v + 0x5999) / 2 in turn.
       EXPECT_TRUE(end.vy == -0x1DDD || end.vy == -0x1DDE) << end.vy;
     }},
    {"water over the player", [] { water_level = PX(500); }, PLAYER_SLOT,
     [](const GameObject&, const GameObject& next, const GameObject& end) {
       EXPECT_EQ(next.in_water, 1);
       EXPECT_EQ(end.y, PX(609) - 1);
     }},
};

// Water stays where a disturbance puts it; otherwise there is none, as in
// every running tick of the game.
int32_t scene_water = -1;

void build_scene() {
  reset_engine_state();
  std::srand(1234);
  define_demo_tiles();
  for (int column = 1; column < 20; column++) put_tile(column, 5, TILE_BLOCK);
  put_tile(10, 5, TILE_FLOOR_FALLING);
  player = spawn_object(OBJ_WALKER, PX(300), PX(609) - 1);
  spawn_object(OBJ_SPARK, PX(340), PX(600));
  spawn_object(OBJ_SPARK, PX(420), PX(620));
  spawn_object(OBJ_SPARK, PX(1340), PX(600));
  spawn_object(OBJ_SPARK, PX(2561), PX(600));
  scene_water = -1;
}

SceneFrames play_scene(const Disturbance& d, bool afresh_every_tick) {
  build_scene();
  SceneFrames frames;
  for (int tick = 0; tick < SCENE_TICKS; tick++) {
    if (tick == DISTURB_TICK) {
      d.disturb();
      if (water_level >= 0) scene_water = water_level;
    }
    if (afresh_every_tick) tiles[UNUSED_TILE].gfx_top ^= 1;
    water_level = scene_water;
    update_activation();
    update_objects();
    frames.insert(frames.end(), objects, objects + SCENE_SLOTS);
  }
  return frames;
}

const GameObject& at(const SceneFrames& frames, int tick, int slot) { return frames[tick * SCENE_SLOTS + slot]; }

void expect_same_object(const GameObject& a, const GameObject& b, int tick, int slot) {
  const bool same = a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy && a.ax == b.ax &&
                    a.gravity == b.gravity && a.on_ground == b.on_ground && a.ground_check == b.ground_check &&
                    a.in_water == b.in_water && a.active == b.active && a.type == b.type &&
                    a.lifetime == b.lifetime;
  EXPECT_TRUE(same) << "tick " << tick << ", slot " << slot << ": x " << a.x << " / " << b.x << ", y " << a.y
                    << " / " << b.y << ", vx " << a.vx << " / " << b.vx << ", vy " << a.vy << " / " << b.vy
                    << ", on_ground " << int(a.on_ground) << " / " << int(b.on_ground);
}

class RepeatedMoves : public ::testing::TestWithParam<Disturbance> {
 protected:
  void TearDown() override { reset_engine_state(); }
};

TEST_P(RepeatedMoves, GiveTheResultsOfFreshMovesAfterADisturbance) {
  const Disturbance& d = GetParam();
  const SceneFrames played = play_scene(d, false);
  const SceneFrames afresh = play_scene(d, true);
  ASSERT_EQ(played.size(), afresh.size());

  // Before the disturbance the watched object was repeating its moves.
  const GameObject& rest = at(played, DISTURB_TICK - 1, d.watched_slot);
  const GameObject& two_before = at(played, DISTURB_TICK - 3, d.watched_slot);
  ASSERT_EQ(rest.active, SLOT_AWAKE);
  EXPECT_EQ(rest.on_ground, 1);
  EXPECT_EQ(rest.y, two_before.y);
  EXPECT_EQ(rest.vy, two_before.vy);
  EXPECT_EQ(rest.x, two_before.x);

  for (int tick = 0; tick < SCENE_TICKS; tick++) {
    for (int slot = 0; slot < SCENE_SLOTS; slot++) {
      expect_same_object(at(played, tick, slot), at(afresh, tick, slot), tick, slot);
      if (HasFailure()) return;
    }
  }
  d.expect_change(rest, at(played, DISTURB_TICK, d.watched_slot), at(played, SCENE_TICKS - 1, d.watched_slot));
}

INSTANTIATE_TEST_SUITE_P(Disturbances, RepeatedMoves, ::testing::ValuesIn(DISTURBANCES),
                         [](const ::testing::TestParamInfo<Disturbance>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; c++) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// The same move in another world is worked out again: one tile removed from
// under a resting spark between two passes makes it fall in the very next
// tick, not one later.
TEST(RepeatedMoves, ATileRemovedBetweenTwoPassesActsOnTheNextPass) {
  build_scene();
  for (int tick = 0; tick < 60; tick++) {
    water_level = -1;
    update_objects();
  }
  const GameObject rest = objects[SPARK_COLUMN_3];
  ASSERT_EQ(rest.on_ground, 1);
  put_tile(3, 5, TILE_EMPTY);
  water_level = -1;
  update_objects();
  EXPECT_EQ(objects[SPARK_COLUMN_3].on_ground, 0);
  EXPECT_GT(objects[SPARK_COLUMN_3].y, rest.y);
  reset_engine_state();
}

}  // namespace
