// The world renderer with the real world0.dat: where the background and the
// tiles land for fixed cameras, the trimmed and masked tile copies, cells
// outside the map, the debug world view and the 8-bit effect path.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>

#include "core/boot.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/zone.h"

namespace {


class WorldRendering : public ::testing::TestWithParam<int>, protected RenderFixture {
 protected:
  void SetUp() override {
    reset_engine_state();
    start_rendering(GetParam());
    std::memset(zone_map, 0, sizeof zone_map);
    std::memset(tiles, 0, sizeof tiles);
    view_flags = VIEW_LIVE_WORLD;
    background = static_cast<BITMAP*>(world_data[WORLD_BACKGROUND].dat);
    strip = static_cast<BITMAP*>(world_data[WORLD_TILE_STRIP].dat);
    frame = make_frame(makecol(0, 0, 0));
  }
  void TearDown() override {
    stop_rendering();
    reset_engine_state();
  }

  static void define_full_tile(int id, int draw_mode, int solid) {
    TileDef& t = tiles[id];
    t = TileDef{};
    t.solid = static_cast<uint8_t>(solid);
    t.coll_bottom = t.coll_right = 127;
    t.gfx_bottom = t.gfx_right = 127;
    t.draw_mode = static_cast<uint8_t>(draw_mode);
  }
  static void set_cell(int column, int row, int id) {
    zone_map[column * ZONE_ROWS + row] = static_cast<int8_t>(id);
  }

  // The background pixel that frame pixel (x, y) shows when the background
  // is scrolled by (shift_x, shift_y) pixels.
  int background_pixel(int x, int y, int shift_x, int shift_y) const {
    return getpixel(background, ((x + shift_x) % 128 + 128) % 128, ((y + shift_y) % 128 + 128) % 128);
  }

  // Frame pixels inside the rectangle that do not show the background.
  int non_background_pixels(int left, int top, int right, int bottom, int shift_x, int shift_y) const {
    int count = 0;
    for (int y = top; y <= bottom; y++)
      for (int x = left; x <= right; x++)
        count += getpixel(frame, x, y) != background_pixel(x, y, shift_x, shift_y);
    return count;
  }

  // Frame pixels of the visible part of a tile square at (left, top) that do
  // not show the tile's picture from the strip.
  int tile_mismatches(int id, int left, int top) const {
    int count = 0;
    for (int y = 0; y < 128; y++) {
      for (int x = 0; x < 128; x++) {
        int fx = left + x, fy = top + y;
        if (fx < 0 || fy < 0 || fx >= FRAME_W || fy >= FRAME_H) continue;
        count += getpixel(frame, fx, fy) != getpixel(strip, id * 128 + x, y);
      }
    }
    return count;
  }

  BITMAP* background = nullptr;
  BITMAP* strip = nullptr;
  BITMAP* frame = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Depths, WorldRendering, ::testing::Values(8, 15, 16, 24, 32));

struct BackgroundCase {
  int32_t camera_x, camera_y;
  int shift_x, shift_y;  // pixels the pattern has moved left and up
};

TEST_P(WorldRendering, BackgroundScrollsAtHalfTheCameraSpeed) {
  const BackgroundCase cases[] = {
      {0, 0, 0, 0},
      {PX(200), 0, 100, 0},            // cells start at x = -228, -100, 28, ...
      {0x38000, 0, 1, 0},               // 3.5 pixels
      {0, 0x38000, 0, 1},
      {PX(1), PX(1), 0, 0},                   // half a pixel rounds down
      {PX(3456), PX(1568), 64, 16},   // 1728 and 784 pixels
  };
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "camera " << c.camera_x << ", " << c.camera_y);
    render_world(frame, c.camera_x, c.camera_y, EFFECT_NONE, nullptr);
    EXPECT_EQ(non_background_pixels(0, 0, FRAME_W - 1, FRAME_H - 1, c.shift_x, c.shift_y), 0);
  }
}

// The background is laid with row copies; Allegro's grid of quarter-cell
// blits is the reference, for offsets of either sign, a clipping rectangle
// inside the frame (switched on and off: blit keeps to it either way) and a
// sub-bitmap target.
TEST_P(WorldRendering, BackgroundCopiesMatchAllegrosBlitGrid) {
  const int32_t cameras[][2] = {{0, 0}, {PX(1), PX(3)}, {PX(127), PX(129)}, {PX(255), PX(256)},
                                {-PX(3), -PX(200)}, {PX(3456), PX(1568)}, {0x38000, -0x38000}};
  enum Clip { WHOLE, INNER, INNER_OFF, SUB_BITMAP };
  for (const auto& camera : cameras) {
    for (Clip clip : {WHOLE, INNER, INNER_OFF, SUB_BITMAP}) {
      SCOPED_TRACE(testing::Message() << "camera " << camera[0] << ", " << camera[1] << ", clip " << clip);
      BITMAP* by_allegro = make_frame(makecol(1, 2, 3));
      BITMAP* by_engine = make_frame(makecol(1, 2, 3));
      BITMAP* allegro_target = by_allegro;
      BITMAP* engine_target = by_engine;
      if (clip == SUB_BITMAP) {
        allegro_target = create_sub_bitmap(by_allegro, 37, 21, 300, 200);
        engine_target = create_sub_bitmap(by_engine, 37, 21, 300, 200);
      } else if (clip != WHOLE) {
        set_clip_rect(allegro_target, 5, 9, 600, 401);
        set_clip_rect(engine_target, 5, 9, 600, 401);
        set_clip_state(allegro_target, clip == INNER);
        set_clip_state(engine_target, clip == INNER);
      }
      int offset_x = ((camera[0] / 2) >> 16) % 128;
      int offset_y = ((camera[1] / 2) >> 16) % 128;
      for (int r = 0; r < allegro_target->h / 128 + 3; r++) {
        for (int c = 0; c < allegro_target->w / 128 + 3; c++) {
          draw_background_cell(allegro_target, background, 0, 0, c * 128 - offset_x - 128, r * 128 - offset_y - 128);
        }
      }
      draw_background_layer(engine_target, camera[0], camera[1]);
      if (clip == SUB_BITMAP) {
        destroy_bitmap(allegro_target);
        destroy_bitmap(engine_target);
      }
      EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
    }
  }
}

struct TileCase {
  int32_t camera_x, camera_y;
  int column, row;
  int left, top;  // where the cell's top-left corner lands
};

TEST_P(WorldRendering, MapCellsLandWhereTheCameraPutsThem) {
  define_full_tile(1, 1, 1);
  const TileCase cases[] = {
      {0, 0, 0, 0, 0, 0},
      {PX(200), 0, 1, 0, -72, 0},
      {0x38000, 0, 0, 0, -3, 0},
      {PX(3456), 0, 31, 0, 512, 0},
      {0, PX(1568), 0, 15, 0, 352},
      {PX(200) + 0x8000, PX(1000), 2, 8, 56, 24},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.column << ", " << c.row);
    std::memset(zone_map, 0, sizeof zone_map);
    set_cell(c.column, c.row, 1);
    render_world(frame, c.camera_x, c.camera_y, EFFECT_NONE, nullptr);
    EXPECT_EQ(tile_mismatches(1, c.left, c.top), 0);
    int shift_x = ((c.camera_x / 2) >> 16), shift_y = ((c.camera_y / 2) >> 16);
    // Just left of and above the cell the background shows.
    if (c.left > 0) {
      EXPECT_EQ(non_background_pixels(c.left - 1, 0, c.left - 1, 0, shift_x, shift_y), 0);
    }
    if (c.top > 0) {
      EXPECT_EQ(non_background_pixels(0, c.top - 1, 0, c.top - 1, shift_x, shift_y), 0);
    }
  }
}

TEST_P(WorldRendering, CellsOutsideTheMapAreEmpty) {
  define_full_tile(1, 1, 1);
  std::memset(zone_map, 1, sizeof zone_map);
  // Two cells beyond the top-left corner: columns and rows -2 and -1.
  render_world(frame, PX(-256), PX(-256), EFFECT_NONE, nullptr);
  EXPECT_EQ(non_background_pixels(0, 0, 255, FRAME_H - 1, -128, -128), 0);
  EXPECT_EQ(non_background_pixels(0, 0, FRAME_W - 1, 255, -128, -128), 0);
  EXPECT_EQ(tile_mismatches(1, 256, 256), 0);
  // Two cells beyond the bottom-right corner: columns 32, 33 and rows 16, 17.
  render_world(frame, PX(3712), PX(1824), EFFECT_NONE, nullptr);
  EXPECT_EQ(tile_mismatches(1, 256, 96), 0);
  EXPECT_EQ(non_background_pixels(384, 0, FRAME_W - 1, FRAME_H - 1, 1856, 912), 0);
  EXPECT_EQ(non_background_pixels(0, 224, FRAME_W - 1, FRAME_H - 1, 1856, 912), 0);
}

TEST_P(WorldRendering, NegativeIdsDrawNothing) {
  define_full_tile(1, 1, 1);
  set_cell(0, 0, -3);
  view_flags |= VIEW_DEBUG_WORLD;
  render_world(frame, 0, 0, EFFECT_NONE, nullptr);
  EXPECT_EQ(non_background_pixels(0, 0, FRAME_W - 1, FRAME_H - 1, 0, 0), 0);
}

TEST_P(WorldRendering, OnlyTheTrimmedPictureBoxIsCopied) {
  TileDef& t = tiles[3];
  t.solid = 1;
  t.gfx_top = 5, t.gfx_bottom = 50, t.gfx_left = 10, t.gfx_right = 100;
  t.draw_mode = 1;
  set_cell(0, 0, 3);
  render_world(frame, 0, 0, EFFECT_NONE, nullptr);
  EXPECT_TRUE(same_block(frame, 10, 5, strip, 3 * 128 + 10, 5, 91, 46));
  EXPECT_EQ(non_background_pixels(0, 0, 127, 4, 0, 0), 0);
  EXPECT_EQ(non_background_pixels(0, 51, 127, 127, 0, 0), 0);
  EXPECT_EQ(non_background_pixels(0, 0, 9, 127, 0, 0), 0);
  EXPECT_EQ(non_background_pixels(101, 0, 127, 127, 0, 0), 0);
}

TEST_P(WorldRendering, MaskedTilesLetTheBackgroundThrough) {
  define_full_tile(8, 2, 1);
  set_cell(0, 0, 8);
  render_world(frame, 0, 0, EFFECT_NONE, nullptr);
  int mask = bitmap_mask_color(strip);
  int masked = 0, wrong = 0;
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 128; x++) {
      int source = getpixel(strip, 8 * 128 + x, y);
      masked += source == mask;
      int expected = source == mask ? background_pixel(x, y, 0, 0) : source;
      wrong += getpixel(frame, x, y) != expected;
    }
  }
  EXPECT_GT(masked, 0) << "the slope picture has transparent pixels";
  EXPECT_EQ(wrong, 0);
}

// The debug world view adds exactly the red collision outline and the
// centred "ID: n" label (40 x 8 pixels for one digit) to the plain picture.
struct DebugCase {
  int id;
  int draw_mode;
  int solid;
  int coll_top, coll_bottom, coll_left, coll_right;
};

TEST_P(WorldRendering, DebugViewOutlinesCollisionBoxesAndLabelsTiles) {
  const DebugCase cases[] = {
      {1, 1, 1, 0, 127, 0, 127},   // full block: outline round the whole cell
      {2, 1, 1, 64, 127, 0, 127},  // lower half block: rows 64 to 127 only
      {5, 1, 0, 0, 127, 0, 63},    // not solid: yellow label
      {4, 0, 1, 0, 127, 0, 127},   // not drawn, still outlined and labelled
  };
  BITMAP* plain = make_frame(0);
  int red = makecol(255, 0, 0), black = makecol(0, 0, 0);
  for (const DebugCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "tile " << c.id);
    std::memset(zone_map, 0, sizeof zone_map);
    define_full_tile(c.id, c.draw_mode, c.solid);
    TileDef& t = tiles[c.id];
    t.coll_top = c.coll_top, t.coll_bottom = c.coll_bottom;
    t.coll_left = c.coll_left, t.coll_right = c.coll_right;
    set_cell(1, 1, c.id);
    view_flags &= ~VIEW_DEBUG_WORLD;
    render_world(plain, PX(128), PX(128), EFFECT_NONE, nullptr);  // the cell lands at (0, 0)
    view_flags |= VIEW_DEBUG_WORLD;
    render_world(frame, PX(128), PX(128), EFFECT_NONE, nullptr);
    int label_colour = makecol(255, 255, c.solid ? 255 : 0);
    int stray = 0, outline_wrong = 0, label_wrong = 0, label_lit = 0;
    for (int y = 0; y < FRAME_H; y++) {
      for (int x = 0; x < FRAME_W; x++) {
        bool in_label = x >= 44 && x <= 83 && y >= 64 && y <= 71;
        bool in_box = x >= c.coll_left && x <= c.coll_right && y >= c.coll_top && y <= c.coll_bottom;
        bool on_edge = x == c.coll_left || x == c.coll_right || y == c.coll_top || y == c.coll_bottom;
        bool on_outline = in_box && on_edge;
        int p = getpixel(frame, x, y);
        if (in_label) {
          label_wrong += p != label_colour && p != black;
          label_lit += p == label_colour;
        } else if (on_outline) {
          outline_wrong += p != red;
        } else {
          stray += p != getpixel(plain, x, y);
        }
      }
    }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(outline_wrong, 0);
    EXPECT_EQ(label_wrong, 0);
    EXPECT_GT(label_lit, 40);
    if (c.draw_mode == 0) {
      EXPECT_EQ(non_background_pixels(1, 1, 43, 63, 64, 64), 0);
    }
  }
}

TEST_P(WorldRendering, EmptyCellsShowNothingEvenInTheDebugView) {
  define_full_tile(0, 1, 1);  // even a drawable record for id 0 is skipped
  view_flags |= VIEW_DEBUG_WORLD;
  render_world(frame, 0, 0, EFFECT_NONE, nullptr);
  EXPECT_EQ(non_background_pixels(0, 0, FRAME_W - 1, FRAME_H - 1, 0, 0), 0);
}

// An 8-bit screen has no blend effects: the plain world goes straight into
// the effect target and the first bitmap is left alone.
TEST(WorldRenderingEightBit, EffectModeDrawsStraightIntoTheEffectTarget) {
  reset_engine_state();
  RenderFixture fixture;
  fixture.start_rendering(8);
  int untouched = makecol(0, 0, 255);
  BITMAP* target = fixture.make_frame(untouched);
  BITMAP* effect_target = fixture.make_frame(untouched);
  BITMAP* plain = fixture.make_frame(untouched);
  render_world(target, PX(300), PX(200), EFFECT_TRANS_TRAIL, effect_target);
  render_world(plain, PX(300), PX(200), EFFECT_NONE, nullptr);
  EXPECT_EQ(count_pixels(target, pixel_rgb(target, 0, 0)), FRAME_W * FRAME_H);
  EXPECT_EQ(getpixel(target, 0, 0), untouched);
  EXPECT_EQ(differing_pixels(effect_target, plain), 0);
  fixture.stop_rendering();
  reset_engine_state();
}

}  // namespace
