// Switching the graphics mode while the game runs.
#include "display/screen_mode.h"

#include <allegro.h>

#include <cstdio>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/timing.h"
#include "display/present.h"
#include "log/errors.h"
#include "log/log.h"

// The stretch the window had, given back when the window returns (a game
// that started fullscreen keeps the stretch it has).
static int window_stretch = STRETCH_CENTER;
static bool window_stretch_kept = false;

static bool set_mode(int card, int w, int h, int depth) {
  set_color_depth(depth);
  return set_sized_gfx_mode(card, w, h);
}

// What a new mode needs again: the window's name, the background mode and
// its callbacks, the palette of an 8-bit screen, and a black screen (the
// aspect and whole stretches never draw their bars).
static void prepare_new_screen() {
  set_window_title(ENGINE_NAME);
  set_display_switch_mode(SWITCH_BACKGROUND);
  set_display_switch_callback(SWITCH_IN, on_switch_in);
  set_display_switch_callback(SWITCH_OUT, on_switch_out);
  if (bitmap_color_depth(screen) == 8 && core_data) set_palette(static_cast<RGB*>(core_data[CORE_PALETTE].dat));
  drop_shown_frame();
  clear_to_color(screen, makecol(0, 0, 0));
}

bool toggle_fullscreen() {
  if (!screen) return false;
  if (update_mode != UPDATE_DBUFFER) {
    log_message("\nDisplay switch refused: only double buffering switches between a window and fullscreen");
    return false;
  }
  const bool to_fullscreen = is_windowed_mode() != 0;
  const int depth = bitmap_color_depth(screen);
  const int old_card = to_fullscreen ? GFX_AUTODETECT_WINDOWED : GFX_AUTODETECT_FULLSCREEN;
  const int old_w = SCREEN_W, old_h = SCREEN_H;
  int w = screen_width, h = screen_height;
  if (to_fullscreen && get_desktop_resolution(&w, &h) != 0) w = screen_width, h = screen_height;
  drop_shown_frame();
  if (!set_mode(to_fullscreen ? GFX_AUTODETECT_FULLSCREEN : GFX_AUTODETECT_WINDOWED, w, h, depth)) {
    char reason[ALLEGRO_ERROR_SIZE];
    std::snprintf(reason, sizeof reason, "%s", allegro_error[0] ? allegro_error : "no such mode");
    if (!set_mode(old_card, old_w, old_h, depth)) fatal_error("Could not restore the video mode: %s", allegro_error);
    prepare_new_screen();
    log_message("\nDisplay switch refused: %s", reason);
    return false;
  }
  if (to_fullscreen) {
    window_stretch = stretch_mode;
    window_stretch_kept = true;
    if (stretch_mode == STRETCH_CENTER) stretch_mode = STRETCH_ASPECT;
  } else if (window_stretch_kept) {
    stretch_mode = window_stretch;
  }
  keep_screen_mode(to_fullscreen);
  prepare_new_screen();
  log_message("\nSwitched to %s (%dx%d)", to_fullscreen ? "fullscreen" : "a window", SCREEN_W, SCREEN_H);
  return true;
}
