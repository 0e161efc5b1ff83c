// The fixed table of game objects, the five object types and their initial
// values, and aiming by angle.
#include <allegro.h>

#include <cstring>

#include "core/fixmath.h"
#include "log/log.h"
#include "objects/objects.h"
#include "world/zone.h"

GameObject objects[MAX_OBJECTS];
GameObject* player = nullptr;
int object_slot_end = 0;

// The search for a free slot stops before the last slot, so at most
// MAX_OBJECTS - 1 objects exist at once.
constexpr int SPAWN_SLOT_LIMIT = MAX_OBJECTS - 1;

// The built-in rows, indexed by type: walker, spark, shot, droplet, blob.
static const ObjectType BUILTIN_TYPES[OBJ_BUILTIN_COUNT] = {
    {3, 1, 0xA0000, -0xE8000, 0x8000, 0x1E0000, 0x3C0000, 0x20000, MOVE_STOP, ACTIVATE_ALWAYS, 0, 0, 0, 0, 0},
    {2, 2, 0, 0, 0x8000, 0x40000, 0x40000, 0, MOVE_BOUNCE_HALF, ACTIVATE_ALWAYS, 0, 200, 200, 192, 0},
    {1, 1, 0, 0, 0x8000, 0x3C0000, 0x400000, 0, MOVE_BOUNCE_HALF, ACTIVATE_NEAR, 0, 0, 0, 0, 0},
    {2, 2, 0, 0, 0x8000, 0x40000, 0x40000, 0, MOVE_HOP, ACTIVATE_DESPAWN_FAR, 200, 200, 200, 192, 0},
    {4, 4, 0, 0, 0, 0x1000000, 0x1000000, 0, MOVE_GHOST, ACTIVATE_NEAR, 255, 0, 0, 0, 0},
};

// The type table: the built-in rows, then the game's own (an undefined row
// is all zero, as an unknown type's objects have always been).
static ObjectType object_types[OBJ_TYPE_LIMIT] = {
    BUILTIN_TYPES[0], BUILTIN_TYPES[1], BUILTIN_TYPES[2], BUILTIN_TYPES[3], BUILTIN_TYPES[4],
};
// The number of rows defined: OBJ_BUILTIN_COUNT until a game type is.
static int32_t type_count = OBJ_BUILTIN_COUNT;

ObjectHooks object_hooks = {};

static uint32_t slot_serials[MAX_OBJECTS];
static uint32_t next_serial = 0;

void define_object_type(int32_t type, const ObjectType& row) {
  if (type < OBJ_BUILTIN_COUNT || type >= OBJ_TYPE_LIMIT) return;
  object_types[type] = row;
  object_types[type].hooks |= HOOK_SCRIPTED;
  if (type >= type_count) type_count = type + 1;
}

const ObjectType* object_type_row(int32_t type) {
  if (type < 0 || type >= OBJ_TYPE_LIMIT) return nullptr;
  return &object_types[type];
}

bool object_is_scripted(const GameObject* obj) {
  return obj->type >= OBJ_BUILTIN_COUNT && obj->type < type_count && (object_types[obj->type].hooks & HOOK_SCRIPTED);
}

uint32_t object_serial(const GameObject* obj) { return slot_serials[obj - objects]; }

void reset_object_types() {
  std::memset(object_types, 0, sizeof object_types);
  std::memcpy(object_types, BUILTIN_TYPES, sizeof BUILTIN_TYPES);
  type_count = OBJ_BUILTIN_COUNT;
  object_hooks = ObjectHooks{};
}

void apply_type_defaults(GameObject* obj) {
  obj->accel = 0x4000;
  obj->decel = 0x4000;
  obj->facing = 1;
  obj->move_kind = MOVE_STOP;
  obj->activation = ACTIVATE_NEAR;
  obj->render_kind = 1;
  obj->alpha = 0;
  if (obj->type < 0 || obj->type >= type_count) return;
  const ObjectType& d = object_types[obj->type];
  obj->sprite = d.sprite;
  obj->render_kind = d.render_kind;
  obj->max_speed = d.max_speed;
  obj->jump_speed = d.jump_speed;
  obj->gravity = d.gravity;
  obj->width = d.width;
  obj->height = d.height;
  obj->box_offset_y = d.box_offset_y;
  obj->move_kind = d.move_kind;
  obj->activation = d.activation;
  obj->red = d.red;
  obj->green = d.green;
  obj->blue = d.blue;
  obj->alpha = d.alpha;
}

static GameObject* find_free_slot() {
  for (int slot = 0; slot < SPAWN_SLOT_LIMIT; slot++) {
    if (objects[slot].active == SLOT_FREE) return &objects[slot];
  }
  return nullptr;
}

GameObject* spawn_object(int32_t type, fixed32 x, fixed32 y) {
  GameObject* obj = find_free_slot();
  if (!obj) {
    log_message("\nWARNING! Cannot spawn object of type %i - Reached object limit!", type);
    return nullptr;
  }
  std::memset(obj, 0, sizeof *obj);
  obj->x = x;
  obj->y = y;
  obj->type = type;
  obj->active = SLOT_AWAKE;
  const int slot = static_cast<int>(obj - objects);
  if (slot >= object_slot_end) object_slot_end = slot + 1;
  slot_serials[slot] = ++next_serial;
  obj->jump_latch = 0;
  obj->fire_latch = 0;
  apply_type_defaults(obj);
  resolve_spawn_overlap(obj);
  return obj;
}

void despawn_object(GameObject* obj) {
  if (object_hooks.removed && obj->active != SLOT_FREE && object_is_scripted(obj)) object_hooks.removed(obj);
  std::memset(obj, 0, sizeof *obj);
}

int count_objects() {
  int count = 0;
  for (int slot = 0; slot < object_slot_end; slot++) {
    if (objects[slot].active != SLOT_FREE) count++;
  }
  return count;
}

void clear_objects() {
  std::memset(objects, 0, sizeof objects);
  object_slot_end = 0;
}

void recount_object_slots() {
  object_slot_end = MAX_OBJECTS;
  while (object_slot_end > 0 && objects[object_slot_end - 1].active == SLOT_FREE) object_slot_end--;
}

void reset_object_table() {
  clear_objects();
  player = nullptr;
  std::memset(slot_serials, 0, sizeof slot_serials);
  next_serial = 0;
}

// Angles are periodic in a full turn (0x1000000); reducing them first keeps
// Allegro's table lookups clear of signed overflow for any angle.
fixed32 fix_sin_turn(fixed32 angle) { return fixsin(angle_within_turn(angle)); }
fixed32 fix_cos_turn(fixed32 angle) { return fixcos(angle_within_turn(angle)); }

void set_velocity_from_angle(GameObject* obj, fixed32 angle, fixed32 speed) {
  // The speed counts in whole pixels per tick.
  const int32_t whole_pixels = speed / FIX_ONE;
  obj->vx = wrap_mul(fix_cos_turn(angle), whole_pixels);
  // Up the screen is -y.
  obj->vy = wrap_mul(fix_sin_turn(angle), -whole_pixels);
}
