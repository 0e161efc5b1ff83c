// The world pictures: the tiling night-sky background and the strip of the
// twelve tile pictures (stone, half blocks, brick, metal and four slopes).
#include "media.h"

#include <cmath>

// Light comes from the upper left: top and left faces are lit, bottom and
// right faces are in shadow.
static double bevel_factor(int from_top, int from_left, int from_bottom, int from_right,
                           int width) {
  int lit = from_top < from_left ? from_top : from_left;
  int shaded = from_bottom < from_right ? from_bottom : from_right;
  if (lit < width && lit <= shaded) return 1.38 - 0.07 * lit;
  if (shaded < width) return 0.62 + 0.06 * shaded;
  return 1.0;
}

// ---- Stone: 64x64 cut stones with grooves between them. ----

static const Rgb STONE_BASE = {104, 112, 132};
static const Rgb STONE_GROOVE = {38, 40, 54};
static const Rgb MOSS = {78, 128, 62};

// Hairline cracks shared by every stone tile: 1 marks the crack, 2 the lit
// lip below and right of it.
static unsigned char stone_cracks[MEDIA_TILE][MEDIA_TILE];

static void mark_crack(int x, int y) {
  int lx = x & 63, ly = y & 63;
  if (lx < 6 || ly < 6 || lx > 57 || ly > 57) return;
  stone_cracks[y][x] = 1;
  if (stone_cracks[y + 1][x + 1] == 0) stone_cracks[y + 1][x + 1] = 2;
}

static void build_stone_cracks() {
  for (auto& row : stone_cracks)
    for (auto& cell : row) cell = 0;
  for (uint32_t stone = 0; stone < 4; stone++) {
    if (hash_unit(stone, 1, 104) < 0.3) continue;
    double x = (stone & 1) * 64 + 14 + 36 * hash_unit(stone, 2, 104);
    double y = (stone >> 1) * 64 + 14 + 36 * hash_unit(stone, 3, 104);
    double heading = hash_unit(stone, 4, 104) * 6.2832;
    for (uint32_t step = 0; step < 26; step++) {
      mark_crack(static_cast<int>(x), static_cast<int>(y));
      heading += (hash_unit(stone, step, 105) - 0.5) * 1.2;
      x += std::cos(heading);
      y += std::sin(heading);
    }
  }
}

static Rgb stone_pixel(int x, int y) {
  int lx = x & 63, ly = y & 63;
  if (lx == 0 || ly == 0 || lx == 63 || ly == 63) return STONE_GROOVE;
  uint32_t stone = static_cast<uint32_t>((x >> 6) + 2 * (y >> 6));
  double tint = 0.9 + 0.2 * hash_unit(stone, 7, 11);
  double grain = 0.74 + 0.52 * tiling_fbm(x, y, MEDIA_TILE, 8, 4, 101);
  double speck = hash_unit(x, y, 102) > 0.97 ? 0.8 : 1.0;
  double bevel = bevel_factor(ly - 1, lx - 1, 62 - ly, 62 - lx, 4);
  Rgb base = rgb_mix(STONE_BASE, {122, 114, 118}, hash_unit(stone, 8, 11));
  Rgb c = rgb_scale(base, tint * grain * speck * bevel);
  if (stone_cracks[y][x] == 1) c = rgb_scale(c, 0.55);
  if (stone_cracks[y][x] == 2) c = rgb_scale(c, 1.15);
  // Moss gathers in the grooves along the foot and the left side of a stone.
  int near_groove = (62 - ly) < (lx - 1) ? 62 - ly : lx - 1;
  double moss = tiling_fbm(x, y, MEDIA_TILE, 4, 3, 103);
  double reach = (moss - 0.45) * 40;
  if (near_groove < reach) c = rgb_mix(c, rgb_scale(MOSS, 0.8 + 0.4 * grain), 0.75);
  return c;
}

// ---- Brick: staggered 32x16 bricks in light mortar. ----

static Rgb brick_pixel(int x, int y) {
  int row = y >> 4;
  int shifted = x + ((row & 1) ? 16 : 0);
  int bx = shifted & 31, by = y & 15;
  if (bx < 2 || by < 2) {
    double grit = 0.85 + 0.3 * hash_unit(x, y, 201);
    return rgb_scale({96, 88, 84}, grit);
  }
  uint32_t brick = static_cast<uint32_t>(((shifted & 127) >> 5) + 4 * row);
  double tint = 0.86 + 0.28 * hash_unit(brick, 3, 202);
  double grain = 0.82 + 0.36 * tiling_fbm(x, y, MEDIA_TILE, 16, 3, 203);
  double bevel = bevel_factor(by - 2, bx - 2, 15 - by, 31 - bx, 2);
  Rgb base = rgb_mix({160, 72, 48}, {176, 104, 62}, hash_unit(brick, 5, 204));
  return rgb_scale(base, tint * grain * bevel);
}

// ---- Metal: a riveted steel plate with a raised cross brace. ----

static const Rgb METAL_BASE = {96, 122, 136};

static double rivet_factor(int x, int y, int cx, int cy) {
  double dx = x - cx, dy = y - cy;
  double d = std::sqrt(dx * dx + dy * dy);
  if (d > 4.5) return 0;
  if (d > 3.5) return 0.5;
  return 1.25 - 0.12 * (dx + dy);
}

static double brace_factor(int x, int y) {
  if (x < 10 || y < 10 || x > 117 || y > 117) return 1.0;
  int a = x - y, b = x + y - 127;
  if (a > -7 && a < 7) return a <= -5 ? 1.3 : (a >= 5 ? 0.7 : 1.1);
  if (b > -7 && b < 7) return b <= -5 ? 1.3 : (b >= 5 ? 0.7 : 1.1);
  return 1.0;
}

static Rgb metal_pixel(int x, int y) {
  if (x < 2 || y < 2 || x > 125 || y > 125) return {40, 50, 60};
  double brushed = 0.92 + 0.1 * hash_unit(y, 0, 301) + 0.08 * tiling_fbm(x, y, MEDIA_TILE, 8, 2, 302);
  double factor = brushed * bevel_factor(y - 2, x - 2, 125 - y, 125 - x, 6) * brace_factor(x, y);
  static const int RIVETS[4][2] = {{14, 14}, {113, 14}, {14, 113}, {113, 113}};
  for (const auto& r : RIVETS) {
    double rivet = rivet_factor(x, y, r[0], r[1]);
    if (rivet > 0) factor = rivet;
  }
  return rgb_scale(METAL_BASE, factor);
}

// ---- Tile shapes. ----

enum TileShape { SHAPE_EMPTY, SHAPE_FULL, SHAPE_LOWER, SHAPE_UPPER, SHAPE_LEFT, SHAPE_RIGHT,
                 SHAPE_FLOOR_FALLING, SHAPE_FLOOR_RISING, SHAPE_CEILING_RISING,
                 SHAPE_CEILING_FALLING };

enum TileMaterial { MATERIAL_NONE, MATERIAL_STONE, MATERIAL_BRICK, MATERIAL_METAL };

struct TilePicture {
  TileShape shape;
  TileMaterial material;
};

// In tile-id order; the shapes follow the collision boxes and slopes of the
// zone's tile table.
static const TilePicture TILE_PICTURES[MEDIA_TILE_COUNT] = {
    {SHAPE_EMPTY, MATERIAL_NONE},           {SHAPE_FULL, MATERIAL_STONE},
    {SHAPE_LOWER, MATERIAL_STONE},          {SHAPE_UPPER, MATERIAL_STONE},
    {SHAPE_FULL, MATERIAL_BRICK},           {SHAPE_LEFT, MATERIAL_STONE},
    {SHAPE_RIGHT, MATERIAL_STONE},          {SHAPE_FULL, MATERIAL_METAL},
    {SHAPE_FLOOR_FALLING, MATERIAL_STONE},  {SHAPE_FLOOR_RISING, MATERIAL_STONE},
    {SHAPE_CEILING_RISING, MATERIAL_STONE}, {SHAPE_CEILING_FALLING, MATERIAL_STONE},
};

// Signed distance in pixels from the slope's diagonal into its solid half
// (negative in the empty half). The diagonal pixels themselves are solid.
static double slope_depth(TileShape shape, int x, int y) {
  const double k = 1.0 / std::sqrt(2.0);
  switch (shape) {
    case SHAPE_FLOOR_FALLING: return (y - x) * k;           // solid where y >= x
    case SHAPE_FLOOR_RISING: return (x + y - 127) * k;      // solid where x + y >= 127
    case SHAPE_CEILING_RISING: return (127 - x - y) * k;    // solid where x + y <= 127
    case SHAPE_CEILING_FALLING: return (x - y) * k;         // solid where y <= x
    default: return 1e9;
  }
}

static bool is_slope(TileShape shape) { return shape >= SHAPE_FLOOR_FALLING; }

static bool shape_covers(TileShape shape, int x, int y) {
  switch (shape) {
    case SHAPE_EMPTY: return false;
    case SHAPE_FULL: return true;
    case SHAPE_LOWER: return y >= 64;
    case SHAPE_UPPER: return y <= 63;
    case SHAPE_LEFT: return x <= 63;
    case SHAPE_RIGHT: return x >= 64;
    default: return slope_depth(shape, x, y) >= 0;
  }
}

// The open face of a slope catches the light when it faces up, and lies in
// shadow when it faces down.
static Rgb slope_edge(TileShape shape, Rgb c, double depth) {
  bool floor = shape == SHAPE_FLOOR_FALLING || shape == SHAPE_FLOOR_RISING;
  if (depth < 1.5) return floor ? rgb_mix(c, {226, 232, 240}, 0.6) : rgb_scale(c, 0.45);
  if (depth < 6) return rgb_scale(c, floor ? 1.3 - 0.04 * depth : 0.65 + 0.04 * depth);
  return c;
}

static Rgb material_pixel(TileMaterial material, int x, int y) {
  switch (material) {
    case MATERIAL_BRICK: return brick_pixel(x, y);
    case MATERIAL_METAL: return metal_pixel(x, y);
    default: return stone_pixel(x, y);
  }
}

static void paint_tile(BITMAP* strip, int id) {
  const TilePicture& picture = TILE_PICTURES[id];
  for (int y = 0; y < MEDIA_TILE; y++) {
    for (int x = 0; x < MEDIA_TILE; x++) {
      if (!shape_covers(picture.shape, x, y)) continue;
      Rgb c = material_pixel(picture.material, x, y);
      if (is_slope(picture.shape)) c = slope_edge(picture.shape, c, slope_depth(picture.shape, x, y));
      put_rgb(strip, id * MEDIA_TILE + x, y, c);
    }
  }
}

bool write_tile_strip(const std::string& path) {
  BITMAP* strip = create_canvas(MEDIA_TILE * MEDIA_TILE_COUNT, MEDIA_TILE, RGB_MASK);
  build_stone_cracks();
  if (strip)
    for (int id = 0; id < MEDIA_TILE_COUNT; id++) paint_tile(strip, id);
  return save_picture(strip, path);
}

// ---- Background: violet clouds and stars, repeating every 128 pixels. ----

static Rgb sky_pixel(int x, int y) {
  double cloud = tiling_fbm(x, y, MEDIA_TILE, 4, 5, 401);
  double wisp = tiling_fbm(x, y, MEDIA_TILE, 8, 3, 402);
  Rgb c = rgb_mix({14, 14, 36}, {44, 32, 82}, cloud);
  if (cloud > 0.55) c = rgb_mix(c, {96, 64, 128}, (cloud - 0.55) * 1.6);
  return rgb_mix(c, {24, 40, 78}, wisp * 0.35);
}

static void paint_star(BITMAP* bmp, int x, int y, Rgb c, bool bright) {
  put_rgb(bmp, x, y, c);
  if (!bright) return;
  Rgb glow = rgb_mix(get_rgb(bmp, (x + 1) & 127, y), c, 0.45);
  put_rgb(bmp, (x + 1) & 127, y, glow);
  put_rgb(bmp, (x + 127) & 127, y, glow);
  put_rgb(bmp, x, (y + 1) & 127, glow);
  put_rgb(bmp, x, (y + 127) & 127, glow);
}

bool write_background(const std::string& path) {
  BITMAP* bmp = create_canvas(MEDIA_TILE, MEDIA_TILE, {0, 0, 0});
  if (bmp) {
    for (int y = 0; y < MEDIA_TILE; y++)
      for (int x = 0; x < MEDIA_TILE; x++) put_rgb(bmp, x, y, sky_pixel(x, y));
    for (uint32_t i = 0; i < 22; i++) {
      int x = static_cast<int>(hash_unit(i, 1, 403) * 127.99);
      int y = static_cast<int>(hash_unit(i, 2, 403) * 127.99);
      Rgb c = rgb_mix({180, 190, 255}, {255, 236, 190}, hash_unit(i, 3, 403));
      paint_star(bmp, x, y, rgb_scale(c, 0.6 + 0.4 * hash_unit(i, 4, 403)), i % 5 == 0);
    }
  }
  return save_picture(bmp, path);
}
