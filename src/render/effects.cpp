// Whole-picture effects on the finished world: the water distortion with its
// surface reflection, and the blend effects that mix the picture into an
// accumulation bitmap.
#include <allegro.h>

#include <cmath>

#include "core/boot.h"
#include "core/fixmath.h"
#include "core/timing.h"
#include "display/present.h"
#include "objects/objects.h"
#include "render/blend_passes.h"
#include "render/render.h"

fixed32 blur_residue_x = 0;
fixed32 blur_residue_y = 0;

void reset_blur_residues() { blur_residue_x = blur_residue_y = 0; }

constexpr int WATER_REFLECTION_DEPTH = 127;  // rows below the surface
constexpr int WATER_REFLECTION_WIDTH = 640;
constexpr int EFFECT_GREY_LEVEL = 32;

// ---------------------------------------------------------------------------
// Blur residues

// Rounds toward minus infinity (C++ division truncates toward zero).
static int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int split_blur_residue(fixed32* residue) {
  // A residue below one pixel splits into its floor and a remainder in
  // [0, 1); from one pixel up the remainder lies in (0, 1], so exactly k
  // pixels move by k - 1 and keep one whole pixel for the next frame.
  int64_t r = *residue;
  int64_t shift = r < FIX_ONE ? floor_div(r, FIX_ONE) : (r - 1) / FIX_ONE;
  *residue = static_cast<int32_t>(r - shift * FIX_ONE);
  return static_cast<int>(shift);
}

void drift_blur_residues(int* shift_x, int* shift_y) {
  // The remembered picture drifts against the player's motion, a sixteenth
  // of its speed per frame.
  if (player) {
    blur_residue_x = wrap_add(blur_residue_x, -(player->vx / 16));
    blur_residue_y = wrap_add(blur_residue_y, -(player->vy / 16));
  }
  *shift_x = split_blur_residue(&blur_residue_x);
  *shift_y = split_blur_residue(&blur_residue_y);
}

void scroll_remembered_picture(BITMAP* bmp, int shift_x, int shift_y) {
  if (shift_x == 0 && shift_y == 0) return;
  blit(bmp, bmp, 0, 0, shift_x, shift_y, FRAME_W, FRAME_H);
}

// ---------------------------------------------------------------------------
// Picture jitter

static uint32_t jitter_state = 1;

void seed_picture_jitter(uint32_t seed) { jitter_state = seed; }

// A 32-bit linear congruential step; bit 16 is the first well-mixed bit.
int picture_jitter() {
  jitter_state = jitter_state * 1103515245u + 12345u;
  return static_cast<int>((jitter_state >> 16) & 1) - 1;
}

// ---------------------------------------------------------------------------
// Water

// How strongly the rows below the surface waver: 1 with the surface on the
// top row, 0 on the middle row, -1 on the bottom row.
static float wave_strength(int water_px, int cam_py, int height) {
  if (water_level == 0) return 3.0f;
  double half = height * 0.5;
  return static_cast<float>(((cam_py - water_px) + half) / half);
}

// Row l shows a row at or just below it, shifted sideways; the columns the
// shift uncovers take the colour of the nearest copied pixel.
static void distort_water_row(BITMAP* target, int l, double strength, double clock) {
  int w = target->w;
  int h = target->h;
  int u = static_cast<int>(std::sin(l * 0.03125 + clock / 24.0) * (strength + 3));
  int s = static_cast<int>(l + (std::sin(l * 0.0625 + clock * 0.03125) + 1) * (strength + 1));
  if (s >= h) s = h - 1;
  blit(target, target, u, s, 0, l, w, 1);
  if (u < 0) {
    hline(target, 0, l, -u, getpixel(target, -u, l));
  } else if (u > 0) {
    hline(target, w - 1, l, w - u - 1, getpixel(target, w - u - 1, l));
  }
}

// Mirrors rows above the surface into a rippled band below it: every second
// row near the surface, then ever sparser down to 127 rows deep.
static void reflect_surface(BITMAP* target, int surface_row, double clock) {
  int k = 0;
  do {
    int r = static_cast<int>(4 * std::sin(k * 0.125 + clock * 0.03125));
    blit(target, target, r, surface_row - k, 0, surface_row + k, WATER_REFLECTION_WIDTH, 1);
    k = static_cast<int>(k + (k * 0.03125 + 2));
  } while (k <= WATER_REFLECTION_DEPTH);
}

void draw_water(BITMAP* target, fixed32 camera_y) {
  if (water_level < 0) return;
  int water_px = water_level / FIX_ONE;
  int cam_py = camera_y >> 16;
  int surface_row = water_px - cam_py;
  if (surface_row > target->h) return;
  double strength = wave_strength(water_px, cam_py, target->h);
  double clock = runtics.load();
  for (int l = surface_row < 0 ? 0 : surface_row; l < target->h; l++) {
    distort_water_row(target, l, strength, clock);
  }
  if (water_level > 0) reflect_surface(target, surface_row, clock);
}

// ---------------------------------------------------------------------------
// Blend effects

static void set_effect_blender(int effect_mode) {
  switch (effect_mode) {
    case EFFECT_DISSOLVE_TRAIL: set_dissolve_blender(128, 128, 128, 192); break;
    case EFFECT_TRANS_TRAIL: set_trans_blender(128, 128, 128, 192); break;
    case EFFECT_ADD_SELF: set_add_blender(128, 128, 128, 128); break;
    case EFFECT_ADD_GREY: set_add_blender(128, 128, 128, 255); break;
    default: break;  // keeps whatever blender was set last
  }
}

// The trails keep the last result and scroll it by the whole-pixel drift; the
// additive modes blend onto a fresh base (the picture itself, or grey) that
// the pass lays down row by row.
static void blend_into_accumulation(BITMAP* accumulation, BITMAP* picture, int effect_mode, int shift_x,
                                    int shift_y) {
  if (effect_mode == EFFECT_ADD_SELF) {
    blend_sprite_onto_copy(accumulation, picture);
  } else if (effect_mode == EFFECT_ADD_GREY) {
    blend_sprite_onto_fill(accumulation, picture, makecol(EFFECT_GREY_LEVEL, EFFECT_GREY_LEVEL, EFFECT_GREY_LEVEL));
  } else {
    scroll_remembered_picture(accumulation, shift_x, shift_y);
    if (effect_mode == EFFECT_DISSOLVE_TRAIL) {
      int jitter_x = picture_jitter();
      int jitter_y = picture_jitter();
      blend_sprite(accumulation, picture, jitter_x, jitter_y);
    } else {
      blend_sprite(accumulation, picture, 0, 0);
    }
  }
}

void apply_blend_effect(BITMAP* target, int effect_mode, BITMAP* effect_target) {
  if (effect_mode == EFFECT_NONE || screen_color_depth() == 8) return;
  int shift_x, shift_y;
  drift_blur_residues(&shift_x, &shift_y);
  set_effect_blender(effect_mode);
  // Translucent drawing is done in memory: a video target gets a copy.
  BITMAP* accumulation = is_video_bitmap(effect_target) ? effect_buffer : effect_target;
  blend_into_accumulation(accumulation, target, effect_mode, shift_x, shift_y);
  if (accumulation != effect_target) blit(effect_buffer, effect_target, 0, 0, 0, 0, FRAME_W, FRAME_H);
  drawing_mode(DRAW_MODE_SOLID, target, 0, 0);
}
