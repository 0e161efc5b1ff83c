// One tick of an object's motion: the slope probe, integration, the speed
// limit, then the horizontal and the vertical move with their tile collisions.
#include <cstdlib>

#include "core/fixmath.h"
#include "objects/objects.h"
#include "world/zone.h"


// The hop takes one value of a generator whose range is 0..32767; wider
// generators (glibc's reaches 2^31 - 1) are folded into that range.
constexpr int HOP_RANDOM_RANGE = 32768;

// v + a * factor evaluated in double precision and truncated toward zero.
// Out of water the factor is exactly 1, and the sum of two 32-bit values is
// exact in double precision: the integer sum is then the same value, without
// the conversions (this runs for every awake object on every tick).
static int64_t scaled_sum(int32_t v, int32_t a, double factor) {
  if (factor == 1.0) return static_cast<int64_t>(v) + a;
  return static_cast<int64_t>(static_cast<double>(v) + static_cast<double>(a) * factor);
}

// A position moved by a velocity: the scaled sum wrapped to 32 bits like a
// register (fix_add_scaled).
static int32_t moved(int32_t position, int32_t velocity, double factor) {
  return static_cast<int32_t>(static_cast<uint32_t>(scaled_sum(position, velocity, factor)));
}

// v + a * factor, truncated toward zero and limited to MAX_VELOCITY.
static int32_t accelerated(int32_t v, int32_t a, double factor) {
  const int64_t whole = scaled_sum(v, a, factor);
  if (whole > MAX_VELOCITY) return MAX_VELOCITY;
  if (whole < -MAX_VELOCITY) return -MAX_VELOCITY;
  return static_cast<int32_t>(whole);
}

// The cell under the bottom centre of the object's box.
static int foot_column(const GameObject* obj) { return obj->x / FIX_CELL; }
static int foot_row(const GameObject* obj) {
  const int64_t bottom = static_cast<int64_t>(obj->y) + obj->box_offset_y + obj->height / 2;
  return static_cast<int>(bottom / FIX_CELL);
}

// Presses a walking object onto a slope it stands on or is stepping onto, so
// that it follows the surface down instead of leaving it. ground_check stays 0
// only while the object stands on flat ground.
static void probe_slope(GameObject* obj) {
  obj->ground_check = 1;
  const int column = foot_column(obj);
  const int row = foot_row(obj);
  const bool on_slope = cell_tile(column, row).slope != 0;
  if (on_slope || (obj->on_ground == 1 && cell_tile(column, row - 1).slope != 0)) {
    obj->vy = wrap_add(wrap_add(obj->vy, fix_abs(obj->vx)), 1);
  } else {
    obj->ground_check = 0;
  }
}

// The collision response of the object's move kind on one axis; velocity is
// the component of that axis.
static void respond_to_contact(GameObject* obj, int32_t& velocity) {
  switch (obj->move_kind) {
    case MOVE_STOP:
      velocity = 0;
      break;
    case MOVE_BOUNCE_HALF:
      velocity = -(velocity / 2);
      break;
    case MOVE_HALT:
      obj->vx = 0;
      obj->vy = 0;
      break;
    case MOVE_STICK:
      obj->gravity = 0;
      obj->ax = 0;
      obj->vx = 0;
      obj->vy = 0;
      break;
    case MOVE_BOUNCE:
      velocity = -velocity;
      break;
    default:
      break;
  }
}

static bool collides_horizontally(uint8_t move_kind) {
  return move_kind != MOVE_GHOST && move_kind != MOVE_VANISH && move_kind != MOVE_HOP;
}

static void move_horizontally(GameObject* obj, double factor) {
  obj->x = moved(obj->x, obj->vx, factor);
  if (!collides_horizontally(obj->move_kind) || obj->vx == 0) return;
  const int32_t wall_x = query_object_box(obj, obj->vx > 0 ? QUERY_RIGHT : QUERY_LEFT);
  if (wall_x == 0) return;
  respond_to_contact(obj, obj->vx);
  obj->x = wall_x;
}

static void collide_vertically(GameObject* obj) {
  if (obj->vy == 0) return;
  const bool falling = obj->vy > 0;
  const int32_t centre_y = query_object_box(obj, falling ? QUERY_DOWN : QUERY_UP);
  if (centre_y == 0) return;
  respond_to_contact(obj, obj->vy);
  obj->y = wrap_sub(centre_y, obj->box_offset_y);
  if (falling) obj->on_ground = 1;
}

void move_object(GameObject* obj) {
  if (obj->on_ground == 1 || obj->ground_check == 0) probe_slope(obj);
  if (obj->on_ground == 0) obj->ground_check = 1;
  // Taken after the probe, which leaves in_water alone: no real value has to
  // be kept across its map lookups.
  const double factor = water_factor(obj);

  obj->vx = accelerated(obj->vx, obj->ax, factor);
  obj->vy = accelerated(obj->vy, obj->gravity, factor);
  obj->on_ground = 0;

  move_horizontally(obj, factor);
  // A halting wall contact has already cancelled vy, and with it this move.
  obj->y = moved(obj->y, obj->vy, factor);

  if (obj->move_kind == MOVE_VANISH && query_object_box(obj, QUERY_OVERLAP)) {
    despawn_object(obj);
    return;
  }
  if (obj->move_kind == MOVE_HOP && query_object_box(obj, QUERY_OVERLAP)) {
    // Left inside the tile it touched: gravity brings it back down into it.
    obj->vx = 0;
    obj->vy = -(std::rand() % HOP_RANDOM_RANGE);
    return;
  }
  if (obj->move_kind == MOVE_GHOST) return;
  collide_vertically(obj);
}
