// Masked, affine-textured quads scanned as Allegro 4.4's polygon3d scans
// them: the same edge set-up in 16.16 (Allegro's own fixmul, fixdiv and
// fixceil), the same walk down the edge list, the same per-span deltas and
// clipping, and the same texel addressing. Only the scanline differs: the
// lit one computes the trans blend inline instead of calling the blender
// through a pointer for every pixel, with Allegro's unsigned long
// arithmetic, and a span lit by one light goes four, eight, sixteen or
// thirty-two pixels at a time (SSE2, or AVX2 or AVX-512 when the processor
// has it, texels gathered by their indices).
#include "render/textured_quad.h"

#include <allegro/internal/aintern.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define QUAD_AVX2 1
#define QUAD_AVX2_KERNEL __attribute__((target("avx2")))
#define QUAD_AVX512_KERNEL __attribute__((target("avx512f,avx512bw")))
#include <immintrin.h>
#endif

#include "core/fixmath.h"
#include "render/blend_passes.h"
#include "render/pixel_rows.h"

// Values interpolated along an edge, or across one span.
struct QuadSample {
  fixed32 u, du, v, dv, c, dc;
};

struct QuadEdge {
  int top, bottom;  // first and last scanline
  fixed32 x, dx;
  QuadSample dat;
  QuadEdge* prev;
  QuadEdge* next;
};

// The texture as Allegro's filler reads it: rows of 2^row_bits pixels from
// line[0], u wrapping at the width and v at the height.
struct QuadTexture {
  const uint8_t* base;
  int umask;
  int vmask;
  int vshift;
  uint32_t mask;
};

struct QuadPass {
  BITMAP* bmp;
  QuadTexture texture;
  bool lit;
  uint32_t colour;  // the blender colour the light fades toward
  int depth;
};

// ---------------------------------------------------------------------------
// Pixels and the trans blender, by depth

struct QuadPixel32 : Pixel32 {
  static uint64_t strength(uint64_t n) { return trans_strength(32, n); }
  static uint32_t blend(uint32_t x, uint32_t y, uint64_t n) { return trans24_pixel(x, y, n); }
};
struct QuadPixel24 : Pixel24 {
  static uint64_t strength(uint64_t n) { return trans_strength(24, n); }
  static uint32_t blend(uint32_t x, uint32_t y, uint64_t n) { return trans24_pixel(x, y, n); }
};
template <uint64_t SPREAD>
struct QuadPixel16 : Pixel16 {
  static uint64_t strength(uint64_t n) { return trans_strength(16, n); }
  static uint32_t blend(uint32_t x, uint32_t y, uint64_t n) { return trans16_pixel(x, y, n, SPREAD); }
};
using QuadPixel15 = QuadPixel16<TRANS15_SPREAD>;
using QuadPixel565 = QuadPixel16<TRANS16_SPREAD>;

// The light as the blender receives it: the whole part of c, widened to an
// unsigned long as C widens an int.
static inline uint64_t light_of(fixed32 c) { return static_cast<uint64_t>(static_cast<int64_t>(c >> 16)); }

// LIGHT: 0 plain texels, 1 a light that changes along the span, 2 one light
// for the whole span (the blender's strength worked out once).
template <typename Pixel, int LIGHT>
static void fill_span(uint8_t* d, int w, const QuadSample& s, const QuadTexture& t, uint32_t colour) {
  fixed32 u = s.u, v = s.v, c = s.c;
  const uint64_t strength = Pixel::strength(light_of(c));
  for (int x = w - 1; x >= 0; x--, d += Pixel::SIZE) {
    int texel_index = ((v >> t.vshift) & t.vmask) + ((u >> 16) & t.umask);
    uint32_t texel = Pixel::get(t.base + texel_index * Pixel::SIZE);
    if (texel != t.mask) {
      if (LIGHT == 1) texel = Pixel::blend(texel, colour, Pixel::strength(light_of(c)));
      if (LIGHT == 2) texel = Pixel::blend(texel, colour, strength);
      Pixel::put(d, texel);
    }
    u = wrap_add(u, s.du);
    v = wrap_add(v, s.dv);
    if (LIGHT == 1) c = wrap_add(c, s.dc);
  }
}

// The 32-bit trans blend toward one colour, per channel in a 16-bit lane:
// (x * n + base) / 256 with base = y * (256 - n), where the red lane also
// takes the colour's green byte, as Allegro's packed arithmetic carries it.
// The bases of one pixel's even bytes (blue, red) and of its odd bytes
// (green, the unused byte), each pair as the two 16-bit halves of a word,
// the same for every pixel of the span.
struct Trans32Bases {
  uint32_t even, odd;
};

static Trans32Bases trans32_bases(uint32_t colour, uint32_t n) {
  uint32_t base[4];
  for (int byte = 0; byte < 4; byte++) {
    uint32_t y = (colour >> (8 * byte)) & 0xFF;
    base[byte] = (y * (256 - n) + (byte == 2 ? (colour >> 8) & 0xFF : 0)) & 0xFFFF;
  }
  return {base[0] | base[2] << 16, base[1] | base[3] << 16};
}

// The 15/16-bit trans blend toward one colour, field by field:
// (x * n + base) / 32 with base = y * (32 - n). Blue, green, red.
struct TransFields16 {
  int shift[3];
  uint16_t field_mask[3];
  uint16_t base[3];
};

static TransFields16 trans16_fields(uint32_t colour, uint32_t n, bool six_bit_green) {
  const int bits[3] = {5, six_bit_green ? 6 : 5, 5};
  TransFields16 f = {{0, 5, six_bit_green ? 11 : 10}, {}, {}};
  for (int i = 0; i < 3; i++) {
    f.field_mask[i] = static_cast<uint16_t>((1 << bits[i]) - 1);
    f.base[i] = static_cast<uint16_t>(((colour >> f.shift[i]) & f.field_mask[i]) * (32 - n));
  }
  return f;
}

#ifdef __SSE2__

// u and v of the span's first pixels, one pixel a lane.
static void lane_coordinates(const QuadSample& s, int lanes, int32_t* u, int32_t* v) {
  for (int k = 0; k < lanes; k++) {
    u[k] = wrap_add(s.u, wrap_mul(k, s.du));
    v[k] = wrap_add(s.v, wrap_mul(k, s.dv));
  }
}

// Texel indices N pixels at a time, each lane one pixel further along,
// written once over GCC's vector types: always inlined, they become SSE2,
// AVX2 or AVX-512 instructions in each width's loop. u and v wrap in
// unsigned lanes, as the scalar walk wraps them.
template <int N>
struct TexelLanes {
  typedef int32_t Signed __attribute__((vector_size(4 * N)));
  typedef uint32_t Unsigned __attribute__((vector_size(4 * N)));
};

template <int N>
struct TexelWalk {
  typename TexelLanes<N>::Unsigned u, v, du, dv;
  int vshift, vmask, umask;
};

template <int N>
LANES_INLINE static TexelWalk<N> texel_walk(const QuadSample& s, const QuadTexture& t) {
  int32_t u[N], v[N];
  lane_coordinates(s, N, u, v);
  TexelWalk<N> w;
  std::memcpy(&w.u, u, sizeof u);
  std::memcpy(&w.v, v, sizeof v);
  w.du = typename TexelLanes<N>::Unsigned{} + static_cast<uint32_t>(wrap_mul(N, s.du));
  w.dv = typename TexelLanes<N>::Unsigned{} + static_cast<uint32_t>(wrap_mul(N, s.dv));
  w.vshift = t.vshift;
  w.vmask = t.vmask;
  w.umask = t.umask;
  return w;
}

template <int N>
LANES_INLINE static void next_texel_indices(TexelWalk<N>* w, typename TexelLanes<N>::Signed* index) {
  typedef typename TexelLanes<N>::Signed Signed;
  Signed row = (reinterpret_cast<Signed>(w->v) >> w->vshift) & w->vmask;
  Signed column = (reinterpret_cast<Signed>(w->u) >> 16) & w->umask;
  w->u += w->du;
  w->v += w->dv;
  *index = row + column;
}

// Four indices at a time into out, for loops that read the texels one by one.
static inline void next_texel_indices(TexelWalk<4>* w, int32_t* out) {
  typename TexelLanes<4>::Signed index;
  next_texel_indices(w, &index);
  std::memcpy(out, &index, sizeof index);
}

// The lit blend toward the blender colour for a vector of 32-bit texels,
// written once over GCC's vector types for every width: the even and the
// odd bytes each in 16-bit lanes, the top byte cleared; in place.
template <typename Pixels, typename Words>
LANES_INLINE static void trans32_to_constant(Pixels* pixels, uint16_t strength, const Trans32Bases& b) {
  Words bytes = reinterpret_cast<Words>(*pixels);
  Words even = (bytes & 0x00FF) * strength + reinterpret_cast<Words>(Pixels{} + b.even);
  Words odd = (bytes >> 8) * strength + reinterpret_cast<Words>(Pixels{} + b.odd);
  *pixels = reinterpret_cast<Pixels>((even >> 8) | (odd & 0xFF00)) & 0x00FFFFFF;
}

template <int LIGHT>
static int fill_span_vectors32(uint8_t* d, int w, const QuadSample& s, const QuadTexture& t, uint32_t colour,
                               uint32_t n) {
  const uint32_t* texels = reinterpret_cast<const uint32_t*>(t.base);
  const __m128i mask = _mm_set1_epi32(static_cast<int>(t.mask));
  const Trans32Bases bases = trans32_bases(colour, n);
  TexelWalk<4> walk = texel_walk<4>(s, t);
  alignas(16) int32_t index[4];
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    next_texel_indices(&walk, index);
    __m128i src = _mm_setr_epi32(static_cast<int>(texels[index[0]]), static_cast<int>(texels[index[1]]),
                                 static_cast<int>(texels[index[2]]), static_cast<int>(texels[index[3]]));
    __m128i out = src;
    if (LIGHT == 2) {
      Pixels4 lit = reinterpret_cast<Pixels4>(src);
      trans32_to_constant<Pixels4, Words8>(&lit, static_cast<uint16_t>(n), bases);
      out = reinterpret_cast<__m128i>(lit);
    }
    __m128i* dp = reinterpret_cast<__m128i*>(d + x * 4);
    _mm_storeu_si128(dp, select_bits(_mm_cmpeq_epi32(src, mask), _mm_loadu_si128(dp), out));
  }
  return x;
}

// The lit blend toward the blender colour for a vector of 15/16-bit texels
// (trans16_fields gives each field's place and the colour's share), written
// once over GCC's vector types for every width; in place.

template <typename V>
LANES_INLINE static void trans16_to_constant(V* pixels, uint16_t strength, const TransFields16& f) {
  const V src = *pixels;
  V out = V{};
  for (int i = 0; i < 3; i++) {
    V field = (src >> f.shift[i]) & f.field_mask[i];
    out |= ((field * strength + f.base[i]) >> 5) << f.shift[i];
  }
  *pixels = out;
}

template <int LIGHT>
static int fill_span_vectors16(uint8_t* d, int w, const QuadSample& s, const QuadTexture& t, uint32_t colour,
                               uint32_t n, bool six_bit_green) {
  const uint16_t* texels = reinterpret_cast<const uint16_t*>(t.base);
  const __m128i mask = _mm_set1_epi16(static_cast<short>(t.mask));
  const TransFields16 fields = trans16_fields(colour, n, six_bit_green);
  TexelWalk<4> walk = texel_walk<4>(s, t);
  alignas(16) int32_t index[8];
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    next_texel_indices(&walk, index);
    next_texel_indices(&walk, index + 4);
    __m128i src = _mm_setr_epi16(
        static_cast<short>(texels[index[0]]), static_cast<short>(texels[index[1]]),
        static_cast<short>(texels[index[2]]), static_cast<short>(texels[index[3]]),
        static_cast<short>(texels[index[4]]), static_cast<short>(texels[index[5]]),
        static_cast<short>(texels[index[6]]), static_cast<short>(texels[index[7]]));
    __m128i out = src;
    if (LIGHT == 2) {
      Words8 lit = reinterpret_cast<Words8>(src);
      trans16_to_constant(&lit, static_cast<uint16_t>(n), fields);
      out = reinterpret_cast<__m128i>(lit);
    }
    __m128i* dp = reinterpret_cast<__m128i*>(d + x * 2);
    _mm_storeu_si128(dp, select_bits(_mm_cmpeq_epi16(src, mask), _mm_loadu_si128(dp), out));
  }
  return x;
}

#endif  // __SSE2__

#ifdef QUAD_AVX2

// The same eight pixels at a time, the texels gathered in one instruction.
QUAD_AVX2_KERNEL static inline __m256i next_texel_indices8(TexelWalk<8>* w) {
  TexelLanes<8>::Signed index;
  next_texel_indices(w, &index);
  return reinterpret_cast<__m256i>(index);
}

template <int LIGHT>
QUAD_AVX2_KERNEL static int fill_span32_avx2(uint8_t* d, int w, const QuadSample& s, const QuadTexture& t,
                                             uint32_t colour, uint32_t n) {
  const int* texels = reinterpret_cast<const int*>(t.base);
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(t.mask));
  const Trans32Bases bases = trans32_bases(colour, n);
  TexelWalk<8> walk = texel_walk<8>(s, t);
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    __m256i src = _mm256_i32gather_epi32(texels, next_texel_indices8(&walk), 4);
    __m256i out = src;
    if (LIGHT == 2) {
      Pixels8 lit = reinterpret_cast<Pixels8>(src);
      trans32_to_constant<Pixels8, Words16>(&lit, static_cast<uint16_t>(n), bases);
      out = reinterpret_cast<__m256i>(lit);
    }
    __m256i* dp = reinterpret_cast<__m256i*>(d + x * 4);
    _mm256_storeu_si256(dp, _mm256_blendv_epi8(out, _mm256_loadu_si256(dp), _mm256_cmpeq_epi32(src, mask)));
  }
  return x;
}

// Sixteen 16-bit texels: each gathered as the 32-bit word holding it (an
// even pixel count keeps the word inside the texture) and shifted down.
QUAD_AVX2_KERNEL static inline __m256i gather_texels16(const int* words, TexelWalk<8>* walk) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  __m256i halves[2];
  for (__m256i& h : halves) {
    __m256i index = next_texel_indices8(walk);
    __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(index, 1), 4);
    __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(1)), 4);
    h = _mm256_and_si256(_mm256_srlv_epi32(word, shift), low);
  }
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(halves[0], halves[1]), 0xD8);
}

template <int LIGHT>
QUAD_AVX2_KERNEL static int fill_span16_avx2(uint8_t* d, int w, const QuadSample& s, const QuadTexture& t,
                                             uint32_t colour, uint32_t n, bool six_bit_green) {
  const int* words = reinterpret_cast<const int*>(t.base);
  const __m256i mask = _mm256_set1_epi16(static_cast<short>(t.mask));
  const TransFields16 fields = trans16_fields(colour, n, six_bit_green);
  TexelWalk<8> walk = texel_walk<8>(s, t);
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    __m256i src = gather_texels16(words, &walk);
    __m256i out = src;
    if (LIGHT == 2) {
      Words16 lit = reinterpret_cast<Words16>(src);
      trans16_to_constant(&lit, static_cast<uint16_t>(n), fields);
      out = reinterpret_cast<__m256i>(lit);
    }
    __m256i* dp = reinterpret_cast<__m256i*>(d + x * 2);
    _mm256_storeu_si256(dp, _mm256_blendv_epi8(out, _mm256_loadu_si256(dp), _mm256_cmpeq_epi16(src, mask)));
  }
  return x;
}

// Thirty-two 16-bit pixels at a time with AVX-512: sixteen texel words
// gathered in one instruction, only the pixels whose texel is not the mask
// colour stored, and the span's end in a group of fewer lanes. (GCC 12 warns
// of the undefined passthrough of the unmasked shifts, gather and permute;
// the zero-masked forms with every lane set do the same.)
constexpr __mmask16 ALL_LANES16 = 0xFFFF;
constexpr __mmask32 ALL_LANES32 = 0xFFFFFFFF;

QUAD_AVX512_KERNEL static inline __m512i next_texel_indices16(TexelWalk<16>* w) {
  TexelLanes<16>::Signed index;
  next_texel_indices(w, &index);
  return reinterpret_cast<__m512i>(index);
}

// As gather_texels16, for the given lanes (the others read nothing and come
// out 0); packing works within 128-bit lanes, so the packed quarters are put
// back in order.
QUAD_AVX512_KERNEL static inline __m512i gather_texels32(const int* words, TexelWalk<16>* walk, __mmask32 lanes) {
  const __m512i low = _mm512_set1_epi32(0xFFFF);
  __m512i halves[2];
  for (int half = 0; half < 2; half++) {
    __mmask16 taken = static_cast<__mmask16>(lanes >> (16 * half));
    __m512i index = next_texel_indices16(walk);
    __m512i word_index = _mm512_maskz_srli_epi32(ALL_LANES16, index, 1);
    __m512i word = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), taken, word_index, words, 4);
    __m512i shift = _mm512_maskz_slli_epi32(ALL_LANES16, _mm512_and_si512(index, _mm512_set1_epi32(1)), 4);
    halves[half] = _mm512_and_si512(_mm512_maskz_srlv_epi32(ALL_LANES16, word, shift), low);
  }
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  return _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packus_epi32(halves[0], halves[1]));
}

// The whole span: its last group takes only the lanes left.
template <int LIGHT>
QUAD_AVX512_KERNEL static void fill_span16_avx512(uint8_t* d, int w, const QuadSample& s, const QuadTexture& t,
                                                  uint32_t colour, uint32_t n, bool six_bit_green) {
  const int* words = reinterpret_cast<const int*>(t.base);
  const __m512i mask = _mm512_set1_epi16(static_cast<short>(t.mask));
  const TransFields16 fields = trans16_fields(colour, n, six_bit_green);
  TexelWalk<16> walk = texel_walk<16>(s, t);
  for (int x = 0; x < w; x += 32) {
    __mmask32 lanes = w - x >= 32 ? ALL_LANES32 : (1u << (w - x)) - 1;
    __m512i src = gather_texels32(words, &walk, lanes);
    __m512i out = src;
    if (LIGHT == 2) {
      Words32 lit = reinterpret_cast<Words32>(src);
      trans16_to_constant(&lit, static_cast<uint16_t>(n), fields);
      out = reinterpret_cast<__m512i>(lit);
    }
    _mm512_mask_storeu_epi16(d + x * 2, lanes & ~_mm512_cmpeq_epi16_mask(src, mask), out);
  }
}

#endif  // QUAD_AVX2

static QuadSample advanced_sample(const QuadSample& s, int pixels) {
  QuadSample on = s;
  on.u = wrap_add(s.u, wrap_mul(pixels, s.du));
  on.v = wrap_add(s.v, wrap_mul(pixels, s.dv));
  return on;
}

// Whole groups of pixels go through the vector loops; the rest, and 24 bits,
// one at a time. AVX-512 takes a whole 16-bit span, its end in a group of
// fewer lanes.
template <typename Pixel, int LIGHT>
static void fill_span_fast(const QuadPass& pass, uint8_t* d, int w, const QuadSample& s) {
  int done = 0;
#ifdef __SSE2__
  uint64_t strength = Pixel::strength(light_of(s.c));
  // The vector lanes take the strength a light of 0 to 255 gives (at most
  // 256, or 32 at 15/16 bits); any other light stays with the scalar loop.
  bool fits = LIGHT == 0 || strength <= (Pixel::SIZE == 2 ? 32u : 256u);
  uint32_t n = fits ? static_cast<uint32_t>(strength) : 0;
  BlendVectors vectors = fits ? blend_vectors_in_use() : BLEND_VECTORS_PLAIN;
  bool sixteen = pass.depth == 16;
#ifdef QUAD_AVX2
  if (vectors >= BLEND_VECTORS_AVX2 && Pixel::SIZE == 4) {
    done = fill_span32_avx2<LIGHT>(d, w, s, pass.texture, pass.colour, n);
  }
  if (vectors >= BLEND_VECTORS_AVX512 && Pixel::SIZE == 2 && pass.texture.umask > 0) {
    fill_span16_avx512<LIGHT>(d, w, s, pass.texture, pass.colour, n, sixteen);
    return;
  }
  if (vectors >= BLEND_VECTORS_AVX2 && Pixel::SIZE == 2 && pass.texture.umask > 0) {
    done = fill_span16_avx2<LIGHT>(d, w, s, pass.texture, pass.colour, n, sixteen);
  }
#endif
  if (vectors >= BLEND_VECTORS_SSE2) {
    QuadSample rest = advanced_sample(s, done);
    uint8_t* rest_d = d + done * Pixel::SIZE;
    if (Pixel::SIZE == 4) done += fill_span_vectors32<LIGHT>(rest_d, w - done, rest, pass.texture, pass.colour, n);
    if (Pixel::SIZE == 2) {
      done += fill_span_vectors16<LIGHT>(rest_d, w - done, rest, pass.texture, pass.colour, n, sixteen);
    }
  }
#endif
  fill_span<Pixel, LIGHT>(d + done * Pixel::SIZE, w - done, advanced_sample(s, done), pass.texture, pass.colour);
}

template <typename Pixel>
static void fill_span_of(const QuadPass& pass, uint8_t* d, int w, const QuadSample& s) {
  if (!pass.lit) fill_span_fast<Pixel, 0>(pass, d, w, s);
  else if (s.dc != 0) fill_span<Pixel, 1>(d, w, s, pass.texture, pass.colour);
  else fill_span_fast<Pixel, 2>(pass, d, w, s);
}

static void fill_quad_span(const QuadPass& pass, int y, int x, int w, const QuadSample& s) {
  int bytes = (pass.depth + 7) / 8;
  uint8_t* d = pass.bmp->line[y] + x * bytes;
  switch (pass.depth) {
    case 15: fill_span_of<QuadPixel15>(pass, d, w, s); break;
    case 16: fill_span_of<QuadPixel565>(pass, d, w, s); break;
    case 24: fill_span_of<QuadPixel24>(pass, d, w, s); break;
    default: fill_span_of<QuadPixel32>(pass, d, w, s); break;
  }
}

// ---------------------------------------------------------------------------
// Edges and spans

// Moves the interpolated values on by gap (16.16) rows.
static void skip_edge_rows(QuadSample* s, fixed32 gap, bool lit) {
  if (lit) s->c = wrap_add(s->c, fixmul(s->dc, gap));
  s->u = wrap_add(s->u, fixmul(s->du, gap));
  s->v = wrap_add(s->v, fixmul(s->dv, gap));
}

// Sets up the edge from v1 to v2; false when it is horizontal or clipped away.
static bool fill_edge(QuadEdge* edge, const V3D* v1, const V3D* v2, bool lit, const BITMAP* bmp) {
  if (v2->y < v1->y) std::swap(v1, v2);
  edge->top = fixceil(v1->y);
  edge->bottom = fixceil(v2->y) - 1;
  if (edge->bottom < edge->top) return false;
  fixed32 h = wrap_sub(v2->y, v1->y);
  fixed32 step = wrap_sub(fix_from_px(edge->top), v1->y);
  edge->dx = fixdiv(wrap_sub(v2->x, v1->x), h);
  edge->x = wrap_add(v1->x, fixmul(step, edge->dx));
  edge->prev = edge->next = nullptr;
  QuadSample& s = edge->dat;
  if (lit) {
    s.dc = fixdiv(fix_from_px(wrap_sub(v2->c, v1->c)), h);
    s.c = wrap_add(fix_from_px(v1->c), fixmul(step, s.dc));
  }
  s.du = fixdiv(wrap_sub(v2->u, v1->u), h);
  s.dv = fixdiv(wrap_sub(v2->v, v1->v), h);
  s.u = wrap_add(v1->u, fixmul(step, s.du));
  s.v = wrap_add(v1->v, fixmul(step, s.dv));
  if (edge->top < bmp->ct) {
    int gap = bmp->ct - edge->top;
    edge->top = bmp->ct;
    edge->x = wrap_add(edge->x, wrap_mul(gap, edge->dx));
    skip_edge_rows(&s, fix_from_px(gap), lit);
  }
  if (edge->bottom >= bmp->cb) edge->bottom = bmp->cb - 1;
  return edge->bottom >= edge->top;
}

// The values at the span's first pixel and their steps across it; the edges'
// values move on one row.
static QuadSample span_sample(QuadSample* s1, QuadSample* s2, fixed32 step, fixed32 width, bool lit) {
  QuadSample span{};
  if (lit) {
    span.dc = fixdiv(wrap_sub(s2->c, s1->c), width);
    span.c = wrap_add(s1->c, fixmul(step, span.dc));
    s1->c = wrap_add(s1->c, s1->dc);
    s2->c = wrap_add(s2->c, s2->dc);
  }
  span.du = fixdiv(wrap_sub(s2->u, s1->u), width);
  span.dv = fixdiv(wrap_sub(s2->v, s1->v), width);
  span.u = wrap_add(s1->u, fixmul(step, span.du));
  span.v = wrap_add(s1->v, fixmul(step, span.dv));
  s1->u = wrap_add(s1->u, s1->du);
  s2->u = wrap_add(s2->u, s2->du);
  s1->v = wrap_add(s1->v, s1->dv);
  s2->v = wrap_add(s2->v, s2->dv);
  return span;
}

static void skip_span_pixels(QuadSample* s, int gap, bool lit) {
  if (lit) s->c = wrap_add(s->c, wrap_mul(s->dc, gap));
  s->u = wrap_add(s->u, wrap_mul(s->du, gap));
  s->v = wrap_add(s->v, wrap_mul(s->dv, gap));
}

// Scanlines ytop to ybottom between two edges.
static void draw_segment(const QuadPass& pass, int ytop, int ybottom, QuadEdge* e1, QuadEdge* e2) {
  if (e2->x < e1->x || (e1->x == e2->x && e2->dx < e1->dx)) std::swap(e1, e2);
  const BITMAP* bmp = pass.bmp;
  for (int y = ytop; y <= ybottom; y++) {
    int x = fixceil(e1->x);
    int w = fixceil(e2->x) - x;
    fixed32 step = wrap_sub(fix_from_px(x), e1->x);
    fixed32 width = wrap_sub(e2->x, e1->x);
    // A zero width would divide by zero; the edges still move on, w is 0.
    if (width == 0) width = -FIX_ONE;
    QuadSample span = span_sample(&e1->dat, &e2->dat, step, width, pass.lit);
    if (x < bmp->cl) {
      int gap = bmp->cl - x;
      x = bmp->cl;
      w -= gap;
      skip_span_pixels(&span, gap, pass.lit);
    }
    if (x + w > bmp->cr) w = bmp->cr - x;
    if (w > 0) fill_quad_span(pass, y, x, w, span);
    e1->x = wrap_add(e1->x, e1->dx);
    e2->x = wrap_add(e2->x, e2->dx);
  }
}

// Walks down both sides of the edge ring from the top edge.
static void scan_edges(const QuadPass& pass, int top, int bottom, QuadEdge* left_edge) {
  if (left_edge->prev != left_edge->next && left_edge->prev->top == top) left_edge = left_edge->prev;
  QuadEdge* right_edge = left_edge->next;
  int ytop = top;
  for (;;) {
    int ybottom = right_edge->bottom <= left_edge->bottom ? right_edge->bottom : left_edge->bottom;
    draw_segment(pass, ytop, ybottom, left_edge, right_edge);
    if (ybottom >= bottom) break;
    if (ybottom >= left_edge->bottom) left_edge = left_edge->prev;
    if (ybottom >= right_edge->bottom) right_edge = right_edge->next;
    ytop = ybottom + 1;
  }
}

static void scan_quad(const QuadPass& pass, V3D* const vtx[4]) {
  QuadEdge edges[4];
  QuadEdge* edge = edges;
  QuadEdge* start_edge = edges;
  QuadEdge* last = nullptr;
  int top = INT_MAX, bottom = INT_MIN;
  const V3D* v2 = vtx[3];
  for (int k = 0; k < 4; k++) {
    const V3D* v1 = v2;
    v2 = vtx[k];
    if (!fill_edge(edge, v1, v2, pass.lit, pass.bmp)) continue;
    if (edge->top < top) {
      top = edge->top;
      start_edge = edge;
    }
    if (edge->bottom > bottom) bottom = edge->bottom;
    if (last) {
      last->next = edge;
      edge->prev = last;
    }
    last = edge++;
  }
  if (!last) return;
  edges[0].prev = last;
  last->next = &edges[0];
  scan_edges(pass, top, bottom, start_edge);
}

// ---------------------------------------------------------------------------

static bool is_power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

static uint32_t mask_colour_of(int depth) {
  switch (depth) {
    case 15: return MASK_COLOR_15;
    case 16: return MASK_COLOR_16;
    case 24: return MASK_COLOR_24;
    default: return MASK_COLOR_32;
  }
}

// The trans blender of this depth and its colour, as the lit filler uses them.
static bool trans_blender_colour(int depth, uint32_t* colour) {
  switch (depth) {
    case 15: *colour = static_cast<uint32_t>(_blender_col_15); return _blender_func15 == _blender_trans15;
    case 16: *colour = static_cast<uint32_t>(_blender_col_16); return _blender_func16 == _blender_trans16;
    case 24: *colour = static_cast<uint32_t>(_blender_col_24); return _blender_func24 == _blender_trans24;
    default: *colour = static_cast<uint32_t>(_blender_col_32); return _blender_func32 == _blender_trans24;
  }
}

// Rows one after the other in memory, as the filler's addressing assumes.
static bool texture_is_scannable(BITMAP* texture, int depth) {
  if (bitmap_color_depth(texture) != depth || !is_memory_bitmap(texture)) return false;
  if (!is_power_of_two(texture->w) || !is_power_of_two(texture->h) || texture->w > 0x10000) return false;
  int pitch = texture->w * ((depth + 7) / 8);
  return texture->h == 1 || texture->line[1] - texture->line[0] == pitch;
}

static bool make_quad_pass(BITMAP* bmp, int type, BITMAP* texture, QuadPass* pass) {
  int depth = bitmap_color_depth(bmp);
  if (type != POLYTYPE_ATEX_MASK && type != POLYTYPE_ATEX_MASK_LIT) return false;
  if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  if (!is_memory_bitmap(bmp) || !bmp->clip || !texture_is_scannable(texture, depth)) return false;
  pass->bmp = bmp;
  pass->depth = depth;
  pass->lit = type == POLYTYPE_ATEX_MASK_LIT;
  uint32_t colour = 0;
  if (pass->lit && !trans_blender_colour(depth, &colour)) return false;
  pass->colour = colour;
  int row_bits = 0;
  while ((1 << row_bits) < texture->w) row_bits++;
  pass->texture = {texture->line[0], texture->w - 1, (texture->h - 1) << row_bits, 16 - row_bits,
                   mask_colour_of(depth)};
  return true;
}

void draw_masked_quad(BITMAP* bmp, int type, BITMAP* texture, V3D* v1, V3D* v2, V3D* v3, V3D* v4) {
  QuadPass pass;
  if (!make_quad_pass(bmp, type, texture, &pass)) {
    quad3d(bmp, type, texture, v1, v2, v3, v4);
    return;
  }
  V3D* const vtx[4] = {v1, v2, v3, v4};
  scan_quad(pass, vtx);
}
