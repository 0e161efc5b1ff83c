// One pixel of a memory bitmap row at a time, by pixel size, and Allegro's
// trans blender as its C code computes it: the pieces the engine's own
// drawing loops (the blend passes and the masked quads) share.
#pragma once

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Code written once over GCC's vector types: always inlined into a function
// compiled for a given width (SSE2, AVX2, AVX-512), whose instructions its
// operators become. Never called on its own, so the vector types' calling
// convention, which -Wpsabi warns of (switched off for the files that use
// it), does not arise. Clang checks that convention on every call all the
// same, inlined or not, and refuses a vector wider than 16 bytes passed or
// returned between a function compiled for AVX2 or AVX-512 and one that is
// not: the helpers those kernels call take and give such vectors through
// references and pointers.
#define LANES_INLINE __attribute__((always_inline)) inline

// Vectors of 16-bit lanes (15/16-bit pixels, or channels split into lanes)
// and of 32-bit pixels, 16, 32 and 64 bytes wide.
typedef uint16_t Words8 __attribute__((vector_size(16)));
typedef uint16_t Words16 __attribute__((vector_size(32)));
typedef uint16_t Words32 __attribute__((vector_size(64)));
typedef uint32_t Pixels4 __attribute__((vector_size(16)));
typedef uint32_t Pixels8 __attribute__((vector_size(32)));

inline uint32_t read24(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }
inline void write24(uint8_t* p, uint32_t c) {
  p[0] = static_cast<uint8_t>(c);
  p[1] = static_cast<uint8_t>(c >> 8);
  p[2] = static_cast<uint8_t>(c >> 16);
}

struct Pixel32 {
  static constexpr int SIZE = 4;
  static uint32_t get(const uint8_t* p) { return *reinterpret_cast<const uint32_t*>(p); }
  static void put(uint8_t* p, uint32_t c) { *reinterpret_cast<uint32_t*>(p) = c; }
};
struct Pixel24 {
  static constexpr int SIZE = 3;
  static uint32_t get(const uint8_t* p) { return read24(p); }
  static void put(uint8_t* p, uint32_t c) { write24(p, c); }
};
struct Pixel8 {
  static constexpr int SIZE = 1;
  static uint32_t get(const uint8_t* p) { return *p; }
  static void put(uint8_t* p, uint32_t c) { *p = static_cast<uint8_t>(c); }
};
struct Pixel16 {
  static constexpr int SIZE = 2;
  static uint32_t get(const uint8_t* p) { return *reinterpret_cast<const uint16_t*>(p); }
  static void put(uint8_t* p, uint32_t c) { *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(c); }
};

// The strength the trans blender makes of its alpha: n + 1 at 24 and 32
// bits, (n + 1) / 8 at 15 and 16, and 0 stays 0. Allegro's blenders take it
// as an unsigned long, so any int (a light interpolated past 255, or below
// 0) arrives sign-extended to 64 bits.
inline uint64_t trans_strength(int depth, uint64_t n) {
  if (n == 0) return 0;
  return depth >= 24 ? n + 1 : (n + 1) / 8;
}

// x laid over y at the strength n, in Allegro's unsigned long arithmetic:
// red-and-blue and green blended as two packed words (the red byte also
// takes y's green byte into its rounding); the top byte ends 0.
inline uint32_t trans24_pixel(uint32_t x, uint32_t y, uint64_t n) {
  uint64_t rb = ((x & 0xFF00FFull) - (y & 0xFF00FFull)) * n / 256 + y;
  uint64_t g = ((x & 0xFF00ull) - (y & 0xFF00ull)) * n / 256 + (y & 0xFF00ull);
  return static_cast<uint32_t>((rb & 0xFF00FF) | (g & 0xFF00));
}

// The same at 15 or 16 bits: the fields spread apart (spread 0x3E07C1F or
// 0x7E0F81F) and blended as one word, y + (x - y) * n / 32.
inline uint32_t trans16_pixel(uint32_t x, uint32_t y, uint64_t n, uint64_t spread) {
  uint64_t xs = ((x & 0xFFFFull) | (uint64_t{x} << 16)) & spread;
  uint64_t ys = ((y & 0xFFFFull) | (uint64_t{y} << 16)) & spread;
  uint64_t r = ((xs - ys) * n / 32 + ys) & spread;
  return static_cast<uint32_t>((r & 0xFFFF) | (r >> 16));
}

constexpr uint64_t TRANS15_SPREAD = 0x3E07C1F;
constexpr uint64_t TRANS16_SPREAD = 0x7E0F81F;

#ifdef __SSE2__
// a where take is all ones, b elsewhere.
inline __m128i select_bits(__m128i take, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(take, a), _mm_andnot_si128(take, b));
}
#endif
