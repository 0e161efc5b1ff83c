// Presentation: page order of page flipping and triple buffering, and the
// double-buffer placements (drawn into a memory bitmap standing in for the
// screen).
#include <gtest/gtest.h>

#include "core/boot.h"
#include "core/config.h"
#include "display/present.h"
#include "support/test_support.h"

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

TEST_F(DoubleBuffer, UnknownStretchModeDrawsNothing) {
  stretch_mode = 7;
  BITMAP* target = present_onto(640, 480);
  EXPECT_EQ(pixel_rgb(target, 320, 240), rgb_of(0, 0, 0));
  destroy_bitmap(target);
}
