// The actor pictures: the shot bolt, the spark, the walker and the blob
// texture, each on a magenta (transparent) background.
#include "media.h"

#include <cmath>

static const Rgb INK = {28, 22, 36};

// Allegro's drawing primitives take a packed colour number; packing it for MEDIA_DEPTH explicitly
// makes the result independent of any screen mode, so it suits only bitmaps of that depth.
static int col(Rgb c) { return makecol_depth(MEDIA_DEPTH, c.r, c.g, c.b); }

// ---- Shot: a glowing bolt flying to the right, 60x20. ----

// Half thickness of the bolt at column x: a long tapering tail ending in a
// round head near the right edge.
static double bolt_half_height(double x) {
  // The tail meets the round head at x = 45.25, where the circle gives about 7.36 and the tail 8.5
  // * 0.87 = 7.40, so the join shows no step.
  const double head_x = 49.5, head_r = 8.5;
  if (x >= head_x - head_r * 0.5) {
    double dx = x - head_x;
    return dx * dx >= head_r * head_r ? 0 : std::sqrt(head_r * head_r - dx * dx);
  }
  // The cut below 1 keeps pow from a negative base, which with a fractional exponent would give
  // NaN.
  return x < 1 ? 0 : head_r * std::pow((x - 1) / (head_x - head_r * 0.5 - 1), 0.7) * 0.87;
}

static Rgb bolt_colour(double depth, double along) {
  // depth 0 at the core, 1 at the rim; along 0 at the tail, 1 at the head.
  Rgb rim = rgb_mix({20, 60, 200}, {40, 130, 255}, along);
  Rgb mid = {90, 220, 255};
  Rgb core = {250, 255, 255};
  // Both halves of the ramp give mid at depth 0.4, so the colour runs on without a seam.
  Rgb c = depth < 0.4 ? rgb_mix(core, mid, depth / 0.4) : rgb_mix(mid, rim, (depth - 0.4) / 0.6);
  return rgb_scale(c, 0.55 + 0.45 * along);
}

bool write_shot(const std::string& path) {
  const int w = 60, h = 20;
  BITMAP* bmp = create_canvas(w, h, RGB_MASK);
  if (!bmp) return save_picture(bmp, path);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      double half = bolt_half_height(x + 0.5);
      double dy = std::fabs(y + 0.5 - h / 2.0);
      // Skipping a zero half height also protects the division by half below.
      if (half <= 0 || dy > half) continue;
      put_rgb(bmp, x, y, bolt_colour(dy / half, (x + 0.5) / w));
    }
  }
  // Loose sparkles trailing the bolt.
  for (uint32_t i = 0; i < 7; i++) {
    int x = 2 + static_cast<int>(hash_unit(i, 1, 501) * 30);
    int y = 2 + static_cast<int>(hash_unit(i, 2, 501) * 15);
    // Sparkles land only on transparent pixels, so they never overwrite the bolt or each other.
    if (is_mask_pixel(bmp, x, y)) put_rgb(bmp, x, y, {150, 230, 255});
  }
  return save_picture(bmp, path);
}

// ---- Spark: a soft round 8x8 particle, light so that tinting shows. ----

bool write_spark(const std::string& path) {
  const int size = 8;
  BITMAP* bmp = create_canvas(size, size, RGB_MASK);
  if (!bmp) return save_picture(bmp, path);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      double dx = x - 3.5, dy = y - 3.5;
      // Dividing by 3.8 rounds the square: the corner pixel is 4.95 from the centre, giving 1.30,
      // and is skipped, while pixel (1, 1) gives 0.93 and is painted.
      double d = std::sqrt(dx * dx + dy * dy) / 3.8;
      if (d > 1.0) continue;
      put_rgb(bmp, x, y, rgb_mix({255, 255, 255}, {176, 196, 214}, d * d));
    }
  }
  return save_picture(bmp, path);
}

// ---- Walker: the hero, 32x64, facing right. ----

static const Rgb SKIN = {240, 188, 148};
static const Rgb JACKET = {226, 116, 42};
static const Rgb TROUSERS = {58, 82, 156};
static const Rgb BOOTS = {92, 58, 38};
static const Rgb CAP = {44, 156, 168};
static const Rgb SCARF = {204, 44, 60};

// The far leg comes first in darker shades, so that the near leg and boot cover it where they
// overlap.
static void paint_walker_legs(BITMAP* bmp) {
  rectfill(bmp, 10, 43, 15, 55, col(rgb_scale(TROUSERS, 0.75)));
  rectfill(bmp, 11, 55, 16, 61, col(rgb_scale(BOOTS, 0.75)));
  ellipsefill(bmp, 16, 59, 3, 2, col(rgb_scale(BOOTS, 0.75)));
  rectfill(bmp, 16, 43, 21, 55, col(TROUSERS));
  rectfill(bmp, 16, 55, 22, 61, col(BOOTS));
  ellipsefill(bmp, 22, 59, 3, 2, col(BOOTS));
  hline(bmp, 16, 61, 25, col(rgb_scale(BOOTS, 0.5)));
  vline(bmp, 16, 45, 54, col(rgb_scale(TROUSERS, 0.6)));
}

static void paint_walker_body(BITMAP* bmp) {
  // The scarf tail flutters behind, to the left.
  triangle(bmp, 13, 23, 13, 28, 5, 29, col(rgb_scale(SCARF, 0.8)));
  // The jacket hides the root of the scarf tail and covers the trousers' top row, 43, so the legs
  // must already be painted.
  rectfill(bmp, 9, 26, 22, 43, col(JACKET));
  rectfill(bmp, 9, 26, 11, 43, col(rgb_scale(JACKET, 0.82)));
  rectfill(bmp, 9, 40, 22, 42, col({64, 42, 30}));
  rectfill(bmp, 11, 40, 13, 42, col({236, 204, 80}));
  // The near arm swings slightly forward, the hand ahead of the belt.
  int arm[8] = {14, 27, 19, 27, 22, 37, 18, 38};
  polygon(bmp, 4, arm, col(rgb_scale(JACKET, 0.86)));
  line(bmp, 19, 28, 22, 37, col(rgb_scale(JACKET, 0.62)));
  circlefill(bmp, 21, 39, 2, col(SKIN));
  rectfill(bmp, 12, 22, 21, 26, col(SCARF));
  hline(bmp, 12, 24, 21, col(rgb_scale(SCARF, 0.75)));
}

static void paint_walker_head(BITMAP* bmp) {
  const Rgb hair = {92, 52, 34};
  circlefill(bmp, 17, 15, 7, col(SKIN));
  ellipsefill(bmp, 11, 14, 3, 5, col(hair));
  putpixel(bmp, 14, 16, col(rgb_scale(SKIN, 0.8)));  // ear
  // The cap is a disc of radius 8 around (17, 11), cut flat below row 10; coming after the face
  // and hair, it covers their tops.
  for (int y = 2; y <= 10; y++)
    for (int x = 8; x <= 26; x++)
      if ((x - 17) * (x - 17) + (y - 11) * (y - 11) <= 64) putpixel(bmp, x, y, col(CAP));
  rectfill(bmp, 9, 10, 24, 10, col(rgb_scale(CAP, 0.7)));
  rectfill(bmp, 21, 9, 28, 10, col(rgb_scale(CAP, 0.85)));  // visor
  hline(bmp, 21, 11, 27, col(rgb_scale(SKIN, 0.7)));       // its shadow
  putpixel(bmp, 14, 5, col({170, 234, 240}));
  rectfill(bmp, 20, 13, 21, 15, col({250, 250, 250}));
  // This overwrites the right column of the white, leaving white only at column 20, so the eye
  // looks ahead.
  rectfill(bmp, 21, 13, 21, 15, col({30, 30, 56}));
  putpixel(bmp, 25, 16, col(SKIN));                         // nose
  hline(bmp, 21, 19, 22, col(rgb_scale(SKIN, 0.7)));
}

bool write_walker(const std::string& path) {
  BITMAP* bmp = create_canvas(32, 64, RGB_MASK);
  if (!bmp) return save_picture(bmp, path);
  paint_walker_legs(bmp);
  paint_walker_body(bmp);
  paint_walker_head(bmp);
  // Shading has to precede the outline: it looks for transparent neighbours, which the outline
  // would fill, and the ink would then be shaded in place of the figure's edge.
  rim_light_shape(bmp, 1.18, 0.72);
  outline_shape(bmp, INK);
  return save_picture(bmp, path);
}

// ---- Blob: a 256x256 slime with cells and bubbles, lit from the upper left. ----

static const double BLOB_CENTRE = 127.5;

// Whole multiples of the angle make the contour close without a jump. The waves add at most 18, so
// the radius stays within 88 to 124 and leaves room for the outline inside the 256-pixel canvas.
static double blob_radius(double angle) {
  return 106 + 9 * std::sin(3 * angle + 0.5) + 6 * std::sin(5 * angle + 1.3) +
         3 * std::sin(8 * angle + 2.1);
}

// Treats the blob as a dome whose surface normal tips outwards towards the rim. As y grows
// downwards, the negative weights brighten the upper left. The weights have a length of about 1,
// so the result stays within 0 to 1; the flat centre gets 0.70.
static double blob_light(double dx, double dy, double r) {
  double nx = dx / r, ny = dy / r;
  double nz2 = 1 - nx * nx - ny * ny;
  double nz = nz2 > 0 ? std::sqrt(nz2) : 0;
  double diffuse = -0.45 * nx - 0.55 * ny + 0.70 * nz;
  return diffuse < 0 ? 0 : diffuse;
}

// The signed distance to the contour goes out through edge even for pixels outside, where it is
// negative; write_blob relies on that to leave them transparent.
static Rgb blob_pixel(int x, int y, double* edge) {
  double dx = x - BLOB_CENTRE, dy = y - BLOB_CENTRE;
  double d = std::sqrt(dx * dx + dy * dy);
  double r = blob_radius(std::atan2(dy, dx));
  *edge = r - d;
  if (d > r) return RGB_MASK;
  double light = blob_light(dx, dy, r);
  double cells = tiling_fbm(x, y, 256, 8, 3, 601);
  Rgb c = rgb_mix({22, 84, 46}, {110, 214, 104}, 0.25 + 0.75 * light);
  // The blend starts from zero at the threshold, so cell borders fade in softly; a noise value of
  // 0.8 gives 0.4.
  if (cells > 0.6) c = rgb_mix(c, {30, 110, 80}, (cells - 0.6) * 2.0);
  double gloss_x = dx + 40, gloss_y = dy + 46;
  double gloss = std::exp(-(gloss_x * gloss_x + gloss_y * gloss_y) / 500.0);
  c = rgb_mix(c, {236, 255, 230}, gloss * 0.85);
  if (*edge < 3) c = rgb_scale(c, 0.55);
  return c;
}

// Tints what is already there, so overlapping bubbles build up. The mask test clips a bubble at
// the blob's contour; r must not be zero, because the distance is divided by it.
static void paint_bubble(BITMAP* bmp, int cx, int cy, int r) {
  for (int y = cy - r; y <= cy + r; y++) {
    for (int x = cx - r; x <= cx + r; x++) {
      double d = std::hypot(x - cx, y - cy);
      if (d > r || is_mask_pixel(bmp, x, y)) continue;
      Rgb under = get_rgb(bmp, x, y);
      double rim = d / r;
      Rgb c = rgb_mix(rgb_mix(under, {170, 240, 170}, 0.35), {220, 255, 220}, rim > 0.75 ? 0.5 : 0);
      put_rgb(bmp, x, y, c);
    }
  }
  put_rgb(bmp, cx - r / 2, cy - r / 2, {250, 255, 250});
}

bool write_blob(const std::string& path) {
  const int size = 256;
  BITMAP* bmp = create_canvas(size, size, RGB_MASK);
  if (!bmp) return save_picture(bmp, path);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      double edge;
      Rgb c = blob_pixel(x, y, &edge);
      if (edge >= 0) put_rgb(bmp, x, y, c);
    }
  }
  // For hash values from 0 to 1 the centres lie 20 to 80 pixels out, so large bubbles can reach
  // past the narrowest parts of the contour.
  for (uint32_t i = 0; i < 9; i++) {
    double angle = hash_unit(i, 1, 602) * 6.2832;
    double reach = 20 + 60 * hash_unit(i, 2, 602);
    int r = 4 + static_cast<int>(hash_unit(i, 3, 602) * 9);
    paint_bubble(bmp, static_cast<int>(BLOB_CENTRE + reach * std::cos(angle)),
                 static_cast<int>(BLOB_CENTRE + reach * std::sin(angle)), r);
  }
  // Outlining last keeps bubbles from tinting the border, since paint_bubble would no longer see
  // those pixels as transparent.
  outline_shape(bmp, {12, 40, 22});
  return save_picture(bmp, path);
}
