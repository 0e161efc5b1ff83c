// The object table: slots, initial values by type, counting and aiming.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "log/log.h"
#include "objects/objects.h"
#include "support/test_support.h"
#include "world/world_fixture.h"

namespace {

// Resetting before each test makes slot numbers predictable: the first spawn lands in slot 0. Aim
// inherits this set-up too.
class ObjectTable : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine_state(); }
};

// Pointer subtraction yields the index, so obj must point into objects; a null result from
// spawn_object has to be ruled out first.
int slot_of(const GameObject* obj) { return static_cast<int>(obj - objects); }

TEST_F(ObjectTable, SpawnTakesTheLowestFreeSlot) {
  for (int i = 0; i <= 10; i++) ASSERT_EQ(slot_of(spawn_object(OBJ_SPARK, PX(100), PX(100))), i);
  despawn_object(&objects[3]);
  EXPECT_EQ(objects[3].active, SLOT_FREE);
  // Eleven spawns less one despawn leaves 10, although slot 10 is still in use: the count is not
  // the highest index.
  EXPECT_EQ(count_objects(), 10);
  EXPECT_EQ(slot_of(spawn_object(OBJ_SHOT, PX(100), PX(100))), 3);
  // Slot 3 is taken again, so the search has to pass the whole run 0..10.
  EXPECT_EQ(slot_of(spawn_object(OBJ_SHOT, PX(100), PX(100))), 11);
}

TEST_F(ObjectTable, TheLastSlotIsNeverHandedOut) {
  // Marking slots by hand bypasses spawn_object, so the recount must follow before anything relies
  // on the number of slots in use.
  for (int i = 0; i < MAX_OBJECTS - 1; i++) objects[i].active = SLOT_DORMANT;
  recount_object_slots();
  ASSERT_EQ(objects[MAX_OBJECTS - 1].active, SLOT_FREE);
  EXPECT_EQ(spawn_object(OBJ_SHOT, PX(10), PX(10)), nullptr);
  EXPECT_EQ(objects[MAX_OBJECTS - 1].active, SLOT_FREE);
  EXPECT_EQ(count_objects(), MAX_OBJECTS - 1);
  // The refusal is also reported on the current console line, with the type as a number: OBJ_SHOT
  // is 2.
  EXPECT_STREQ(console_lines[console_line], "WARNING! Cannot spawn object of type 2 - Reached object limit!");
}

TEST_F(ObjectTable, CountIncludesDormantObjects) {
  spawn_object(OBJ_SPARK, PX(10), PX(10));
  spawn_object(OBJ_SPARK, PX(10), PX(10))->active = SLOT_DORMANT;
  objects[100].active = SLOT_DORMANT;
  // The last slot is counted when something occupies it, even though spawning won't use it: two
  // spawned, slot 100 and this one make 4.
  objects[MAX_OBJECTS - 1].active = SLOT_AWAKE;
  recount_object_slots();
  EXPECT_EQ(count_objects(), 4);
  clear_objects();
  EXPECT_EQ(count_objects(), 0);
}

// The initial record of each type, written out from the type table.
GameObject expected_record(int32_t type, int32_t x, int32_t y) {
  GameObject e;
  // Fields not assigned below are thereby expected to be zero, such as the velocities, lifetime
  // and a spark's red.
  std::memset(&e, 0, sizeof e);
  e.x = x;
  e.y = y;
  e.type = type;
  e.active = SLOT_AWAKE;
  // These values are shared by the types; the switch then overrides some of them. A type without a
  // case, such as 7 or -1, keeps exactly this set.
  e.accel = 0x4000;
  e.decel = 0x4000;
  e.facing = 1;
  e.move_kind = MOVE_STOP;
  e.activation = ACTIVATE_NEAR;
  e.render_kind = 1;
  switch (type) {
    case OBJ_WALKER:
      e.sprite = 3;
      // Sizes and speeds carry 16 fraction bits: 0xA0000 is 10 pixels per tick, and the box of
      // 0x1E0000 by 0x3C0000 is 30 by 60 pixels. The jump speed is negative because y grows
      // downwards.
      e.max_speed = 0xA0000;
      e.jump_speed = -0xE8000;
      e.gravity = 0x8000;
      e.width = 0x1E0000;
      e.height = 0x3C0000;
      e.box_offset_y = 0x20000;
      e.activation = ACTIVATE_ALWAYS;
      break;
    case OBJ_SPARK:
      e.sprite = 2;
      e.render_kind = 2;
      e.gravity = 0x8000;
      e.width = e.height = 0x40000;
      e.move_kind = MOVE_BOUNCE_HALF;
      e.activation = ACTIVATE_ALWAYS;
      e.green = e.blue = 200;
      e.alpha = 192;
      break;
    case OBJ_SHOT:
      e.sprite = 1;
      e.gravity = 0x8000;
      e.width = 0x3C0000;
      e.height = 0x400000;
      e.move_kind = MOVE_BOUNCE_HALF;
      break;
    case OBJ_DROPLET:
      e.sprite = 2;
      e.render_kind = 2;
      e.gravity = 0x8000;
      e.width = e.height = 0x40000;
      e.move_kind = MOVE_HOP;
      e.activation = ACTIVATE_DESPAWN_FAR;
      e.red = e.green = e.blue = 200;
      e.alpha = 192;
      break;
    case OBJ_BLOB:
      e.sprite = 4;
      e.render_kind = 4;
      e.width = e.height = 0x1000000;
      e.move_kind = MOVE_GHOST;
      e.red = 255;
      break;
    default:
      break;
  }
  return e;
}

// Relies on actual, expected and type being in scope where it is used. Being an EXPECT, it lets
// one run report every differing field by name.
#define EXPECT_FIELD(field) EXPECT_EQ(actual.field, expected.field) << #field " of type " << type
// A field added to GameObject needs a line here as well as its value in expected_record, or a
// wrong initial value goes unnoticed.
void expect_same_record(const GameObject& actual, const GameObject& expected, int32_t type) {
  EXPECT_FIELD(sprite);
  EXPECT_FIELD(render_kind);
  EXPECT_FIELD(x);
  EXPECT_FIELD(y);
  EXPECT_FIELD(vx);
  EXPECT_FIELD(vy);
  EXPECT_FIELD(type);
  EXPECT_FIELD(accel);
  EXPECT_FIELD(decel);
  EXPECT_FIELD(max_speed);
  EXPECT_FIELD(jump_speed);
  EXPECT_FIELD(ax);
  EXPECT_FIELD(gravity);
  EXPECT_FIELD(height);
  EXPECT_FIELD(width);
  EXPECT_FIELD(box_offset_y);
  EXPECT_FIELD(angle);
  EXPECT_FIELD(active);
  EXPECT_FIELD(jump_latch);
  EXPECT_FIELD(on_ground);
  EXPECT_FIELD(ground_check);
  EXPECT_FIELD(spin);
  EXPECT_FIELD(lifetime);
  EXPECT_FIELD(facing);
  EXPECT_FIELD(controls);
  EXPECT_FIELD(move_kind);
  EXPECT_FIELD(red);
  EXPECT_FIELD(green);
  EXPECT_FIELD(blue);
  EXPECT_FIELD(alpha);
  EXPECT_FIELD(in_water);
  EXPECT_FIELD(activation);
  EXPECT_FIELD(fire_latch);
}
#undef EXPECT_FIELD

TEST_F(ObjectTable, SpawnedRecordsHoldOnlyTheirTypesInitialValues) {
  // Types 0..4, one outside the table above and one below it.
  const int32_t types[] = {OBJ_WALKER, OBJ_SPARK, OBJ_SHOT, OBJ_DROPLET, OBJ_BLOB, 7, -1};
  for (int32_t type : types) {
    // Whatever the slot held before, only its state marks it free.
    std::memset(&objects[0], 0xA5, sizeof objects[0]);
    // Must follow the fill, which overwrites the state too. Freeing slot 0 by hand also lets each
    // pass reuse it without a despawn.
    objects[0].active = SLOT_FREE;
    GameObject* obj = spawn_object(type, PX(1000), PX(900));
    ASSERT_EQ(obj, &objects[0]);
    expect_same_record(*obj, expected_record(type, PX(1000), PX(900)), type);
  }
}

TEST_F(ObjectTable, DespawnZeroesTheWholeRecord) {
  GameObject* obj = spawn_object(OBJ_WALKER, PX(10), PX(20));
  // A walker starts with lifetime 0, so this dirties a field that the type's initial values leave
  // clear.
  obj->lifetime = 5;
  despawn_object(obj);
  // The pointer stays readable after the despawn because it refers to a table slot, not to freed
  // memory.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(obj);
  for (size_t i = 0; i < sizeof(GameObject); i++) ASSERT_EQ(bytes[i], 0) << i;
}

// Angle and speed go in, vx and vy are expected out. A whole turn is 0x1000000, so 0x400000 is a
// quarter turn and 0x1400000 equals it after one full turn.
struct AimCase {
  int32_t angle;
  int32_t speed;
  int32_t vx;
  int32_t vy;
};

class Aim : public ObjectTable, public ::testing::WithParamInterface<AimCase> {};

TEST_P(Aim, VelocityFollowsAngleInWholePixels) {
  const AimCase& c = GetParam();
  GameObject obj{};
  // Non-zero starting values show that both components are overwritten, including the one that
  // should become 0.
  obj.vx = obj.vy = 12345;
  set_velocity_from_angle(&obj, c.angle, c.speed);
  EXPECT_EQ(obj.vx, c.vx);
  EXPECT_EQ(obj.vy, c.vy);
}

// Dropping the fraction rounds towards zero: -0xA8000 is -10.5 pixels and gives -10, where an
// arithmetic shift would give -11. For INT32_MIN, turning the sign yields 32768 pixels, one past
// the int32_t range, which wraps back to 0x80000000.
INSTANTIATE_TEST_SUITE_P(Cases, Aim,
                         ::testing::Values(AimCase{0, 0xA0000, 0xA0000, 0},
                                           // Only whole pixels of the speed count.
                                           AimCase{0, 0xA8000, 0xA0000, 0}, AimCase{0, 0xFFFF, 0, 0},
                                           AimCase{0, -0xA8000, -0xA0000, 0},
                                           // Up the screen, left, down.
                                           AimCase{0x400000, 0xA0000, 0, -0xA0000},
                                           AimCase{0x800000, 0xA0000, -0xA0000, 0},
                                           AimCase{0xC00000, 0xA0000, 0, 0xA0000},
                                           // Angles a whole turn apart aim alike.
                                           AimCase{0x1400000, 0xA0000, 0, -0xA0000},
                                           AimCase{-0x400000, 0xA0000, 0, 0xA0000},
                                           // The largest speeds stay well defined (wrap like registers).
                                           AimCase{0x400000, INT32_MIN, 0, static_cast<int32_t>(0x80000000u)},
                                           AimCase{0x800000, INT32_MIN, static_cast<int32_t>(0x80000000u), 0}));

}  // namespace
