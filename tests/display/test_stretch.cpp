// The table-driven stretch against Allegro's stretch_blit: the same pixels at
// 15, 16, 24 and 32 bits for enlarging, shrinking and odd sizes, both phases
// of the temporal mode, destinations that the clipping rectangle cuts, and
// targets wider than what is drawn on them; with the byte-shuffle kernel and
// with the kernels it stands in for on processors without it.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "display/stretch.h"
#include "support/test_support.h"

namespace {

BITMAP* random_bitmap(int depth, int w, int h, std::mt19937* rng) {
  BITMAP* b = create_bitmap_ex(depth, w, h);
  int bytes = (depth + 7) / 8;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint32_t c = (*rng)();
      std::memcpy(b->line[y] + x * bytes, &c, bytes);
    }
  }
  return b;
}

struct StretchCase {
  int source_w, source_h;  // the source bitmap
  int sx, sy, sw, sh;      // the rectangle taken from it
  int target_w, target_h;  // the target bitmap
  int dx, dy, dw, dh;      // the rectangle drawn
};

const StretchCase CASES[] = {
    // The presentation: the frame onto screens of several sizes.
    {640, 480, 0, 0, 640, 480, 1280, 960, 0, 0, 1280, 960},
    {640, 480, 0, 0, 640, 480, 1920, 1440, 0, 0, 1920, 1440},
    {640, 480, 0, 0, 640, 480, 640, 480, 0, 0, 640, 480},
    // The aspect stretch on a 1080-line screen: 2.25, runs of 2 and 3.
    {640, 480, 0, 0, 640, 480, 1920, 1080, 240, 0, 1440, 1080},
    // The same at an odd place of a target whose rows are an odd number of
    // pixels long, so no row starts on an aligned address.
    {640, 480, 0, 0, 640, 480, 1921, 1080, 241, 0, 1440, 1080},
    // A slight shrink: shuffles until one group of destination pixels spans
    // more source bytes than one load holds.
    {640, 480, 0, 0, 640, 480, 600, 450, 0, 0, 600, 450},
    // Runs of 3 and 4, and of 4 and 5 (past one store: gathered instead).
    {13, 7, 0, 0, 13, 7, 51, 21, 0, 0, 51, 21},
    {13, 7, 0, 0, 13, 7, 60, 21, 0, 0, 60, 21},
    {640, 480, 0, 0, 640, 480, 800, 600, 0, 0, 800, 600},
    {640, 480, 0, 0, 640, 480, 320, 240, 0, 0, 320, 240},
    {640, 480, 0, 0, 640, 480, 333, 251, 0, 0, 333, 251},
    {640, 480, 0, 0, 640, 480, 1021, 767, 0, 0, 1021, 767},
    // Both temporal phases: the 639 x 479 area at (1, 1) of the frame, and the
    // full 640 x 480 from (0, 0) and (1, 1) of a frame with a spare row and
    // column.
    {640, 480, 1, 1, 639, 479, 1280, 960, 0, 0, 1280, 960},
    {640, 480, 1, 1, 639, 479, 640, 480, 0, 0, 640, 480},
    {641, 481, 0, 0, 640, 480, 1280, 960, 0, 0, 1280, 960},
    {641, 481, 1, 1, 640, 480, 1280, 960, 0, 0, 1280, 960},
    {642, 482, 1, 1, 640, 480, 1920, 1440, 0, 0, 1920, 1440},
    // Small and odd sizes, offsets and clipping.
    {1, 1, 0, 0, 1, 1, 7, 5, 0, 0, 7, 5},
    {13, 7, 2, 1, 9, 5, 40, 30, 3, 4, 31, 19},
    {13, 7, 0, 0, 13, 7, 20, 20, -5, -3, 17, 29},
    {50, 40, 5, 5, 40, 30, 30, 30, 10, 10, 60, 45},
    // The same size and twice the size, whole, cut by the target's right
    // edge (an odd pixel count, a tail after the vectors) and by its left
    // edge (the row no longer starts where the map starts).
    {13, 7, 0, 0, 13, 7, 26, 14, 0, 0, 26, 14},
    {13, 7, 0, 0, 13, 7, 25, 14, 0, 0, 26, 14},
    {13, 7, 0, 0, 13, 7, 26, 14, -1, 0, 26, 14},
    {9, 5, 0, 0, 9, 5, 18, 10, 0, 0, 18, 10},
    {20, 10, 2, 1, 17, 8, 15, 10, 0, 0, 17, 8},
    {20, 10, 0, 0, 20, 10, 20, 10, -3, 2, 20, 10},
    {13, 7, 0, 0, 13, 7, 39, 21, 0, 0, 39, 21},
    {13, 7, 0, 0, 13, 7, 37, 21, 0, 0, 39, 21},
    {13, 7, 0, 0, 13, 7, 39, 21, -2, 0, 39, 21},
    // Twice and three times onto a target wider than the rectangle, with
    // every kind of tail after the vectors: the pixels to the right of the
    // rectangle keep what they were.
    {13, 7, 0, 0, 13, 7, 70, 14, 0, 0, 26, 14},
    {15, 7, 0, 0, 15, 7, 70, 14, 0, 0, 30, 14},
    {16, 7, 0, 0, 16, 7, 70, 14, 0, 0, 32, 14},
    {16, 7, 0, 0, 16, 7, 70, 14, 5, 0, 32, 14},
    {13, 7, 0, 0, 13, 7, 90, 21, 0, 0, 39, 21},
    {15, 7, 0, 0, 15, 7, 90, 21, 0, 0, 45, 21},
    {16, 7, 0, 0, 16, 7, 90, 21, 0, 0, 48, 21},
    {16, 7, 0, 0, 16, 7, 90, 21, 7, 0, 48, 21},
    {640, 480, 0, 0, 640, 480, 1300, 960, 0, 0, 1280, 960},
    {640, 480, 0, 0, 640, 480, 1930, 1440, 0, 0, 1920, 1440},
};

TEST(StretchBlit, TheMapsGiveStretchBlitsPixels) {
  std::mt19937 rng(17);
  for (bool shuffles : {true, false}) {
    stretch_allow_shuffles(shuffles);
    for (int depth : {15, 16, 24, 32}) {
      for (const StretchCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << (shuffles ? "shuffles, " : "no shuffles, ") << depth << " bits, " << c.sw
                                        << "x" << c.sh << " at " << c.sx << "," << c.sy << " onto " << c.dw << "x"
                                        << c.dh << " at " << c.dx << "," << c.dy << " of " << c.target_w << "x"
                                        << c.target_h);
        BITMAP* source = random_bitmap(depth, c.source_w, c.source_h, &rng);
        BITMAP* by_allegro = random_bitmap(depth, c.target_w, c.target_h, &rng);
        BITMAP* by_engine = create_bitmap_ex(depth, c.target_w, c.target_h);
        blit(by_allegro, by_engine, 0, 0, 0, 0, c.target_w, c.target_h);
        stretch_blit(source, by_allegro, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.dw, c.dh);
        stretch_frame(source, by_engine, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.dw, c.dh);
        EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
        destroy_bitmap(source);
        destroy_bitmap(by_allegro);
        destroy_bitmap(by_engine);
      }
    }
  }
  stretch_allow_shuffles(true);
}

// The temporal mode alternates its two source rectangles every frame, and a
// third size in between must not leave a stale map behind.
TEST(StretchBlit, AlternatingRectanglesKeepTheirOwnMaps) {
  std::mt19937 rng(23);
  BITMAP* source = random_bitmap(16, 641, 481, &rng);
  BITMAP* by_allegro = create_bitmap_ex(16, 1280, 960);
  BITMAP* by_engine = create_bitmap_ex(16, 1280, 960);
  const int rects[][4] = {{1, 1, 639, 479}, {0, 0, 640, 480}, {1, 1, 640, 480}, {0, 0, 641, 481}, {1, 1, 639, 479}};
  for (int frame = 0; frame < 10; frame++) {
    const int* r = rects[frame % 5];
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    stretch_blit(source, by_allegro, r[0], r[1], r[2], r[3], 0, 0, 1280, 960);
    stretch_frame(source, by_engine, r[0], r[1], r[2], r[3], 0, 0, 1280, 960);
    EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
  }
  destroy_bitmap(source);
  destroy_bitmap(by_allegro);
  destroy_bitmap(by_engine);
}

}  // namespace
