// The zoom into the zone after loading and out of it at the end: one still
// picture spins and grows from the centre, or shrinks into a darkening screen.
#include <allegro.h>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/timing.h"
#include "display/present.h"
#include "music/music.h"
#include "objects/objects.h"
#include "render/render.h"

fixed32 transition_scale = 0;
fixed32 transition_pos = 0;
void (*transition_wait_hook)() = nullptr;

constexpr int32_t TRANSITION_IN_START_ANGLE = 206 << 16;
constexpr double TRANSITION_IN_STEP = 1310.72;
constexpr double TRANSITION_OUT_STEP = -1966.08;
constexpr int32_t TRANSITION_OUT_END = -0x8000;  // minus half of full size
constexpr int TRANSITION_DARKEN_TABLE = 5;

static BITMAP* transition_surface() { return is_video_bitmap(draw_buffer) ? effect_buffer : draw_buffer; }

static void start_zoom_out() {
  transition_scale = FIX_ONE;
  transition_pos = 0;
  play_ui_sound(UI_SAMPLE_CONFIRM);
  blit(draw_buffer, world_buffer, 0, 0, 0, 0, FRAME_W, FRAME_H);
}

static void start_zoom_in() {
  transition_scale = 0;
  transition_pos = TRANSITION_IN_START_ANGLE;
  render_world(world_buffer, camera_x, camera_y, EFFECT_NONE, nullptr);
}

// Takes the pending ticks (at most nine; the rest are dropped), one angle
// unit and one zoom step each.
static void advance_ticks(bool zoom_in) {
  clamp_pending_ticks();
  double step = zoom_in ? TRANSITION_IN_STEP : TRANSITION_OUT_STEP;
  while (pending_ticks > 0) {
    pending_ticks--;
    transition_pos = wrap_add(transition_pos, FIX_ONE);
    transition_scale = static_cast<int32_t>(transition_scale + step);
  }
}

static void darken(BITMAP* surface) {
  color_map = &trans_tables[TRANSITION_DARKEN_TABLE];
  set_trans_blender(32, 32, 32, 32);
  drawing_mode(DRAW_MODE_TRANS, surface, 0, 0);
  rectfill(surface, 0, 0, FRAME_W - 1, FRAME_H - 1, makecol(0, 0, 0));
  drawing_mode(DRAW_MODE_SOLID, surface, 0, 0);
}

// The picture's centre lands within a pixel of the surface's centre, with
// its fraction (about 319.4 at the first zoom-in frame).
static void draw_zoomed_picture(BITMAP* surface) {
  int w = world_buffer->w;
  int h = world_buffer->h;
  int32_t x = ((FIX_ONE - transition_scale) * (FRAME_W / 2) / FIX_ONE) * FIX_ONE + transition_scale * w / 2;
  int32_t y = ((FIX_ONE - transition_scale) * (FRAME_H / 2) / FIX_ONE) * FIX_ONE + transition_scale * h / 2;
  pivot_scaled_sprite_flip(surface, world_buffer, x, y, w * (FIX_ONE / 2), h * (FIX_ONE / 2),
                           angle_within_turn(transition_pos), transition_scale, 0);
}

static void draw_transition_frame(BITMAP* surface, bool zoom_in) {
  acquire_bitmap(surface);
  if (!zoom_in) darken(surface);
  if (transition_scale > 0) draw_zoomed_picture(surface);
  if (is_video_bitmap(draw_buffer)) blit(surface, draw_buffer, 0, 0, 0, 0, FRAME_W, FRAME_H);
  present_frame(update_mode);
  release_bitmap(surface);
}

static bool transition_running(bool zoom_in) {
  return zoom_in ? transition_scale < FIX_ONE : transition_scale > TRANSITION_OUT_END;
}

void zone_transition(int direction) {
  bool zoom_in = direction == 0;
  BITMAP* surface = transition_surface();
  if (zoom_in) {
    start_zoom_in();
  } else {
    start_zoom_out();
  }
  clear_to_color(surface, makecol(0, 0, 0));
  do {
    if (pending_ticks > 0) {
      advance_ticks(zoom_in);
      draw_transition_frame(surface, zoom_in);
      // The music (fading, when the next zone has other music) keeps playing.
      pump_music(false);
    } else if (transition_wait_hook) {
      transition_wait_hook();
    } else {
      wait_for_tick();
    }
  } while (transition_running(zoom_in));
}
