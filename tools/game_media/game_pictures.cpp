// The sample game's pictures: a strip of 24 tiles (ground, cave rock,
// planks, animated crystals, flowers and torches, scenery, and the pictures
// of the game's object types) and three backdrops for image layers (a day
// sky, a range of hills, a cave wall). All are saved as 24-bit PNG with
// magenta for transparency, the engine's tile-strip convention.
#include "game_media.h"

#include <allegro.h>
#include <loadpng.h>

#include <cmath>
#include <cstdio>

#include "../media.h"

namespace {

const Rgb MASK = RGB_MASK;
const Rgb GRASS = {86, 168, 64};
const Rgb GRASS_DARK = {46, 112, 44};
const Rgb EARTH = {128, 88, 58};
const Rgb ROCK = {92, 96, 116};
const Rgb WOOD = {150, 104, 60};
const Rgb CRYSTAL = {90, 220, 236};
const Rgb BEETLE = {196, 58, 48};
const Rgb GOLD = {236, 196, 60};
const Rgb IRON = {70, 74, 88};
const Rgb BRICK = {176, 162, 140};

bool save_png_picture(BITMAP* bmp, const std::string& path) {
  const bool ok = bmp && save_png(path.c_str(), bmp, nullptr) == 0;
  if (bmp) destroy_bitmap(bmp);
  if (!ok) std::fprintf(stderr, "make_game_media: could not write %s\n", path.c_str());
  return ok;
}

double grain(int x, int y, uint32_t seed) { return tiling_fbm(x, y, MEDIA_TILE, 8, 4, seed); }

// ---- Ground tiles (tile-sized pixel functions, x and y in 0..127) ----

Rgb earth_pixel(int x, int y) {
  Rgb c = rgb_scale(EARTH, 0.72 + 0.5 * grain(x, y, 301));
  if (hash_unit(x / 6, y / 6, 302) > 0.93) c = rgb_mix(c, {170, 160, 150}, 0.6);  // pebbles
  return c;
}

Rgb grass_pixel(int x, int y) {
  // A wavy band of grass over the earth, blades poking above its edge.
  const int edge = 18 + static_cast<int>(8 * tiling_noise(x, 0, MEDIA_TILE, 4, 303));
  if (y < edge) {
    const double light = 1.15 - 0.02 * y;
    return rgb_scale(rgb_mix(GRASS, GRASS_DARK, grain(x, y, 304)), light);
  }
  if (y < edge + 4) return rgb_scale(GRASS_DARK, 0.8);
  return earth_pixel(x, y);
}

Rgb rock_pixel(int x, int y) {
  const double g = grain(x, y, 305);
  Rgb c = rgb_scale(ROCK, 0.6 + 0.6 * g);
  if (g > 0.47 && g < 0.5) c = rgb_scale(c, 0.6);  // veins
  if (x < 3 || y < 3) c = rgb_scale(c, 1.25);
  if (x > 124 || y > 124) c = rgb_scale(c, 0.7);
  return c;
}

Rgb brick_pixel(int x, int y) {
  const int row = y / 32;
  const int bx = (x + (row & 1) * 32) % 64, by = y % 32;
  if (bx < 3 || by < 3) return {84, 78, 70};
  double shade = 0.8 + 0.3 * grain(x, y, 306) + 0.1 * hash_unit((x + (row & 1) * 32) / 64, row, 307);
  if (by < 6) shade += 0.15;
  return rgb_scale(BRICK, shade);
}

// The top 24 rows are a plank (its collision box in tiles.tsx says so).
bool plank_pixel(int x, int y, Rgb* c) {
  if (y >= 24) return false;
  const double streak = 0.8 + 0.3 * tiling_noise(x * 0.25, y * 4, MEDIA_TILE, 8, 308);
  *c = rgb_scale(WOOD, y < 3 ? 1.3 : y > 20 ? 0.6 : streak);
  if (x % 64 == 10 && y > 6 && y < 18) *c = {60, 50, 40};  // nails
  return true;
}

// ---- Scenery and animated tiles (return false for a clear pixel) ----

bool crystal_pixel(int x, int y, bool bright, Rgb* c) {
  // Three upright crystals growing from the floor.
  static const int BASE[3] = {34, 64, 96}, HALF[3] = {12, 16, 10}, TOP[3] = {70, 40, 80};
  for (int i = 0; i < 3; i++) {
    const int dx = std::abs(x - BASE[i]);
    const int tip = TOP[i] + dx * (128 - TOP[i]) / (HALF[i] * 4);
    if (dx <= HALF[i] && y >= tip) {
      const double face = x < BASE[i] ? 1.2 : 0.8;
      *c = rgb_scale(CRYSTAL, face * (bright ? 1.25 : 0.85) * (0.8 + 0.2 * (y - tip) / 60.0));
      return true;
    }
  }
  if (bright && hash_unit(x / 4, y / 4, 309) > 0.985) {  // sparkle
    *c = {240, 255, 255};
    return true;
  }
  return false;
}

bool flower_pixel(int x, int y, bool swayed, Rgb* c) {
  static const int STEM_X[3] = {30, 70, 104}, HEAD_Y[3] = {70, 84, 64};
  static const Rgb PETAL[3] = {{240, 96, 120}, {250, 220, 80}, {180, 120, 240}};
  for (int i = 0; i < 3; i++) {
    const int lean = swayed ? (127 - y) / 12 : -(127 - y) / 16;
    const int sx = STEM_X[i] + lean;
    const int hx = STEM_X[i] + (swayed ? (127 - HEAD_Y[i]) / 12 : -(127 - HEAD_Y[i]) / 16);
    const int ddx = x - hx, ddy = y - HEAD_Y[i];
    if (ddx * ddx + ddy * ddy <= 16) {
      *c = {255, 240, 140};
      return true;
    }
    if (ddx * ddx + ddy * ddy <= 110) {
      *c = rgb_scale(PETAL[i], 0.8 + 0.4 * (ddy < 0));
      return true;
    }
    if (y > HEAD_Y[i] && std::abs(x - sx) <= 1) {
      *c = GRASS_DARK;
      return true;
    }
  }
  return false;
}

bool bush_pixel(int x, int y, Rgb* c) {
  const double dx = (x - 64) / 60.0, dy = (y - 100) / 44.0;
  const double bumps = 0.12 * tiling_noise(x, y, MEDIA_TILE, 8, 310);
  if (y > 124 || dx * dx + dy * dy > 1 + bumps) return false;
  *c = rgb_scale(rgb_mix(GRASS, GRASS_DARK, grain(x, y, 311)), 1.1 - 0.5 * (y - 56) / 70.0);
  return true;
}

bool trunk_pixel(int x, int y, Rgb* c) {
  if (std::abs(x - 64) > 14) return false;
  *c = rgb_scale({110, 76, 48}, 0.7 + 0.4 * tiling_noise(x * 0.2, y * 2, MEDIA_TILE, 8, 312) + (x < 58) * 0.2);
  return true;
}

bool canopy_pixel(int x, int y, Rgb* c) {
  const double dx = (x - 64) / 62.0, dy = (y - 64) / 62.0;
  const double bumps = 0.2 * tiling_noise(x, y, MEDIA_TILE, 8, 313);
  if (dx * dx + dy * dy > 0.85 + bumps) return false;
  *c = rgb_scale(rgb_mix({70, 150, 60}, GRASS_DARK, grain(x, y, 314)), 1.2 - 0.5 * y / 128.0);
  return true;
}

bool fence_pixel(int x, int y, Rgb* c) {
  const bool post = (x % 64) >= 26 && (x % 64) < 38 && y >= 48;
  const bool rail = (y >= 64 && y < 74) || (y >= 96 && y < 106);
  if (!post && !rail) return false;
  *c = rgb_scale(WOOD, post ? 0.9 : 1.1);
  return true;
}

bool torch_pixel(int x, int y, bool high, Rgb* c) {
  if (std::abs(x - 64) <= 5 && y >= 64 && y < 120) {
    *c = {90, 64, 40};
    return true;
  }
  const double fy = (64 - y) / (high ? 40.0 : 30.0), fx = (x - 64) / 12.0;
  if (fy >= 0 && fy <= 1 && std::abs(fx) <= 1 - fy) {
    *c = rgb_mix({255, 240, 120}, {230, 80, 20}, fy + std::abs(fx) * 0.5);
    return true;
  }
  return false;
}

// The beetle, the game's enemy: a red shell on six legs, facing right, its
// legs in one of two steps. Its box in its script is 64 x 48 pixels, centred
// on the square like the picture, so its feet stand on row 88.
bool beetle_pixel(int x, int y, bool step, Rgb* c) {
  const double dx = (x - 60) / 30.0, dy = (y - 66) / 20.0;
  if (dy <= 0.2 && dx * dx + dy * dy <= 1) {
    const double shine = (dx + 0.4) * (dx + 0.4) + (dy + 0.6) * (dy + 0.6) < 0.08 ? 1.5 : 1.0;
    *c = std::abs(x - 60) < 2 ? rgb_scale(BEETLE, 0.5) : rgb_scale(BEETLE, shine * (1.0 - 0.3 * (dy + 1)));
    return true;
  }
  const double hx = (x - 92) / 9.0, hy = (y - 66) / 9.0;  // head
  if (hx * hx + hy * hy <= 1) {
    *c = (x - 95) * (x - 95) + (y - 63) * (y - 63) <= 4 ? Rgb{250, 250, 250} : Rgb{40, 36, 40};
    return true;
  }
  for (int leg = 0; leg < 3; leg++) {
    const int root = 42 + leg * 16;
    const int foot = root + ((leg + step) % 2 ? 6 : -6);
    if (y >= 70 && y <= 88) {
      const int lx = root + (foot - root) * (y - 70) / 18;
      if (std::abs(x - lx) <= 1) {
        *c = {40, 36, 40};
        return true;
      }
    }
  }
  return false;
}

// The moving platform: a 128 x 16 slab of planks across the tile's middle.
bool platform_pixel(int x, int y, Rgb* c) {
  if (y < 56 || y >= 72) return false;
  *c = rgb_scale({120, 120, 136}, y < 59 ? 1.3 : y > 68 ? 0.6 : 0.9 + 0.2 * grain(x, y, 315));
  if ((x % 32) == 0) *c = rgb_scale(*c, 0.5);
  return true;
}

bool key_pixel(int x, int y, Rgb* c) {
  const int dx = x - 50, dy = y - 64;
  const int ring = dx * dx + dy * dy;
  const bool bow = ring <= 144 && ring >= 36;
  const bool shaft = x >= 58 && x <= 84 && std::abs(dy) <= 3;
  const bool bit = (x >= 74 && x <= 78 && dy >= 3 && dy <= 11) || (x >= 80 && x <= 84 && dy >= 3 && dy <= 9);
  if (!bow && !shaft && !bit) return false;
  *c = rgb_scale(GOLD, dy < 0 ? 1.15 : 0.85);
  return true;
}

// The gate: iron bars across the middle 32 columns, the full height.
bool gate_pixel(int x, int y, Rgb* c) {
  if (std::abs(x - 64) > 16) return false;
  const bool bar = (x - 48) % 8 < 4;
  const bool band = y % 42 < 6;
  if (!bar && !band) return false;
  *c = rgb_scale(IRON, (x - 48) % 8 == 0 || band ? 1.4 : 0.9);
  return true;
}

bool tuft_pixel(int x, int y, Rgb* c) {
  if (y < 92) return false;
  const int blade = x / 6;
  const int height = 92 + static_cast<int>(30 * hash_unit(blade, 0, 316));
  if (y < height || x % 6 > 3) return false;
  *c = rgb_scale(rgb_mix(GRASS, GRASS_DARK, hash_unit(blade, 1, 316)), 0.9 + 0.3 * (128 - y) / 36.0);
  return true;
}

bool sign_pixel(int x, int y, Rgb* c) {
  if (std::abs(x - 56) <= 4 && y >= 70) {
    *c = {100, 70, 44};
    return true;
  }
  // A board pointing right.
  const bool board = y >= 44 && y < 72 && x >= 24 && x < 88 + (y < 58 ? y - 44 : 71 - y);
  if (!board) return false;
  *c = rgb_scale(WOOD, y == 44 || y == 71 ? 0.6 : 1.1);
  if (y >= 55 && y < 61 && x >= 36 && x < 76) *c = {250, 240, 220};  // the arrow's stroke
  return true;
}

bool reeds_pixel(int x, int y, Rgb* c) {
  const int stem = x / 10;
  if (x % 10 > 2 || hash_unit(stem, 2, 317) < 0.4) return false;
  const int top = 24 + static_cast<int>(60 * hash_unit(stem, 3, 317));
  if (y < top) return false;
  *c = y < top + 14 && hash_unit(stem, 4, 317) > 0.5 ? Rgb{110, 70, 40} : rgb_scale({96, 140, 70}, 0.8 + 0.3 * y / 128.0);
  return true;
}

// One tile of the strip: every pixel from its picture, or clear.
Rgb game_tile_pixel(int tile, int x, int y) {
  Rgb c = MASK;
  switch (tile) {
    case GT_GRASS: return grass_pixel(x, y);
    case GT_EARTH: return earth_pixel(x, y);
    case GT_ROCK: return rock_pixel(x, y);
    case GT_BRICK: return brick_pixel(x, y);
    case GT_PLANK: return plank_pixel(x, y, &c) ? c : MASK;
    case GT_CRYSTAL_A: case GT_CRYSTAL_B: return crystal_pixel(x, y, tile == GT_CRYSTAL_B, &c) ? c : MASK;
    case GT_FLOWER_A: case GT_FLOWER_B: return flower_pixel(x, y, tile == GT_FLOWER_B, &c) ? c : MASK;
    case GT_BUSH: return bush_pixel(x, y, &c) ? c : MASK;
    case GT_TRUNK: return trunk_pixel(x, y, &c) ? c : MASK;
    case GT_CANOPY: return canopy_pixel(x, y, &c) ? c : MASK;
    case GT_FENCE: return fence_pixel(x, y, &c) ? c : MASK;
    case GT_TORCH_A: case GT_TORCH_B: return torch_pixel(x, y, tile == GT_TORCH_B, &c) ? c : MASK;
    case GT_BEETLE_A: case GT_BEETLE_B: return beetle_pixel(x, y, tile == GT_BEETLE_B, &c) ? c : MASK;
    case GT_PLATFORM: return platform_pixel(x, y, &c) ? c : MASK;
    case GT_KEY: return key_pixel(x, y, &c) ? c : MASK;
    case GT_GATE: return gate_pixel(x, y, &c) ? c : MASK;
    case GT_TUFT: return tuft_pixel(x, y, &c) ? c : MASK;
    case GT_SIGN: return sign_pixel(x, y, &c) ? c : MASK;
    case GT_REEDS: return reeds_pixel(x, y, &c) ? c : MASK;
    default: return MASK;
  }
}

// Shapes standing free in their square get a dark outline.
bool outlined(int tile) { return tile >= GT_CRYSTAL_A && tile != GT_BRICK; }

}  // namespace

bool write_game_tiles(const std::string& path) {
  BITMAP* strip = create_canvas(MEDIA_TILE * GT_COUNT, MEDIA_TILE, MASK);
  if (!strip) return save_png_picture(nullptr, path);
  for (int tile = 1; tile < GT_COUNT; tile++) {
    BITMAP* square = create_canvas(MEDIA_TILE, MEDIA_TILE, MASK);
    for (int y = 0; y < MEDIA_TILE; y++)
      for (int x = 0; x < MEDIA_TILE; x++) put_rgb(square, x, y, game_tile_pixel(tile, x, y));
    if (outlined(tile)) outline_shape(square, {30, 26, 34});
    blit(square, strip, 0, 0, tile * MEDIA_TILE, 0, MEDIA_TILE, MEDIA_TILE);
    destroy_bitmap(square);
  }
  return save_png_picture(strip, path);
}

// A day sky, 640 x 480, repeating sideways: a gradient from deep to pale
// blue with soft clouds in its upper half.
bool write_game_sky(const std::string& path) {
  BITMAP* sky = create_canvas(640, 480, MASK);
  for (int y = 0; y < 480; y++) {
    for (int x = 0; x < 640; x++) {
      Rgb c = rgb_mix({70, 130, 210}, {200, 226, 244}, y / 479.0);
      const double cloud = tiling_fbm(x, y * 2.2, 640, 6, 4, 401) - 0.55 + y / 1600.0;
      if (cloud > 0 && y < 320) c = rgb_mix(c, {250, 250, 252}, cloud * 4 > 1 ? 1 : cloud * 4);
      put_rgb(sky, x, y, c);
    }
  }
  return save_png_picture(sky, path);
}

// Two ranges of hills, 640 x 480, repeating sideways; clear above them. The
// near range fills the picture to its foot, so a chasm shows hills below.
bool write_game_hills(const std::string& path) {
  BITMAP* hills = create_canvas(640, 480, MASK);
  for (int x = 0; x < 640; x++) {
    const double far = 90 + 50 * tiling_fbm(x, 0, 640, 4, 3, 402);
    const double near = 150 + 60 * tiling_fbm(x, 7, 640, 5, 3, 403);
    for (int y = 0; y < 480; y++) {
      if (y >= near) {
        const double depth = (y - near) / 400.0;
        put_rgb(hills, x, y, rgb_scale({84, 140, 86}, 0.85 + 0.25 * tiling_noise(x, y, 640, 40, 404) - depth * 0.4));
      } else if (y >= far) {
        put_rgb(hills, x, y, rgb_mix({120, 160, 170}, {140, 180, 180}, (y - far) / 120.0));
      }
    }
  }
  return save_png_picture(hills, path);
}

// The cave's far wall, 256 x 256, repeating both ways: dark, damp rock.
bool write_game_cave_wall(const std::string& path) {
  BITMAP* wall = create_canvas(256, 256, MASK);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) {
      const double g = tiling_fbm(x, y, 256, 8, 4, 405);
      Rgb c = rgb_scale({46, 44, 60}, 0.6 + 0.7 * g);
      if (g > 0.52 && g < 0.54) c = {30, 60, 70};
      put_rgb(wall, x, y, c);
    }
  return save_png_picture(wall, path);
}
