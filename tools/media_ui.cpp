// The interface media: the menu font, the logo and the loading picture.
#include "media.h"

#include <cmath>
#include <cstdio>

// ---- Font colours. ----
//
// The menu font is a colour font: its glyphs hold palette indices, which
// Allegro looks up in the palette selected at drawing time. In true-colour
// modes that is Allegro's default palette, in 8-bit mode the core palette.
// The font therefore only uses indices whose colour is the same in both: the
// core palette keeps the default palette's colours at those indices.

constexpr int FONT_INK_SHADOW = 114;  // dark amber (112, 56, 0)
constexpr int FONT_INK_EDGE = 16;     // black
static const int FONT_FACE_RAMP[] = {92, 44, 43, 42};  // pale yellow, yellow, amber, orange

bool palette_keeps_default(int index) {
  if (index < 32) return true;  // the EGA colours and the grey ramp
  if (index == FONT_INK_SHADOW) return true;
  for (int face : FONT_FACE_RAMP)
    if (face == index) return true;
  return false;
}

// ---- Menu font: Allegro's 8x8 font doubled to 16x16, amber with a shadow. ----
//
// The grid format of the font grabber: glyph cells of 16x16 separated by
// one-pixel lines of colour 255, sixteen cells per row, characters 32 to 126.

constexpr int FONT_CELL = 16;
constexpr int FONT_FIRST = 32;
constexpr int FONT_LAST = 126;
constexpr int FONT_PER_ROW = 16;
constexpr int FONT_BORDER = 255;

static bool glyph_bit(BITMAP* glyph, int x, int y) {
  if (x < 0 || y < 0 || x >= FONT_CELL || y >= FONT_CELL) return false;
  return getpixel(glyph, x / 2, y / 2) != 0;
}

static int glyph_pixel(BITMAP* glyph, int x, int y) {
  if (glyph_bit(glyph, x, y)) {
    int row = y < 14 ? y : 13;
    return FONT_FACE_RAMP[row * 4 / 14];
  }
  if (glyph_bit(glyph, x - 1, y - 1)) return FONT_INK_SHADOW;
  if (glyph_bit(glyph, x - 1, y) || glyph_bit(glyph, x, y - 1)) return FONT_INK_EDGE;
  return 0;
}

static void paint_glyph(BITMAP* grid, BITMAP* glyph, int ch) {
  int index = ch - FONT_FIRST;
  int left = 1 + (index % FONT_PER_ROW) * (FONT_CELL + 1);
  int top = 1 + (index / FONT_PER_ROW) * (FONT_CELL + 1);
  char text[2] = {static_cast<char>(ch), 0};
  clear_to_color(glyph, 0);
  textout_ex(glyph, font, text, 0, 0, 1, -1);
  for (int y = 0; y < FONT_CELL; y++)
    for (int x = 0; x < FONT_CELL; x++) putpixel(grid, left + x, top + y, glyph_pixel(glyph, x, y));
}

bool write_menu_font(const std::string& path) {
  int count = FONT_LAST - FONT_FIRST + 1;
  int rows = (count + FONT_PER_ROW - 1) / FONT_PER_ROW;
  BITMAP* grid = create_bitmap_ex(8, FONT_PER_ROW * (FONT_CELL + 1) + 1, rows * (FONT_CELL + 1) + 1);
  BITMAP* glyph = create_bitmap_ex(8, 8, 8);
  bool drawn = grid && glyph;
  if (drawn) {
    clear_to_color(grid, FONT_BORDER);
    for (int ch = FONT_FIRST; ch <= FONT_LAST; ch++) paint_glyph(grid, glyph, ch);
  }
  // The grabber keeps the glyphs' indices; the file's own palette is unused.
  PALETTE palette;
  for (int i = 0; i < PAL_SIZE; i++) palette[i] = default_palette[i];
  bool saved = drawn && save_pcx(path.c_str(), grid, palette) == 0;
  if (glyph) destroy_bitmap(glyph);
  if (grid) destroy_bitmap(grid);
  if (!saved) std::fprintf(stderr, "make_media: could not write %s\n", path.c_str());
  return saved;
}

// ---- Outlined title text. ----

// Draws gradient text with a dark outline `rings` pixels thick onto any
// background: the text is drawn alone, outlined, then laid over.
static void draw_outlined_text(BITMAP* bmp, const char* text, int x, int y, int scale, Rgb top,
                               Rgb bottom, Rgb inner_ink, Rgb outer_ink) {
  const int pad = 2;
  int w = gradient_text_width(text, scale) + 2 * pad;
  int h = text_height(font) * scale + 2 * pad;
  BITMAP* layer = create_canvas(w, h, RGB_MASK);
  if (!layer) return;
  draw_gradient_text(layer, text, pad, pad, scale, top, bottom);
  outline_shape(layer, inner_ink);
  outline_shape(layer, outer_ink);
  masked_blit(layer, bmp, 0, 0, x - pad, y - pad, w, h);
  destroy_bitmap(layer);
}

static const Rgb GOLD_TOP = {255, 246, 170};
static const Rgb GOLD_BOTTOM = {232, 108, 26};
static const Rgb SILVER_TOP = {236, 242, 255};
static const Rgb SILVER_BOTTOM = {112, 136, 196};
static const Rgb DARK_AMBER = {110, 48, 14};
static const Rgb INK = {24, 16, 28};

// ---- Logo: "Pellix" over a spaced-out "ENGINE", 200x80. ----

static void draw_spaced_text(BITMAP* bmp, const char* text, int x, int y, int scale, int advance) {
  for (int i = 0; text[i]; i++) {
    char letter[2] = {text[i], 0};
    draw_outlined_text(bmp, letter, x + i * advance, y, scale, SILVER_TOP, SILVER_BOTTOM,
                       {40, 48, 90}, INK);
  }
}

static void draw_gold_bar(BITMAP* bmp, int x1, int x2, int y) {
  for (int x = x1; x <= x2; x++) {
    put_rgb(bmp, x, y, GOLD_TOP);
    put_rgb(bmp, x, y + 1, GOLD_BOTTOM);
  }
}

bool write_logo(const std::string& path) {
  const int w = 200, h = 80;
  BITMAP* bmp = create_canvas(w, h, RGB_MASK);
  if (!bmp) return save_picture(bmp, path);
  const char* title = "Pellix";
  // The 8x8 glyphs leave their last column empty, hence the +2 to centre.
  draw_outlined_text(bmp, title, (w - gradient_text_width(title, 4)) / 2 + 2, 10, 4, GOLD_TOP,
                     GOLD_BOTTOM, DARK_AMBER, INK);
  const int advance = 20;
  int engine_w = 5 * advance + 14;
  int engine_x = (w - engine_w) / 2;
  draw_spaced_text(bmp, "ENGINE", engine_x, 52, 2, advance);
  BITMAP* bars = create_canvas(w, h, RGB_MASK);
  if (bars) {
    draw_gold_bar(bars, 8, engine_x - 10, 58);
    draw_gold_bar(bars, engine_x + engine_w + 8, w - 9, 58);
    outline_shape(bars, INK);
    masked_blit(bars, bmp, 0, 0, 0, 0, w, h);
    destroy_bitmap(bars);
  }
  return save_picture(bmp, path);
}

// ---- Loading picture: a framed panel with a progress bar, 320x120. ----

static bool outside_rounded_box(int x, int y, int w, int h, int radius) {
  int cx = x < radius ? radius : (x >= w - radius ? w - 1 - radius : x);
  int cy = y < radius ? radius : (y >= h - radius ? h - 1 - radius : y);
  int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy > radius * radius;
}

static void paint_panel(BITMAP* bmp) {
  const int w = bmp->w, h = bmp->h, radius = 10;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      if (outside_rounded_box(x, y, w, h, radius)) continue;
      Rgb c = rgb_mix({34, 30, 74}, {12, 12, 32}, y / static_cast<double>(h - 1));
      if (hash_unit(x, y, 701) > 0.994) c = {150, 160, 220};
      if (outside_rounded_box(x - 3, y - 3, w - 6, h - 6, radius - 3) || x < 3 || y < 3 ||
          x >= w - 3 || y >= h - 3)
        c = rgb_mix({236, 190, 92}, {150, 86, 30}, y / static_cast<double>(h - 1));
      put_rgb(bmp, x, y, c);
    }
  }
  rim_light_shape(bmp, 1.25, 0.6);
}

static void paint_progress_bar(BITMAP* bmp, int x, int y, int segments, int filled) {
  const int seg_w = 18, gap = 2, seg_h = 12;
  int bar_w = segments * (seg_w + gap) + gap;
  rectfill(bmp, x - 1, y - 1, x + bar_w, y + seg_h + 2 * gap, makecol_depth(MEDIA_DEPTH, 90, 80, 120));
  rectfill(bmp, x, y, x + bar_w - 1, y + seg_h + 2 * gap - 1, makecol_depth(MEDIA_DEPTH, 8, 8, 20));
  for (int s = 0; s < segments; s++) {
    int sx = x + gap + s * (seg_w + gap);
    for (int py = 0; py < seg_h; py++) {
      for (int px = 0; px < seg_w; px++) {
        Rgb c = s < filled ? rgb_mix(GOLD_TOP, GOLD_BOTTOM, py / static_cast<double>(seg_h - 1))
                           : Rgb{40, 40, 76};
        if (py == 0 || px == 0) c = rgb_scale(c, 1.2);
        if (py == seg_h - 1 || px == seg_w - 1) c = rgb_scale(c, 0.7);
        put_rgb(bmp, sx + px, y + gap + py, c);
      }
    }
  }
}

static void paint_ground(BITMAP* bmp, int x1, int x2, int y) {
  static const Rgb BLOCKS[3] = {{104, 112, 132}, {160, 80, 52}, {96, 122, 136}};
  for (int x = x1, n = 0; x + 15 <= x2; x += 16, n++) {
    Rgb base = BLOCKS[n % 7 == 3 ? 1 : (n % 5 == 2 ? 2 : 0)];
    for (int py = 0; py < 14; py++)
      for (int px = 0; px < 16; px++) {
        double f = 0.9 + 0.2 * hash_unit(x + px, y + py, 702);
        if (py < 2 || px < 2) f *= 1.3;
        if (py > 11 || px > 13) f *= 0.65;
        put_rgb(bmp, x + px, y + py, rgb_scale(base, f));
      }
  }
}

bool write_loading_picture(const std::string& path) {
  const int w = 320, h = 120;
  BITMAP* bmp = create_canvas(w, h, RGB_MASK);
  if (!bmp) return save_picture(bmp, path);
  paint_panel(bmp);
  const char* title = "LOADING ZONE...";
  draw_outlined_text(bmp, title, (w - gradient_text_width(title, 2)) / 2 + 1, 20, 2,
                     SILVER_TOP, SILVER_BOTTOM, {40, 48, 90}, INK);
  paint_progress_bar(bmp, 39, 52, 12, 7);
  paint_ground(bmp, 24, 295, 88);
  return save_picture(bmp, path);
}
