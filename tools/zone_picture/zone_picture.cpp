// Holds a picture of the built-in zone drawn by another program (the Tiled
// editor's tmxrasterizer, from the exported zone0.tmx) to the engine's own
// picture of the whole zone:
//
//   zone_picture <data folder> <other picture.png> [<engine picture.png>]
//
// or the same for a zone file, loaded as the game loads it (every layer and
// tileset, animated tiles at their first frame):
//
//   zone_picture --map <map.tmx> <data folder> <other picture.png> [<engine picture.png>]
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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "game/zone_load.h"
#include "objects/objects.h"
#include "render/render.h"
#include "world/zone.h"

// The zone's size in pixels: the built-in zone's or the map's.
static int picture_w = ZONE_COLUMNS * TILE_SIZE;
static int picture_h = ZONE_ROWS * TILE_SIZE;
// Both programs copy the same pixels of the same strip at whole-pixel
// positions with no scaling, and the transparent colour is all or nothing on
// both sides (Allegro's mask colour, Tiled's trans="ff00ff"); the one
// rounding is laying an opaque pixel over the background, exact for alpha 0
// and 255. So a correct export matches pixel for pixel. The allowance below
// only absorbs a change of Tiled's PNG writer or alpha rounding: a channel
// may differ by 2 in 256 at most. One wrong tile changes thousands of pixels
// of its cell by far more. A translucent layer adds one rounding on each
// side: Allegro's trans blender weighs by (alpha + 1) / 256 where Tiled
// weighs by the opacity itself (0.6 is 153 / 255 against 154 / 256), and
// Tiled's picture keeps the layer's alpha, laid over the background here. The
// layered fixture measures 2 at most; one more in 256 is allowed for that
// rounding, far below what a wrong opacity (0.6 drawn opaque moves a channel
// by tens) or a missing layer changes.
constexpr int PICTURE_CHANNEL_TOLERANCE = 2;
constexpr int PICTURE_TRANSLUCENT_TOLERANCE = 3;
static int channel_tolerance = PICTURE_CHANNEL_TOLERANCE;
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

static BITMAP* new_picture() {
  BITMAP* picture = create_bitmap(picture_w, picture_h);
  if (!picture) fail("out of memory for", "the engine's picture");
  clear_to_color(picture, makecol(0, 0, 0));
  return picture;
}

static BITMAP* engine_picture(const int8_t* map) {
  BITMAP* picture = new_picture();
  set_zone_size(ZONE_COLUMNS, ZONE_ROWS);
  std::memcpy(zone_map, map, ZONE_CELLS);
  render_world(picture, 0, 0, EFFECT_NONE, nullptr);
  return picture;
}

// A zone file through the game's own loader, as F5 reloads it.
static void load_map(const char* path) {
  std::snprintf(zone_path, sizeof zone_path, "%s", path);
  if (!reload_zone()) fail("the engine refuses", path);
  picture_w = zone_columns * TILE_SIZE;
  picture_h = zone_rows * TILE_SIZE;
  bool translucent = false;
  for (int i = 0; i < zone_layer_count; i++) translucent |= zone_layers[i].opacity != 255;
  if (translucent) channel_tolerance = PICTURE_TRANSLUCENT_TOLERANCE;
}

// The map's picture over the engine's sky, and the sky alone.
static BITMAP* map_picture() {
  BITMAP* picture = new_picture();
  render_world(picture, 0, 0, EFFECT_NONE, nullptr);
  return picture;
}

static BITMAP* sky_picture() {
  BITMAP* picture = new_picture();
  draw_background_layer(picture, 0, 0);
  return picture;
}

// Where the map's top-left corner lies in Tiled's picture: Tiled widens its
// picture by the layers' offsets that reach left of or above the map.
static int other_left = 0;
static int other_top = 0;

static void find_other_origin() {
  int left = 0, top = 0;
  for (int i = 0; i < zone_layer_count; i++) {
    if (zone_layers[i].kind == ZONE_LAYER_OBJECTS) continue;
    left = std::min(left, zone_layers[i].offset_x);
    top = std::min(top, zone_layers[i].offset_y);
  }
  other_left = -left;
  other_top = -top;
}

// The map's part of a widened picture, alpha kept.
static BITMAP* crop_other(BITMAP* picture) {
  BITMAP* part = create_bitmap_ex(32, picture_w, picture_h);
  if (!part) fail("out of memory for", "the other picture");
  blit(picture, part, other_left, other_top, 0, 0, picture_w, picture_h);
  destroy_bitmap(picture);
  return part;
}

// Tiled's picture with its alpha, as loadpng reads an RGBA file into a 32-bit
// bitmap; null (and said why) when it has another size or no alpha.
static BITMAP* other_picture(const char* path) {
  BITMAP* picture = load_png(path, nullptr);
  if (!picture) fail("cannot read", path);
  // The built-in zone has no offsets: exactly its size. A map's picture may
  // be wider on any side its layers' offsets reach.
  const bool size_fits = zone_layer_count == 0
                             ? picture->w == picture_w && picture->h == picture_h
                             : picture->w >= picture_w + other_left && picture->h >= picture_h + other_top;
  if (bitmap_color_depth(picture) == 32 && size_fits) return crop_other(picture);
  std::printf("%s is %d x %d at %d bits, expected %d x %d with alpha\n", path, picture->w, picture->h,
              bitmap_color_depth(picture), picture_w, picture_h);
  destroy_bitmap(picture);
  return nullptr;
}

static int over(int top, int bottom, int alpha) { return (top * alpha + bottom * (255 - alpha) + 127) / 255; }

static int channel_difference(int a, int b) { return a > b ? a - b : b - a; }

struct PictureDifference {
  int worst_channel;
  long pixels;  // beyond PICTURE_CHANNEL_TOLERANCE
  long cell_pixels[ZONE_FILE_MAX_COLUMNS][ZONE_FILE_MAX_ROWS];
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
  if (worst > channel_tolerance) {
    diff->pixels++;
    diff->cell_pixels[x / TILE_SIZE][y / TILE_SIZE]++;
  }
}

static void compare_pictures(PictureDifference* diff, BITMAP* other, BITMAP* engine, BITMAP* background) {
  std::memset(diff, 0, sizeof *diff);
  for (int y = 0; y < picture_h; y++) {
    for (int x = 0; x < picture_w; x++) {
      compare_pixel(diff, x, y, getpixel(other, x, y), getpixel(engine, x, y), getpixel(background, x, y));
    }
  }
}

// Prints the figures and every cell beyond the allowance; true when none is.
static bool report(const PictureDifference& diff) {
  std::printf("compared %d x %d pixels: %ld differ by more than %d (largest channel difference %d); "
              "%ld half-transparent pixels in the other picture\n",
              picture_w, picture_h, diff.pixels, channel_tolerance, diff.worst_channel,
              diff.half_transparent);
  int cells = 0;
  for (int r = 0; r < zone_rows; r++) {
    for (int c = 0; c < zone_columns; c++) {
      if (diff.cell_pixels[c][r] <= PICTURE_CELL_TOLERANCE) continue;
      std::printf("cell column %d row %d (engine tile %d): %ld pixels differ\n", c, r, zone_cell(c, r),
                  diff.cell_pixels[c][r]);
      cells++;
    }
  }
  std::printf("%d of %d cells differ\n", cells, zone_cell_count());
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
  const char* map = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--map") == 0) {
    map = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: zone_picture [--map <map.tmx>] <data folder> <other picture.png> "
                         "[<engine picture.png>]\n");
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
  BITMAP* background;
  BITMAP* engine;
  if (map) {
    load_map(map);
    find_other_origin();
    reset_object_table();
    water_level = -1;
    engine = map_picture();
    background = sky_picture();
  } else {
    static const int8_t empty_map[ZONE_CELLS] = {};
    background = engine_picture(empty_map);
    engine = engine_picture(initial_zone_map);
  }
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
