// Every awake object over the tile layer: sprites (mirrored or rotated), lit
// sprites, streak lines and wobbling textured quads, and the blue collision
// boxes of the debug world view.
#include <allegro.h>

#include <cmath>

#include "core/boot.h"
#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "display/present.h"
#include "objects/objects.h"
#include "scripting/scripting.h"
#include "render/render.h"
#include "render/textured_quad.h"

constexpr int32_t ANGLE_HALF_TURN = 0x800000;
constexpr int32_t ANGLE_UNIT = 0x10000;  // 1/256 of a turn
constexpr int LIT_TABLE_LAST = 15;
// 1/sqrt(2): times the cosine of a corner's direction (1/sqrt(2) at 45 degrees)
// it gives half the picture's size.
constexpr double QUAD_HALF_DIAGONAL = 0.7071067811865476;
constexpr int QUAD_WOBBLE_RADIUS = 4;  // pixels

// facing: bit 0 set faces right (as stored), bit 1 set is upside down.
constexpr int FACING_LEFT = 0;
constexpr int FACING_RIGHT = 1;
constexpr int FACING_LEFT_UPSIDE_DOWN = 2;
constexpr int FACING_RIGHT_UPSIDE_DOWN = 3;

constexpr int RENDER_SPRITE = 1;
constexpr int RENDER_LIT_SPRITE = 2;
constexpr int RENDER_STREAK = 3;
constexpr int RENDER_QUAD = 4;

// Whole screen pixels of (world - camera), computed as a 32-bit register would.
static int screen_px(int32_t world, int32_t camera) { return wrap_sub(world, camera) >> 16; }

// A real-valued 16.16 coordinate truncated toward zero, held to the int range.
static fixed to_fixed(double value) {
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<fixed>(value);
}

// ---------------------------------------------------------------------------
// Kind 1: sprites

static void draw_unrotated_sprite(BITMAP* target, BITMAP* sprite, int px, int py, int facing) {
  switch (facing) {
    case FACING_LEFT: draw_sprite_h_flip(target, sprite, px, py); break;
    case FACING_RIGHT: draw_sprite(target, sprite, px, py); break;
    case FACING_LEFT_UPSIDE_DOWN: draw_sprite_vh_flip(target, sprite, px, py); break;
    case FACING_RIGHT_UPSIDE_DOWN: draw_sprite_v_flip(target, sprite, px, py); break;
    default: break;
  }
}

void pivot_scaled_sprite_flip(BITMAP* bmp, BITMAP* sprite, fixed32 x, fixed32 y, fixed32 cx, fixed32 cy,
                              fixed32 angle, fixed32 scale, int v_flip) {
  bmp->vtable->pivot_scaled_sprite_flip(bmp, sprite, x, y, cx, cy, angle, scale, v_flip);
}

// Half of a picture side in 16.16, the half pixel of an odd side kept.
static fixed32 half_side(int side) { return static_cast<fixed32>(side) * (FIX_ONE / 2); }

// Turned about the picture's exact centre, which lands on the centre of the
// unrotated placement. Half a turn plus a vertical flip is a left-right
// mirror, half a turn alone mirrors both ways, so each case matches its
// unrotated counterpart turned by the angle.
static void draw_rotated_sprite(BITMAP* target, BITMAP* sprite, int px, int py, int32_t angle,
                                int facing) {
  if (facing < FACING_LEFT || facing > FACING_RIGHT_UPSIDE_DOWN) return;
  const fixed32 cx = half_side(sprite->w);
  const fixed32 cy = half_side(sprite->h);
  bool facing_left = !(facing & 1);
  int32_t turn = angle_within_turn(facing_left ? wrap_add(angle, ANGLE_HALF_TURN) : angle);
  bool v_flip = facing == FACING_LEFT || facing == FACING_RIGHT_UPSIDE_DOWN;
  pivot_scaled_sprite_flip(target, sprite, wrap_add(fix_from_px(px), cx), wrap_add(fix_from_px(py), cy), cx, cy,
                           turn, FIX_ONE, v_flip);
}

static void draw_sprite_object(BITMAP* target, const GameObject& obj, int sx, int sy) {
  BITMAP* sprite = static_cast<BITMAP*>(actors_data[obj.sprite].dat);
  int px = sx - sprite->w / 2;
  int py = sy - sprite->h / 2;
  if (obj.angle == 0) {
    draw_unrotated_sprite(target, sprite, px, py, obj.facing);
  } else {
    draw_rotated_sprite(target, sprite, px, py, obj.angle, obj.facing);
  }
}

// ---------------------------------------------------------------------------
// Kind 2: lit sprites

// The 8-bit table for a light level; alpha 0 would name a seventeenth table,
// so it takes the last one.
static COLOR_MAP* lit_sprite_table(int alpha) {
  int index = (255 - alpha) * 16 / 255;
  return &trans_tables[index > LIT_TABLE_LAST ? LIT_TABLE_LAST : index];
}

static void draw_lit_sprite_object(BITMAP* target, const GameObject& obj, int sx, int sy) {
  RLE_SPRITE* sprite = static_cast<RLE_SPRITE*>(actors_data[obj.sprite].dat);
  int px = sx - sprite->w / 2;
  int py = sy - sprite->h / 2;
  if (obj.alpha == 255) {
    draw_rle_sprite(target, sprite, px, py);
  } else if (screen_color_depth() == 8) {
    color_map = lit_sprite_table(obj.alpha);
    draw_lit_rle_sprite(target, sprite, px, py, makecol8(obj.red, obj.green, obj.blue));
  } else {
    set_trans_blender(obj.red, obj.green, obj.blue, 0);
    draw_lit_rle_sprite(target, sprite, px, py, obj.alpha);
  }
}

// ---------------------------------------------------------------------------
// Kind 3: streaks

// From the object back to where it was one tick ago.
static void draw_streak_object(BITMAP* target, const GameObject& obj, int32_t camera_x, int32_t camera_y,
                               int sx, int sy) {
  int ex = wrap_sub(wrap_sub(obj.x, camera_x), obj.vx) >> 16;
  int ey = wrap_sub(wrap_sub(obj.y, camera_y), obj.vy) >> 16;
  fastline(target, sx, sy, ex, ey, makecol(obj.red, obj.green, obj.blue));
}

// ---------------------------------------------------------------------------
// Kind 4: wobbling quads

fixed32 wobble_phase(int32_t clock, double factor) {
  // Only the angle within one turn matters to the sine table, so the phase
  // is reduced to one turn; the raw product outgrows 32 bits within minutes.
  double raw = std::trunc(static_cast<double>(clock) * 65536.0 * factor);
  double turns = std::floor(raw / FIX_FULL_TURN);
  return static_cast<int32_t>(raw - turns * FIX_FULL_TURN);
}

struct QuadCorner {
  double kx, ky;    // wobble rates, in 1/256 turns per tick
  int32_t corner;   // direction of the corner from the centre, in 1/256 turns
  bool spans_width;   // texture u runs to the far edge
  bool spans_height;  // texture v runs to the far edge
};

// Top-left, top-right, bottom-right, bottom-left at angle 0.
static const QuadCorner QUAD_CORNERS[4] = {
    {2.3, 2.3, 160, false, false},
    {1.9, 1.8, 224, true, false},
    {2.7, 2.7, 288, true, true},
    {2.1, 2.5, 96, false, true},
};

// A corner's offset from the centre along one axis, in 16.16: the cosine of
// its direction times the half diagonal of the picture's size on that axis.
static double corner_offset(int32_t angle, int32_t direction, int size) {
  int32_t turned = angle_within_turn(wrap_add(angle, wrap_mul(direction, ANGLE_UNIT)));
  return static_cast<double>(fixcos(turned)) * size * QUAD_HALF_DIAGONAL;
}

static V3D quad_vertex(const GameObject& obj, const QuadCorner& k, int w, int h, int32_t camera_x,
                       int32_t camera_y, int us, int vs, int light) {
  int32_t clock = runtics.load();
  int64_t wobble_x = QUAD_WOBBLE_RADIUS * int64_t{fixsin(wobble_phase(clock, k.kx))};
  int64_t wobble_y = QUAD_WOBBLE_RADIUS * int64_t{fixcos(wobble_phase(clock, k.ky))};
  int64_t centre_x = obj.x + wobble_x;
  int64_t centre_y = obj.y + wobble_y - obj.box_offset_y;
  V3D v;
  v.x = to_fixed(static_cast<double>(centre_x) + corner_offset(obj.angle, k.corner, w) - camera_x);
  v.y = to_fixed(static_cast<double>(centre_y) + corner_offset(obj.angle, k.corner - 64, h) - camera_y);
  v.z = 0;
  v.u = k.spans_width ? us * w * FIX_ONE : 0;
  v.v = k.spans_height ? vs * h * FIX_ONE : 0;
  v.c = light;
  return v;
}

// Lit polygons blend toward the blender colour as the light falls: 255 (the
// alpha that draws the plain texture) keeps the texture.
static int quad_light(const GameObject& obj) {
  if (screen_color_depth() == 8) {
    color_map = &trans_tables[(254 - obj.alpha) * 16 / 255];
    return makecol8(obj.red, obj.green, obj.blue);
  }
  set_trans_blender(obj.red, obj.green, obj.blue, obj.alpha);
  return obj.alpha;
}

static void draw_quad_object(BITMAP* target, const GameObject& obj, int32_t camera_x, int32_t camera_y) {
  BITMAP* texture = static_cast<BITMAP*>(actors_data[obj.sprite].dat);
  int us = (obj.facing & 1) ? 1 : -1;
  int vs = (obj.facing & 2) ? -1 : 1;
  int light = quad_light(obj);
  V3D v[4];
  for (int i = 0; i < 4; i++) {
    v[i] = quad_vertex(obj, QUAD_CORNERS[i], texture->w, texture->h, camera_x, camera_y, us, vs, light);
  }
  int type = obj.alpha == 255 ? POLYTYPE_ATEX_MASK : POLYTYPE_ATEX_MASK_LIT;
  draw_masked_quad(target, type, texture, &v[0], &v[1], &v[2], &v[3]);
}

// ---------------------------------------------------------------------------

static void draw_debug_box(BITMAP* target, const GameObject& obj, int32_t camera_x, int32_t camera_y) {
  int32_t hw = obj.width / 2;
  int32_t hh = obj.height / 2;
  int32_t box_y = wrap_add(obj.y, obj.box_offset_y);
  rect(target, wrap_sub(wrap_sub(obj.x, hw), camera_x) >> 16, wrap_sub(wrap_sub(box_y, hh), camera_y) >> 16,
       wrap_sub(wrap_add(obj.x, hw), camera_x) >> 16, wrap_sub(wrap_add(box_y, hh), camera_y) >> 16,
       makecol(0, 0, 255));
}

// Kind 5: a tile of the zone's tileset (the game's own types), centred on
// the object, mirrored when it faces left, at its animation's frame.
static void draw_tile_object(BITMAP* target, const GameObject& obj, int sx, int sy) {
  BITMAP* picture = script_object_picture(&obj, runtics.load());
  if (!picture) return;
  const int px = sx - picture->w / 2;
  const int py = sy - picture->h / 2;
  if (obj.facing & 1) {
    draw_sprite(target, picture, px, py);
  } else {
    draw_sprite_h_flip(target, picture, px, py);
  }
}

static void draw_object(BITMAP* target, const GameObject& obj, int32_t camera_x, int32_t camera_y) {
  int sx = screen_px(obj.x, camera_x);
  int sy = screen_px(obj.y, camera_y);
  switch (obj.render_kind) {
    case RENDER_SPRITE: draw_sprite_object(target, obj, sx, sy); break;
    case RENDER_LIT_SPRITE: draw_lit_sprite_object(target, obj, sx, sy); break;
    case RENDER_STREAK: draw_streak_object(target, obj, camera_x, camera_y, sx, sy); break;
    case RENDER_QUAD: draw_quad_object(target, obj, camera_x, camera_y); break;
    case RENDER_KIND_TILE: draw_tile_object(target, obj, sx, sy); break;
    default: break;
  }
}

void render_objects(BITMAP* target, fixed32 camera_x, fixed32 camera_y) {
  drawing_mode(DRAW_MODE_SOLID, target, 0, 0);
  bool debug = view_flags & VIEW_DEBUG_WORLD;
  for (int slot = 0; slot < object_slot_end; slot++) {
    const GameObject& obj = objects[slot];
    if (static_cast<int8_t>(obj.active) <= static_cast<int8_t>(SLOT_DORMANT)) continue;
    draw_object(target, obj, camera_x, camera_y);
    if (debug) draw_debug_box(target, obj, camera_x, camera_y);
  }
}
