// The fused blend passes against Allegro's own draw_trans_sprite: the same
// pixels for the trans, add and dissolve blenders at 15, 16, 24 and 32 bits,
// on random pictures with mask-colour pixels, at every jitter and at offsets
// that clip, and Allegro's random generator left where Allegro leaves it;
// every comparison runs once for each vector width the processor has (plain
// pixels, SSE2, AVX2, AVX-512).
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "render/blend_passes.h"
#include "support/test_support.h"

namespace {

constexpr int TRUE_COLOUR_DEPTHS[] = {15, 16, 24, 32};

enum Blender { TRANS, ADD, DISSOLVE };
const char* const BLENDER_NAMES[] = {"trans", "add", "dissolve"};

const char* const VECTOR_NAMES[] = {"plain", "SSE2", "AVX2", "AVX-512"};

// The vector widths this processor runs, narrowest first.
std::vector<BlendVectors> vector_paths() {
  BlendVectors widest = cap_blend_vectors(BLEND_VECTORS_WIDEST);
  std::vector<BlendVectors> paths;
  for (int v = BLEND_VECTORS_PLAIN; v <= widest; v++) paths.push_back(static_cast<BlendVectors>(v));
  return paths;
}

// Leaves the passes on the widest vectors, as the engine runs them.
struct WidestVectorsAfterwards {
  ~WidestVectorsAfterwards() { cap_blend_vectors(BLEND_VECTORS_WIDEST); }
};

void set_blender(Blender blender, int alpha) {
  if (blender == TRANS) set_trans_blender(128, 128, 128, alpha);
  if (blender == ADD) set_add_blender(128, 128, 128, alpha);
  if (blender == DISSOLVE) set_dissolve_blender(128, 128, 128, alpha);
}

class BlendPictures {
 public:
  ~BlendPictures() {
    for (BITMAP* b : made_) destroy_bitmap(b);
  }
  // Random pixels of every value the depth's word holds (unused top bits
  // included), about one in mask_one_in of them the mask colour.
  BITMAP* random_picture(int depth, int w, int h, std::mt19937* rng, unsigned mask_one_in = 8) {
    BITMAP* b = create_bitmap_ex(depth, w, h);
    made_.push_back(b);
    int bytes = (depth + 7) / 8;
    uint32_t mask = static_cast<uint32_t>(bitmap_mask_color(b));
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        uint32_t c = (*rng)();
        if ((*rng)() % mask_one_in == 0) c = mask;
        if (depth == 32 && (*rng)() % 4 != 0) c &= 0xFFFFFF;  // mostly as makecol leaves them
        std::memcpy(b->line[y] + x * bytes, &c, bytes);
      }
    }
    return b;
  }
  BITMAP* copy_of(BITMAP* source) {
    BITMAP* b = create_bitmap_ex(bitmap_color_depth(source), source->w, source->h);
    made_.push_back(b);
    blit(source, b, 0, 0, 0, 0, source->w, source->h);
    return b;
  }

 private:
  std::vector<BITMAP*> made_;
};

// The next draws of Allegro's generator tell where a pass left it.
std::vector<int> next_random_draws() {
  std::vector<int> draws;
  for (int i = 0; i < 4; i++) draws.push_back(_al_rand());
  return draws;
}

struct PassCase {
  int w, h;              // sprite and destination
  int dest_w, dest_h;    // destination, when it differs (0: the sprite's)
  int x, y;              // sprite offset on the destination
  unsigned mask_one_in;  // share of mask-colour pixels in the sprite (0: one in eight); a
                         // sparse mask lets whole vector groups of a dissolve through
};

// Draws the sprite twice (the second time one pixel further up and left),
// once by Allegro and once by the fused pass on each vector path, each from
// the same random state and the same destination.
void expect_pass_like_allegro(Blender blender, int alpha, int depth, const PassCase& c, unsigned seed,
                              BlendPictures* pictures) {
  std::mt19937 rng(seed * 7919 + depth);
  BITMAP* sprite = pictures->random_picture(depth, c.w, c.h, &rng, c.mask_one_in ? c.mask_one_in : 8);
  BITMAP* before = pictures->random_picture(depth, c.dest_w ? c.dest_w : c.w, c.dest_h ? c.dest_h : c.h, &rng);
  BITMAP* by_allegro = pictures->copy_of(before);
  set_blender(blender, alpha);

  _al_srand(static_cast<int>(seed));
  draw_trans_sprite(by_allegro, sprite, c.x, c.y);
  draw_trans_sprite(by_allegro, sprite, c.x - 1, c.y - 1);
  std::vector<int> allegro_next = next_random_draws();

  WidestVectorsAfterwards restore;
  for (BlendVectors path : vector_paths()) {
    SCOPED_TRACE(VECTOR_NAMES[path]);
    cap_blend_vectors(path);
    BITMAP* by_engine = pictures->copy_of(before);
    _al_srand(static_cast<int>(seed));
    blend_sprite(by_engine, sprite, c.x, c.y);
    blend_sprite(by_engine, sprite, c.x - 1, c.y - 1);
    std::vector<int> engine_next = next_random_draws();

    EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
    EXPECT_EQ(engine_next, allegro_next);
  }
}

const int ALPHAS[] = {0, 1, 7, 8, 32, 127, 128, 192, 254, 255};

TEST(BlendPasses, EveryBlenderAndAlphaGivesAllegrosPixels) {
  BlendPictures pictures;
  // Rows that end in a group of each narrower width after the widest ones
  // (57 = 32 + 16 + 8 + 1 at 15/16 bits).
  const PassCase cases[] = {{37, 23, 0, 0, 0, 0}, {77, 13, 0, 0, 0, 0, 400}, {57, 11, 0, 0, 0, 0, 400}};
  for (int depth : TRUE_COLOUR_DEPTHS) {
    for (Blender blender : {TRANS, ADD, DISSOLVE}) {
      for (int alpha : ALPHAS) {
        for (const PassCase& c : cases) {
          SCOPED_TRACE(testing::Message() << depth << " bits, " << BLENDER_NAMES[blender] << " " << alpha << ", "
                                          << c.w << " wide");
          expect_pass_like_allegro(blender, alpha, depth, c, 11u + alpha, &pictures);
        }
      }
    }
  }
}

TEST(BlendPasses, EveryJitterSizeAndClipGivesAllegrosPixels) {
  const PassCase cases[] = {
      {640, 480, 0, 0, 0, 0},   {640, 480, 0, 0, -1, 0},   {640, 480, 0, 0, 0, -1},
      {640, 480, 0, 0, -1, -1}, {1, 1, 0, 0, 0, 0},        {3, 2, 0, 0, 1, 1},
      {9, 5, 4, 3, -2, -1},     {33, 17, 50, 40, 20, 30},  {33, 17, 50, 40, -40, 5},
      {64, 48, 61, 45, 0, 0},   {101, 77, 0, 0, 90, 70},
      {160, 120, 0, 0, -1, -1, 500}, {97, 31, 0, 0, 0, 0, 500}, {53, 9, 50, 9, -1, 0, 300},
  };
  const unsigned seeds[] = {0, 1, 0x7FFFFFFF};
  BlendPictures pictures;
  for (int depth : TRUE_COLOUR_DEPTHS) {
    for (Blender blender : {TRANS, ADD, DISSOLVE}) {
      int alpha = blender == ADD ? 255 : 192;
      for (const PassCase& c : cases) {
        for (unsigned seed : seeds) {
          SCOPED_TRACE(testing::Message() << depth << " bits, " << BLENDER_NAMES[blender] << ", " << c.w << "x"
                                          << c.h << " at " << c.x << "," << c.y << ", seed " << seed);
          expect_pass_like_allegro(blender, alpha, depth, c, seed, &pictures);
        }
      }
    }
  }
}

// The engine's passes run one after another without anyone resetting
// Allegro's generator, and other code may draw from it in between.
TEST(BlendPasses, DissolvesInARowKeepAllegrosRandomSequence) {
  BlendPictures pictures;
  std::mt19937 rng(3);
  WidestVectorsAfterwards restore;
  for (int depth : TRUE_COLOUR_DEPTHS) {
    for (unsigned mask_one_in : {8u, 400u}) {
      BITMAP* sprite = pictures.random_picture(depth, 64, 40, &rng, mask_one_in);
      BITMAP* before = pictures.random_picture(depth, 64, 40, &rng);
      BITMAP* by_allegro = pictures.copy_of(before);
      set_dissolve_blender(128, 128, 128, 32);
      _al_srand(99);
      for (int frame = 0; frame < 6; frame++) {
        draw_trans_sprite(by_allegro, sprite, -(frame % 2), -(frame / 2 % 2));
        if (frame == 3) _al_rand();
      }
      std::vector<int> allegro_next = next_random_draws();
      for (BlendVectors path : vector_paths()) {
        SCOPED_TRACE(testing::Message() << depth << " bits, mask one in " << mask_one_in << ", "
                                        << VECTOR_NAMES[path]);
        cap_blend_vectors(path);
        BITMAP* by_engine = pictures.copy_of(before);
        _al_srand(99);
        for (int frame = 0; frame < 6; frame++) {
          blend_sprite(by_engine, sprite, -(frame % 2), -(frame / 2 % 2));
          if (frame == 3) _al_rand();
        }
        EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
        EXPECT_EQ(next_random_draws(), allegro_next);
      }
    }
  }
}

TEST(BlendPasses, OtherBlendersGiveAllegrosPixels) {
  BlendPictures pictures;
  std::mt19937 rng(5);
  for (int depth : TRUE_COLOUR_DEPTHS) {
    SCOPED_TRACE(testing::Message() << depth << " bits");
    BITMAP* sprite = pictures.random_picture(depth, 20, 10, &rng);
    BITMAP* by_allegro = pictures.random_picture(depth, 20, 10, &rng);
    BITMAP* by_engine = pictures.copy_of(by_allegro);
    set_multiply_blender(0, 0, 0, 200);
    draw_trans_sprite(by_allegro, sprite, 1, 2);
    blend_sprite(by_engine, sprite, 1, 2);
    EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
  }
}

// A base laid under the sprite first (a colour, or the sprite's own copy),
// row by row in the fused pass, against Allegro's rectfill or blit followed
// by its draw_trans_sprite; with the whole bitmap, an inner clipping
// rectangle, and clipping off.
TEST(BlendPasses, BlendingOntoAFillOrACopyGivesAllegrosPixels) {
  enum Base { FILL, COPY };
  enum Clip { WHOLE, INNER, OFF };
  BlendPictures pictures;
  std::mt19937 rng(41);
  WidestVectorsAfterwards restore;
  for (int depth : TRUE_COLOUR_DEPTHS) {
    for (Blender blender : {TRANS, ADD, DISSOLVE}) {
      for (Base base : {FILL, COPY}) {
        for (Clip clip : {WHOLE, INNER, OFF}) {
          SCOPED_TRACE(testing::Message() << depth << " bits, " << BLENDER_NAMES[blender] << (base == FILL ? ", fill" : ", copy")
                                          << ", clip " << clip);
          BITMAP* sprite = pictures.random_picture(depth, 45, 29, &rng, 8);
          BITMAP* before = pictures.random_picture(depth, 51, 33, &rng);
          // Switched off, the rectangle still bounds blit and rectfill.
          if (clip != WHOLE) set_clip_rect(before, 3, 2, 40, 27);
          if (clip == OFF) set_clip_state(before, FALSE);
          int colour = makecol_depth(depth, 32, 32, 32);
          set_blender(blender, blender == ADD ? 255 : 128);
          BITMAP* by_allegro = pictures.copy_of(before);
          set_clip_rect(by_allegro, before->cl, before->ct, before->cr - 1, before->cb - 1);
          set_clip_state(by_allegro, before->clip);
          _al_srand(7);
          if (base == FILL) rectfill(by_allegro, 0, 0, sprite->w - 1, sprite->h - 1, colour);
          else blit(sprite, by_allegro, 0, 0, 0, 0, sprite->w, sprite->h);
          draw_trans_sprite(by_allegro, sprite, 0, 0);
          std::vector<int> allegro_next = next_random_draws();
          for (BlendVectors path : vector_paths()) {
            SCOPED_TRACE(VECTOR_NAMES[path]);
            cap_blend_vectors(path);
            BITMAP* by_engine = pictures.copy_of(before);
            set_clip_rect(by_engine, before->cl, before->ct, before->cr - 1, before->cb - 1);
            set_clip_state(by_engine, before->clip);
            _al_srand(7);
            if (base == FILL) blend_sprite_onto_fill(by_engine, sprite, colour);
            else blend_sprite_onto_copy(by_engine, sprite);
            EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
            EXPECT_EQ(next_random_draws(), allegro_next);
          }
        }
      }
    }
  }
}

// An add onto a copy or a colour at 15/16 bits is worked out per field (the
// AVX-512 path looks each field up in a table made for the pass): a sprite
// holding every word value, at strengths from none to full, onto its own copy
// and onto colours whose fields sit at both ends of their range.
TEST(BlendPasses, AddOntoABaseGivesAllegrosPixelsForEveryPixelValue) {
  struct AddBaseCase {
    bool copy;
    int r, g, b;  // the fill colour
  };
  const AddBaseCase bases[] = {{true, 0, 0, 0}, {false, 128, 128, 128}, {false, 0, 255, 0}, {false, 255, 8, 200}};
  WidestVectorsAfterwards restore;
  for (int depth : {15, 16}) {
    BITMAP* sprite = create_bitmap_ex(depth, 256, 256);
    for (int y = 0; y < 256; y++) {
      for (int x = 0; x < 256; x++) reinterpret_cast<uint16_t*>(sprite->line[y])[x] = static_cast<uint16_t>(y * 256 + x);
    }
    for (const AddBaseCase& base : bases) {
      for (int alpha : {0, 1, 128, 200, 255}) {
        SCOPED_TRACE(testing::Message() << depth << " bits, alpha " << alpha << (base.copy ? ", copy" : ", fill ")
                                        << base.r << "," << base.g << "," << base.b);
        set_add_blender(0, 0, 0, alpha);
        int colour = makecol_depth(depth, base.r, base.g, base.b);
        BITMAP* by_allegro = create_bitmap_ex(depth, 256, 256);
        if (base.copy) blit(sprite, by_allegro, 0, 0, 0, 0, 256, 256);
        else rectfill(by_allegro, 0, 0, 255, 255, colour);
        draw_trans_sprite(by_allegro, sprite, 0, 0);
        for (BlendVectors path : vector_paths()) {
          SCOPED_TRACE(VECTOR_NAMES[path]);
          cap_blend_vectors(path);
          BITMAP* by_engine = create_bitmap_ex(depth, 256, 256);
          if (base.copy) blend_sprite_onto_copy(by_engine, sprite);
          else blend_sprite_onto_fill(by_engine, sprite, colour);
          EXPECT_EQ(differing_bytes(by_engine, by_allegro), 0);
          destroy_bitmap(by_engine);
        }
        destroy_bitmap(by_allegro);
      }
    }
    destroy_bitmap(sprite);
  }
}

}  // namespace
