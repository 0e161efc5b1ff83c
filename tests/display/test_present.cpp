// Presentation: page order of page flipping and triple buffering, and the
// double-buffer placements (drawn into a memory bitmap standing in for the
// screen).
#include <gtest/gtest.h>

#include "core/boot.h"
#include "core/config.h"
#include "display/present.h"
#include "support/test_support.h"

#include <cstdint>

class Presentation : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    set_color_depth(32);
    for (BITMAP*& page : pages) page = create_bitmap(FRAME_W, FRAME_H);
    saved_draw_buffer = draw_buffer;
  }
  void TearDown() override {
    for (BITMAP* page : pages) destroy_bitmap(page);
    for (BITMAP*& page : video_page) page = nullptr;
    draw_buffer = saved_draw_buffer;
  }
  BITMAP* pages[3];
  BITMAP* saved_draw_buffer;
};

TEST_F(Presentation, PageFlippingAlternatesBetweenTwoPages) {
  video_page[0] = pages[0];
  video_page[1] = pages[1];
  draw_buffer = video_page[1];
  present_frame(UPDATE_PAGEFLIP);
  EXPECT_EQ(draw_buffer, video_page[0]);
  present_frame(UPDATE_PAGEFLIP);
  EXPECT_EQ(draw_buffer, video_page[1]);
}

TEST_F(Presentation, TripleBufferingRotatesThroughThreePages) {
  for (int i = 0; i < 3; i++) video_page[i] = pages[i];
  draw_buffer = video_page[2];
  const int expected[] = {0, 1, 2, 0, 1};
  for (int next : expected) {
    present_frame(UPDATE_TBUFFER);
    EXPECT_EQ(draw_buffer, video_page[next]);
  }
}

static int differing_frames(BITMAP* a, BITMAP* b) {
  int n = 0;
  for (int y = 0; y < a->h; y++)
    for (int x = 0; x < a->w; x++) n += getpixel(a, x, y) != getpixel(b, x, y);
  return n;
}

// Double buffering draws onto a screen of any size; a memory bitmap stands in.
class DoubleBuffer : public Presentation {
 protected:
  void SetUp() override {
    Presentation::SetUp();
    draw_buffer = pages[0];
    clear_to_color(draw_buffer, makecol(0, 0, 255));
    putpixel(draw_buffer, 0, 0, makecol(0, 255, 0));
    putpixel(draw_buffer, 639, 479, makecol(255, 0, 0));
  }
  BITMAP* present_onto(int w, int h) {
    BITMAP* target = create_bitmap(w, h);
    clear_to_color(target, makecol(0, 0, 0));
    present_double_buffer(target, w, h);
    return target;
  }
};

TEST_F(DoubleBuffer, CentreOnALargerScreenKeepsTheBlackBorder) {
  stretch_mode = STRETCH_CENTER;
  BITMAP* target = present_onto(800, 600);
  EXPECT_EQ(pixel_rgb(target, 79, 59), rgb_of(0, 0, 0));
  EXPECT_EQ(pixel_rgb(target, 80, 60), rgb_of(0, 255, 0));
  EXPECT_EQ(pixel_rgb(target, 719, 539), rgb_of(255, 0, 0));
  EXPECT_EQ(pixel_rgb(target, 720, 540), rgb_of(0, 0, 0));
  destroy_bitmap(target);
}

TEST_F(DoubleBuffer, CentreOnASmallerScreenShowsTheMiddle) {
  stretch_mode = STRETCH_CENTER;
  putpixel(draw_buffer, 160, 120, makecol(255, 255, 0));
  BITMAP* target = present_onto(320, 240);
  EXPECT_EQ(pixel_rgb(target, 0, 0), rgb_of(255, 255, 0));
  destroy_bitmap(target);
}

TEST_F(DoubleBuffer, ResizeFillsTheScreen) {
  stretch_mode = STRETCH_RESIZE;
  BITMAP* target = present_onto(1280, 960);
  EXPECT_EQ(pixel_rgb(target, 1, 1), rgb_of(0, 255, 0));
  EXPECT_EQ(pixel_rgb(target, 1279, 959), rgb_of(255, 0, 0));
  destroy_bitmap(target);
}

TEST_F(DoubleBuffer, TemporalAlternatesTheSourceOriginAndStaysInsideTheFrame) {
  stretch_mode = STRETCH_TEMPORAL;
  reset_presentation();
  putpixel(draw_buffer, 1, 1, makecol(255, 255, 255));
  BITMAP* odd = present_onto(640, 480);   // phase 1: sampled from (1, 1)
  BITMAP* even = present_onto(640, 480);  // phase 0: sampled from (0, 0)
  EXPECT_EQ(pixel_rgb(odd, 0, 0), rgb_of(255, 255, 255));
  EXPECT_EQ(pixel_rgb(odd, 639, 479), rgb_of(255, 0, 0));
  EXPECT_EQ(pixel_rgb(even, 0, 0), rgb_of(0, 255, 0));
  EXPECT_EQ(pixel_rgb(even, 1, 1), rgb_of(255, 255, 255));
  EXPECT_EQ(temporal_phase, 0);
  destroy_bitmap(odd);
  destroy_bitmap(even);
}

// With the spare row and column of the game's buffer, an odd frame is the
// even frame moved one pixel up and to the left, on a same-sized screen and
// on a doubled one alike; the spare pixels are black.
TEST_F(DoubleBuffer, TemporalOddFramesShowThePictureOnePixelUpAndLeft) {
  stretch_mode = STRETCH_TEMPORAL;
  draw_buffer = create_frame_buffer();
  ASSERT_NE(draw_buffer, nullptr);
  clear_to_color(draw_buffer, makecol(255, 255, 255));  // clipped to the frame
  for (int y = 0; y < FRAME_H; y += 7) hline(draw_buffer, 0, y, FRAME_W - 1, makecol(0, 0, 255));
  for (int x = 0; x < FRAME_W; x += 5) vline(draw_buffer, x, 0, FRAME_H - 1, makecol(255, 0, 0));
  EXPECT_EQ(pixel_rgb(draw_buffer, FRAME_W, FRAME_H), rgb_of(0, 0, 0));
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    reset_presentation();
    BITMAP* odd = present_onto(FRAME_W * scale, FRAME_H * scale);
    BITMAP* even = present_onto(FRAME_W * scale, FRAME_H * scale);
    int shifted = 0;
    for (int y = 0; y + scale < odd->h; y++)
      for (int x = 0; x + scale < odd->w; x++) shifted += getpixel(odd, x, y) != getpixel(even, x + scale, y + scale);
    EXPECT_EQ(shifted, 0);
    EXPECT_EQ(pixel_rgb(odd, odd->w - 1, odd->h - 1), rgb_of(0, 0, 0));
    EXPECT_NE(differing_frames(odd, even), 0);
    destroy_bitmap(odd);
    destroy_bitmap(even);
  }
  destroy_bitmap(draw_buffer);
  draw_buffer = pages[0];
}

// Aspect and whole put the frame where its shape or its whole pixels fit,
// scaled exactly as Allegro's stretch_blit scales it onto that rectangle, and
// leave every pixel outside it as it was.
TEST_F(DoubleBuffer, AspectAndWholeScaleIntoACentredRectangleAndLeaveTheBars) {
  struct {
    int mode, w, h;
    FramePlace place;
  } cases[] = {
      {STRETCH_ASPECT, 1920, 1080, {240, 0, 1440, 1080}}, {STRETCH_WHOLE, 1920, 1080, {320, 60, 1280, 960}},
      {STRETCH_ASPECT, 1280, 1024, {0, 32, 1280, 960}},   {STRETCH_WHOLE, 1280, 1024, {0, 32, 1280, 960}},
      {STRETCH_ASPECT, 1000, 480, {180, 0, 640, 480}},    {STRETCH_WHOLE, 1279, 959, {319, 239, 640, 480}},
      {STRETCH_WHOLE, 320, 200, {27, 0, 266, 200}},       {STRETCH_ASPECT, 320, 200, {27, 0, 266, 200}},
  };
  for (int y = 0; y < FRAME_H; y += 7) hline(draw_buffer, 0, y, FRAME_W - 1, makecol(255, 255, 255));
  for (int x = 0; x < FRAME_W; x += 3) vline(draw_buffer, x, 0, FRAME_H - 1, makecol(255, 0, x & 255));
  const int bar = makecol(10, 20, 30);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.w << "x" << c.h);
    FramePlace p = frame_place(c.mode, c.w, c.h);
    EXPECT_EQ(p.x, c.place.x);
    EXPECT_EQ(p.y, c.place.y);
    EXPECT_EQ(p.w, c.place.w);
    EXPECT_EQ(p.h, c.place.h);
    stretch_mode = c.mode;
    BITMAP* target = create_bitmap(c.w, c.h);
    clear_to_color(target, bar);
    present_double_buffer(target, c.w, c.h);
    BITMAP* reference = create_bitmap(c.place.w, c.place.h);
    stretch_blit(draw_buffer, reference, 0, 0, FRAME_W, FRAME_H, 0, 0, c.place.w, c.place.h);
    int wrong_inside = 0, touched_bars = 0;
    for (int y = 0; y < c.h; y++) {
      for (int x = 0; x < c.w; x++) {
        int rx = x - c.place.x, ry = y - c.place.y;
        if (rx >= 0 && ry >= 0 && rx < c.place.w && ry < c.place.h) {
          wrong_inside += getpixel(target, x, y) != getpixel(reference, rx, ry);
        } else {
          touched_bars += getpixel(target, x, y) != bar;
        }
      }
    }
    EXPECT_EQ(wrong_inside, 0);
    EXPECT_EQ(touched_bars, 0);
    destroy_bitmap(reference);
    destroy_bitmap(target);
  }
}

TEST_F(DoubleBuffer, UnknownStretchModeDrawsNothing) {
  stretch_mode = 7;
  BITMAP* target = present_onto(640, 480);
  EXPECT_EQ(pixel_rgb(target, 320, 240), rgb_of(0, 0, 0));
  destroy_bitmap(target);
}

// A centred frame that only partly changed leaves the screen exactly as a
// whole copy would: rows and columns anywhere, runs of rows, the edges, a
// frame with no change at all, and a new target that gets the whole frame.
TEST_F(DoubleBuffer, CentredFramesCopyOnlyWhatChangedAndShowTheSame) {
  stretch_mode = STRETCH_CENTER;
  draw_buffer = create_frame_buffer();
  ASSERT_TRUE(prepare_shown_frame(32));
  BITMAP* screen_like = create_bitmap(800, 600);
  BITMAP* reference = create_bitmap(800, 600);
  clear_to_color(screen_like, makecol(1, 2, 3));
  clear_to_color(reference, makecol(1, 2, 3));
  struct Change {
    int x, y, w, h;
  } changes[] = {{0, 0, 1, 1},     {639, 479, 1, 1}, {100, 0, 5, 480}, {0, 200, 640, 1}, {10, 10, 3, 3},
                 {600, 300, 40, 2}, {0, 0, 0, 0},    {5, 470, 630, 10}, {320, 17, 1, 300}};
  unsigned seed = 7;
  for (const Change& c : changes) {
    for (int y = c.y; y < c.y + c.h; y++)
      for (int x = c.x; x < c.x + c.w; x++) {
        seed = seed * 1103515245u + 12345u;
        putpixel(draw_buffer, x, y, makecol(seed >> 24, seed >> 16 & 255, seed >> 8 & 255));
      }
    present_double_buffer(screen_like, 800, 600);
    blit(draw_buffer, reference, 0, 0, 80, 60, FRAME_W, FRAME_H);
    EXPECT_EQ(differing_bytes(screen_like, reference), 0) << c.x << "," << c.y;
  }
  // A target the copy does not know yet gets the whole frame.
  BITMAP* other = create_bitmap(800, 600);
  clear_to_color(other, makecol(1, 2, 3));
  present_double_buffer(other, 800, 600);
  EXPECT_EQ(differing_bytes(other, reference), 0);
  drop_shown_frame();
  destroy_bitmap(other);
  destroy_bitmap(reference);
  destroy_bitmap(screen_like);
  destroy_bitmap(draw_buffer);
  draw_buffer = pages[0];
}
