// The engine's masked quad filler against Allegro's own quad3d: the same
// pixels, plain and lit, at 15, 16, 24 and 32 bits, for quads that clip on
// every side, wrap their texture, fold over themselves or collapse to a line.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "render/blend_passes.h"
#include "render/textured_quad.h"
#include "support/test_support.h"

namespace {

constexpr int QUAD_DEPTHS[] = {15, 16, 24, 32};

class MaskedQuadPictures {
 public:
  ~MaskedQuadPictures() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) destroy_bitmap(*it);
  }
  // Random pixels, about a quarter of them the mask colour.
  BITMAP* texture(int depth, int w, int h, std::mt19937* rng) {
    BITMAP* b = keep(create_bitmap_ex(depth, w, h));
    int bytes = (depth + 7) / 8;
    uint32_t mask = static_cast<uint32_t>(bitmap_mask_color(b));
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        uint32_t c = (*rng)() % 4 == 0 ? mask : static_cast<uint32_t>((*rng)());
        if (depth == 32 && (*rng)() % 4 != 0) c &= 0xFFFFFF;
        std::memcpy(b->line[y] + x * bytes, &c, bytes);
      }
    }
    return b;
  }
  BITMAP* target(int depth, int w, int h) {
    BITMAP* b = keep(create_bitmap_ex(depth, w, h));
    clear_to_color(b, makecol_depth(depth, 20, 90, 160));
    return b;
  }
  BITMAP* keep(BITMAP* b) {
    made_.push_back(b);
    return b;
  }

 private:
  std::vector<BITMAP*> made_;
};

struct MaskedQuadCase {
  double x[4], y[4];  // pixels
  double u[4], v[4];  // texels
  int c[4];           // light
};

V3D vertex_of(const MaskedQuadCase& q, int k) {
  V3D v;
  v.x = ftofix(q.x[k]);
  v.y = ftofix(q.y[k]);
  v.z = 0;
  v.u = ftofix(q.u[k]);
  v.v = ftofix(q.v[k]);
  v.c = q.c[k];
  return v;
}

const char* const QUAD_PATH_NAMES[] = {"plain", "SSE2", "AVX2", "AVX-512"};

// Draws the quad onto copies of one picture, by Allegro and by the engine
// on each vector path the processor runs, with a clipping rectangle inside
// the target when clip is set.
void expect_quad_like_allegro(int depth, int type, BITMAP* texture, const MaskedQuadCase& q, bool clip,
                              MaskedQuadPictures* pictures) {
  BITMAP* by_allegro = pictures->target(depth, 160, 120);
  if (clip) set_clip_rect(by_allegro, 13, 7, 140, 101);
  V3D a[4];
  for (int k = 0; k < 4; k++) a[k] = vertex_of(q, k);
  quad3d(by_allegro, type, texture, &a[0], &a[1], &a[2], &a[3]);
  BlendVectors widest = cap_blend_vectors(BLEND_VECTORS_WIDEST);
  for (int path = BLEND_VECTORS_PLAIN; path <= widest; path++) {
    SCOPED_TRACE(QUAD_PATH_NAMES[path]);
    cap_blend_vectors(static_cast<BlendVectors>(path));
    BITMAP* by_engine = pictures->target(depth, 160, 120);
    if (clip) set_clip_rect(by_engine, 13, 7, 140, 101);
    V3D e[4];
    for (int k = 0; k < 4; k++) e[k] = vertex_of(q, k);
    draw_masked_quad(by_engine, type, texture, &e[0], &e[1], &e[2], &e[3]);
    EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
  }
  cap_blend_vectors(BLEND_VECTORS_WIDEST);
}

MaskedQuadCase random_quad(std::mt19937* rng, double reach) {
  std::uniform_real_distribution<double> pos(-reach, 160 + reach);
  std::uniform_real_distribution<double> tex(-300, 300);
  MaskedQuadCase q;
  bool one_light = (*rng)() % 2 == 0;
  int light = static_cast<int>((*rng)() % 256);
  for (int k = 0; k < 4; k++) {
    q.x[k] = pos(*rng);
    q.y[k] = pos(*rng) * 0.75;
    q.u[k] = tex(*rng);
    q.v[k] = tex(*rng);
    q.c[k] = one_light ? light : static_cast<int>((*rng)() % 256);
  }
  return q;
}

void set_random_trans_blender(std::mt19937* rng) {
  set_trans_blender((*rng)() % 256, (*rng)() % 256, (*rng)() % 256, (*rng)() % 256);
}

TEST(MaskedQuad, RandomQuadsGiveAllegrosPixels) {
  MaskedQuadPictures pictures;
  std::mt19937 rng(17);
  for (int depth : QUAD_DEPTHS) {
    // Square, wide and tall textures: Allegro steps rows by the width.
    BITMAP* textures[] = {pictures.texture(depth, 64, 64, &rng), pictures.texture(depth, 128, 32, &rng),
                          pictures.texture(depth, 16, 64, &rng)};
    for (int i = 0; i < 240; i++) {
      MaskedQuadCase q = random_quad(&rng, i % 3 == 0 ? 200 : 30);
      int type = i % 2 ? POLYTYPE_ATEX_MASK_LIT : POLYTYPE_ATEX_MASK;
      set_random_trans_blender(&rng);
      SCOPED_TRACE(testing::Message() << depth << " bits, quad " << i);
      expect_quad_like_allegro(depth, type, textures[i % 3], q, i % 4 < 2, &pictures);
    }
  }
}

TEST(MaskedQuad, UnusualShapesGiveAllegrosPixels) {
  const MaskedQuadCase cases[] = {
      // an upright square, texture upright and mirrored
      {{10, 74, 74, 10}, {10, 10, 74, 74}, {0, 64, 64, 0}, {0, 0, 64, 64}, {255, 255, 255, 255}},
      {{10, 74, 74, 10}, {10, 10, 74, 74}, {64, 0, 0, 64}, {64, 64, 0, 0}, {9, 9, 9, 9}},
      // on whole pixels and half pixels exactly
      {{0, 160, 160, 0}, {0, 0, 120, 120}, {0, 64, 64, 0}, {0, 0, 64, 64}, {128, 128, 128, 128}},
      {{0.5, 20.5, 20.5, 0.5}, {0.5, 0.5, 9.5, 9.5}, {0, 64, 64, 0}, {0, 0, 64, 64}, {0, 0, 0, 0}},
      // a bow tie, a line, a point, one row
      {{10, 90, 10, 90}, {10, 10, 80, 80}, {0, 64, 0, 64}, {0, 0, 64, 64}, {200, 10, 90, 255}},
      {{30, 30, 30, 30}, {5, 60, 90, 100}, {0, 5, 9, 40}, {0, 50, 3, 7}, {1, 2, 3, 4}},
      {{40, 40, 40, 40}, {40, 40, 40, 40}, {0, 1, 2, 3}, {0, 1, 2, 3}, {50, 50, 50, 50}},
      {{5, 150, 150, 5}, {33.2, 33.2, 33.7, 33.7}, {0, 64, 64, 0}, {0, 0, 64, 64}, {70, 70, 70, 70}},
      // far outside on every side, and wholly outside
      {{-9000, 9000, 9000, -9000}, {-7000, -7000, 7000, 7000}, {0, 64, 64, 0}, {0, 0, 64, 64}, {3, 250, 3, 250}},
      {{200, 300, 300, 200}, {10, 10, 50, 50}, {0, 64, 64, 0}, {0, 0, 64, 64}, {77, 77, 77, 77}},
      // lights outside 0 to 255, as the blender takes them
      {{10, 150, 140, 20}, {10, 15, 110, 100}, {0, 64, 64, 0}, {0, 0, 64, 64}, {300, 300, 300, 300}},
      {{10, 150, 140, 20}, {10, 15, 110, 100}, {0, 64, 64, 0}, {0, 0, 64, 64}, {-7, -7, -7, -7}},
      // texture coordinates far past the texture's edges, both signs
      {{12, 130, 140, 8}, {4, 20, 110, 95}, {-5000, 7000, -20, 3}, {9000, -9000, 0, 500}, {255, 0, 255, 0}},
  };
  MaskedQuadPictures pictures;
  std::mt19937 rng(23);
  for (int depth : QUAD_DEPTHS) {
    BITMAP* texture = pictures.texture(depth, 64, 64, &rng);
    for (const MaskedQuadCase& q : cases) {
      for (int type : {POLYTYPE_ATEX_MASK, POLYTYPE_ATEX_MASK_LIT}) {
        for (bool clip : {false, true}) {
          set_trans_blender(200, 40, 90, 0);
          SCOPED_TRACE(testing::Message() << depth << " bits, quad at " << q.x[0] << "," << q.y[0] << ", type "
                                          << type << (clip ? ", clipped" : ""));
          expect_quad_like_allegro(depth, type, texture, q, clip, &pictures);
        }
      }
    }
  }
}

// What the filler does not scan itself still ends as Allegro draws it: other
// blenders, textures whose sides are not powers of two, other polygon types,
// and 8-bit bitmaps.
TEST(MaskedQuad, CasesLeftToAllegroGiveAllegrosPixels) {
  MaskedQuadPictures pictures;
  std::mt19937 rng(29);
  const MaskedQuadCase q = {{12, 130, 140, 8}, {4, 20, 110, 95}, {0, 40, 40, 0}, {0, 0, 40, 40}, {120, 120, 120, 120}};
  for (int depth : {16, 32}) {
    BITMAP* texture = pictures.texture(depth, 32, 24, &rng);  // rows stay inside it
    BITMAP* square = pictures.texture(depth, 32, 32, &rng);
    SCOPED_TRACE(testing::Message() << depth << " bits");
    set_add_blender(10, 20, 30, 128);
    expect_quad_like_allegro(depth, POLYTYPE_ATEX_MASK_LIT, square, q, true, &pictures);
    set_trans_blender(10, 20, 30, 128);
    expect_quad_like_allegro(depth, POLYTYPE_ATEX_MASK_LIT, texture, q, true, &pictures);
    expect_quad_like_allegro(depth, POLYTYPE_ATEX_LIT, square, q, false, &pictures);
  }
  // 8-bit lit polygons read Allegro's colour map; the plain masked one does not.
  expect_quad_like_allegro(8, POLYTYPE_ATEX_MASK, pictures.texture(8, 32, 32, &rng), q, true, &pictures);
}

}  // namespace
