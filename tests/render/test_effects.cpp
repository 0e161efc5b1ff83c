// Water distortion and reflection, the blur residue split and the four blend
// effects, on memory bitmaps.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/boot.h"
#include "core/timing.h"
#include "objects/objects.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/test_support.h"

namespace {

// --------------------------------------------------------------------------
// Residue split

struct SplitCase {
  // 16.16 fixed point, so 0x10000 is one pixel.
  int32_t residue;
  int shift;
  // What stays behind, from 0 up to and including 0x10000; shift * 0x10000 + left gives the
  // residue again.
  int32_t left;
};

// The shift is rounded so that the rest is never negative: -0x4000 splits into -1 pixel and
// 0xC000, since -0x10000 + 0xC000 = -0x4000. Whole pixels differ by sign: 0x20000 moves 1 and
// keeps a full 0x10000, while -0x10000 moves -1 and keeps 0.
TEST(BlurResidue, SplitsIntoWholePixelsAndAFraction) {
  const SplitCase cases[] = {
      {0, 0, 0},
      {0x10000, 0, 0x10000},   // exactly one pixel stays as residue
      {0x18000, 1, 0x8000},    // 1.5
      {-0x4000, -1, 0xC000},   // -0.25
      {-0x8000, -1, 0x8000},
      {0x28000, 2, 0x8000},
      {0x20000, 1, 0x10000},   // exactly k pixels move k - 1
      {0xFFFF, 0, 0xFFFF},
      {-0x10000, -1, 0},
      {-0x30001, -4, 0xFFFF},
  };
  for (const SplitCase& c : cases) {
    // The split writes the rest back through its pointer, so each case works on a copy.
    int32_t residue = c.residue;
    EXPECT_EQ(split_blur_residue(&residue), c.shift) << "residue " << c.residue;
    EXPECT_EQ(residue, c.left) << "residue " << c.residue;
  }
}

// INT32_MAX is 32767 * 0x10000 + 0xFFFF and INT32_MIN is exactly -32768 * 0x10000, so both ends of
// the range must still add up.
TEST(BlurResidue, ExtremeResiduesSplitWithoutOverflow) {
  int32_t high = INT32_MAX;
  EXPECT_EQ(split_blur_residue(&high), 32767);
  EXPECT_EQ(high, 0xFFFF);
  int32_t low = INT32_MIN;
  EXPECT_EQ(split_blur_residue(&low), -32768);
  EXPECT_EQ(low, 0);
}

// Needs no bitmaps, only the global player and blur residues, which are reset on both sides of
// each test.
class BlurDrift : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine_state(); }
  void TearDown() override { reset_engine_state(); }
};

// Running right at 10 pixels per tick lowers the residue by 0xA000 a frame:
// the picture moves one pixel left about every 1.6 frames.
TEST_F(BlurDrift, FollowsASixteenthOfThePlayersVelocity) {
  player = &objects[0];
  player->active = SLOT_AWAKE;
  // 0xA0000 / 16 = 0xA000. From 0 the residue goes to -0xA000, which moves -1 and leaves 0x6000;
  // then to -0x4000, which moves -1 and leaves 0xC000; then to 0x2000, which moves 0. After eight
  // frames it is back at 0, five pixels further left.
  player->vx = 0xA0000;
  // Upward motion raises the y residue by 0x2000 a frame. It stands at exactly 0x10000 after frame
  // 8 without moving, moves one pixel on the ninth frame and is back at 0x10000 after the
  // sixteenth.
  player->vy = -0x20000;
  const int expected_x[] = {-1, -1, 0, -1, -1, 0, -1, 0};
  int total_x = 0, total_y = 0;
  for (int frame = 0; frame < 16; frame++) {
    int shift_x, shift_y;
    drift_blur_residues(&shift_x, &shift_y);
    if (frame < 8) {
      EXPECT_EQ(shift_x, expected_x[frame]) << "frame " << frame;
    }
    total_x += shift_x;
    total_y += shift_y;
  }
  EXPECT_EQ(total_x, -10);  // 16 x 0xA000 = 10 pixels
  EXPECT_EQ(blur_residue_x, 0);
  EXPECT_EQ(total_y, 1);  // 16 x 0x2000 = 2 pixels, one kept as residue
  EXPECT_EQ(blur_residue_y, 0x10000);
}

// With no velocity to add, the stored 0x28000 is still split, giving 2 pixels.
TEST_F(BlurDrift, WithoutAPlayerOnlySplits) {
  blur_residue_x = 0x28000;
  int shift_x, shift_y;
  drift_blur_residues(&shift_x, &shift_y);
  EXPECT_EQ(shift_x, 2);
  EXPECT_EQ(shift_y, 0);
}

// --------------------------------------------------------------------------
// Water

class Water : public ::testing::Test, protected RenderFixture {
 protected:
  void SetUp() override {
    reset_engine_state();
    start_rendering(32);
    // The untouched reference. Each pixel has its own colour, so a matching row in the distorted
    // frame tells which original row it came from and how far it was shifted.
    original = make_frame(0);
    for (int y = 0; y < FRAME_H; y++)
      for (int x = 0; x < FRAME_W; x++) putpixel(original, x, y, unique_colour(x, y));
    frame = make_frame(0);
    blit(original, frame, 0, 0, 0, 0, FRAME_W, FRAME_H);
  }
  void TearDown() override {
    stop_rendering();
    reset_engine_state();
  }
  static int unique_colour(int x, int y) {
    // Red and green hold the low eight bits of x and y, and blue tells the 256-pixel blocks apart.
    // Blue runs from 1 to 145, so no pixel is black or the mask colour (255, 0, 255).
    return makecol(x & 255, y & 255, 1 + (x >> 8) * 64 + (y >> 8) * 16);
  }
  // Whether frame row fy equals original row oy moved right by r pixels,
  // over the columns that every shift of up to 4 pixels fills.
  bool row_is_copy(int fy, int oy, int r) const {
    // Leaving out four columns on each side keeps x - r between 0 and 639 for r from -4 to 4.
    for (int x = 4; x < FRAME_W - 4; x++)
      if (getpixel(frame, x, fy) != getpixel(original, x - r, oy)) return false;
    return true;
  }
  // Both ends are included. The outer four columns are not looked at, as in row_is_copy.
  bool rows_unchanged(int first, int last) const {
    for (int y = first; y <= last; y++)
      if (!row_is_copy(y, y, 0)) return false;
    return true;
  }
  BITMAP* original = nullptr;
  BITMAP* frame = nullptr;
};

TEST_F(Water, NoWaterOrASurfaceBelowTheViewChangesNothing) {
  // -1 stands for no water at all, 600 lies well below the view, and 480 is the first row past the
  // last visible one, 479.
  const int32_t levels[] = {-1, 600 << 16, 480 << 16};
  for (int32_t level : levels) {
    water_level = level;
    draw_water(frame, 0);
    EXPECT_EQ(differing_pixels(frame, original), 0) << "water level " << level;
  }
}

// runtics 0, surface on row 240 of 480: the wave strength is 0.
TEST_F(Water, DistortsTheRowsBelowTheSurface) {
  water_level = 240 << 16;
  runtics = 0;
  draw_water(frame, 0);
  // Nothing above the surface may change, row 239 included.
  EXPECT_TRUE(rows_unchanged(0, 239));
  // Row 240 shows row 241 two pixels to the left; 637 to 639 repeat 637.
  for (int x = 0; x < FRAME_W; x++) {
    int source_x = x <= 637 ? x + 2 : 639;
    EXPECT_EQ(getpixel(frame, x, 240), getpixel(original, source_x, 241)) << "x " << x;
  }
  // Row 300 keeps its own pixels.
  EXPECT_TRUE(row_is_copy(300, 300, 0));
}

TEST_F(Water, ReflectsFortyTwoRowsIntoTheBandBelowTheSurface) {
  water_level = 240 << 16;
  runtics = 0;
  draw_water(frame, 0);
  // The gaps between mirrored rows widen with depth: 2 up to k 32, then 3 up to 65, 4 up to 97 and
  // 5 up to 127, which squeezes the reflection.
  const std::set<int> mirrored = {2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                  30, 32, 35, 38, 41, 44, 47, 50, 53, 56, 59, 62, 65, 69,
                                  73, 77, 81, 85, 89, 93, 97, 102, 107, 112, 117, 122, 127};
  ASSERT_EQ(mirrored.size() + 1, 42u);  // and row 240 itself, copied in place
  std::set<int> found;
  // k is the distance from the surface: row 240 + k is searched for a copy of row 240 - k at each
  // sideways shift from -4 to 4. The unique colours rule out chance matches, and k stops at 239
  // because 240 + 239 is the last row.
  for (int k = 1; k < 240; k++) {
    for (int r = -4; r <= 4; r++) {
      if (row_is_copy(240 + k, 240 - k, r)) found.insert(k);
    }
  }
  EXPECT_EQ(found, mirrored);
  // Row 208 lands on row 272 moved right by three pixels (k 32, r -3).
  for (int x = 3; x < FRAME_W; x++) ASSERT_EQ(getpixel(frame, x, 272), getpixel(original, x - 3, 208)) << x;
  // Row 113 lands on row 367 unshifted (k 127).
  EXPECT_TRUE(row_is_copy(367, 113, 0));
}

// A surface at world y 0 waves with strength 3 and reflects nothing.
TEST_F(Water, SurfaceAtZeroUsesTheFixedStrength) {
  // Zero is a real water level, unlike -1. The first three rows then show the picture from four
  // rows further down, with no sideways shift.
  water_level = 0;
  runtics = 0;
  draw_water(frame, 0);
  EXPECT_TRUE(row_is_copy(0, 4, 0));
  EXPECT_TRUE(row_is_copy(1, 5, 0));
  EXPECT_TRUE(row_is_copy(2, 6, 0));
}

// --------------------------------------------------------------------------
// Blend effects

class BlendEffect : public TrueColourRendering {
 protected:
  // The largest of the three channel distances: (148, 75, 31) against (150, 75, 30) gives 2.
  static int channel_error(int pixel, int r, int g, int b) {
    int e = std::abs(getr(pixel) - r);
    e = std::max(e, std::abs(getg(pixel) - g));
    return std::max(e, std::abs(getb(pixel) - b));
  }
  // Largest channel distance of any pixel from (r, g, b).
  static int worst_error(BITMAP* bmp, int r, int g, int b) {
    int worst = 0;
    for (int y = 0; y < bmp->h; y++)
      for (int x = 0; x < bmp->w; x++) worst = std::max(worst, channel_error(getpixel(bmp, x, y), r, g, b));
    return worst;
  }
};

TEST_F(BlendEffect, AddGreyLiftsBlackToDarkGrey) {
  BITMAP* world = make_frame(makecol(0, 0, 0));
  // The target starts white, so a pixel the effect failed to write would not count as dark grey.
  BITMAP* target = make_frame(makecol(255, 255, 255));
  apply_blend_effect(world, EFFECT_ADD_GREY, target);
  EXPECT_EQ(count_pixels(target, rgb_of(32, 32, 32)), FRAME_W * FRAME_H);
}

TEST_F(BlendEffect, AddSelfBrightensByHalfAndKeepsBlackBlack) {
  BITMAP* black = make_frame(makecol(0, 0, 0));
  BITMAP* target = make_frame(makecol(255, 255, 255));
  apply_blend_effect(black, EFFECT_ADD_SELF, target);
  EXPECT_EQ(count_pixels(target, rgb_of(0, 0, 0)), FRAME_W * FRAME_H);
  // Half of each channel is added to itself: 100 + 50, 50 + 25 and 20 + 10. One step of rounding
  // is allowed.
  BITMAP* world = make_frame(makecol(100, 50, 20));
  apply_blend_effect(world, EFFECT_ADD_SELF, target);
  EXPECT_LE(worst_error(target, 150, 75, 30), 1);
}

// Three quarters of (200, 100, 40) over black is (150, 75, 30); the blend may round by two steps.
TEST_F(BlendEffect, TransTrailLaysTheNewPictureOverAtThreeQuarters) {
  BITMAP* world = make_frame(makecol(200, 100, 40));
  BITMAP* target = make_frame(makecol(0, 0, 0));
  apply_blend_effect(world, EFFECT_TRANS_TRAIL, target);
  EXPECT_LE(worst_error(target, 150, 75, 30), 2);
}

TEST_F(BlendEffect, DissolveTrailScattersTheNewPictureOverTheOld) {
  BITMAP* world = make_frame(makecol(200, 100, 40));
  BITMAP* target = make_frame(makecol(0, 0, 0));
  apply_blend_effect(world, EFFECT_DISSOLVE_TRAIL, target);
  int fresh = count_pixels(target, rgb_of(200, 100, 40));
  int old = count_pixels(target, rgb_of(0, 0, 0));
  // Each pixel is either wholly new or wholly old. A mixed colour would make the two counts fall
  // short of the frame.
  EXPECT_EQ(fresh + old, FRAME_W * FRAME_H);
  // The scatter is random, so the share is held between 65 and 85 percent around the expected 75.
  EXPECT_GT(fresh, FRAME_W * FRAME_H * 65 / 100);  // about 192 of 256
  EXPECT_LT(fresh, FRAME_W * FRAME_H * 85 / 100);
}

// A fully transparent (mask colour) world leaves only the scroll visible.
TEST_F(BlendEffect, TrailsScrollTheRememberedPictureByTheWholePixels) {
  BITMAP* world = make_frame(bitmap_mask_color(draw_buffer));
  BITMAP* target = make_frame(makecol(0, 0, 0));
  putpixel(target, 10, 10, makecol(255, 0, 0));
  // 0x28000 moves the picture 2 pixels right and leaves 0x8000; -0x8000 moves it 1 pixel up and
  // also leaves 0x8000. The red pixel therefore goes from (10, 10) to (12, 9).
  blur_residue_x = 0x28000;
  blur_residue_y = -0x8000;
  apply_blend_effect(world, EFFECT_TRANS_TRAIL, target);
  EXPECT_EQ(pixel_rgb(target, 12, 9), rgb_of(255, 0, 0));
  // One red pixel in all, so the old place must have been overwritten by the scroll.
  EXPECT_EQ(count_pixels(target, rgb_of(255, 0, 0)), 1);
  EXPECT_EQ(blur_residue_x, 0x8000);
  EXPECT_EQ(blur_residue_y, 0x8000);
}

// The remembered picture moves exactly as Allegro's self-blit moves it,
// including the rows and columns the shift uncovers (they keep their old
// pixels) and a still frame.
TEST_F(BlendEffect, ScrollingTheRememberedPictureMatchesAllegrosSelfBlit) {
  // The last two shifts exceed the frame's 640 columns and 480 rows, so nothing of the picture
  // lands inside it.
  const int shifts[][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, -1}, {3, -2}, {700, 0}, {0, -500}};
  for (const auto& shift : shifts) {
    BITMAP* by_allegro = make_frame(makecol(0, 0, 0));
    // Scatters coloured pixels over the frame. The constant blue of 99 keeps each of them
    // different from the black ground.
    for (int k = 0; k < 4000; k++) {
      putpixel(by_allegro, (k * 7919) % FRAME_W, (k * 104729) % FRAME_H, makecol(k % 256, k * 3 % 256, 99));
    }
    BITMAP* by_engine = make_frame(makecol(0, 0, 0));
    // The copy must be taken before Allegro shifts its own bitmap, so that both scrolls start from
    // the same picture.
    blit(by_allegro, by_engine, 0, 0, 0, 0, FRAME_W, FRAME_H);
    blit(by_allegro, by_allegro, 0, 0, shift[0], shift[1], FRAME_W, FRAME_H);
    scroll_remembered_picture(by_engine, shift[0], shift[1]);
    EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0) << "shift " << shift[0] << ", " << shift[1];
  }
}

TEST_F(BlendEffect, PlayerMotionDriftsTheTrail) {
  player = &objects[0];
  player->active = SLOT_AWAKE;
  // 16 frames of 0xA000 add up to 10 pixels, which takes the red pixel from x 100 to x 90. The
  // transparent world leaves its colour undimmed.
  player->vx = 0xA0000;
  BITMAP* world = make_frame(bitmap_mask_color(draw_buffer));
  BITMAP* target = make_frame(makecol(0, 0, 0));
  putpixel(target, 100, 10, makecol(255, 0, 0));
  for (int frame = 0; frame < 16; frame++) apply_blend_effect(world, EFFECT_TRANS_TRAIL, target);
  EXPECT_EQ(pixel_rgb(target, 90, 10), rgb_of(255, 0, 0));
}

TEST_F(BlendEffect, AVideoTargetGetsACopyOfTheAccumulationBitmap) {
  BITMAP* world = make_frame(makecol(0, 0, 0));
  BITMAP* page = make_frame(makecol(255, 255, 255));
  pose_as_video(page);
  // Both bitmaps start white, so the grey found in each proves that the effect was built up in
  // effect_buffer and also reached the page.
  clear_to_color(effect_buffer, makecol(255, 255, 255));
  apply_blend_effect(world, EFFECT_ADD_GREY, page);
  EXPECT_EQ(count_pixels(effect_buffer, rgb_of(32, 32, 32)), FRAME_W * FRAME_H);
  EXPECT_EQ(count_pixels(page, rgb_of(32, 32, 32)), FRAME_W * FRAME_H);
}

TEST_F(BlendEffect, LeavesTheDrawingModeSolid) {
  BITMAP* world = make_frame(makecol(0, 0, 0));
  BITMAP* target = make_frame(makecol(0, 0, 0));
  // Relies on the effect constants being numbered in a row, from the dissolve to the added grey.
  for (int mode = EFFECT_DISSOLVE_TRAIL; mode <= EFFECT_ADD_GREY; mode++) {
    // A translucent mode is set before each call, so the effect has to set solid drawing itself
    // and cannot pass by leaving the mode as it was.
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    apply_blend_effect(world, mode, target);
    EXPECT_EQ(_drawing_mode, DRAW_MODE_SOLID) << "mode " << mode;
  }
}

// Not a BlendEffect test, because the screen must be 8-bit from the start; it therefore starts and
// stops its own fixture and resets the state by hand.
TEST(BlendEffectEightBit, DoesNothingOnAnEightBitScreen) {
  reset_engine_state();
  RenderFixture fixture;
  fixture.start_rendering(8);
  BITMAP* world = fixture.make_frame(makecol(255, 255, 255));
  BITMAP* target = fixture.make_frame(makecol(0, 0, 0));
  blur_residue_x = 0x28000;
  for (int mode = EFFECT_DISSOLVE_TRAIL; mode <= EFFECT_ADD_GREY; mode++) {
    apply_blend_effect(world, mode, target);
    // All pixels equal the first one, and the next check finds that one black, so the white world
    // never reached the target.
    EXPECT_EQ(count_pixels(target, pixel_rgb(target, 0, 0)), FRAME_W * FRAME_H) << "mode " << mode;
    EXPECT_EQ(getpixel(target, 0, 0), makecol(0, 0, 0));
  }
  // The residue must stay whole too: a split would have left 0x8000.
  EXPECT_EQ(blur_residue_x, 0x28000);
  fixture.stop_rendering();
  reset_engine_state();
}

}  // namespace
