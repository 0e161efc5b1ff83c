// The object renderer over a hand-made actors datafile whose pictures have
// known sizes and colours: placement, mirroring and rotation of sprites, lit
// sprites, streaks, the wobbling quad and the debug boxes.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/boot.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "objects/objects.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/test_support.h"
#include "world/world_fixture.h"

namespace {

constexpr int SPRITE_30x60 = 1;
constexpr int SPARK = 2;
constexpr int SPRITE_31x60 = 3;
constexpr int TEXTURE = 4;

class ObjectRendering : public ::testing::Test, protected RenderFixture {
 protected:
  void SetUp() override { reset_engine_state(); }
  void TearDown() override {
    stop_rendering();
    reset_engine_state();
  }

  // Media at the depth: a 30 x 60 and a 31 x 60 green sprite with a red 3 x 3
  // mark in the top-left corner, a white 8 x 8 spark, and a 256 x 256
  // texture with red, green, blue and yellow quarters (top-left, top-right,
  // bottom-left, bottom-right).
  void start(int depth) {
    start_rendering(depth);
    BITMAP* spark = make_bitmap(8, 8, makecol(255, 255, 255));
    use_actors({bitmap_entry(make_bitmap(1, 1, 0)), bitmap_entry(marked_sprite(30, 60)),
                rle_entry(keep(get_rle_sprite(spark))), bitmap_entry(marked_sprite(31, 60)),
                bitmap_entry(quartered_texture())});
    frame = make_frame(makecol(0, 0, 0));
  }
  BITMAP* marked_sprite(int w, int h) {
    BITMAP* bmp = make_bitmap(w, h, makecol(0, 255, 0));
    rectfill(bmp, 0, 0, 2, 2, makecol(255, 0, 0));
    return bmp;
  }
  BITMAP* quartered_texture() {
    BITMAP* bmp = make_bitmap(256, 256, 0);
    rectfill(bmp, 0, 0, 127, 127, makecol(255, 0, 0));
    rectfill(bmp, 128, 0, 255, 127, makecol(0, 255, 0));
    rectfill(bmp, 0, 128, 127, 255, makecol(0, 0, 255));
    rectfill(bmp, 128, 128, 255, 255, makecol(255, 255, 0));
    return bmp;
  }

  // Centre of the red pixels, in continuous screen coordinates.
  bool red_centre(double* cx, double* cy) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < FRAME_H; y++) {
      for (int x = 0; x < FRAME_W; x++) {
        if (pixel_rgb(frame, x, y) != rgb_of(255, 0, 0)) continue;
        sx += x + 0.5, sy += y + 0.5, n++;
      }
    }
    if (n == 0) return false;
    *cx = sx / n, *cy = sy / n;
    return true;
  }

  BITMAP* frame = nullptr;
};

// --------------------------------------------------------------------------
// Sprites

struct FacingCase {
  int facing;
  int mark_x, mark_y;  // top-left pixel of the red mark
};

TEST_F(ObjectRendering, SpritesAreCentredAndMirroredByFacing) {
  start(32);
  // A 30 x 60 sprite at world (200, 760) with the camera at (0, 400) has
  // its top-left corner at (185, 330).
  const FacingCase cases[] = {
      {1, 185, 330},  // as stored
      {0, 212, 330},  // mirrored left-right
      {2, 212, 387},  // upside down and mirrored
      {3, 185, 387},  // upside down
  };
  for (const FacingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "facing " << c.facing);
    clear_to_color(frame, makecol(0, 0, 0));
    place_object(0, SPRITE_30x60, 1, 200, 760)->facing = static_cast<uint8_t>(c.facing);
    render_objects(frame, 0, PX(400));
    int left, top, right, bottom;
    ASSERT_TRUE(painted_box(frame, &left, &top, &right, &bottom));
    EXPECT_EQ(left, 185);
    EXPECT_EQ(top, 330);
    EXPECT_EQ(right, 214);
    EXPECT_EQ(bottom, 389);
    EXPECT_EQ(count_pixels(frame, rgb_of(255, 0, 0)), 9);
    EXPECT_EQ(pixel_rgb(frame, c.mark_x, c.mark_y), rgb_of(255, 0, 0));
    EXPECT_EQ(pixel_rgb(frame, c.mark_x + 2, c.mark_y + 2), rgb_of(255, 0, 0));
  }
}

TEST_F(ObjectRendering, OddWidthsRoundTheHalfTowardZero) {
  start(32);
  place_object(0, SPRITE_31x60, 1, 200, 760);
  render_objects(frame, 0, PX(400));
  int left, top, right, bottom;
  ASSERT_TRUE(painted_box(frame, &left, &top, &right, &bottom));
  EXPECT_EQ(left, 185);
  EXPECT_EQ(right, 215);
}

TEST_F(ObjectRendering, UnknownFacingsAndKindsDrawNoPicture) {
  start(32);
  place_object(0, SPRITE_30x60, 1, 200, 200)->facing = 4;
  place_object(1, SPRITE_30x60, 1, 300, 200)->facing = 7;
  objects[1].angle = PX(32);
  place_object(2, SPRITE_30x60, 7, 400, 200);
  render_objects(frame, 0, 0);
  EXPECT_EQ(count_pixels(frame, rgb_of(0, 0, 0)), FRAME_W * FRAME_H);
}

struct TurnCase {
  int facing;
  int angle;  // in 1/256 turns
};

// A turned sprite looks like its unturned, mirrored self turned clockwise
// about its centre by the angle.
TEST_F(ObjectRendering, TurnedSpritesMatchTheirMirroredSelvesTurned) {
  start(32);
  const TurnCase cases[] = {{1, 64}, {0, 64}, {2, 32}, {3, 32}, {0, 32}, {1, 200}, {3, 96}};
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "facing " << c.facing << " angle " << c.angle);
    clear_to_color(frame, makecol(0, 0, 0));
    GameObject* obj = place_object(0, SPRITE_30x60, 1, 200, 360);
    obj->facing = static_cast<uint8_t>(c.facing);
    obj->angle = PX(c.angle);
    render_objects(frame, 0, 0);
    // The mark's centre relative to the sprite's centre (200, 360).
    double mx = -13.5, my = -28.5;
    if (!(c.facing & 1)) mx = -mx;
    if (c.facing & 2) my = -my;
    double theta = c.angle * 2 * M_PI / 256;
    double ex = 200 + mx * std::cos(theta) - my * std::sin(theta);
    double ey = 360 + mx * std::sin(theta) + my * std::cos(theta);
    double cx, cy;
    ASSERT_TRUE(red_centre(&cx, &cy));
    EXPECT_NEAR(cx, ex, 1.5);
    EXPECT_NEAR(cy, ey, 1.5);
  }
}

// An odd-sized sprite turns about its exact centre (the half pixel kept):
// its middle pixel stays on the object's position whatever the turn, the
// mirroring or the sign of the angle.
TEST_F(ObjectRendering, OddSpritesTurnAboutTheirExactCentre) {
  start(32);
  BITMAP* odd = make_bitmap(31, 31, makecol(0, 255, 0));
  putpixel(odd, 15, 15, makecol(255, 0, 0));
  use_actors({bitmap_entry(make_bitmap(1, 1, 0)), bitmap_entry(odd)});
  const TurnCase cases[] = {{1, 128}, {1, 64}, {1, 192}, {1, -64}, {0, 64}, {0, -64}, {2, 128}, {3, 128}, {3, 32}};
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "facing " << c.facing << " angle " << c.angle);
    clear_to_color(frame, makecol(0, 0, 0));
    GameObject* obj = place_object(0, 1, 1, 200, 300);
    obj->facing = static_cast<uint8_t>(c.facing);
    obj->angle = PX(c.angle);
    render_objects(frame, 0, 0);
    EXPECT_EQ(count_pixels(frame, rgb_of(255, 0, 0)), 1);
    EXPECT_EQ(pixel_rgb(frame, 200, 300), rgb_of(255, 0, 0));
  }
}

// --------------------------------------------------------------------------
// Lit sprites

TEST_F(ObjectRendering, LitSpritesLeanTowardTheirColourByTheirAlpha) {
  start(32);
  GameObject* spark = place_object(0, SPARK, 2, 50, 50);
  spark->red = 0, spark->green = 200, spark->blue = 200, spark->alpha = 192;
  render_objects(frame, 0, 0);
  // White moved 192/255 of the way toward (0, 200, 200).
  int p = getpixel(frame, 46, 46);
  EXPECT_NEAR(getr(p), 63, 3);
  EXPECT_NEAR(getg(p), 214, 3);
  EXPECT_NEAR(getb(p), 214, 3);
  EXPECT_EQ(pixel_rgb(frame, 45, 46), rgb_of(0, 0, 0));
  EXPECT_EQ(pixel_rgb(frame, 53, 53), pixel_rgb(frame, 46, 46));
  spark->alpha = 255;
  render_objects(frame, 0, 0);
  EXPECT_EQ(pixel_rgb(frame, 46, 46), rgb_of(255, 255, 255));
  EXPECT_EQ(pixel_rgb(frame, 53, 53), rgb_of(255, 255, 255));
}

struct LitTableCase {
  int alpha;
  int table;
};

TEST_F(ObjectRendering, EightBitLitSpritesUseTheTableOfTheirAlpha) {
  start(8);
  const LitTableCase cases[] = {{192, 3}, {254, 0}, {1, 15}, {0, 15}};  // 0 would name table 16
  int white = makecol(255, 255, 255);
  int light = makecol8(0, 200, 200);
  for (const LitTableCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha);
    clear_to_color(frame, makecol(0, 0, 0));
    GameObject* spark = place_object(0, SPARK, 2, 50, 50);
    spark->red = 0, spark->green = 200, spark->blue = 200, spark->alpha = static_cast<uint8_t>(c.alpha);
    render_objects(frame, 0, 0);
    EXPECT_EQ(color_map, &trans_tables[c.table]);
    EXPECT_EQ(getpixel(frame, 46, 46), trans_tables[c.table].data[light][white]);
  }
}

// --------------------------------------------------------------------------
// Streaks

TEST_F(ObjectRendering, StreaksRunBackAlongTheVelocity) {
  start(32);
  GameObject* obj = place_object(0, 0, 3, 100, 100);
  obj->vx = PX(8), obj->vy = -PX(4);
  obj->red = 255, obj->green = 255, obj->blue = 0;
  render_objects(frame, 0, 0);
  int yellow = rgb_of(255, 255, 0);
  EXPECT_EQ(pixel_rgb(frame, 100, 100), yellow);
  EXPECT_EQ(pixel_rgb(frame, 92, 104), yellow);
  EXPECT_EQ(count_pixels(frame, yellow), 9);
  EXPECT_NE(pixel_rgb(frame, 101, 100), yellow);
  EXPECT_NE(pixel_rgb(frame, 91, 104), yellow);
}

TEST_F(ObjectRendering, HigherSlotsDrawOverLowerOnes) {
  start(32);
  place_object(0, SPRITE_30x60, 1, 200, 200);
  GameObject* streak = place_object(1, 0, 3, 210, 200);
  streak->vx = PX(20);
  streak->red = 255, streak->green = 255, streak->blue = 0;
  render_objects(frame, 0, 0);
  EXPECT_EQ(pixel_rgb(frame, 200, 200), rgb_of(255, 255, 0));
}

// --------------------------------------------------------------------------
// Wobbling quads

struct QuadCase {
  int facing;
  int box_offset;  // pixels
  int top_left_rgb;
};

// At runtics 0 and angle 0 every corner lies 4 pixels below its rest spot:
// the 256 x 256 texture spans x 272..527 and y 176..431 around (400, 300).
TEST_F(ObjectRendering, QuadsSpanTheTextureAroundTheObjectAndMirrorIt) {
  start(32);
  const QuadCase cases[] = {
      {1, 0, rgb_of(255, 0, 0)},    // as stored
      {0, 0, rgb_of(0, 255, 0)},    // mirrored left-right
      {2, 0, rgb_of(255, 255, 0)},  // mirrored both ways
      {3, 0, rgb_of(0, 0, 255)},    // mirrored top-bottom
      {1, 10, rgb_of(255, 0, 0)},   // the box offset lifts the picture
  };
  runtics = 0;
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "facing " << c.facing << " offset " << c.box_offset);
    clear_to_color(frame, makecol(0, 0, 0));
    GameObject* blob = place_object(0, TEXTURE, 4, 400, 300);
    blob->facing = static_cast<uint8_t>(c.facing);
    blob->box_offset_y = PX(c.box_offset);
    blob->alpha = 255;
    render_objects(frame, 0, 0);
    int left, top, right, bottom;
    ASSERT_TRUE(painted_box(frame, &left, &top, &right, &bottom));
    EXPECT_NEAR(left, 272, 1);
    EXPECT_NEAR(right, 527, 1);
    EXPECT_NEAR(top, 176 - c.box_offset, 1);
    EXPECT_NEAR(bottom, 431 - c.box_offset, 1);
    EXPECT_EQ(pixel_rgb(frame, 336, 240 - c.box_offset), c.top_left_rgb);
  }
}

struct QuadLightCase {
  int alpha;
  int min_red, max_red;  // of the red quarter under a black light
};

// alpha 255 is the plain texture; below it the light pulls toward the
// blender colour, more the lower the alpha.
TEST_F(ObjectRendering, QuadAlphaFadesFromTheTextureTowardTheColour) {
  start(32);
  const QuadLightCase cases[] = {{255, 255, 255}, {254, 250, 255}, {128, 120, 136}, {1, 0, 5}};
  runtics = 0;
  for (const QuadLightCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha);
    clear_to_color(frame, makecol(0, 0, 0));
    GameObject* blob = place_object(0, TEXTURE, 4, 400, 300);
    blob->alpha = static_cast<uint8_t>(c.alpha);
    render_objects(frame, 0, 0);
    int p = getpixel(frame, 336, 240);
    EXPECT_GE(getr(p), c.min_red);
    EXPECT_LE(getr(p), c.max_red);
    EXPECT_EQ(getg(p), 0);
  }
}

TEST_F(ObjectRendering, EightBitQuadsUseTheTableOfTheirAlpha) {
  start(8);
  const LitTableCase cases[] = {{254, 0}, {1, 15}, {0, 15}, {128, 7}};
  for (const LitTableCase& c : cases) {
    GameObject* blob = place_object(0, TEXTURE, 4, 400, 300);
    blob->alpha = static_cast<uint8_t>(c.alpha);
    render_objects(frame, 0, 0);
    EXPECT_EQ(color_map, &trans_tables[c.table]) << "alpha " << c.alpha;
  }
}

struct PhaseCase {
  int32_t clock;
  double factor;
  int32_t phase;
};

// The phase is kept within one turn (0x1000000): the same sine, no overflow.
TEST(WobblePhase, StaysWithinOneTurn) {
  const PhaseCase cases[] = {
      {0, 2.3, 0},
      {1, 2.3, 150732},               // 65536 x 2.3, truncated
      {100, 1.9, 12451840},           // below one turn: unchanged
      {12100, 2.7, 10354688},         // 2141061120 less 127 turns
      {12200, 2.7, 11272192},         // 2158755840, past the int range, less 128 turns
      {40000, 1.8, 4194304},          // 4718592000 less 281 turns
  };
  for (const PhaseCase& c : cases) {
    EXPECT_EQ(wobble_phase(c.clock, c.factor), c.phase) << c.clock << " x " << c.factor;
  }
  int32_t far = wobble_phase(INT32_MAX, 2.7);
  EXPECT_GE(far, 0);
  EXPECT_LT(far, 0x1000000);
}

TEST_F(ObjectRendering, QuadsKeepWobblingNearTheirRestSpotAfterHoursOfPlay) {
  start(32);
  runtics = 1000000;  // about 4.6 hours
  GameObject* blob = place_object(0, TEXTURE, 4, 400, 300);
  blob->alpha = 255;
  render_objects(frame, 0, 0);
  int left, top, right, bottom;
  ASSERT_TRUE(painted_box(frame, &left, &top, &right, &bottom));
  // Rest box 272..527 x 172..427, each corner within 4 pixels.
  EXPECT_GE(left, 267);
  EXPECT_LE(right, 532);
  EXPECT_GE(top, 167);
  EXPECT_LE(bottom, 432);
  EXPECT_GT(count_pixels(frame, rgb_of(255, 0, 0)), 120 * 120);
}

// --------------------------------------------------------------------------
// Debug boxes

TEST_F(ObjectRendering, DebugViewOutlinesCollisionBoxesInBlue) {
  start(32);
  view_flags |= VIEW_DEBUG_WORLD;
  // The player's box: 30 x 60, 2 pixels lower than the picture.
  GameObject* walker = place_object(0, 0, 7, 200, 760);  // kind 7: no picture
  walker->width = PX(30), walker->height = PX(60), walker->box_offset_y = PX(2);
  render_objects(frame, 0, PX(400));
  int blue = rgb_of(0, 0, 255);
  EXPECT_EQ(pixel_rgb(frame, 185, 332), blue);
  EXPECT_EQ(pixel_rgb(frame, 215, 392), blue);
  EXPECT_EQ(pixel_rgb(frame, 185, 392), blue);
  EXPECT_EQ(pixel_rgb(frame, 215, 332), blue);
  EXPECT_EQ(count_pixels(frame, blue), 2 * (31 + 61) - 4);
  EXPECT_EQ(count_pixels(frame, rgb_of(0, 0, 0)), FRAME_W * FRAME_H - (2 * (31 + 61) - 4));
}

TEST_F(ObjectRendering, OnlyAwakeObjectsAreDrawn) {
  start(32);
  view_flags |= VIEW_DEBUG_WORLD;
  const uint8_t states[] = {SLOT_FREE, SLOT_DORMANT, 0xFF};  // 0xFF reads as -1
  for (int i = 0; i < 3; i++) {
    GameObject* obj = place_object(i, SPRITE_30x60, 1, 100 + 100 * i, 200);
    obj->width = obj->height = PX(10);
    obj->active = states[i];
  }
  render_objects(frame, 0, 0);
  EXPECT_EQ(count_pixels(frame, rgb_of(0, 0, 0)), FRAME_W * FRAME_H);
}

}  // namespace
