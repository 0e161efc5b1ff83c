// Fused translucent passes. Allegro's draw_trans_sprite calls the blender
// through a function pointer for every pixel; these passes compute the same
// arithmetic a row at a time: AVX-512 (15/16 bits) or AVX2 where the
// processor has it (chosen once at run time), SSE2 (the x86-64 baseline)
// otherwise and for what the wider kernels leave of a row, and a plain
// per-pixel version for row ends and other machines.
//
// The blenders, as Allegro 4.4 computes them (x = sprite pixel, y = the
// destination pixel, n = the blender alpha):
// - trans at 24/32 bits: n+1 (0 stays 0); red-and-blue and green are blended
//   as two packed words, y + (x - y) * n / 256, where the red byte also takes
//   the destination's green byte into its rounding; the top byte ends 0.
// - trans at 15/16 bits: n becomes (n + 1) / 8 and each field is
//   y + floor((x - y) * n / 32).
// - add: each 8-bit channel y + x * n / 256, at most 255 (the 5- and 6-bit
//   fields are widened through Allegro's scale tables and narrowed again).
// - dissolve: x where (_al_rand() & 255) < n, else y; one random number per
//   drawn pixel unless n is 255.
#include "render/blend_passes.h"

#include <allegro/internal/aintern.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "render/pixel_rows.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define BLEND_AVX2 1
#include <immintrin.h>
#endif

enum BlendKind { BLEND_OTHER, BLEND_TRANS, BLEND_ADD, BLEND_DISSOLVE };

// The part of the sprite that lands inside the destination's clipping
// rectangle, as draw_trans_sprite clips it.
struct BlendArea {
  int sx, sy, dx, dy, w, h;
};

// A pass over one row: w pixels of the sprite onto the destination row.
struct BlendRow {
  uint8_t* dst;
  const uint8_t* src;
  int w;
  uint32_t mask;
  uint32_t n;
};

// What lies under the sprite before it is blended: the destination as it is,
// a colour laid over the area first (rectfill), or the sprite itself copied
// there first (blit).
enum BlendBase { BASE_KEPT, BASE_FILL, BASE_COPY };

// ---------------------------------------------------------------------------
// Allegro's random generator

constexpr uint32_t RAND_MUL = 1103515245u;
constexpr uint32_t RAND_ADD = 12345u;
// One step is s -> s * RAND_MUL + RAND_STEP_ADD.
constexpr uint32_t RAND_STEP_ADD = RAND_MUL + RAND_ADD;

static inline uint32_t rand_step(uint32_t s) { return (s + 1) * RAND_MUL + RAND_ADD; }

static constexpr uint32_t inverse_of_odd(uint32_t a) {
  uint32_t x = a;  // Newton's iteration doubles the correct low bits each time
  for (int i = 0; i < 5; i++) x *= 2 - a * x;
  return x;
}
constexpr uint32_t RAND_MUL_INVERSE = inverse_of_odd(RAND_MUL);

static inline uint32_t rand_unstep(uint32_t s) { return (s - RAND_ADD) * RAND_MUL_INVERSE - 1; }

// Where the engine last left Allegro's generator.
static uint32_t rand_mirror = 0;

// Finds the state behind three draws whose top halves are known: the low
// half of the first is searched.
static uint32_t recover_rand_state(uint32_t h1, uint32_t h2, uint32_t h3) {
  for (uint32_t low = 0; low < 0x10000; low++) {
    uint32_t s1 = (h1 << 16) | low;
    uint32_t s2 = rand_step(s1);
    if ((s2 >> 16) == h2 && (rand_step(s2) >> 16) == h3) return rand_unstep(s1);
  }
  return rand_mirror;
}

// Allegro keeps its generator's state to itself; only the top half of each
// new state comes out of _al_rand. Two draws confirm that it is still where
// the engine left it (nothing else in the engine draws from it); otherwise a
// third draw pins it down. The draws are undone by setting the state after
// the pass.
static uint32_t allegro_rand_state() {
  uint32_t h1 = static_cast<uint32_t>(_al_rand()) & 0xFFFF;
  uint32_t h2 = static_cast<uint32_t>(_al_rand()) & 0xFFFF;
  uint32_t s1 = rand_step(rand_mirror);
  if ((s1 >> 16) == h1 && (rand_step(s1) >> 16) == h2) return rand_mirror;
  uint32_t h3 = static_cast<uint32_t>(_al_rand()) & 0xFFFF;
  return recover_rand_state(h1, h2, h3);
}

static void set_allegro_rand_state(uint32_t s) {
  rand_mirror = s;
  _al_srand(static_cast<int>(s));
}

// ---------------------------------------------------------------------------
// Pixels one at a time (row ends, 24 bits, machines without SSE2)

static inline uint32_t add_channel(uint32_t x, uint32_t y, uint32_t n) {
  uint32_t c = y + x * n / 256;
  return c > 255 ? 255 : c;
}

static inline uint32_t add24_pixel(uint32_t x, uint32_t y, uint32_t n) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= add_channel((x >> shift) & 0xFF, (y >> shift) & 0xFF, n) << shift;
  }
  return out;
}

// A 5- or 6-bit field of a 15/16-bit pixel, widened by Allegro's table.
struct ColourField {
  int shift;
  uint32_t bits;
  const int* scale;
};

static inline uint32_t add_field(uint32_t x, uint32_t y, uint32_t n, const ColourField& f) {
  uint32_t field_mask = (1u << f.bits) - 1;
  uint32_t wide = add_channel(f.scale[(x >> f.shift) & field_mask], f.scale[(y >> f.shift) & field_mask], n);
  return (wide >> (8 - f.bits)) << f.shift;
}

struct FieldLayout {
  ColourField field[3];
};

static FieldLayout layout_of(int depth) {
  if (depth == 15) {
    return {{{_rgb_r_shift_15, 5, _rgb_scale_5}, {_rgb_g_shift_15, 5, _rgb_scale_5}, {_rgb_b_shift_15, 5, _rgb_scale_5}}};
  }
  return {{{_rgb_r_shift_16, 5, _rgb_scale_5}, {_rgb_g_shift_16, 6, _rgb_scale_6}, {_rgb_b_shift_16, 5, _rgb_scale_5}}};
}

static inline uint32_t add16_pixel(uint32_t x, uint32_t y, uint32_t n, const FieldLayout& l) {
  return add_field(x, y, n, l.field[0]) | add_field(x, y, n, l.field[1]) | add_field(x, y, n, l.field[2]);
}

// The result of an add onto a base that depends on the sprite pixel alone,
// for every value of the sprite's field at each place (bit 0, bit 5 and the
// top field), already shifted into place.
struct AddFieldTables {
  alignas(64) uint16_t low[32];
  alignas(64) uint16_t middle[64];
  alignas(64) uint16_t top[32];
};

static void fill_add_field_tables(AddFieldTables* t, const FieldLayout& l, uint32_t n, BlendBase base,
                                  uint32_t colour) {
  for (const ColourField& f : l.field) {
    uint16_t* table = f.shift == 0 ? t->low : f.shift == 5 ? t->middle : t->top;
    for (uint32_t v = 0; v < (1u << f.bits); v++) {
      uint32_t x = v << f.shift;
      table[v] = static_cast<uint16_t>(add_field(x, base == BASE_COPY ? x : colour, n, f));
    }
  }
}

template <typename Pixel, typename Blend>
static void blend_pixels(const BlendRow& row, int from, Blend blend) {
  const uint8_t* s = row.src + from * Pixel::SIZE;
  uint8_t* d = row.dst + from * Pixel::SIZE;
  for (int x = from; x < row.w; x++, s += Pixel::SIZE, d += Pixel::SIZE) {
    uint32_t c = Pixel::get(s);
    if (c != row.mask) Pixel::put(d, blend(c, Pixel::get(d)));
  }
}

template <typename Pixel>
static void dissolve_pixels(const BlendRow& row, int from, uint32_t* state) {
  uint32_t s = *state;
  blend_pixels<Pixel>(row, from, [&s, &row](uint32_t x, uint32_t y) {
    s = rand_step(s);
    return ((s >> 16) & 255) < row.n ? x : y;
  });
  *state = s;
}

// ---------------------------------------------------------------------------
// Four or eight pixels at a time

#ifdef __SSE2__

static int add32_vectors(const BlendRow& row, int from) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i mask = _mm_set1_epi32(static_cast<int>(row.mask));
  const __m128i n = _mm_set1_epi16(static_cast<short>(row.n));
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  int x = from;
  for (; x + 4 <= row.w; x += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.src + x * 4));
    __m128i* dp = reinterpret_cast<__m128i*>(row.dst + x * 4);
    __m128i d = _mm_loadu_si128(dp);
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), n), 8);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), n), 8);
    __m128i blended = _mm_and_si128(_mm_adds_epu8(_mm_packus_epi16(lo, hi), d), colour);
    _mm_storeu_si128(dp, select_bits(_mm_cmpeq_epi32(s, mask), d, blended));
  }
  return x;
}

// ---------------------------------------------------------------------------
// Kernels written once over GCC's vector types (LANES_INLINE): SSE2 code as
// they stand (16-byte vectors), and inlined into wrappers compiled for AVX2
// (32 bytes) and AVX-512 (64 bytes), which turn the same operators into each
// width's instructions.

template <typename V>
LANES_INLINE static V load_lanes(const uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename V>
LANES_INLINE static void store_lanes(uint8_t* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// Whole vectors of the row from from on, each pixel blend(s, d) unless the
// sprite's is the mask colour; returns where it stopped.
template <typename V, typename Blend>
LANES_INLINE static int blend_lanes(const BlendRow& row, int from, Blend blend) {
  typedef std::remove_reference_t<decltype(std::declval<V&>()[0])> Lane;
  constexpr int LANES = sizeof(V) / sizeof(Lane);
  const V mask = V{} + static_cast<Lane>(row.mask);
  // Stores through dst may alias the row record: its fields are read once.
  const uint8_t* src = row.src;
  uint8_t* dst = row.dst;
  const int w = row.w;
  int x = from;
  for (; x + LANES <= w; x += LANES) {
    V s = load_lanes<V>(src + x * sizeof(Lane));
    V d = load_lanes<V>(dst + x * sizeof(Lane));
    store_lanes(dst + x * sizeof(Lane), s == mask ? d : blend(s, d));
  }
  return x;
}

// The 15/16-bit fields sit where Allegro's trans blender assumes them: 5 bits
// at the bottom, green above, 5 bits at the top (red and blue may trade
// places; both blenders treat them alike), so each field is cut out with
// constant shifts and masks. A field of W bits at bit P:
//
// trans: floor((x * n + y * (32 - n)) / 32), n <= 32. Fields low enough that
// the sum still fits the lane are blended where they stand.
template <int P, int W, typename V>
LANES_INLINE static V trans16_field_lanes(V s, V d, V n, V rest) {
  constexpr uint16_t FIELD = ((1 << W) - 1) << P;
  if constexpr (P + W + 5 <= 16) {
    V blended = ((s & FIELD) * n + (d & FIELD) * rest) >> 5;
    if constexpr (P == 0) return blended;
    else return blended & FIELD;
  } else {
    V x = s >> P, y = d >> P;
    if constexpr (P + W < 16) {
      x &= (1 << W) - 1;
      y &= (1 << W) - 1;
    }
    V sum = x * n + y * rest;
    if constexpr (P >= 5) return (sum << (P - 5)) & FIELD;
    else return (sum >> (5 - P)) & FIELD;
  }
}

// GREEN_BITS is 6 at 16 bits and 5 at 15 bits; the top field starts above it.
// *d becomes s laid over it.
template <typename V, int GREEN_BITS>
LANES_INLINE static void trans16_pixels_lanes(const V& s, V* d, const V& n, const V& rest) {
  const V under = *d;
  *d = trans16_field_lanes<0, 5>(s, under, n, rest) | trans16_field_lanes<5, GREEN_BITS>(s, under, n, rest) |
       trans16_field_lanes<5 + GREEN_BITS, 5>(s, under, n, rest);
}

template <typename V, int GREEN_BITS>
LANES_INLINE static int trans16_lanes(const BlendRow& row, int from) {
  const V n = V{} + static_cast<uint16_t>(row.n);
  const V rest = V{} + static_cast<uint16_t>(32 - row.n);
  return blend_lanes<V>(row, from, [n, rest](V s, V d) __attribute__((always_inline)) {
    trans16_pixels_lanes<V, GREEN_BITS>(s, &d, n, rest);
    return d;
  });
}

// The 32-bit trans blend with the channels split by 16-bit lane: blue and
// red in one vector, green and the top byte (shifted down) in the other,
// each (x * n + y * (256 - n)) / 256, which equals y + floor((x - y) * n /
// 256). Allegro's packed arithmetic carries the destination's green byte
// into the red sum; moving the green-and-top vector up by 16 bits within
// each pixel lands green on red and pushes the top byte out.
template <typename Pixels, typename Words>
LANES_INLINE static Pixels trans32_pixels_lanes(Pixels s, Pixels d, Words n, Words rest) {
  Words x = reinterpret_cast<Words>(s), y = reinterpret_cast<Words>(d);
  Words y_green = y >> 8;
  Words leak = reinterpret_cast<Words>(reinterpret_cast<Pixels>(y_green) << 16);
  Words red_blue = (x & 0x00FF) * n + (y & 0x00FF) * rest;
  Words green = (x >> 8) * n + y_green * rest;
  return reinterpret_cast<Pixels>((red_blue + leak) >> 8) | (reinterpret_cast<Pixels>(green) & 0x0000FF00);
}

template <typename Pixels, typename Words>
LANES_INLINE static int trans32_lanes(const BlendRow& row, int from) {
  const Words n = Words{} + static_cast<uint16_t>(row.n);
  const Words rest = Words{} + static_cast<uint16_t>(256 - row.n);
  return blend_lanes<Pixels>(row, from, [n, rest](Pixels s, Pixels d) __attribute__((always_inline)) {
    return trans32_pixels_lanes(s, d, n, rest);
  });
}

static int trans32_vectors(const BlendRow& row, int from) { return trans32_lanes<Pixels4, Words8>(row, from); }

// A field of eight 16-bit pixels at the bottom of each lane.
static inline __m128i field_of(__m128i p, __m128i shift, __m128i field_mask) {
  return _mm_and_si128(_mm_srl_epi16(p, shift), field_mask);
}

struct VectorField {
  __m128i shift;
  __m128i mask;
  int bits;
};

// Allegro's scale tables copy the top bits of a field into the bits the
// widening leaves empty: 5 bits abcde become abcdeabc.
static inline __m128i widen_field(__m128i v, int bits) {
  return _mm_or_si128(_mm_slli_epi16(v, 8 - bits), _mm_srli_epi16(v, 2 * bits - 8));
}

static inline __m128i add16_field(__m128i s, __m128i d, const VectorField& f, __m128i n) {
  __m128i x = widen_field(field_of(s, f.shift, f.mask), f.bits);
  __m128i y = widen_field(field_of(d, f.shift, f.mask), f.bits);
  __m128i sum = _mm_add_epi16(y, _mm_srli_epi16(_mm_mullo_epi16(x, n), 8));
  __m128i clamped = _mm_min_epi16(sum, _mm_set1_epi16(255));
  return _mm_sll_epi16(_mm_srl_epi16(clamped, _mm_cvtsi32_si128(8 - f.bits)), f.shift);
}

static VectorField vector_field(int shift, int bits) {
  return {_mm_cvtsi32_si128(shift), _mm_set1_epi16(static_cast<short>((1 << bits) - 1)), bits};
}

static int trans16_vectors(const BlendRow& row, int from, int depth) {
  return depth == 16 ? trans16_lanes<Words8, 6>(row, from) : trans16_lanes<Words8, 5>(row, from);
}

static int add16_vectors(const BlendRow& row, int from, const FieldLayout& l) {
  VectorField f[3];
  for (int i = 0; i < 3; i++) f[i] = vector_field(l.field[i].shift, static_cast<int>(l.field[i].bits));
  const __m128i n = _mm_set1_epi16(static_cast<short>(row.n));
  return blend_lanes<Words8>(row, from, [&](Words8 s_lanes, Words8 d_lanes) __attribute__((always_inline)) {
    __m128i s = reinterpret_cast<__m128i>(s_lanes), d = reinterpret_cast<__m128i>(d_lanes);
    return reinterpret_cast<Words8>(_mm_or_si128(
        _mm_or_si128(add16_field(s, d, f[0], n), add16_field(s, d, f[1], n)), add16_field(s, d, f[2], n)));
  });
}

// Jumps of the generator: the state j steps on from s is
// s * mul[j] + add[j], for up to a group of thirty-two pixels.
constexpr int RAND_JUMPS = 33;
struct RandJump {
  uint32_t mul[RAND_JUMPS];
  uint32_t add[RAND_JUMPS];
};

static constexpr RandJump make_rand_jump() {
  RandJump j{};
  j.mul[0] = 1;
  j.add[0] = 0;
  for (int i = 1; i < RAND_JUMPS; i++) {
    j.mul[i] = j.mul[i - 1] * RAND_MUL;
    j.add[i] = j.add[i - 1] * RAND_MUL + RAND_STEP_ADD;
  }
  return j;
}
constexpr RandJump RAND_JUMP = make_rand_jump();

static inline __m128i mullo_epi32(__m128i a, __m128i b) {
  __m128i even = _mm_mul_epu32(a, b);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// All-ones in the lanes whose random number lets the sprite pixel through.
static inline __m128i dissolve_lanes(uint32_t s, __m128i muls, __m128i adds, __m128i n) {
  __m128i states = _mm_add_epi32(mullo_epi32(_mm_set1_epi32(static_cast<int>(s)), muls), adds);
  __m128i r = _mm_and_si128(_mm_srli_epi32(states, 16), _mm_set1_epi32(255));
  return _mm_cmplt_epi32(r, n);
}

// Groups of four pixels without a mask pixel draw four numbers at once; a
// group with one goes pixel by pixel.
template <typename Pixel>
static int dissolve_vectors(const BlendRow& row, int from, uint32_t* state) {
  const __m128i muls = _mm_setr_epi32(static_cast<int>(RAND_JUMP.mul[1]), static_cast<int>(RAND_JUMP.mul[2]),
                                      static_cast<int>(RAND_JUMP.mul[3]), static_cast<int>(RAND_JUMP.mul[4]));
  const __m128i adds = _mm_setr_epi32(static_cast<int>(RAND_JUMP.add[1]), static_cast<int>(RAND_JUMP.add[2]),
                                      static_cast<int>(RAND_JUMP.add[3]), static_cast<int>(RAND_JUMP.add[4]));
  const __m128i n = _mm_set1_epi32(static_cast<int>(row.n));
  uint32_t s = *state;
  int x = from;
  for (; x + 4 <= row.w; x += 4) {
    const uint8_t* sp = row.src + x * Pixel::SIZE;
    uint8_t* dp = row.dst + x * Pixel::SIZE;
    if (Pixel::SIZE == 4) {
      __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, _mm_set1_epi32(static_cast<int>(row.mask)))) == 0) {
        __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
        __m128i take = dissolve_lanes(s, muls, adds, n);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), select_bits(take, src, dst));
        s = s * RAND_JUMP.mul[4] + RAND_JUMP.add[4];
        continue;
      }
    } else {
      __m128i src = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sp));
      __m128i hit = _mm_cmpeq_epi16(src, _mm_set1_epi16(static_cast<short>(row.mask)));
      if ((_mm_movemask_epi8(hit) & 0xFF) == 0) {
        __m128i dst = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dp));
        __m128i take = dissolve_lanes(s, muls, adds, n);
        take = _mm_packs_epi32(take, take);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dp), select_bits(take, src, dst));
        s = s * RAND_JUMP.mul[4] + RAND_JUMP.add[4];
        continue;
      }
    }
    BlendRow group = {dp, sp, 4, row.mask, row.n};
    dissolve_pixels<Pixel>(group, 0, &s);
  }
  *state = s;
  return x;
}

// Allegro's tables widen by copying the top bits; the vector add relies on it.
static bool scale_tables_copy_top_bits() {
  for (int i = 0; i < 32; i++)
    if (_rgb_scale_5[i] != ((i << 3) | (i >> 2))) return false;
  for (int i = 0; i < 64; i++)
    if (_rgb_scale_6[i] != ((i << 2) | (i >> 4))) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Eight (32-bit) or sixteen (15/16-bit) pixels at a time, compiled for AVX2
// function by function so that the engine still runs on any x86-64; they are
// only called when the processor reports AVX2.

#ifdef BLEND_AVX2

#define AVX2_KERNEL __attribute__((target("avx2")))
#define AVX512_KERNEL __attribute__((target("avx512f,avx512bw")))

AVX2_KERNEL static inline __m256i load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
AVX2_KERNEL static inline void store256(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
AVX2_KERNEL static inline __m256i set256(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// 16-bit lanes shifted left by K (right by -K).
template <int K>
AVX2_KERNEL static inline __m256i shift16(__m256i v) {
  if constexpr (K > 0) return _mm256_slli_epi16(v, K);
  else if constexpr (K < 0) return _mm256_srli_epi16(v, -K);
  else return v;
}

// The destination's pixels where keep is set, blended ones elsewhere.
AVX2_KERNEL static inline __m256i keep_or(__m256i keep, __m256i d, __m256i blended) {
  return _mm256_blendv_epi8(blended, d, keep);
}

AVX2_KERNEL static int trans32_avx2(const BlendRow& row) { return trans32_lanes<Pixels8, Words16>(row, 0); }

// floor(x * n / 256) comes straight out of the high half of (x << 8) * n.
AVX2_KERNEL static int add32_avx2(const BlendRow& row) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(row.mask));
  const __m256i n = set256(static_cast<int>(row.n));
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  const uint8_t* src = row.src;
  uint8_t* dst = row.dst;
  const int w = row.w;
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    __m256i s = load256(src + x * 4);
    __m256i d = load256(dst + x * 4);
    __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, s), n);
    __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, s), n);
    __m256i blended = _mm256_and_si256(_mm256_adds_epu8(_mm256_packus_epi16(lo, hi), d), colour);
    store256(dst + x * 4, keep_or(_mm256_cmpeq_epi32(s, mask), d, blended));
  }
  return x;
}

template <int GREEN_BITS>
AVX2_KERNEL static int trans16_avx2(const BlendRow& row, int from) {
  return trans16_lanes<Words16, GREEN_BITS>(row, from);
}

// add, with the fields in the same places: each field widened to 8 bits by
// Allegro's scale table (the field's top bits repeated below it), held in
// the high byte of the lane so that the saturating 16-bit add clamps at 255
// and the top W bits are the narrowed result. Bits below the high byte of
// the destination's field change neither the clamp nor the top bits (the
// sprite's share added to it has a clear low byte), so its repeated bits
// need no mask; the sprite's field is multiplied, so its low byte must be
// clear.
template <int P, int W>
AVX2_KERNEL static inline __m256i field_high(__m256i p) {
  __m256i field = shift16<16 - W - P>(p);
  if constexpr (P != 0) field = _mm256_and_si256(field, set256(((1 << W) - 1) << (16 - W)));
  return field;
}

template <int P, int W>
AVX2_KERNEL static inline __m256i widened_high(__m256i p) {
  __m256i field = field_high<P, W>(p);
  return _mm256_or_si256(field, _mm256_and_si256(_mm256_srli_epi16(field, W), set256(0xFF00)));
}

template <int P, int W>
AVX2_KERNEL static inline __m256i widened_high_rough(__m256i p) {
  __m256i field = field_high<P, W>(p);
  return _mm256_or_si256(field, _mm256_srli_epi16(field, W));
}

template <int P, int W>
AVX2_KERNEL static inline __m256i add16_field256(__m256i s, __m256i d, __m256i n) {
  __m256i added = _mm256_slli_epi16(_mm256_mulhi_epu16(widened_high<P, W>(s), n), 8);
  __m256i sum = _mm256_adds_epu16(widened_high_rough<P, W>(d), added);
  if constexpr (P != 0) sum = _mm256_and_si256(sum, set256(((1 << W) - 1) << (16 - W)));
  return shift16<P + W - 16>(sum);
}

// GREEN_BITS is 6 at 16 bits and 5 at 15 bits; the top field starts above it.
template <int GREEN_BITS>
AVX2_KERNEL static inline __m256i add16_pixels256(__m256i s, __m256i d, __m256i n) {
  return _mm256_or_si256(_mm256_or_si256(add16_field256<0, 5>(s, d, n), add16_field256<5, GREEN_BITS>(s, d, n)),
                         add16_field256<5 + GREEN_BITS, 5>(s, d, n));
}

// The base under the sprite is the destination as it stands, or (laid here
// instead of in a step before) the sprite's own copy or one colour.
template <int GREEN_BITS, BlendBase BASE = BASE_KEPT>
AVX2_KERNEL static int add16_avx2(const BlendRow& row, uint32_t colour = 0) {
  const __m256i mask = set256(static_cast<int>(row.mask));
  const __m256i n = set256(static_cast<int>(row.n));
  const __m256i fill = set256(static_cast<int>(colour));
  const uint8_t* src = row.src;
  uint8_t* dst = row.dst;
  const int w = row.w;
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    __m256i s = load256(src + x * 2);
    __m256i d = BASE == BASE_KEPT ? load256(dst + x * 2) : BASE == BASE_COPY ? s : fill;
    store256(dst + x * 2, keep_or(_mm256_cmpeq_epi16(s, mask), d, add16_pixels256<GREEN_BITS>(s, d, n)));
  }
  return x;
}

// Four entries of a jump table (RAND_JUMP.mul or .add) from first, then
// four from second.
AVX2_KERNEL static inline __m256i jump_lanes(const uint32_t* jump, int first, int second) {
  return _mm256_setr_epi32(static_cast<int>(jump[first]), static_cast<int>(jump[first + 1]),
                           static_cast<int>(jump[first + 2]), static_cast<int>(jump[first + 3]),
                           static_cast<int>(jump[second]), static_cast<int>(jump[second + 1]),
                           static_cast<int>(jump[second + 2]), static_cast<int>(jump[second + 3]));
}

// The lanes' states, the given steps on from s (as jump_lanes lists them).
AVX2_KERNEL static inline __m256i states_from(uint32_t s, __m256i muls, __m256i adds) {
  return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(s)), muls), adds);
}

// Every lane's state the same number of steps on.
AVX2_KERNEL static inline __m256i states_on(__m256i states, __m256i mul, __m256i add) {
  return _mm256_add_epi32(_mm256_mullo_epi32(states, mul), add);
}

// The state one step before the first lane's.
AVX2_KERNEL static inline uint32_t state_before(__m256i states) {
  return rand_unstep(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(states))));
}

// A group holding a mask pixel goes pixel by pixel; kept out of line so
// that the vector loop keeps its registers.
template <typename Pixel>
__attribute__((noinline)) static uint32_t dissolve_group(const BlendRow& row, int x, int w, uint32_t s) {
  BlendRow group = {row.dst + x * Pixel::SIZE, row.src + x * Pixel::SIZE, w, row.mask, row.n};
  dissolve_pixels<Pixel>(group, 0, &s);
  return s;
}

// The generator's states for a group live in vectors of eight lanes, every
// lane moved on by a whole group at once; a group with a mask pixel goes
// pixel by pixel from the state before it. Eight 32-bit pixels take one
// vector of states, steps 1-8; sixteen 16-bit pixels take two, the first
// with steps 1-4 and 9-12 and the second 5-8 and 13-16, so that packing
// them keeps the pixels in order.
template <typename Pixel>
AVX2_KERNEL static int dissolve_avx2(const BlendRow& row, int from, uint32_t* state) {
  constexpr bool WIDE = Pixel::SIZE == 4;
  constexpr int LANES = 32 / Pixel::SIZE;
  constexpr int VECTORS = LANES / 8;
  __m256i muls[VECTORS], adds[VECTORS], states[VECTORS];
  for (int v = 0; v < VECTORS; v++) {
    int first = 1 + 4 * v, second = WIDE ? 5 : 9 + 4 * v;
    muls[v] = jump_lanes(RAND_JUMP.mul, first, second);
    adds[v] = jump_lanes(RAND_JUMP.add, first, second);
    states[v] = states_from(*state, muls[v], adds[v]);
  }
  const __m256i group_mul = _mm256_set1_epi32(static_cast<int>(RAND_JUMP.mul[LANES]));
  const __m256i group_add = _mm256_set1_epi32(static_cast<int>(RAND_JUMP.add[LANES]));
  const __m256i n = WIDE ? _mm256_set1_epi32(static_cast<int>(row.n)) : set256(static_cast<int>(row.n));
  const __m256i low_byte = WIDE ? _mm256_set1_epi32(255) : set256(255);
  const __m256i mask = WIDE ? _mm256_set1_epi32(static_cast<int>(row.mask)) : set256(static_cast<int>(row.mask));
  const uint8_t* src = row.src;
  uint8_t* dst = row.dst;
  const int w = row.w;
  int x = from;
  for (; x + LANES <= w; x += LANES) {
    __m256i sprite = load256(src + x * Pixel::SIZE);
    __m256i hit = WIDE ? _mm256_cmpeq_epi32(sprite, mask) : _mm256_cmpeq_epi16(sprite, mask);
    if (!_mm256_testz_si256(hit, hit)) {
      uint32_t s = dissolve_group<Pixel>(row, x, LANES, state_before(states[0]));
      for (int v = 0; v < VECTORS; v++) states[v] = states_from(s, muls[v], adds[v]);
      continue;
    }
    __m256i r = WIDE ? _mm256_srli_epi32(states[0], 16)
                     : _mm256_packus_epi32(_mm256_srli_epi32(states[0], 16), _mm256_srli_epi32(states[VECTORS - 1], 16));
    r = _mm256_and_si256(r, low_byte);
    __m256i take = WIDE ? _mm256_cmpgt_epi32(n, r) : _mm256_cmpgt_epi16(n, r);
    store256(dst + x * Pixel::SIZE, _mm256_blendv_epi8(load256(dst + x * Pixel::SIZE), sprite, take));
    for (int v = 0; v < VECTORS; v++) states[v] = states_on(states[v], group_mul, group_add);
  }
  *state = state_before(states[0]);
  return x;
}

// ---------------------------------------------------------------------------
// Thirty-two 15/16-bit pixels at a time with AVX-512 (byte-and-word
// instructions), again compiled function by function. Each kernel takes the
// whole row in groups: the pixels before the destination's first 64-byte
// boundary, whole cache lines, and the pixels after the last whole line; the
// groups at the ends load and store only their own lanes.

static inline __mmask32 first_lanes(int lanes) { return lanes >= 32 ? ~0u : (1u << lanes) - 1; }

// Calls group->run(x, lanes) for the row's groups, in order.
template <typename Group>
AVX512_KERNEL static inline void each_line_group16(const BlendRow& row, Group* group) {
  const int w = row.w;
  int past = static_cast<int>(reinterpret_cast<uintptr_t>(row.dst) % 64);
  int head = past == 0 ? 0 : std::min((64 - past) / 2, w);
  if (head > 0) group->run(0, head);
  int x = head;
  for (; x + 32 <= w; x += 32) group->run(x, 32);
  if (x < w) group->run(x, w - x);
}

template <int GREEN_BITS>
struct Trans16Group {
  const uint8_t* src;
  uint8_t* dst;
  Words32 n, rest;
  __m512i mask;

  AVX512_KERNEL void run(int x, int lanes) {
    __mmask32 k = first_lanes(lanes);
    __m512i s = _mm512_maskz_loadu_epi16(k, src + x * 2);
    __m512i d = _mm512_maskz_loadu_epi16(k, dst + x * 2);
    Words32 blended = (Words32)d;
    trans16_pixels_lanes<Words32, GREEN_BITS>((Words32)s, &blended, n, rest);
    _mm512_mask_storeu_epi16(dst + x * 2, k & ~_mm512_cmpeq_epi16_mask(s, mask), (__m512i)blended);
  }
};

template <int GREEN_BITS>
AVX512_KERNEL static int trans16_avx512(const BlendRow& row) {
  Trans16Group<GREEN_BITS> group = {row.src, row.dst, Words32{} + static_cast<uint16_t>(row.n),
                                    Words32{} + static_cast<uint16_t>(32 - row.n),
                                    _mm512_set1_epi16(static_cast<short>(row.mask))};
  each_line_group16(row, &group);
  return row.w;
}

// As dissolve_avx2 at 16 bits: the first vector of states holds steps 1-4,
// 9-12, 17-20 and 25-28, the second the four after each, so that packing
// them (within each 128-bit lane) keeps the pixels in order; only the pixels
// the draw takes are stored, and a group of fewer lanes moves the states on
// by its own count.
AVX512_KERNEL static inline __m512i jump_lanes512(const uint32_t* jump, int first) {
  alignas(64) uint32_t lanes[16];
  for (int i = 0; i < 16; i++) lanes[i] = jump[first + i / 4 * 8 + i % 4];
  return _mm512_load_si512(lanes);
}

struct Dissolve16Group {
  const BlendRow* row;
  __m512i muls_a, adds_a, muls_b, adds_b, n, mask;
  __m512i states_a, states_b;

  AVX512_KERNEL void start_from(uint32_t s) {
    __m512i from = _mm512_set1_epi32(static_cast<int>(s));
    states_a = _mm512_add_epi32(_mm512_mullo_epi32(from, muls_a), adds_a);
    states_b = _mm512_add_epi32(_mm512_mullo_epi32(from, muls_b), adds_b);
  }
  // The state one step before the first lane's.
  AVX512_KERNEL uint32_t state_before() const {
    return rand_unstep(static_cast<uint32_t>(_mm512_cvtsi512_si32(states_a)));
  }
  AVX512_KERNEL void run(int x, int lanes) {
    __mmask32 k = first_lanes(lanes);
    __m512i sprite = _mm512_maskz_loadu_epi16(k, row->src + x * 2);
    if (_mm512_mask_cmpeq_epi16_mask(k, sprite, mask)) {
      start_from(dissolve_group<Pixel16>(*row, x, lanes, state_before()));
      return;
    }
    // (GCC 12 warns of the unmasked shift's undefined passthrough; the
    // zero-masked form with every lane set is the same shift.)
    __m512i r = _mm512_packus_epi32(_mm512_maskz_srli_epi32(0xFFFF, states_a, 16),
                                    _mm512_maskz_srli_epi32(0xFFFF, states_b, 16));
    __mmask32 take = _mm512_mask_cmpgt_epi16_mask(k, n, _mm512_and_si512(r, _mm512_set1_epi16(255)));
    _mm512_mask_storeu_epi16(row->dst + x * 2, take, sprite);
    __m512i mul = _mm512_set1_epi32(static_cast<int>(RAND_JUMP.mul[lanes]));
    __m512i add = _mm512_set1_epi32(static_cast<int>(RAND_JUMP.add[lanes]));
    states_a = _mm512_add_epi32(_mm512_mullo_epi32(states_a, mul), add);
    states_b = _mm512_add_epi32(_mm512_mullo_epi32(states_b, mul), add);
  }
};

AVX512_KERNEL static int dissolve16_avx512(const BlendRow& row, uint32_t* state) {
  Dissolve16Group group;
  group.row = &row;
  group.muls_a = jump_lanes512(RAND_JUMP.mul, 1), group.adds_a = jump_lanes512(RAND_JUMP.add, 1);
  group.muls_b = jump_lanes512(RAND_JUMP.mul, 5), group.adds_b = jump_lanes512(RAND_JUMP.add, 5);
  group.n = _mm512_set1_epi16(static_cast<short>(row.n));
  group.mask = _mm512_set1_epi16(static_cast<short>(row.mask));
  group.start_from(*state);
  each_line_group16(row, &group);
  *state = group.state_before();
  return row.w;
}

// An add onto a base that depends on the sprite pixel alone (its own copy, or
// one colour) makes every field of the result a function of the sprite's
// field of the same place: a table of 32 or 64 results per place, looked up
// thirty-two lanes at a time with a word permute. The base is not laid first.
template <int GREEN_BITS, BlendBase BASE>
struct AddOntoBase16Group {
  const uint8_t* src;
  uint8_t* dst;
  __m512i low, middle_a, middle_b, top, mask, fill;

  AVX512_KERNEL void run(int x, int lanes) {
    __mmask32 k = first_lanes(lanes);
    __m512i s = _mm512_maskz_loadu_epi16(k, src + x * 2);
    __m512i middle_index = _mm512_srli_epi16(s, 5);
    __m512i middle = GREEN_BITS == 6 ? _mm512_permutex2var_epi16(middle_a, middle_index, middle_b)
                                     : _mm512_permutexvar_epi16(middle_index, middle_a);
    __m512i ends = _mm512_or_si512(_mm512_permutexvar_epi16(s, low),
                                   _mm512_permutexvar_epi16(_mm512_srli_epi16(s, 5 + GREEN_BITS), top));
    __m512i blended = _mm512_or_si512(ends, middle);
    __mmask32 kept = _mm512_cmpeq_epi16_mask(s, mask);
    _mm512_mask_storeu_epi16(dst + x * 2, k, _mm512_mask_blend_epi16(kept, blended, BASE == BASE_COPY ? s : fill));
  }
};

template <int GREEN_BITS, BlendBase BASE>
AVX512_KERNEL static int add16_onto_base_avx512(const BlendRow& row, const AddFieldTables& t, uint32_t colour) {
  AddOntoBase16Group<GREEN_BITS, BASE> group = {
      row.src,
      row.dst,
      _mm512_load_si512(t.low),
      _mm512_load_si512(t.middle),
      _mm512_load_si512(t.middle + 32),
      _mm512_load_si512(t.top),
      _mm512_set1_epi16(static_cast<short>(row.mask)),
      _mm512_set1_epi16(static_cast<short>(colour))};
  each_line_group16(row, &group);
  return row.w;
}

#endif  // BLEND_AVX2

#endif  // __SSE2__

// ---------------------------------------------------------------------------
// One row of each pass: the widest kernel allowed first, each narrower one
// going on where the wider stopped, plain pixels for the rest of the row.

static BlendVectors widest_supported() {
#ifdef BLEND_AVX2
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return BLEND_VECTORS_AVX512;
  if (__builtin_cpu_supports("avx2")) return BLEND_VECTORS_AVX2;
#endif
#ifdef __SSE2__
  return BLEND_VECTORS_SSE2;
#else
  return BLEND_VECTORS_PLAIN;
#endif
}

static const BlendVectors vectors_supported = widest_supported();
static BlendVectors vectors_in_use = vectors_supported;

BlendVectors blend_vectors_in_use() { return vectors_in_use; }

BlendVectors cap_blend_vectors(BlendVectors widest) {
  vectors_in_use = widest < vectors_supported ? widest : vectors_supported;
  return vectors_supported;
}

static void trans_row(const BlendRow& row, int depth, BlendVectors vectors) {
  int x = 0;
  if (depth == 32) {
#ifdef BLEND_AVX2
    if (vectors >= BLEND_VECTORS_AVX2) x = trans32_avx2(row);
#endif
#ifdef __SSE2__
    if (vectors >= BLEND_VECTORS_SSE2) x = trans32_vectors(row, x);
#endif
    blend_pixels<Pixel32>(row, x, [&row](uint32_t s, uint32_t d) { return trans24_pixel(s, d, row.n); });
  } else if (depth == 24) {
    blend_pixels<Pixel24>(row, 0, [&row](uint32_t s, uint32_t d) { return trans24_pixel(s, d, row.n); });
  } else {
#ifdef BLEND_AVX2
    if (vectors >= BLEND_VECTORS_AVX512) x = depth == 16 ? trans16_avx512<6>(row) : trans16_avx512<5>(row);
    if (vectors >= BLEND_VECTORS_AVX2) x = depth == 16 ? trans16_avx2<6>(row, x) : trans16_avx2<5>(row, x);
#endif
#ifdef __SSE2__
    if (vectors >= BLEND_VECTORS_SSE2) x = trans16_vectors(row, x, depth);
#endif
    uint64_t spread = depth == 16 ? TRANS16_SPREAD : TRANS15_SPREAD;
    blend_pixels<Pixel16>(row, x, [&row, spread](uint32_t s, uint32_t d) { return trans16_pixel(s, d, row.n, spread); });
  }
}

#ifdef __SSE2__
// The add kernels at 15/16 bits widen fields by copying their top bits, as
// Allegro's scale tables do; the AVX2 one also takes green in the middle and
// the 5-bit fields at either end (red and blue are blended alike).
static BlendVectors add16_vectors_allowed(BlendVectors vectors, int depth, const FieldLayout& l) {
  static const bool widen_by_copy = scale_tables_copy_top_bits();
  if (!widen_by_copy) return BLEND_VECTORS_PLAIN;
  int top = depth == 16 ? 11 : 10;
  bool ends = (l.field[0].shift == 0 && l.field[2].shift == top) || (l.field[0].shift == top && l.field[2].shift == 0);
  if (l.field[1].shift != 5 || !ends) return vectors < BLEND_VECTORS_SSE2 ? vectors : BLEND_VECTORS_SSE2;
  return vectors;
}
#endif

static void add_row(const BlendRow& row, int depth, const FieldLayout& layout, BlendVectors vectors) {
  int x = 0;
  if (depth == 32) {
#ifdef BLEND_AVX2
    if (vectors >= BLEND_VECTORS_AVX2) x = add32_avx2(row);
#endif
#ifdef __SSE2__
    if (vectors >= BLEND_VECTORS_SSE2) x = add32_vectors(row, x);
#endif
    blend_pixels<Pixel32>(row, x, [&row](uint32_t s, uint32_t d) { return add24_pixel(s, d, row.n); });
  } else if (depth == 24) {
    blend_pixels<Pixel24>(row, 0, [&row](uint32_t s, uint32_t d) { return add24_pixel(s, d, row.n); });
  } else {
#ifdef __SSE2__
    vectors = add16_vectors_allowed(vectors, depth, layout);
#endif
#ifdef BLEND_AVX2
    if (vectors >= BLEND_VECTORS_AVX2) x = depth == 16 ? add16_avx2<6>(row) : add16_avx2<5>(row);
#endif
#ifdef __SSE2__
    if (vectors >= BLEND_VECTORS_SSE2) x = add16_vectors(row, x, layout);
#endif
    blend_pixels<Pixel16>(row, x, [&row, &layout](uint32_t s, uint32_t d) { return add16_pixel(s, d, row.n, layout); });
  }
}

static void dissolve_row(const BlendRow& row, int depth, uint32_t* state, BlendVectors vectors) {
  int x = 0;
  if (depth == 24) {
    dissolve_pixels<Pixel24>(row, 0, state);
  } else if (depth == 32) {
#ifdef BLEND_AVX2
    if (vectors >= BLEND_VECTORS_AVX2) x = dissolve_avx2<Pixel32>(row, 0, state);
#endif
#ifdef __SSE2__
    if (vectors >= BLEND_VECTORS_SSE2) x = dissolve_vectors<Pixel32>(row, x, state);
#endif
    dissolve_pixels<Pixel32>(row, x, state);
  } else {
#ifdef BLEND_AVX2
    if (vectors >= BLEND_VECTORS_AVX512) x = dissolve16_avx512(row, state);
    if (vectors >= BLEND_VECTORS_AVX2) x = dissolve_avx2<Pixel16>(row, x, state);
#endif
#ifdef __SSE2__
    if (vectors >= BLEND_VECTORS_SSE2) x = dissolve_vectors<Pixel16>(row, x, state);
#endif
    dissolve_pixels<Pixel16>(row, x, state);
  }
}

// A dissolve at full strength draws no random numbers: every sprite pixel.
static void copy_row(const BlendRow& row, int depth) {
  if (depth == 32) blend_pixels<Pixel32>(row, 0, [](uint32_t s, uint32_t) { return s; });
  else if (depth == 24) blend_pixels<Pixel24>(row, 0, [](uint32_t s, uint32_t) { return s; });
  else blend_pixels<Pixel16>(row, 0, [](uint32_t s, uint32_t) { return s; });
}

// ---------------------------------------------------------------------------
// The whole sprite

// Which of Allegro's blenders is set for this depth (32 bits use the 24-bit
// functions).
static BlendKind current_blend(int depth) {
  BLENDER_FUNC f = nullptr;
  BLENDER_FUNC trans = nullptr, add = nullptr, dissolve = nullptr;
  if (depth == 15) {
    f = _blender_func15, trans = _blender_trans15, add = _blender_add15, dissolve = _blender_dissolve15;
  } else if (depth == 16) {
    f = _blender_func16, trans = _blender_trans16, add = _blender_add16, dissolve = _blender_dissolve16;
  } else if (depth == 24 || depth == 32) {
    f = depth == 24 ? _blender_func24 : _blender_func32;
    trans = _blender_trans24, add = _blender_add24, dissolve = _blender_dissolve24;
  } else {
    return BLEND_OTHER;
  }
  if (f == trans) return BLEND_TRANS;
  if (f == add) return BLEND_ADD;
  if (f == dissolve) return BLEND_DISSOLVE;
  return BLEND_OTHER;
}

static bool clip_blend_area(const BITMAP* bmp, const BITMAP* sprite, int x, int y, BlendArea* a) {
  if (!bmp->clip) {
    *a = {0, 0, x, y, sprite->w, sprite->h};
    return true;
  }
  a->sx = bmp->cl - x > 0 ? bmp->cl - x : 0;
  a->dx = a->sx + x;
  a->w = (bmp->cr - x < sprite->w ? bmp->cr - x : sprite->w) - a->sx;
  a->sy = bmp->ct - y > 0 ? bmp->ct - y : 0;
  a->dy = a->sy + y;
  a->h = (bmp->cb - y < sprite->h ? bmp->cb - y : sprite->h) - a->sy;
  return a->w > 0 && a->h > 0;
}

// The blender's alpha as each blender uses it.
static uint32_t pass_strength(BlendKind kind, int depth) {
  uint32_t a = static_cast<uint32_t>(_blender_alpha);
  return kind == BLEND_TRANS ? static_cast<uint32_t>(trans_strength(depth, a)) : a;
}

static bool fused_pass_applies(BITMAP* bmp, BITMAP* sprite, BlendKind kind) {
  return kind != BLEND_OTHER && bitmap_color_depth(sprite) == bitmap_color_depth(bmp) && is_memory_bitmap(bmp) &&
         is_memory_bitmap(sprite);
}

// Lays the base of one row down just before it is blended, while the row is
// in cache, instead of in a pass of its own over the whole picture.
static void lay_base_row(const BlendRow& row, int depth, BlendBase base, uint32_t colour) {
  if (base == BASE_COPY) {
    std::memcpy(row.dst, row.src, static_cast<size_t>(row.w) * ((depth + 7) / 8));
  } else if (base == BASE_FILL) {
    if (depth == 32) std::fill_n(reinterpret_cast<uint32_t*>(row.dst), row.w, colour);
    else if (depth == 24) for (int x = 0; x < row.w; x++) write24(row.dst + x * 3, colour);
    else std::fill_n(reinterpret_cast<uint16_t*>(row.dst), row.w, static_cast<uint16_t>(colour));
  }
}

// An add at 15/16 bits onto a copy or a colour lays its base inside the
// kernel where the processor has AVX2 or AVX-512 and the fields sit where the
// kernels take them; AVX-512 looks the fields up in tables made for the pass.
static bool add_onto_base_in_kernel(int depth, BlendBase base, const FieldLayout& layout) {
#ifdef BLEND_AVX2
  return (depth == 15 || depth == 16) && base != BASE_KEPT && vectors_in_use >= BLEND_VECTORS_AVX2 &&
         add16_vectors_allowed(vectors_in_use, depth, layout) == vectors_in_use;
#else
  (void)depth, (void)base, (void)layout;
  return false;
#endif
}

#ifdef BLEND_AVX2
template <int GREEN_BITS, BlendBase BASE>
static int add16_onto_base_row(const BlendRow& row, uint32_t colour, const AddFieldTables* tables) {
  if (tables) return add16_onto_base_avx512<GREEN_BITS, BASE>(row, *tables, colour);
  return add16_avx2<GREEN_BITS, BASE>(row, colour);
}
#endif

// Base and blend of as much of the row as the widest kernel takes (tables
// given for AVX-512); returns how many pixels that was.
static int add16_onto_base_row(const BlendRow& row, int depth, BlendBase base, uint32_t colour,
                               const AddFieldTables* tables) {
#ifdef BLEND_AVX2
  if (depth == 16) {
    return base == BASE_COPY ? add16_onto_base_row<6, BASE_COPY>(row, colour, tables)
                             : add16_onto_base_row<6, BASE_FILL>(row, colour, tables);
  }
  return base == BASE_COPY ? add16_onto_base_row<5, BASE_COPY>(row, colour, tables)
                           : add16_onto_base_row<5, BASE_FILL>(row, colour, tables);
#else
  (void)row, (void)depth, (void)base, (void)colour, (void)tables;
  return 0;
#endif
}

static void blend_rows(BITMAP* bmp, BITMAP* sprite, int x, int y, BlendKind kind, BlendBase base, uint32_t colour) {
  BlendArea a;
  if (!clip_blend_area(bmp, sprite, x, y, &a)) return;
  int depth = bitmap_color_depth(bmp);
  uint32_t n = pass_strength(kind, depth);
  uint32_t mask = static_cast<uint32_t>(bitmap_mask_color(sprite));
  int bytes = (depth + 7) / 8;
  bool draws_random = kind == BLEND_DISSOLVE && n != 255;
  uint32_t state = draws_random ? allegro_rand_state() : 0;
  FieldLayout layout = layout_of(depth);
  bool base_in_kernel = kind == BLEND_ADD && add_onto_base_in_kernel(depth, base, layout);
  AddFieldTables tables;
  bool by_tables = base_in_kernel && vectors_in_use >= BLEND_VECTORS_AVX512;
  if (by_tables) fill_add_field_tables(&tables, layout, n, base, colour);
  for (int row_y = 0; row_y < a.h; row_y++) {
    BlendRow row = {bmp->line[a.dy + row_y] + a.dx * bytes, sprite->line[a.sy + row_y] + a.sx * bytes, a.w, mask, n};
    if (base_in_kernel) {
      int done = add16_onto_base_row(row, depth, base, colour, by_tables ? &tables : nullptr);
      row = {row.dst + done * bytes, row.src + done * bytes, row.w - done, mask, n};
    }
    lay_base_row(row, depth, base, colour);
    if (kind == BLEND_TRANS) trans_row(row, depth, vectors_in_use);
    else if (kind == BLEND_ADD) add_row(row, depth, layout, vectors_in_use);
    else if (draws_random) dissolve_row(row, depth, &state, vectors_in_use);
    else copy_row(row, depth);
  }
  if (draws_random) set_allegro_rand_state(state);
}

void blend_sprite(BITMAP* bmp, BITMAP* sprite, int x, int y) {
  BlendKind kind = current_blend(bitmap_color_depth(bmp));
  if (!fused_pass_applies(bmp, sprite, kind)) {
    draw_trans_sprite(bmp, sprite, x, y);
    return;
  }
  blend_rows(bmp, sprite, x, y, kind, BASE_KEPT, 0);
}

void blend_sprite_onto_fill(BITMAP* bmp, BITMAP* sprite, int colour) {
  BlendKind kind = current_blend(bitmap_color_depth(bmp));
  if (!fused_pass_applies(bmp, sprite, kind)) {
    rectfill(bmp, 0, 0, sprite->w - 1, sprite->h - 1, colour);
    blend_sprite(bmp, sprite, 0, 0);
    return;
  }
  blend_rows(bmp, sprite, 0, 0, kind, BASE_FILL, static_cast<uint32_t>(colour));
}

void blend_sprite_onto_copy(BITMAP* bmp, BITMAP* sprite) {
  BlendKind kind = current_blend(bitmap_color_depth(bmp));
  // blit keeps to the clipping rectangle even when clipping is off, where
  // the blend covers the whole sprite: then the two steps stay apart.
  if (!fused_pass_applies(bmp, sprite, kind) || !bmp->clip || bmp == sprite) {
    blit(sprite, bmp, 0, 0, 0, 0, sprite->w, sprite->h);
    blend_sprite(bmp, sprite, 0, 0);
    return;
  }
  blend_rows(bmp, sprite, 0, 0, kind, BASE_COPY, 0);
}
