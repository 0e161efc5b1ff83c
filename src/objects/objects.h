// The object table, object types, movement, behaviour, controls and camera.
#pragma once

#include <cstdint>

#include "core/fixmath.h"

constexpr int MAX_OBJECTS = 4096;

struct GameObject {
  uint16_t sprite;
  uint8_t render_kind;
  fixed32 x;
  fixed32 y;
  fixed32 vx;
  fixed32 vy;
  int32_t type;
  fixed32 accel;
  fixed32 decel;
  fixed32 max_speed;
  fixed32 jump_speed;
  fixed32 ax;
  fixed32 gravity;
  fixed32 height;
  fixed32 width;
  fixed32 box_offset_y;
  fixed32 angle;
  uint8_t active;
  uint8_t jump_latch;
  uint8_t on_ground;
  uint8_t ground_check;
  fixed32 spin;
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
  // The sides the last move touched (MOVE_HIT_*).
  uint8_t contacts;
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

// The game's own types (from its scripts) follow the built-in ones.
constexpr int32_t OBJ_BUILTIN_COUNT = 5;
constexpr int32_t OBJ_TYPE_LIMIT = OBJ_BUILTIN_COUNT + 64;

// Move kinds.
constexpr uint8_t MOVE_GHOST = 0;
constexpr uint8_t MOVE_STOP = 1;
constexpr uint8_t MOVE_BOUNCE_HALF = 2;
constexpr uint8_t MOVE_HALT = 3;
constexpr uint8_t MOVE_STICK = 4;
constexpr uint8_t MOVE_VANISH = 5;
constexpr uint8_t MOVE_HOP = 6;
constexpr uint8_t MOVE_BOUNCE = 8;

// Sides a move touched.
constexpr uint8_t MOVE_HIT_LEFT = 0x01;
constexpr uint8_t MOVE_HIT_RIGHT = 0x02;
constexpr uint8_t MOVE_HIT_TOP = 0x04;
constexpr uint8_t MOVE_HIT_BOTTOM = 0x08;

// Activation policies.
constexpr uint8_t ACTIVATE_ALWAYS = 0;
constexpr uint8_t ACTIVATE_NEAR = 1;
constexpr uint8_t ACTIVATE_DESPAWN_FAR = 2;
constexpr uint8_t ACTIVATE_NEAR_OR_MOVING = 3;
constexpr fixed32 ACTIVE_RANGE = 0x2800000;

// Control bits.
constexpr uint8_t CTL_LEFT = 0x01;
constexpr uint8_t CTL_RIGHT = 0x02;
constexpr uint8_t CTL_UP = 0x04;
constexpr uint8_t CTL_DOWN = 0x08;
constexpr uint8_t CTL_JUMP = 0x10;
constexpr uint8_t CTL_FIRE = 0x40;

constexpr fixed32 MAX_VELOCITY = 0x200000;
constexpr fixed32 WATER_LEVEL_INITIAL = 0x2EF40000;

// A row of the object type table: what spawn_object gives an object of the
// type. The built-in rows hold the engine's own numbers; a type of the game's
// own fills a row when its zone loads.
struct ObjectType {
  uint16_t sprite;
  uint8_t render_kind;
  int32_t max_speed;
  int32_t jump_speed;
  int32_t gravity;
  int32_t width;
  int32_t height;
  int32_t box_offset_y;
  uint8_t move_kind;
  uint8_t activation;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t alpha;
  uint8_t hooks;  // HOOK_* bits: which of object_hooks its objects take
};

// The render kind of objects drawn as a tile of the zone's tileset (sprite:
// the tile's id; the scripting layer animates it).
constexpr uint8_t RENDER_KIND_TILE = 5;

// The hook points a type of the game's own may take.
constexpr uint8_t HOOK_TICK = 0x01;
constexpr uint8_t HOOK_TOUCH = 0x02;
constexpr uint8_t HOOK_SHOT = 0x04;
constexpr uint8_t HOOK_SCRIPTED = 0x80;  // set for every type of the game's own

// What the objects of the game's own types do, supplied by the layer that
// runs their scripts. The simulation calls one function per hook point; any
// may be null.
struct ObjectHooks {
  // Once per tick for an awake object, in place of the built-in behaviour,
  // controls and movement.
  void (*tick)(GameObject* obj);
  // obj's box overlaps other's (the player or another scripted object).
  void (*touch)(GameObject* obj, GameObject* other);
  // A shot hit obj; the shot is removed afterwards.
  void (*shot)(GameObject* obj, GameObject* shot);
  // obj is about to leave the table (despawn_object).
  void (*removed)(GameObject* obj);
};
extern ObjectHooks object_hooks;

// Fills the type's row (OBJ_BUILTIN_COUNT <= type < OBJ_TYPE_LIMIT).
void define_object_type(int32_t type, const ObjectType& row);
// The type's row, or null for a type outside the table.
const ObjectType* object_type_row(int32_t type);
// The object belongs to one of the game's own types.
bool object_is_scripted(const GameObject* obj);
// A number that changes with every spawn into the object's slot: tells a
// slot's object from the one that took the slot after it was freed.
uint32_t object_serial(const GameObject* obj);
// Only the built-in rows and no hooks: the program start state.
void reset_object_types();
// The touch and shot hooks of the game's own objects whose boxes overlap,
// in a fixed order (see contacts.cpp). Does nothing without scripted types.
void update_contacts();

extern GameObject objects[MAX_OBJECTS];
extern GameObject* player;
// One past the highest slot a spawn has taken since the table was cleared:
// every slot from here up is free, so the tick's passes over the table stop
// here instead of reading all MAX_OBJECTS records (the tick, the count and
// the drawing). Only spawn_object,
// clear_objects and recount_object_slots move it.
extern int object_slot_end;
// The water surface's world y (16.16); negative: no water. Reset to
// WATER_LEVEL_INITIAL by each running tick before the objects move.
extern fixed32 water_level;

// Takes the lowest free slot below MAX_OBJECTS - 1 for an awake object of
// the type at (x, y) (16.16), pushed out of the tiles it overlaps. Returns
// the object, or null when the table is full (the slot is not taken).
GameObject* spawn_object(int32_t type, fixed32 x, fixed32 y);
// Frees the object's slot at once (the next spawn may reuse it).
void despawn_object(GameObject* obj);
// The number of slots that are not free (dormant and awake).
int count_objects();
// Sets vx and vy to the whole pixels of speed (16.16, truncated toward zero)
// times the cosine and minus the sine of the fixed angle (256.0 a turn, 0
// along +x, 64.0 up the screen), wrapping like 32-bit registers.
void set_velocity_from_angle(GameObject* obj, fixed32 angle, fixed32 speed);
// Fills the record with its type's starting values (sizes, speeds, kinds).
void apply_type_defaults(GameObject* obj);
// Allegro's fixsin and fixcos for any 32-bit angle (reduced to one turn first).
fixed32 fix_sin_turn(fixed32 angle);
fixed32 fix_cos_turn(fixed32 angle);
// Frees every slot (tests, benchmarks).
void clear_objects();
// Sets object_slot_end from the table itself, after records were written
// into slots by hand rather than spawned (tests, fuzzing).
void recount_object_slots();
// clear_objects and no player: the program start state.
void reset_object_table();
// water_level back to its start value, WATER_LEVEL_INITIAL.
void reset_water();

// tile_query of an object's collision box: centred on x and on
// y + box_offset_y, with the halves of width and height truncated.
fixed32 query_object_box(const GameObject* obj, uint8_t mode);
// The first cell whose solid tile the object's collision box (as
// query_object_box places it) touches; false when it touches none.
bool find_object_touched_cell(const GameObject* obj, int* column, int* row);
// Moves a spawned object out of the tiles it overlaps by the shorter of two
// ways: horizontally then vertically, or the reverse.
void resolve_spawn_overlap(GameObject* obj);

// The factor that water puts on an object's motion: WATER_FACTOR (0.7f)
// while it is in water, otherwise 1.
inline double water_factor(const GameObject* obj) { return obj->in_water ? WATER_FACTOR : 1.0; }

// One tick of motion: slope probe, integration, speed limit, then the
// horizontal and the vertical move with their collision response by
// move_kind. May despawn the object (MOVE_VANISH).
void move_object(GameObject* obj);
// Around one pass over the table: inside it, a table object's move whose
// inputs repeat one of the slot's last two moves in the same world reuses
// that move's result. Outside it every move is worked out afresh.
void begin_move_reuse();
void end_move_reuse();
// Wakes, puts to sleep or removes objects by their distance from the player
// and their activation policy. Does nothing without a player.
void update_activation();
// Copies the held controls into the player's bits, then runs every awake
// object's behaviour, controls, movement and lifetime in slot order; an
// object that left the map by more than a screen is removed (the player is
// put back at its start). Does nothing without a player.
void update_objects();
// Puts the player at the zone's reset point (zone_settings), at rest: the R
// key, and a player that left an open-edged zone. When a game's reset point
// lies in another zone it only sets zone_settings.reset_requested.
void put_player_at_start();
// Water entry and exit, acceleration, friction, jump and fire, then
// move_object.
void apply_controls(GameObject* obj);

// Camera.
// The world position (16.16) of the frame's top-left corner, and the lead
// it keeps ahead of the player's motion.
extern fixed32 camera_x;
extern fixed32 camera_y;
extern fixed32 camera_lead;
// Follows the player with the lead and the vertical band, clamped to the
// map's edges. Does nothing without a player.
void update_camera();
// The camera at (0, 0) with no lead: the program start state.
void reset_camera();
