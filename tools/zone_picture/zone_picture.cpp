// Holds a picture of the built-in zone drawn by another program (the Tiled
// editor's tmxrasterizer, from the exported zone0.tmx) to the engine's own
// picture of the whole zone:
//
//   zone_picture <data folder> <other picture.png> [<engine picture.png>]
//
// The engine draws the zone with its real world renderer onto one target as
// large as the zone, camera at 0,0, no objects, no water, no debug view.
// The other picture shows only the tiles, transparent elsewhere; it is laid
// over the engine's own background (render_world of an empty map), so both
// pictures have the same background and every pixel is compared. Prints the
// figures and the cells that differ; exit status 0 when the pictures agree,
// 1 when they do not, 2 when a picture cannot be read or made.
#include <allegro.h>
#include <loadpng.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/datafiles.h"
#include "core/engine_state.h"
#include "objects/objects.h"
#include "render/render.h"
#include "world/zone.h"

constexpr int PICTURE_W = ZONE_COLUMNS * TILE_SIZE;
constexpr int PICTURE_H = ZONE_ROWS * TILE_SIZE;
// Both programs copy the same pixels of the same strip at whole-pixel
// positions with no scaling, and the transparent colour is all or nothing on
// both sides (Allegro's mask colour, Tiled's trans="ff00ff"); the one
// rounding is laying an opaque pixel over the background, exact for alpha 0
// and 255. So a correct export matches pixel for pixel. The allowance below
// only absorbs a change of Tiled's PNG writer or alpha rounding: a channel
// may differ by 2 in 256 at most. One wrong tile changes thousands of pixels
// of its cell by far more.
constexpr int PICTURE_CHANNEL_TOLERANCE = 2;
// Pixels beyond that allowance that a cell may hold and still count as the
// same: none, since a correct export leaves none anywhere. The twelve
// pictures of the strip all differ, so any wrong tile id in a cell shows.
constexpr int PICTURE_CELL_TOLERANCE = 0;

static void fail(const char* what, const char* path) {
  std::fprintf(stderr, "zone_picture: %s %s\n", what, path);
  std::exit(2);
}

static void open_world(const char* folder) {
  char path[1024];
  std::snprintf(path, sizeof path, "%s/world0.dat", folder);
  world_data = load_datafile(path);
  if (!world_data) fail("cannot read", path);
}

static BITMAP* engine_picture(const int8_t* map) {
  BITMAP* picture = create_bitmap(PICTURE_W, PICTURE_H);
  if (!picture) fail("out of memory for", "the engine's picture");
  clear_to_color(picture, makecol(0, 0, 0));
  set_zone_size(ZONE_COLUMNS, ZONE_ROWS);
  std::memcpy(zone_map, map, ZONE_CELLS);
  render_world(picture, 0, 0, EFFECT_NONE, nullptr);
  return picture;
}

// Tiled's picture with its alpha, as loadpng reads an RGBA file into a 32-bit
// bitmap; null (and said why) when it has another size or no alpha.
static BITMAP* other_picture(const char* path) {
  BITMAP* picture = load_png(path, nullptr);
  if (!picture) fail("cannot read", path);
  if (bitmap_color_depth(picture) == 32 && picture->w == PICTURE_W && picture->h == PICTURE_H) return picture;
  std::printf("%s is %d x %d at %d bits, expected %d x %d with alpha\n", path, picture->w, picture->h,
              bitmap_color_depth(picture), PICTURE_W, PICTURE_H);
  destroy_bitmap(picture);
  return nullptr;
}

static int over(int top, int bottom, int alpha) { return (top * alpha + bottom * (255 - alpha) + 127) / 255; }

static int channel_difference(int a, int b) { return a > b ? a - b : b - a; }

struct PictureDifference {
  int worst_channel;
  long pixels;  // beyond PICTURE_CHANNEL_TOLERANCE
  long cell_pixels[ZONE_COLUMNS][ZONE_ROWS];
  long half_transparent;  // pixels of the other picture neither opaque nor clear
};

static void compare_pixel(PictureDifference* diff, int x, int y, int other, int engine, int background) {
  int alpha = geta32(other);
  if (alpha != 0 && alpha != 255) diff->half_transparent++;
  int worst = 0;
  const int tops[] = {getr32(other), getg32(other), getb32(other)};
  const int bottoms[] = {getr32(background), getg32(background), getb32(background)};
  const int engines[] = {getr32(engine), getg32(engine), getb32(engine)};
  for (int i = 0; i < 3; i++) {
    int d = channel_difference(over(tops[i], bottoms[i], alpha), engines[i]);
    if (d > worst) worst = d;
  }
  if (worst > diff->worst_channel) diff->worst_channel = worst;
  if (worst > PICTURE_CHANNEL_TOLERANCE) {
    diff->pixels++;
    diff->cell_pixels[x / TILE_SIZE][y / TILE_SIZE]++;
  }
}

static void compare_pictures(PictureDifference* diff, BITMAP* other, BITMAP* engine, BITMAP* background) {
  std::memset(diff, 0, sizeof *diff);
  for (int y = 0; y < PICTURE_H; y++) {
    for (int x = 0; x < PICTURE_W; x++) {
      compare_pixel(diff, x, y, getpixel(other, x, y), getpixel(engine, x, y), getpixel(background, x, y));
    }
  }
}

// Prints the figures and every cell beyond the allowance; true when none is.
static bool report(const PictureDifference& diff) {
  std::printf("compared %d x %d pixels: %ld differ by more than %d (largest channel difference %d); "
              "%ld half-transparent pixels in the other picture\n",
              PICTURE_W, PICTURE_H, diff.pixels, PICTURE_CHANNEL_TOLERANCE, diff.worst_channel,
              diff.half_transparent);
  int cells = 0;
  for (int r = 0; r < ZONE_ROWS; r++) {
    for (int c = 0; c < ZONE_COLUMNS; c++) {
      if (diff.cell_pixels[c][r] <= PICTURE_CELL_TOLERANCE) continue;
      std::printf("cell column %d row %d (engine tile %d): %ld pixels differ\n", c, r,
                  initial_zone_cell(c, r), diff.cell_pixels[c][r]);
      cells++;
    }
  }
  std::printf("%d of %d cells differ\n", cells, ZONE_CELLS);
  return cells == 0;
}

static void save_engine_picture(BITMAP* picture, const char* path) {
  BITMAP* rgb = create_bitmap_ex(24, picture->w, picture->h);
  if (!rgb) fail("out of memory for", path);
  blit(picture, rgb, 0, 0, 0, 0, picture->w, picture->h);
  if (save_png(path, rgb, nullptr) != 0) fail("cannot write", path);
  destroy_bitmap(rgb);
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: zone_picture <data folder> <other picture.png> [<engine picture.png>]\n");
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) fail("cannot start Allegro", "");
  set_color_depth(32);
  // As the boot converts: every conversion, the mask colour kept.
  set_color_conversion(0x7FFFFFF);
  open_world(argv[1]);
  define_demo_tiles();
  optimize_tiles();
  // The tile layer alone: no objects, no water surface, no debug labels.
  reset_object_table();
  water_level = -1;
  view_flags = 0;
  static const int8_t empty_map[ZONE_CELLS] = {};
  BITMAP* background = engine_picture(empty_map);
  BITMAP* engine = engine_picture(initial_zone_map);
  if (argc == 4) save_engine_picture(engine, argv[3]);
  BITMAP* other = other_picture(argv[2]);
  bool same = false;
  if (other) {
    static PictureDifference diff;
    compare_pictures(&diff, other, engine, background);
    same = report(diff);
    destroy_bitmap(other);
  }
  destroy_bitmap(engine);
  destroy_bitmap(background);
  unload_datafile(world_data);
  return same ? 0 : 1;
}
