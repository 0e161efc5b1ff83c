// Putting the composed frame on the screen: double buffering (centred,
// resized or temporal), page flipping or triple buffering.
#include "display/present.h"

#include "core/boot.h"
#include "core/config.h"
#include "display/stretch.h"

#include <cstdint>
#include <cstring>

signed char temporal_phase = 0;

void reset_presentation() { temporal_phase = 0; }

int screen_color_depth() { return screen ? bitmap_color_depth(screen) : get_color_depth(); }

static FramePlace centred(int w, int h, int target_w, int target_h) {
  return {(target_w - w) / 2, (target_h - h) / 2, w, h};
}

FramePlace frame_place(int mode, int target_w, int target_h) {
  int factor = target_w / FRAME_W < target_h / FRAME_H ? target_w / FRAME_W : target_h / FRAME_H;
  if (mode == STRETCH_WHOLE && factor >= 1) return centred(FRAME_W * factor, FRAME_H * factor, target_w, target_h);
  // Compare the screen's shape with the frame's in whole numbers: the wider
  // one is bounded by its height.
  if (static_cast<int64_t>(target_w) * FRAME_H <= static_cast<int64_t>(target_h) * FRAME_W) {
    return centred(target_w, static_cast<int>(static_cast<int64_t>(target_w) * FRAME_H / FRAME_W), target_w, target_h);
  }
  return centred(static_cast<int>(static_cast<int64_t>(target_h) * FRAME_W / FRAME_H), target_h, target_w, target_h);
}

static BITMAP* shown_frame = nullptr;
// What shown_frame was last copied onto; a different target or size, or none
// yet, gets the whole frame.
static const BITMAP* shown_target = nullptr;
static int shown_w = 0;
static int shown_h = 0;
// Whether the screen's frame copy is still to be made (once per mode).
static bool shown_frame_due = true;

bool prepare_shown_frame(int depth) {
  drop_shown_frame();
  shown_frame_due = false;
  int saved_depth = get_color_depth();
  set_color_depth(depth);
  shown_frame = create_bitmap(FRAME_W, FRAME_H);
  set_color_depth(saved_depth);
  return shown_frame != nullptr;
}

void drop_shown_frame() {
  if (shown_frame) destroy_bitmap(shown_frame);
  shown_frame = nullptr;
  shown_target = nullptr;
  shown_frame_due = true;
}

static void show_whole_frame(BITMAP* target, int x, int y, int target_w, int target_h) {
  blit(draw_buffer, target, 0, 0, x, y, FRAME_W, FRAME_H);
  bool usable = shown_frame && is_memory_bitmap(draw_buffer) &&
                bitmap_color_depth(shown_frame) == bitmap_color_depth(draw_buffer);
  if (usable) blit(draw_buffer, shown_frame, 0, 0, 0, 0, FRAME_W, FRAME_H);
  shown_target = usable ? target : nullptr;
  shown_w = target_w;
  shown_h = target_h;
}

// The first and one past the last byte where two rows differ, or begin ==
// end when they are equal. Equal rows, the common case, cost one memcmp;
// the ends of a changed row are found eight bytes at a time.
static void changed_span(const uint8_t* a, const uint8_t* b, int bytes, int* begin, int* end) {
  *begin = *end = 0;
  if (std::memcmp(a, b, static_cast<size_t>(bytes)) == 0) return;
  int i = 0;
  while (i + 8 <= bytes && std::memcmp(a + i, b + i, 8) == 0) i += 8;
  while (a[i] == b[i]) i++;
  int j = bytes;
  while (j - 8 >= i && std::memcmp(a + j - 8, b + j - 8, 8) == 0) j -= 8;
  while (a[j - 1] == b[j - 1]) j--;
  *begin = i;
  *end = j;
}

// Puts on the target the runs of rows that differ from the frame shown
// before, each run as one rectangle spanning its changed columns.
static void show_changed_rows(BITMAP* target, int x, int y) {
  const int pixel_bytes = (bitmap_color_depth(draw_buffer) + 7) / 8;
  const int row_bytes = FRAME_W * pixel_bytes;
  int run_start = -1, run_begin = row_bytes, run_end = 0;
  for (int row = 0; row <= FRAME_H; row++) {
    int begin = 0, end = 0;
    if (row < FRAME_H) changed_span(draw_buffer->line[row], shown_frame->line[row], row_bytes, &begin, &end);
    if (begin < end) {
      if (run_start < 0) run_start = row;
      if (begin < run_begin) run_begin = begin;
      if (end > run_end) run_end = end;
      continue;
    }
    if (run_start < 0) continue;
    int column = run_begin / pixel_bytes;
    int width = (run_end + pixel_bytes - 1) / pixel_bytes - column;
    blit(draw_buffer, target, column, run_start, x + column, y + run_start, width, row - run_start);
    blit(draw_buffer, shown_frame, column, run_start, column, run_start, width, row - run_start);
    run_start = -1, run_begin = row_bytes, run_end = 0;
  }
}

static void present_centred(BITMAP* target, int target_w, int target_h) {
  int x = (target_w - FRAME_W) / 2, y = (target_h - FRAME_H) / 2;
  if (shown_target == target && shown_w == target_w && shown_h == target_h) {
    show_changed_rows(target, x, y);
  } else {
    show_whole_frame(target, x, y, target_w, target_h);
  }
}

void present_double_buffer(BITMAP* target, int target_w, int target_h) {
  if (stretch_mode != STRETCH_CENTER) shown_target = nullptr;
  switch (stretch_mode) {
    case STRETCH_CENTER:
      present_centred(target, target_w, target_h);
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
    case STRETCH_ASPECT:
    case STRETCH_WHOLE: {
      FramePlace place = frame_place(stretch_mode, target_w, target_h);
      stretch_frame(draw_buffer, target, 0, 0, FRAME_W, FRAME_H, place.x, place.y, place.w, place.h);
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
    if (shown_frame_due && stretch_mode == STRETCH_CENTER) prepare_shown_frame(bitmap_color_depth(screen));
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
