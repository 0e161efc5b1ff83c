// Glyphs drawn as Allegro 4.4's draw_glyph draws them: the same glyph
// lookup (the font's ranges, then the missing-glyph character), the same
// vertical centring and clipping, one bit of the glyph's rows a pixel (set:
// the colour; clear: the background, or nothing when it is negative).
#include "render/glyph_text.h"

#include <allegro/internal/aintern.h>

#include <cstdint>

#include "render/pixel_rows.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The part of a glyph that lands inside the clipping rectangle.
struct GlyphArea {
  const unsigned char* data;  // first byte of the first row drawn
  int x, y, w, h;
  int lgap;    // bits of the first byte left of the drawn part
  int stride;  // bytes of one glyph row
};

static bool clip_glyph(const BITMAP* bmp, const FONT_GLYPH* g, int x, int y, GlyphArea* a) {
  a->data = g->dat;
  a->w = g->w;
  a->h = g->h;
  a->stride = (g->w + 7) / 8;
  a->lgap = 0;
  if (y < bmp->ct) {
    int d = bmp->ct - y;
    a->h -= d;
    if (a->h <= 0) return false;
    a->data += d * a->stride;
    y = bmp->ct;
  }
  if (y + a->h >= bmp->cb) {
    a->h = bmp->cb - y;
    if (a->h <= 0) return false;
  }
  if (x < bmp->cl) {
    int d = bmp->cl - x;
    a->w -= d;
    if (a->w <= 0) return false;
    a->data += d / 8;
    a->lgap = d & 7;
    x = bmp->cl;
  }
  if (x + a->w >= bmp->cr) {
    a->w = bmp->cr - x;
    if (a->w <= 0) return false;
  }
  a->x = x;
  a->y = y;
  return true;
}

template <typename Pixel>
static void draw_glyph_bits(BITMAP* bmp, const GlyphArea& a, uint32_t colour, int bg) {
  const unsigned char* data = a.data;
  for (int row = 0; row < a.h; row++) {
    uint8_t* p = bmp->line[a.y + row] + a.x * Pixel::SIZE;
    const unsigned char* bits = data;
    int mask = 0x80 >> a.lgap;
    unsigned char d = *bits++;
    for (int j = 0;;) {
      if (d & mask) Pixel::put(p, colour);
      else if (bg >= 0) Pixel::put(p, static_cast<uint32_t>(bg));
      if (++j == a.w) break;  // before the next byte: the row may end with it
      mask >>= 1;
      if (!mask) {
        mask = 0x80;
        d = *bits++;
      }
      p += Pixel::SIZE;
    }
    data += a.stride;
  }
}

#ifdef __SSE2__
// A whole opaque glyph eight pixels wide: each row byte becomes eight
// pixels in one or two stores.
static bool draw_glyph_rows(BITMAP* bmp, const GlyphArea& a, int depth, uint32_t colour, int bg) {
  if (bg < 0 || a.w != 8 || a.lgap != 0 || (depth != 15 && depth != 16 && depth != 32)) return false;
  if (depth == 32) {
    const __m128i high = _mm_setr_epi32(0x80, 0x40, 0x20, 0x10), low = _mm_setr_epi32(8, 4, 2, 1);
    const __m128i fg = _mm_set1_epi32(static_cast<int>(colour)), back = _mm_set1_epi32(bg);
    for (int row = 0; row < a.h; row++) {
      __m128i d = _mm_set1_epi32(a.data[row * a.stride]);
      uint8_t* p = bmp->line[a.y + row] + a.x * 4;
      __m128i on_high = _mm_cmpeq_epi32(_mm_and_si128(d, high), high);
      __m128i on_low = _mm_cmpeq_epi32(_mm_and_si128(d, low), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), select_bits(on_high, fg, back));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), select_bits(on_low, fg, back));
    }
    return true;
  }
  const __m128i bits = _mm_setr_epi16(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
  const __m128i fg = _mm_set1_epi16(static_cast<short>(colour)), back = _mm_set1_epi16(static_cast<short>(bg));
  for (int row = 0; row < a.h; row++) {
    __m128i d = _mm_set1_epi16(a.data[row * a.stride]);
    __m128i on = _mm_cmpeq_epi16(_mm_and_si128(d, bits), bits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bmp->line[a.y + row] + a.x * 2), select_bits(on, fg, back));
  }
  return true;
}
#endif

static void draw_glyph(BITMAP* bmp, const FONT_GLYPH* g, int x, int y, int depth, uint32_t colour, int bg) {
  GlyphArea a;
  if (!clip_glyph(bmp, g, x, y, &a)) return;
#ifdef __SSE2__
  if (draw_glyph_rows(bmp, a, depth, colour, bg)) return;
#endif
  switch (depth) {
    case 8: draw_glyph_bits<Pixel8>(bmp, a, colour, bg); break;
    case 24: draw_glyph_bits<Pixel24>(bmp, a, colour, bg); break;
    case 32: draw_glyph_bits<Pixel32>(bmp, a, colour, bg); break;
    default: draw_glyph_bits<Pixel16>(bmp, a, colour, bg); break;
  }
}

static bool is_plain_ascii(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p >= 0x80) return false;
  }
  return true;
}

static bool text_is_drawn_here(BITMAP* bmp, const FONT* f, const char* text) {
  int format = get_uformat();
  int depth = bitmap_color_depth(bmp);
  bool known_depth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return f->vtable == font_vtable_mono && is_memory_bitmap(bmp) && bmp->clip && known_depth &&
         (format == U_UTF8 || format == U_ASCII) && is_plain_ascii(text);
}

void draw_text(BITMAP* bmp, const FONT* f, const char* text, int x, int y, int colour, int bg) {
  if (!text_is_drawn_here(bmp, f, text)) {
    textout_ex(bmp, f, text, x, y, colour, bg);
    return;
  }
  int depth = bitmap_color_depth(bmp);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    const FONT_GLYPH* g = _mono_find_glyph(f, *p);
    if (!g) continue;
    draw_glyph(bmp, g, x, y + (f->height - g->h) / 2, depth, static_cast<uint32_t>(colour), bg);
    x += g->w;
  }
}
