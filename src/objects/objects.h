// The object table, object types, movement, behaviour, controls and camera.
#pragma once

#include <cstdint>

#include "core/fixmath.h"

constexpr int MAX_OBJECTS = 4096;

struct GameObject {
  uint16_t sprite;
  uint8_t render_kind;
  int32_t x;
  int32_t y;
  int32_t vx;
  int32_t vy;
  int32_t type;
  int32_t accel;
  int32_t decel;
  int32_t max_speed;
  int32_t jump_speed;
  int32_t ax;
  int32_t gravity;
  int32_t height;
  int32_t width;
  int32_t box_offset_y;
  int32_t angle;
  uint8_t active;
  uint8_t jump_latch;
  uint8_t on_ground;
  uint8_t ground_check;
  int32_t spin;
  int32_t lifetime;
  uint8_t facing;
  uint8_t controls;
  uint8_t move_kind;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t alpha;
  uint8_t in_water;
  uint8_t activation;
  uint8_t fire_latch;
};

// Slot states.
constexpr uint8_t SLOT_FREE = 0;
constexpr uint8_t SLOT_DORMANT = 1;
constexpr uint8_t SLOT_AWAKE = 2;

// Object types.
constexpr int32_t OBJ_WALKER = 0;
constexpr int32_t OBJ_SPARK = 1;
constexpr int32_t OBJ_SHOT = 2;
constexpr int32_t OBJ_DROPLET = 3;
constexpr int32_t OBJ_BLOB = 4;

// Move kinds.
constexpr uint8_t MOVE_GHOST = 0;
constexpr uint8_t MOVE_STOP = 1;
constexpr uint8_t MOVE_BOUNCE_HALF = 2;
constexpr uint8_t MOVE_HALT = 3;
constexpr uint8_t MOVE_STICK = 4;
constexpr uint8_t MOVE_VANISH = 5;
constexpr uint8_t MOVE_HOP = 6;
constexpr uint8_t MOVE_BOUNCE = 8;

// Activation policies.
constexpr uint8_t ACTIVATE_ALWAYS = 0;
constexpr uint8_t ACTIVATE_NEAR = 1;
constexpr uint8_t ACTIVATE_DESPAWN_FAR = 2;
constexpr uint8_t ACTIVATE_NEAR_OR_MOVING = 3;
constexpr int32_t ACTIVE_RANGE = 0x2800000;

// Control bits.
constexpr uint8_t CTL_LEFT = 0x01;
constexpr uint8_t CTL_RIGHT = 0x02;
constexpr uint8_t CTL_UP = 0x04;
constexpr uint8_t CTL_DOWN = 0x08;
constexpr uint8_t CTL_JUMP = 0x10;
constexpr uint8_t CTL_FIRE = 0x40;

constexpr int32_t MAX_VELOCITY = 0x200000;
constexpr int32_t WATER_LEVEL_INITIAL = 0x2EF40000;

extern GameObject objects[MAX_OBJECTS];
extern GameObject* player;
extern int32_t water_level;

GameObject* spawn_object(int32_t type, int32_t x, int32_t y);
void despawn_object(GameObject* obj);
int count_objects();
void set_velocity_from_angle(GameObject* obj, int32_t angle, int32_t speed);
void apply_type_defaults(GameObject* obj);
// Allegro's fixsin and fixcos for any 32-bit angle (reduced to one turn first).
int32_t fix_sin_turn(int32_t angle);
int32_t fix_cos_turn(int32_t angle);
// Frees every slot (tests, benchmarks).
void clear_objects();
// clear_objects and no player: the program start state.
void reset_object_table();
// water_level back to its start value, WATER_LEVEL_INITIAL.
void reset_water();

// tile_query of an object's collision box: centred on x and on
// y + box_offset_y, with the halves of width and height truncated.
int32_t query_object_box(const GameObject* obj, uint8_t mode);
// Moves a spawned object out of the tiles it overlaps by the shorter of two
// ways: horizontally then vertically, or the reverse.
void resolve_spawn_overlap(GameObject* obj);

// The factor that water puts on an object's motion: WATER_FACTOR (0.7f)
// while it is in water, otherwise 1.
inline double water_factor(const GameObject* obj) { return obj->in_water ? WATER_FACTOR : 1.0; }

void move_object(GameObject* obj);
// Around one pass over the table: inside it, a table object's move whose
// inputs repeat one of the slot's last two moves in the same world reuses
// that move's result. Outside it every move is worked out afresh.
void begin_move_reuse();
void end_move_reuse();
void update_activation();
void update_objects();
void apply_controls(GameObject* obj);

// Camera.
extern int32_t camera_x;
extern int32_t camera_y;
extern int32_t camera_lead;
void update_camera();
// The camera at (0, 0) with no lead: the program start state.
void reset_camera();
