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

TEST_F(DoubleBuffer, UnknownStretchModeDrawsNothing) {
  stretch_mode = 7;
  BITMAP* target = present_onto(640, 480);
  EXPECT_EQ(pixel_rgb(target, 320, 240), rgb_of(0, 0, 0));
  destroy_bitmap(target);
}
