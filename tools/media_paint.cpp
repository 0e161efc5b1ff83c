// Painting helpers shared by every picture of the media generator.
#include "media.h"

#include <cmath>
#include <cstdio>
#include <vector>

// Supplies the colour arithmetic, repeatable noise, mask-aware shape effects and saving that the
// picture painters build on. A painter starts from create_canvas, sets pixels with put_rgb and
// ends with save_picture, which also frees the bitmap. Transparency is carried in the pixels
// themselves as the mask colour, so outlining and rim lighting find a shape by looking for it and
// must run after the shape is drawn. Colour results are rounded and clamped to 0..255 per channel,
// which lets callers pass factors above 1.
static int clamp_channel(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<int>(v + 0.5);
}

Rgb rgb_mix(Rgb a, Rgb b, double t) {
  return {clamp_channel(a.r + (b.r - a.r) * t), clamp_channel(a.g + (b.g - a.g) * t),
          clamp_channel(a.b + (b.b - a.b) * t)};
}

Rgb rgb_scale(Rgb c, double factor) {
  return {clamp_channel(c.r * factor), clamp_channel(c.g * factor), clamp_channel(c.b * factor)};
}

static bool same_rgb(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

static Rgb avoid_mask(Rgb c) {
  // A painted pixel must never turn transparent by accident.
  if (same_rgb(c, RGB_MASK)) return {254, 0, 254};
  return c;
}

void put_rgb(BITMAP* bmp, int x, int y, Rgb c) {
  putpixel(bmp, x, y, makecol_depth(MEDIA_DEPTH, c.r, c.g, c.b));
}

Rgb get_rgb(BITMAP* bmp, int x, int y) {
  int p = getpixel(bmp, x, y);
  return {getr_depth(MEDIA_DEPTH, p), getg_depth(MEDIA_DEPTH, p), getb_depth(MEDIA_DEPTH, p)};
}

// Positions outside the bitmap count as transparent, so neighbour tests at the border need no
// special case.
bool is_mask_pixel(BITMAP* bmp, int x, int y) {
  if (x < 0 || y < 0 || x >= bmp->w || y >= bmp->h) return true;
  return getpixel(bmp, x, y) == bitmap_mask_color(bmp);
}

BITMAP* create_canvas(int w, int h, Rgb fill) {
  BITMAP* bmp = create_bitmap_ex(MEDIA_DEPTH, w, h);
  if (bmp) clear_to_color(bmp, makecol_depth(MEDIA_DEPTH, fill.r, fill.g, fill.b));
  return bmp;
}

uint32_t hash_u32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// The hashes are nested, so swapping a and b gives a different value. Both 0 and 1 can be
// returned, so a caller scaling to an index must stay just below the size.
double hash_unit(uint32_t a, uint32_t b, uint32_t seed) {
  uint32_t h = hash_u32(a * 0x9E3779B1u ^ hash_u32(b * 0x85EBCA77u ^ hash_u32(seed)));
  return (h & 0xFFFFFF) / static_cast<double>(0xFFFFFF);
}

static double smooth(double t) { return t * t * (3 - 2 * t); }

// The remainder of a negative number is negative in C++, so n is added before the second
// remainder: -1 with n = 8 gives -1, then 7.
static int wrap_index(int i, int n) { return ((i % n) + n) % n; }

// Blends hashed values at the four corners of a grid cell. Corner indices wrap at cells, which
// makes opposite edges join: with period 128 and 8 cells, x = 120 lies halfway between column 7
// and column 0.
double tiling_noise(double x, double y, int period, int cells, uint32_t seed) {
  double cell = static_cast<double>(period) / cells;
  double fx = x / cell;
  double fy = y / cell;
  int ix = static_cast<int>(std::floor(fx));
  int iy = static_cast<int>(std::floor(fy));
  double tx = smooth(fx - ix);
  double ty = smooth(fy - iy);
  uint32_t x0 = wrap_index(ix, cells), x1 = wrap_index(ix + 1, cells);
  uint32_t y0 = wrap_index(iy, cells), y1 = wrap_index(iy + 1, cells);
  double top = hash_unit(x0, y0, seed) + (hash_unit(x1, y0, seed) - hash_unit(x0, y0, seed)) * tx;
  double bottom =
      hash_unit(x0, y1, seed) + (hash_unit(x1, y1, seed) - hash_unit(x0, y1, seed)) * tx;
  return top + (bottom - top) * ty;
}

// Doubling the cell count per octave keeps every layer periodic over the same period. Dividing by
// the summed weights (1.75 for three octaves) keeps the result in 0..1; octaves must be at least
// 1.
double tiling_fbm(double x, double y, int period, int cells, int octaves, uint32_t seed) {
  double sum = 0, weight = 0, amplitude = 1;
  for (int o = 0; o < octaves; o++) {
    sum += amplitude * tiling_noise(x, y, period, cells << o, seed + 977u * o);
    weight += amplitude;
    amplitude *= 0.5;
  }
  return sum / weight;
}

static std::vector<char> mask_map(BITMAP* bmp) {
  std::vector<char> mask(static_cast<size_t>(bmp->w) * bmp->h);
  for (int y = 0; y < bmp->h; y++)
    for (int x = 0; x < bmp->w; x++) mask[static_cast<size_t>(y) * bmp->w + x] = is_mask_pixel(bmp, x, y);
  return mask;
}

static bool masked_at(const std::vector<char>& mask, BITMAP* bmp, int x, int y) {
  if (x < 0 || y < 0 || x >= bmp->w || y >= bmp->h) return true;
  return mask[static_cast<size_t>(y) * bmp->w + x] != 0;
}

void outline_shape(BITMAP* bmp, Rgb c) {
  // The mask is copied first; otherwise freshly drawn outline pixels would count as shape and the
  // outline would spread along the scan. Each call therefore adds one ring.
  std::vector<char> mask = mask_map(bmp);
  for (int y = 0; y < bmp->h; y++) {
    for (int x = 0; x < bmp->w; x++) {
      if (!masked_at(mask, bmp, x, y)) continue;
      bool touches = !masked_at(mask, bmp, x - 1, y) || !masked_at(mask, bmp, x + 1, y) ||
                     !masked_at(mask, bmp, x, y - 1) || !masked_at(mask, bmp, x, y + 1);
      if (touches) put_rgb(bmp, x, y, avoid_mask(c));
    }
  }
}

void rim_light_shape(BITMAP* bmp, double light, double dark) {
  std::vector<char> mask = mask_map(bmp);
  for (int y = 0; y < bmp->h; y++) {
    for (int x = 0; x < bmp->w; x++) {
      if (masked_at(mask, bmp, x, y)) continue;
      double factor = 1.0;
      if (masked_at(mask, bmp, x - 1, y) || masked_at(mask, bmp, x, y - 1)) factor = light;
      // Tested last, so shadow wins where a pixel has both a lit and a shaded edge.
      if (masked_at(mask, bmp, x + 1, y) || masked_at(mask, bmp, x, y + 1)) factor = dark;
      if (factor != 1.0) put_rgb(bmp, x, y, avoid_mask(rgb_scale(get_rgb(bmp, x, y), factor)));
    }
  }
}

int gradient_text_width(const char* text, int scale) { return text_length(font, text) * scale; }

void draw_gradient_text(BITMAP* bmp, const char* text, int x, int y, int scale, Rgb top,
                        Rgb bottom) {
  int w = text_length(font, text);
  int h = text_height(font);
  BITMAP* glyphs = create_bitmap_ex(8, w, h);
  if (!glyphs) return;
  clear_to_color(glyphs, 0);
  textout_ex(glyphs, font, text, 0, 0, 1, -1);
  // The glyph bodies fill the upper seven rows; descenders take the eighth.
  int body_rows = (h - 1) * scale;
  for (int gy = 0; gy < h; gy++) {
    for (int gx = 0; gx < w; gx++) {
      if (!getpixel(glyphs, gx, gy)) continue;
      for (int sy = 0; sy < scale; sy++) {
        int row = gy * scale + sy;
        // With an 8-row font at scale 4, rows 0 to 27 run from t = 0 to 1 and rows 28 to 31 stay
        // at the bottom colour.
        double t = row >= body_rows ? 1.0 : row / static_cast<double>(body_rows - 1);
        Rgb c = avoid_mask(rgb_mix(top, bottom, t));
        for (int sx = 0; sx < scale; sx++) put_rgb(bmp, x + gx * scale + sx, y + row, c);
      }
    }
  }
  destroy_bitmap(glyphs);
}

// Takes ownership of the bitmap and destroys it even when writing fails. Null is reported as a
// failure, so callers may pass on a failed create_canvas result.
bool save_picture(BITMAP* bmp, const std::string& path) {
  if (!bmp) {
    std::fprintf(stderr, "make_media: out of memory while drawing %s\n", path.c_str());
    return false;
  }
  PALETTE palette;
  for (int i = 0; i < PAL_SIZE; i++) palette[i] = default_palette[i];
  int failed = save_bitmap(path.c_str(), bmp, palette);
  destroy_bitmap(bmp);
  if (failed) {
    std::fprintf(stderr, "make_media: could not write %s\n", path.c_str());
    return false;
  }
  return true;
}
