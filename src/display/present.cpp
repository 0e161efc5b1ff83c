// Putting the composed frame on the screen: double buffering (centred,
// resized or temporal), page flipping or triple buffering.
#include "display/present.h"

#include "core/boot.h"
#include "core/config.h"
#include "display/stretch.h"

signed char temporal_phase = 0;

void reset_presentation() { temporal_phase = 0; }

int screen_color_depth() { return screen ? bitmap_color_depth(screen) : get_color_depth(); }

void present_double_buffer(BITMAP* target, int target_w, int target_h) {
  switch (stretch_mode) {
    case STRETCH_CENTER:
      blit(draw_buffer, target, 0, 0, (target_w - FRAME_W) / 2, (target_h - FRAME_H) / 2, FRAME_W, FRAME_H);
      break;
    case STRETCH_RESIZE:
      stretch_frame(draw_buffer, target, 0, 0, FRAME_W, FRAME_H, 0, 0, target_w, target_h);
      break;
    case STRETCH_TEMPORAL: {
      // Odd frames sample a whole frame from (1, 1), one pixel up and to the
      // left of even frames, reading the buffer's spare row and column. A
      // buffer without them gives the 639 x 479 area there instead, so the
      // source never leaves the bitmap.
      temporal_phase = temporal_phase ? 0 : 1;
      int p = temporal_phase;
      int w = draw_buffer->w - p < FRAME_W ? draw_buffer->w - p : FRAME_W;
      int h = draw_buffer->h - p < FRAME_H ? draw_buffer->h - p : FRAME_H;
      stretch_frame(draw_buffer, target, p, p, w, h, 0, 0, target_w, target_h);
      break;
    }
    default:
      break;
  }
}

static void next_flip_page() {
  draw_buffer = draw_buffer == video_page[0] ? video_page[1] : video_page[0];
}

static void next_triple_page() {
  for (int i = 0; i < 3; i++) {
    if (draw_buffer == video_page[i]) {
      draw_buffer = video_page[(i + 1) % 3];
      return;
    }
  }
}

static void show_triple_buffered_page() {
  if (gfx_capabilities & GFX_CAN_TRIPLE_BUFFER) {
    while (poll_scroll()) {
    }
    request_video_bitmap(draw_buffer);
  } else {
    // The X11 driver cannot queue a page: show it at once.
    show_video_bitmap(draw_buffer);
  }
}

// Headless tools and tests have no screen: nothing is shown, but the pages
// still rotate.
void present_frame(int mode) {
  if (mode == UPDATE_DBUFFER) {
    if (!screen) return;
    acquire_bitmap(screen);
    if (use_vsync) vsync();
    present_double_buffer(screen, SCREEN_W, SCREEN_H);
    release_bitmap(screen);
  } else if (mode == UPDATE_PAGEFLIP) {
    if (screen) show_video_bitmap(draw_buffer);
    next_flip_page();
  } else if (mode == UPDATE_TBUFFER) {
    if (screen) show_triple_buffered_page();
    next_triple_page();
  }
}
