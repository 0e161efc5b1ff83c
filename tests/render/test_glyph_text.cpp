// The engine's text drawing against Allegro's own textout_ex: the same
// pixels for every depth, opaque and see-through backgrounds, text cut by
// every edge of the clipping rectangle, and the cases left to Allegro.
#include <allegro.h>
#include <gtest/gtest.h>

#include <vector>

#include "render/glyph_text.h"
#include "support/test_support.h"

namespace {

// Draws each text twice, with textout_ex and with the engine's draw_text, on two bitmaps prepared
// in the same way, and requires equal bytes. One helper does this for a single text, and the tests
// run it over depths, clipping rectangles and sub-bitmaps. Allegro's output is the only reference,
// so no expected picture is stored.
struct GlyphTextCase {
  const char* text;
  int x, y;
  int bg;  // -1: see-through; otherwise an RGB colour
};

void expect_text_like_allegro(int depth, const FONT* f, const GlyphTextCase& c, bool inner_clip, bool sub_bitmap) {
  BITMAP* by_allegro = create_bitmap_ex(depth, 200, 60);
  BITMAP* by_engine = create_bitmap_ex(depth, 200, 60);
  int ground = makecol_depth(depth, 30, 60, 90);
  clear_to_color(by_allegro, ground);
  clear_to_color(by_engine, ground);
  // The whole parent bitmap is compared later, so a write outside the sub-bitmap is caught. Text
  // and clip coordinates are relative to the sub-bitmap.
  BITMAP* allegro_target = sub_bitmap ? create_sub_bitmap(by_allegro, 13, 5, 150, 40) : by_allegro;
  BITMAP* engine_target = sub_bitmap ? create_sub_bitmap(by_engine, 13, 5, 150, 40) : by_engine;
  if (inner_clip) {
    // The corners are included, so columns 21 to 120 and rows 3 to 30 can be drawn on.
    set_clip_rect(allegro_target, 21, 3, 120, 30);
    set_clip_rect(engine_target, 21, 3, 120, 30);
  }
  int colour = makecol_depth(depth, 250, 240, 10);
  // Splits the RGB value for the current depth: 0x102030 gives 16, 32 and 48. The see-through -1
  // has to pass unconverted.
  int bg = c.bg < 0 ? -1 : makecol_depth(depth, c.bg >> 16, (c.bg >> 8) & 255, c.bg & 255);
  textout_ex(allegro_target, f, c.text, c.x, c.y, colour, bg);
  draw_text(engine_target, f, c.text, c.x, c.y, colour, bg);
  // An EXPECT and not an ASSERT, so that the bitmaps below are destroyed after a mismatch too.
  EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
  // Sub-bitmaps share their parent's memory and must go before it.
  if (sub_bitmap) {
    destroy_bitmap(allegro_target);
    destroy_bitmap(engine_target);
  }
  destroy_bitmap(by_allegro);
  destroy_bitmap(by_engine);
}

TEST(GlyphText, TextGivesAllegrosPixels) {
  const GlyphTextCase cases[] = {
      {"Player Pos: 180, 660", 0, 0, 0x000000},
      {"Tics: 1234  Runtics: 1234", 3, 20, -1},
      {"cut on the left", -13, 10, 0x102030},
      {"cut at the top", 30, -5, 0x000000},
      {"cut on the right and at the bottom of the bitmap", 150, 55, 0x000000},
      {"odd bits: cut mid byte", -3, 2, -1},
      {"~`!@#$%^&*()_+{}|:\"<>?", 5, 25, 0xFFFFFF},
      {"", 5, 5, 0x000000},
      {"\x01\x7f control bytes find the missing glyph", 2, 40, 0x000000},
  };
  // Five depths, nine texts, two clips and two kinds of target make 180 comparisons.
  for (int depth : {8, 15, 16, 24, 32}) {
    for (const GlyphTextCase& c : cases) {
      for (bool inner : {false, true}) {
        for (bool sub : {false, true}) {
          SCOPED_TRACE(testing::Message() << depth << " bits, \"" << c.text << "\"" << (inner ? ", inner clip" : "")
                                          << (sub ? ", sub-bitmap" : ""));
          expect_text_like_allegro(depth, font, c, inner, sub);
        }
      }
    }
  }
}

// Left to textout_ex: text beyond ASCII, and a bitmap with clipping off.
TEST(GlyphText, CasesLeftToAllegroGiveAllegrosPixels) {
  // Each accented letter takes two bytes in UTF-8, such as C3 A9.
  const GlyphTextCase utf8 = {"caf\xc3\xa9 na\xc3\xafve", 4, 4, 0x000000};
  expect_text_like_allegro(16, font, utf8, false, false);
  BITMAP* by_allegro = create_bitmap_ex(32, 64, 16);
  BITMAP* by_engine = create_bitmap_ex(32, 64, 16);
  clear_to_color(by_allegro, 0);
  clear_to_color(by_engine, 0);
  // With clipping off nothing stops a write past the edge, so the text must fit: seven letters of
  // 8 pixels from x 1 end within the 64 columns.
  set_clip_state(by_allegro, FALSE);
  set_clip_state(by_engine, FALSE);
  textout_ex(by_allegro, font, "no clip", 1, 1, 0xFFFFFF, 0x123456);
  draw_text(by_engine, font, "no clip", 1, 1, 0xFFFFFF, 0x123456);
  EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
  destroy_bitmap(by_allegro);
  destroy_bitmap(by_engine);
}

}  // namespace
