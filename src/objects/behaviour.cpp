// Per-tick object behaviour: activation by distance from the player, the type
// behaviours, the controls (water, acceleration, friction, jump, fire) and the
// water surface.
#include <allegro.h>

#include <cstdlib>

#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/timing.h"
#include "core/engine_state.h"
#include "core/sound_effects.h"
#include "objects/objects.h"
#include "world/zone.h"

fixed32 water_level = WATER_LEVEL_INITIAL;

void reset_water() { water_level = WATER_LEVEL_INITIAL; }

constexpr int32_t CHASE_JUMP_HEIGHT = 0x640000;
constexpr uint8_t FADE_FLOOR = 20;
constexpr int32_t PULSE_RATE_RED = 45000;
constexpr int32_t PULSE_RATE_GREEN = 55000;
constexpr int32_t PULSE_RATE_BLUE = 65000;
constexpr int32_t PULSE_RATE_ALPHA = 75000;
constexpr int SPLASH_DROPLETS = 32;
constexpr int32_t SHOT_LIFETIME = 240;
constexpr int32_t SHOT_SPEED = 0xA0000;
constexpr int32_t HALF_TURN = 0x800000;
constexpr int JUMP_VOLUME_PLAYER = 255;
constexpr int JUMP_VOLUME_OTHER = 64;

// Reference points, not boxes: strictly beyond the range on either axis.
static bool out_of_range(const GameObject* obj) {
  const int64_t dx = static_cast<int64_t>(obj->x) - player->x;
  const int64_t dy = static_cast<int64_t>(obj->y) - player->y;
  return dx > ACTIVE_RANGE || dx < -ACTIVE_RANGE || dy > ACTIVE_RANGE || dy < -ACTIVE_RANGE;
}

void update_activation() {
  if (!player) return;
  for (int slot = 0; slot < object_slot_end; slot++) {
    GameObject& obj = objects[slot];
    switch (obj.activation) {
      case ACTIVATE_NEAR:
        obj.active = out_of_range(&obj) ? SLOT_DORMANT : SLOT_AWAKE;
        break;
      case ACTIVATE_DESPAWN_FAR:
        if (out_of_range(&obj)) despawn_object(&obj);
        break;
      case ACTIVATE_NEAR_OR_MOVING: {
        const bool resting = obj.vx == 0 && obj.vy == 0;
        obj.active = out_of_range(&obj) && resting ? SLOT_DORMANT : SLOT_AWAKE;
        break;
      }
      default:
        break;
    }
  }
}

// Walkers other than the player run toward it and jump while far below it.
static void chase_player(GameObject* obj) {
  obj->controls = 0;
  if (obj->x > player->x) obj->controls |= CTL_LEFT;
  if (obj->x < player->x) obj->controls |= CTL_RIGHT;
  const bool far_below = static_cast<int64_t>(obj->y) > static_cast<int64_t>(player->y) + CHASE_JUMP_HEIGHT;
  if (far_below && obj->jump_latch == 0) obj->controls |= CTL_JUMP;
}

static void fade_component(uint8_t& component) {
  if (component > FADE_FLOOR) component--;
}

static void fade_colour(GameObject* obj) {
  fade_component(obj->red);
  fade_component(obj->green);
  fade_component(obj->blue);
}

// 128 + 127 * sin(runtics * rate): 1..255. The angle wraps like a 32-bit
// register once runtics * rate passes 2^31.
static uint8_t pulse(int32_t rate) {
  const int32_t angle = wrap_mul(runtics.load(), rate);
  return static_cast<uint8_t>(128 + fix_sin_turn(angle) * 127 / 65536);
}

static void pulse_blob(GameObject* obj) {
  obj->red = pulse(PULSE_RATE_RED);
  obj->green = pulse(PULSE_RATE_GREEN);
  obj->blue = pulse(PULSE_RATE_BLUE);
  obj->alpha = pulse(PULSE_RATE_ALPHA);
}

static void run_type_behaviour(GameObject* obj) {
  switch (obj->type) {
    case OBJ_WALKER:
      if (obj != player) chase_player(obj);
      break;
    case OBJ_SPARK:
      fade_colour(obj);
      break;
    case OBJ_DROPLET:
      fade_colour(obj);
      // Back at or below the surface: gone at the end of this update.
      if (obj->y >= water_level) obj->lifetime = 1;
      break;
    case OBJ_BLOB:
      pulse_blob(obj);
      break;
    default:
      break;
  }
}

static uint8_t held_player_controls() {
  uint8_t bits = 0;
  for (int i = 0; i < CONTROL_COUNT; i++) {
    // A consumed control (state 2) does nothing until pressed anew.
    if (control_state[i] == CONTROL_STATE_HELD) bits |= static_cast<uint8_t>(1 << i);
  }
  return bits;
}

void put_player_at_start() {
  if (zone_settings.reset_elsewhere) {
    zone_settings.reset_requested = true;
    return;
  }
  player->x = zone_settings.player_reset_x;
  player->y = zone_settings.player_reset_y;
  player->vx = 0;
  player->vy = 0;
}

// How far past the map's edge an object may go: a screen each way, but never
// so far that a position near the largest 16.16 value could wrap on the
// next move (MAX_VELOCITY is 32 pixels a tick).
constexpr int64_t OUTSIDE_MARGIN_X_PX = 640;
constexpr int64_t OUTSIDE_MARGIN_Y_PX = 480;
constexpr int64_t POSITION_LIMIT_PX = 32767 - 64;

static int64_t outer_bound_px(int64_t edge_px, int64_t margin_px) {
  return edge_px + margin_px < POSITION_LIMIT_PX ? edge_px + margin_px : POSITION_LIMIT_PX;
}

static bool left_the_zone(const GameObject* obj) {
  const int64_t x = obj->x >> 16;
  const int64_t y = obj->y >> 16;
  return x < -OUTSIDE_MARGIN_X_PX || x > outer_bound_px(zone_width_px(), OUTSIDE_MARGIN_X_PX) ||
         y < -OUTSIDE_MARGIN_Y_PX || y > outer_bound_px(zone_height_px(), OUTSIDE_MARGIN_Y_PX);
}

// A zone without a solid border lets objects fall or fly out of it: they are
// removed, and the player starts again, before a position can overflow. The
// built-in zone is walled all round and keeps every object, as it always has
// (objects pushed out of its walls at spawn fall on unhindered).
static void bring_back_or_remove(GameObject* obj) {
  if (obj == player) {
    put_player_at_start();
  } else {
    despawn_object(obj);
  }
}

// An object of the game's own moves only as its script says (engine.move):
// its tick hook replaces the behaviour, the controls and the lifetime.
static void tick_scripted_object(GameObject* obj) {
  const ObjectType* row = object_type_row(obj->type);
  if (object_hooks.tick && (row->hooks & HOOK_TICK)) object_hooks.tick(obj);
  if (obj->active != SLOT_FREE && zone_settings.open_edges && left_the_zone(obj)) despawn_object(obj);
}

void update_objects() {
  if (!player) return;
  player->controls = held_player_controls();
  begin_move_reuse();
  // The end is read again each time round: a spawn during the pass may
  // raise it, and the new object runs in this pass as before.
  for (int slot = 0; slot < object_slot_end; slot++) {
    GameObject& obj = objects[slot];
    if (obj.active != SLOT_AWAKE) continue;
    if (object_is_scripted(&obj)) {
      tick_scripted_object(&obj);
      continue;
    }
    run_type_behaviour(&obj);
    obj.angle = wrap_add(obj.angle, obj.spin);
    if (obj.spin > 0) obj.spin--;
    apply_controls(&obj);
    // An object that vanished on contact is already gone.
    if (obj.active == SLOT_FREE) continue;
    if (zone_settings.open_edges && left_the_zone(&obj)) {
      bring_back_or_remove(&obj);
      if (obj.active == SLOT_FREE) continue;
    }
    obj.lifetime = wrap_sub(obj.lifetime, 1);
    if (obj.lifetime == 0) despawn_object(&obj);
  }
  end_move_reuse();
  update_contacts();
}

// Droplets thrown up where an object crosses the surface. The first spawn
// that finds the table full ends the splash.
static void splash(int32_t x, int32_t y) {
  for (int i = 0; i < SPLASH_DROPLETS; i++) {
    GameObject* droplet = spawn_object(OBJ_DROPLET, x, y);
    if (!droplet) return;
    droplet->vx = FIX_ONE * (std::rand() % 20) - 0xA0000;
    droplet->vy = -FIX_ONE * (std::rand() % 10);
  }
}

static void cross_water_surface(GameObject* obj) {
  if (obj->y > water_level && obj->in_water == 0) {
    obj->in_water = 1;
    splash(obj->x, wrap_sub(obj->y, obj->vy));
  }
  if (obj->y <= water_level && obj->in_water == 1) {
    obj->in_water = 0;
    splash(obj->x, wrap_add(obj->y, obj->vy));
  }
}

static bool held(const GameObject* obj, uint8_t control) { return (obj->controls & control) != 0; }

static void accelerate_horizontally(GameObject* obj, double factor) {
  const bool left = held(obj, CTL_LEFT);
  const bool right = held(obj, CTL_RIGHT);
  if (left && !right && static_cast<int64_t>(obj->vx) > -static_cast<int64_t>(obj->max_speed)) {
    obj->vx = fix_add_scaled(obj->vx, obj->accel, -factor);
    obj->facing = 0;
  }
  if (right && !left && obj->vx < obj->max_speed) {
    obj->vx = fix_add_scaled(obj->vx, obj->accel, factor);
    obj->facing = 1;
  }
}

// Ground friction. A speed of at most decel stops at once when no direction
// is held; pressing against the motion brakes on top of the acceleration.
static void apply_friction(GameObject* obj, double factor) {
  const bool left = held(obj, CTL_LEFT);
  const bool right = held(obj, CTL_RIGHT);
  if (obj->vx > 0 && !right && obj->vx > obj->decel) {
    obj->vx = fix_add_scaled(obj->vx, obj->decel, -factor);
  } else if (obj->vx < 0 && !left && static_cast<int64_t>(obj->vx) < -static_cast<int64_t>(obj->decel)) {
    obj->vx = fix_add_scaled(obj->vx, obj->decel, factor);
  } else if (!left && !right) {
    obj->vx = 0;
  }
}

static void accelerate_vertically(GameObject* obj) {
  const bool up = held(obj, CTL_UP);
  const bool down = held(obj, CTL_DOWN);
  if (up && !down && static_cast<int64_t>(obj->vy) > -static_cast<int64_t>(obj->max_speed)) {
    obj->vy = wrap_sub(obj->vy, obj->accel);
  }
  if (down && !up && obj->vy < obj->max_speed) obj->vy = wrap_add(obj->vy, obj->accel);
}

static void play_jump_sound(const GameObject* obj) {
  if (!audio_data) return;
  SAMPLE* sample = static_cast<SAMPLE*>(audio_data[AUDIO_SAMPLE_JUMP].dat);
  play_effect(sample, obj == player ? JUMP_VOLUME_PLAYER : JUMP_VOLUME_OTHER);
}

// Every new press jumps, on the ground or not.
static void jump(GameObject* obj) {
  obj->jump_latch = 1;
  obj->vy = obj->jump_speed;
  obj->on_ground = 0;
  obj->ground_check = 1;
  play_jump_sound(obj);
}

// The shot always leaves from the player, along the player's facing and angle.
static void fire_shot(GameObject* obj) {
  GameObject* shot = spawn_object(OBJ_SHOT, player->x, player->y);
  if (shot) {
    shot->lifetime = SHOT_LIFETIME;
    const int32_t mirrored = wrap_mul(player->angle, -1);
    const int32_t angle = (player->facing & 1) ? mirrored : wrap_add(HALF_TURN, mirrored);
    set_velocity_from_angle(shot, angle, SHOT_SPEED);
  }
  // A failed spawn still uses up the press.
  obj->fire_latch = 1;
}

void apply_controls(GameObject* obj) {
  const bool splashes = obj->type != OBJ_SPARK && obj->type != OBJ_DROPLET;
  if (water_level >= 0 && splashes) cross_water_surface(obj);
  const double factor = water_factor(obj);

  accelerate_horizontally(obj, factor);
  if (obj->on_ground) apply_friction(obj, factor);
  accelerate_vertically(obj);

  if (!held(obj, CTL_JUMP)) obj->jump_latch = 0;
  if (!held(obj, CTL_FIRE)) obj->fire_latch = 0;
  if (held(obj, CTL_JUMP) && obj->jump_latch == 0) jump(obj);
  if (held(obj, CTL_FIRE) && obj->fire_latch == 0) fire_shot(obj);

  move_object(obj);
}
