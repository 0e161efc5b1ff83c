// Shared set-up of the rendering tests: frame buffers at a chosen colour
// depth over the real datafiles, a hand-made actors datafile whose pictures
// have known sizes, and memory bitmaps that pose as video pages.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <vector>

#include "objects/objects.h"
#include "support/test_support.h"

class RenderFixture {
 public:
  // Loads the real media at this depth and makes fresh 640 x 480
  // draw_buffer, world_buffer and effect_buffer, cleared to black.
  void start_rendering(int depth);
  // Destroys what start_rendering and the helpers made; restores the globals.
  void stop_rendering();

  // A 640 x 480 bitmap at the current depth, cleared to the colour.
  BITMAP* make_frame(int colour);
  BITMAP* make_bitmap(int w, int h, int colour);
  // is_video_bitmap() answers yes for it (memory stays memory underneath).
  void pose_as_video(BITMAP* bmp);

  // Replaces actors_data by a datafile of the given entries (index 0 first);
  // restored by stop_rendering.
  void use_actors(const std::vector<DATAFILE>& entries);
  static DATAFILE bitmap_entry(BITMAP* bmp);
  static DATAFILE rle_entry(RLE_SPRITE* sprite);
  // Destroys the sprite at stop_rendering.
  RLE_SPRITE* keep(RLE_SPRITE* sprite) {
    sprites_.push_back(sprite);
    return sprite;
  }

  // An awake object with the given picture and drawing kind at a pixel spot.
  GameObject* place_object(int slot, int sprite, int render_kind, int x_px, int y_px);

 private:
  std::vector<BITMAP*> bitmaps_;
  std::vector<BITMAP*> posing_;
  std::vector<RLE_SPRITE*> sprites_;
  std::vector<DATAFILE> actors_;
  DATAFILE* saved_actors_ = nullptr;
  BITMAP* saved_draw_ = nullptr;
  BITMAP* saved_world_ = nullptr;
  BITMAP* saved_effect_ = nullptr;
  bool started_ = false;
};

// A test that renders in 32-bit colour with fresh state before and after.
class TrueColourRendering : public ::testing::Test, protected RenderFixture {
 protected:
  void SetUp() override {
    reset_engine_state();
    start_rendering(32);
  }
  void TearDown() override {
    stop_rendering();
    reset_engine_state();
  }
};

// Pixels of a bitmap, counted or compared.
int count_pixels(BITMAP* bmp, int rgb);
// Number of pixels that differ between two bitmaps of the same size.
int differing_pixels(BITMAP* a, BITMAP* b);
// True when every pixel of the rectangle of a equals the pixel of b at the
// same offset from (bx, by).
bool same_block(BITMAP* a, int ax, int ay, BITMAP* b, int bx, int by, int w, int h);
// The bounding box of the pixels that are not black, or false when none.
bool painted_box(BITMAP* bmp, int* left, int* top, int* right, int* bottom);
