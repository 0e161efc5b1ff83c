/*
 * Swaps the renderer's global buffers and actors datafile for test-made ones and later puts the
 * old values back. start_rendering has to come first, because the bitmap helpers create at the
 * colour depth it selects; their bitmaps go onto a list that stop_rendering destroys. The free
 * functions at the end measure what a test has drawn.
 */
#include "render/render_fixture.h"

#include <cstring>

#include "core/boot.h"
#include "core/datafiles.h"
#include "objects/objects.h"
#include "render/render.h"
#include "support/test_support.h"

void RenderFixture::start_rendering(int depth) {
  use_test_media(depth);
  if (!started_) {
    // Saved on the first start only: a second start at another depth would otherwise record the
    // fixture's own frames, which stop_rendering destroys, as the values to restore.
    saved_draw_ = draw_buffer;
    saved_world_ = world_buffer;
    saved_effect_ = effect_buffer;
    saved_actors_ = actors_data;
    started_ = true;
  }
  draw_buffer = make_frame(makecol(0, 0, 0));
  world_buffer = make_frame(makecol(0, 0, 0));
  effect_buffer = make_frame(makecol(0, 0, 0));
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  for (int k : {KEY_C, KEY_V, KEY_B, KEY_N}) key[k] = 0;
  transition_wait_hook = nullptr;
}

void RenderFixture::stop_rendering() {
  if (!started_) return;
  // The flag comes off while the bitmaps still exist: destroy_bitmap would treat a flagged one as
  // video memory instead of freeing it as ordinary memory.
  for (BITMAP* bmp : posing_) bmp->id &= ~BMP_ID_VIDEO;
  for (BITMAP* bmp : bitmaps_) destroy_bitmap(bmp);
  for (RLE_SPRITE* sprite : sprites_) destroy_rle_sprite(sprite);
  bitmaps_.clear();
  posing_.clear();
  sprites_.clear();
  draw_buffer = saved_draw_;
  world_buffer = saved_world_;
  effect_buffer = saved_effect_;
  actors_data = saved_actors_;
  for (BITMAP*& page : video_page) page = nullptr;
  for (int k : {KEY_C, KEY_V, KEY_B, KEY_N}) key[k] = 0;
  transition_wait_hook = nullptr;
  started_ = false;
}

BITMAP* RenderFixture::make_bitmap(int w, int h, int colour) {
  BITMAP* bmp = create_bitmap(w, h);
  clear_to_color(bmp, colour);
  bitmaps_.push_back(bmp);
  return bmp;
}

BITMAP* RenderFixture::make_frame(int colour) { return make_bitmap(FRAME_W, FRAME_H, colour); }

void RenderFixture::pose_as_video(BITMAP* bmp) {
  bmp->id |= BMP_ID_VIDEO;
  posing_.push_back(bmp);
}

DATAFILE RenderFixture::bitmap_entry(BITMAP* bmp) {
  DATAFILE entry = {};
  entry.dat = bmp;
  entry.type = DAT_BITMAP;
  return entry;
}

DATAFILE RenderFixture::rle_entry(RLE_SPRITE* sprite) {
  DATAFILE entry = {};
  entry.dat = sprite;
  entry.type = DAT_RLE_SPRITE;
  return entry;
}

void RenderFixture::use_actors(const std::vector<DATAFILE>& entries) {
  actors_ = entries;
  DATAFILE end = {};
  end.type = DAT_END;
  // The DAT_END entry closes the array as in a loaded datafile. actors_data is set after this
  // push, which may move the storage.
  actors_.push_back(end);
  actors_data = actors_.data();
}

GameObject* RenderFixture::place_object(int slot, int sprite, int render_kind, int x_px, int y_px) {
  GameObject* obj = &objects[slot];
  std::memset(obj, 0, sizeof *obj);
  obj->active = SLOT_AWAKE;
  obj->sprite = static_cast<uint16_t>(sprite);
  obj->render_kind = static_cast<uint8_t>(render_kind);
  obj->x = x_px << 16;
  obj->y = y_px << 16;
  obj->facing = 1;
  // The slot was written directly, not through spawn_object, so the slot counts are rebuilt here.
  recount_object_slots();
  return obj;
}

int count_pixels(BITMAP* bmp, int rgb) {
  int count = 0;
  for (int y = 0; y < bmp->h; y++)
    for (int x = 0; x < bmp->w; x++) count += pixel_rgb(bmp, x, y) == rgb;
  return count;
}

int differing_pixels(BITMAP* a, BITMAP* b) {
  int count = 0;
  for (int y = 0; y < a->h; y++)
    for (int x = 0; x < a->w; x++) count += getpixel(a, x, y) != getpixel(b, x, y);
  return count;
}

bool same_block(BITMAP* a, int ax, int ay, BITMAP* b, int bx, int by, int w, int h) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (pixel_rgb(a, ax + x, ay + y) != pixel_rgb(b, bx + x, by + y)) return false;
  return true;
}

// Edges are inclusive: a single painted pixel at (5, 7) gives left = right = 5 and top = bottom =
// 7. With nothing painted, right keeps its starting -1 and the result is false.
bool painted_box(BITMAP* bmp, int* left, int* top, int* right, int* bottom) {
  *left = *top = 1 << 30;
  *right = *bottom = -1;
  for (int y = 0; y < bmp->h; y++) {
    for (int x = 0; x < bmp->w; x++) {
      if (pixel_rgb(bmp, x, y) == 0) continue;
      if (x < *left) *left = x;
      if (x > *right) *right = x;
      if (y < *top) *top = y;
      if (y > *bottom) *bottom = y;
    }
  }
  return *right >= 0;
}
