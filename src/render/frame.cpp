// One whole frame in draw_buffer: the live world with its effect keys, the
// logo, the frozen and tinted picture behind the pause menu with its drifting
// dissolve, the debug overlay and the console.
#include <allegro.h>

#include <cstdlib>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "display/present.h"
#include "input/input.h"
#include "input/input_source.h"
#include "log/log.h"
#include "objects/objects.h"
#include "render/blend_passes.h"
#include "render/glyph_text.h"
#include "render/render.h"

constexpr int LOGO_OPAQUE_UNTIL = 240;  // tics
constexpr int LOGO_GONE_AT = 480;       // tics; the alpha falls to 0 here
constexpr int LOGO_ALPHA = 240;
constexpr int PAUSE_TINT_TABLE = 4;
constexpr int PAUSE_DISSOLVE_ALPHA = 32;
constexpr int CONSOLE_ROW_HEIGHT = 8;

// The held effect key, C first.
static int effect_mode_from_keys() {
  if (input_key(KEY_C)) return EFFECT_DISSOLVE_TRAIL;
  if (input_key(KEY_V)) return EFFECT_TRANS_TRAIL;
  if (input_key(KEY_B)) return EFFECT_ADD_SELF;
  if (input_key(KEY_N)) return EFFECT_ADD_GREY;
  return EFFECT_NONE;
}

static void draw_live_world() {
  int mode = effect_mode_from_keys();
  if (mode != EFFECT_NONE) {
    render_world(world_buffer, camera_x, camera_y, mode, draw_buffer);
  } else {
    render_world(draw_buffer, camera_x, camera_y, EFFECT_NONE, nullptr);
  }
}

int logo_alpha(int tic) { return tic <= LOGO_OPAQUE_UNTIL ? LOGO_ALPHA : LOGO_GONE_AT - tic; }

static void draw_logo() {
  int tic = tics.load();
  if (tic > LOGO_GONE_AT) return;
  RLE_SPRITE* logo = static_cast<RLE_SPRITE*>(ui_data[UI_LOGO].dat);
  set_trans_blender(128, 128, 128, logo_alpha(tic));
  draw_trans_rle_sprite(draw_buffer, logo, FRAME_W - logo->w, FRAME_H - logo->h);
}

// The first frame of a pause keeps a clean picture of the world, tinted
// dark green behind the console and orange behind the menu.
static void freeze_world() {
  render_world(world_buffer, camera_x, camera_y, EFFECT_NONE, nullptr);
  color_map = &trans_tables[PAUSE_TINT_TABLE];
  drawing_mode(DRAW_MODE_TRANS, world_buffer, 0, 0);
  set_trans_blender(128, 128, 128, 128);
  int tint = (view_flags & VIEW_CONSOLE) ? makecol(10, 50, 10) : makecol(240, 100, 30);
  rectfill(world_buffer, 0, 0, FRAME_W - 1, FRAME_H - 1, tint);
  if (update_mode != UPDATE_DBUFFER) blit(world_buffer, effect_buffer, 0, 0, 0, 0, FRAME_W, FRAME_H);
  game_state = GAME_PAUSED;
  view_flags &= ~VIEW_LIVE_WORLD;
  view_flags |= VIEW_PAUSE_OVERLAY;
}

// The previous paused picture drifts by the whole-pixel shift while a random
// scattering of the frozen picture's pixels settles over it. Video pages
// change with every presentation, so the persistent picture then lives in
// effect_buffer.
static void dissolve_paused_picture(int shift_x, int shift_y) {
  BITMAP* surface = update_mode == UPDATE_DBUFFER ? draw_buffer : effect_buffer;
  scroll_remembered_picture(surface, shift_x, shift_y);
  int jitter_x = picture_jitter();
  int jitter_y = picture_jitter();
  blend_sprite(surface, world_buffer, jitter_x, jitter_y);
  if (surface == effect_buffer) blit(effect_buffer, draw_buffer, 0, 0, 0, 0, FRAME_W, FRAME_H);
}

static void draw_pause_overlay() {
  int shift_x, shift_y;
  drift_blur_residues(&shift_x, &shift_y);
  set_dissolve_blender(128, 128, 128, PAUSE_DISSOLVE_ALPHA);
  if (screen_color_depth() == 8) {
    blit(world_buffer, draw_buffer, 0, 0, 0, 0, FRAME_W, FRAME_H);
  } else {
    dissolve_paused_picture(shift_x, shift_y);
  }
  drawing_mode(DRAW_MODE_SOLID, draw_buffer, 0, 0);
  if (!(view_flags & VIEW_CONSOLE)) draw_menu(current_menu);
}

int console_row_y(int index, int newest) {
  int age = ((newest - index) % CONSOLE_LINES + CONSOLE_LINES) % CONSOLE_LINES;
  return (CONSOLE_LINES - 1 - age) * CONSOLE_ROW_HEIGHT;
}

// Newest line at the bottom, oldest at the top. Drawn from a copy: the
// window thread may log while the frame is drawn.
static void draw_console() {
  static char shown[CONSOLE_LINES][CONSOLE_LINE_SIZE];
  unsigned char newest;
  copy_console(shown, &newest);
  int white = makecol(255, 255, 255);
  int black = makecol(0, 0, 0);
  for (int k = 0; k < CONSOLE_LINES; k++) {
    draw_text(draw_buffer, font, shown[k], 0, console_row_y(k, newest), white, black);
  }
}

void compose_frame() {
  acquire_bitmap(draw_buffer);
  if (game_state > 0) {
    view_flags |= VIEW_LIVE_WORLD;
    view_flags &= ~VIEW_PAUSE_OVERLAY;
  }
  if (view_flags & VIEW_LIVE_WORLD) draw_live_world();
  if (view_flags & VIEW_LOGO) draw_logo();
  if (view_flags & VIEW_LIVE_WORLD) draw_game_overlay();
  if (game_state == GAME_PAUSE_REQUESTED) freeze_world();
  if (view_flags & VIEW_PAUSE_OVERLAY) draw_pause_overlay();
  if ((view_flags & VIEW_DEBUG_HUD) && !(view_flags & VIEW_CONSOLE)) draw_debug_overlay();
  if (view_flags & VIEW_CONSOLE) draw_console();
  release_bitmap(draw_buffer);
}

void render_frame() {
  compose_frame();
  render_ms = take_ms_counter();
  present_frame(update_mode);
  frames_this_second++;
}
