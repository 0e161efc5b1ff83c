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

// The cell of a coordinate: the floor of its division by the cell size, so
// that positions from -128 px to just below 0 lie in column or row -1 (off
// the map), not in 0 as a division truncating toward zero would put them.
static int cell_of(int64_t coordinate) {
  const int64_t quotient = coordinate / FIX_CELL;
  return static_cast<int>(coordinate % FIX_CELL < 0 ? quotient - 1 : quotient);
}

// The cell under the bottom centre of the object's box.
static int foot_column(const GameObject* obj) { return cell_of(obj->x); }
static int foot_row(const GameObject* obj) {
  return cell_of(static_cast<int64_t>(obj->y) + obj->box_offset_y + obj->height / 2);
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
  obj->contacts |= obj->vx > 0 ? MOVE_HIT_RIGHT : MOVE_HIT_LEFT;
  respond_to_contact(obj, obj->vx);
  obj->x = wall_x;
}

static void collide_vertically(GameObject* obj) {
  if (obj->vy == 0) return;
  const bool falling = obj->vy > 0;
  const int32_t centre_y = query_object_box(obj, falling ? QUERY_DOWN : QUERY_UP);
  if (centre_y == 0) return;
  obj->contacts |= falling ? MOVE_HIT_BOTTOM : MOVE_HIT_TOP;
  respond_to_contact(obj, obj->vy);
  obj->y = wrap_sub(centre_y, obj->box_offset_y);
  if (falling) obj->on_ground = 1;
}

// The whole move: everything it reads is the object's own fields listed in
// MoveInputs below, zone_map and the tile table, and for the hop rand().
static void move_freshly(GameObject* obj) {
  obj->contacts = 0;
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

// ---------------------------------------------------------------------------
// Repeated moves
//
// An object at rest on the ground keeps its state from tick to tick: a spark
// bounces in place with vy alternating between two values, a walker sinks and
// is put back onto the same spot. Its move then takes exactly the inputs of a
// move made one or two ticks before, and gives exactly the same result. Each
// slot remembers its last two moves, keyed on every input, the world's
// generation included, and a move whose inputs match one of them copies the
// result instead of probing and querying the tiles again.

// The fields a move may change.
struct MoveState {
  int32_t x;
  int32_t y;
  int32_t vx;
  int32_t vy;
  int32_t ax;
  int32_t gravity;
  uint8_t on_ground;
  uint8_t ground_check;
  uint8_t contacts;  // written, never read, by a move
};

// Everything a move reads.
struct MoveInputs {
  MoveState state;
  int32_t width;
  int32_t height;
  int32_t box_offset_y;
  uint8_t move_kind;
  uint8_t in_water;
  uint32_t world;  // world_generation; 0 marks an unused record
};

struct MoveMemo {
  MoveInputs inputs;
  MoveState result;
};

constexpr int MOVES_REMEMBERED = 2;

struct SlotMoves {
  MoveMemo moves[MOVES_REMEMBERED];
  uint8_t next;  // the record the next new move replaces
};

static SlotMoves slot_moves[MAX_OBJECTS];
// The world generation of the running object pass; 0 outside it, where moves
// are never looked up (tests move objects and edit the map in between).
static uint32_t pass_world = 0;

void begin_move_reuse() { pass_world = world_generation(); }
void end_move_reuse() { pass_world = 0; }

static MoveState state_of(const GameObject* obj) {
  MoveState state;
  state.x = obj->x;
  state.y = obj->y;
  state.vx = obj->vx;
  state.vy = obj->vy;
  state.ax = obj->ax;
  state.gravity = obj->gravity;
  state.on_ground = obj->on_ground;
  state.ground_check = obj->ground_check;
  state.contacts = obj->contacts;
  return state;
}

static void set_state(GameObject* obj, const MoveState& state) {
  obj->x = state.x;
  obj->y = state.y;
  obj->vx = state.vx;
  obj->vy = state.vy;
  obj->ax = state.ax;
  obj->gravity = state.gravity;
  obj->on_ground = state.on_ground;
  obj->ground_check = state.ground_check;
  obj->contacts = state.contacts;
}

static MoveInputs inputs_of(const GameObject* obj) {
  MoveInputs inputs;
  inputs.state = state_of(obj);
  inputs.width = obj->width;
  inputs.height = obj->height;
  inputs.box_offset_y = obj->box_offset_y;
  inputs.move_kind = obj->move_kind;
  inputs.in_water = obj->in_water;
  inputs.world = pass_world;
  return inputs;
}

// vy first: it tells apart the two records of an object bouncing in place.
static bool repeats(const MoveInputs& in, const GameObject* obj) {
  return in.state.vy == obj->vy && in.state.y == obj->y && in.state.x == obj->x && in.state.vx == obj->vx &&
         in.state.ax == obj->ax && in.state.gravity == obj->gravity && in.state.on_ground == obj->on_ground &&
         in.state.ground_check == obj->ground_check && in.width == obj->width && in.height == obj->height &&
         in.box_offset_y == obj->box_offset_y && in.move_kind == obj->move_kind && in.in_water == obj->in_water &&
         in.world == pass_world;
}

// A vanishing object leaves the table and a hop draws a random number: those
// moves are made every time.
static bool reusable(const GameObject* obj) {
  return pass_world != 0 && obj->move_kind != MOVE_VANISH && obj->move_kind != MOVE_HOP && obj >= objects &&
         obj < objects + MAX_OBJECTS;
}

// Kept out of move_object so that a repeated move, the common case, runs
// without saving registers for the calls of a fresh one.
[[gnu::noinline]] static void move_and_remember(GameObject* obj, SlotMoves& slot) {
  MoveMemo& memo = slot.moves[slot.next];
  memo.inputs = inputs_of(obj);
  move_freshly(obj);
  memo.result = state_of(obj);
  slot.next = static_cast<uint8_t>((slot.next + 1) % MOVES_REMEMBERED);
}

void move_object(GameObject* obj) {
  if (!reusable(obj)) {
    move_freshly(obj);
    return;
  }
  SlotMoves& slot = slot_moves[obj - objects];
  for (const MoveMemo& memo : slot.moves) {
    if (repeats(memo.inputs, obj)) {
      set_state(obj, memo.result);
      return;
    }
  }
  move_and_remember(obj, slot);
}
