// Exact 16.16 helpers shared by every subsystem.
//
// The engine's arithmetic rules: divisions truncate toward zero (C++ integer
// division already does), ">> 16" floors, and a product with a real factor
// (the water factor, the transition steps) is evaluated in double precision
// and truncated toward zero. Where a value is allowed to wrap like a 32-bit
// register, the product is formed in unsigned arithmetic so that no signed
// overflow (undefined in C++) ever happens.
#pragma once

#include <cstdint>

// A 16.16 fixed-point value: 0x10000 is one pixel (or 1.0). Positions,
// sizes, velocities, accelerations, the camera, the water level and the
// blur residues are fixed32; Allegro's `fixed` is the same 32-bit type.
typedef int32_t fixed32;

constexpr int32_t FIX_ONE = 0x10000;
constexpr int32_t FIX_CELL = 0x800000;  // one 128-pixel map cell

// The single-precision water factor 0.7f, widened exactly to double.
constexpr double WATER_FACTOR = static_cast<double>(0.7f);

inline int32_t fix_from_px(int32_t px) { return static_cast<int32_t>(static_cast<uint32_t>(px) << 16); }

// Whole pixels of a 16.16 value, rounding down (an arithmetic shift).
inline int32_t fix_floor_px(int32_t v) { return v >> 16; }

// value * factor in double precision, truncated toward zero.
inline int32_t fix_scale(int32_t value, double factor) {
  return static_cast<int32_t>(static_cast<double>(value) * factor);
}

// a * b with 32-bit wrap-around, as a 32-bit register would compute it.
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// a + b with 32-bit wrap-around.
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// |v| without the overflow of abs(INT32_MIN).
inline int32_t fix_abs(int32_t v) { return v < 0 ? wrap_add(~v, 1) : v; }

// |v| of a 64-bit intermediate (coordinates widened so that sums never wrap).
inline int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// a - b with 32-bit wrap-around.
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// base + value * factor evaluated in double precision and truncated toward
// zero (the rule for sums that take a product with a real factor), wrapped to
// 32 bits like a register when the sum leaves the int32 range.
inline int32_t fix_add_scaled(int32_t base, int32_t value, double factor) {
  double sum = static_cast<double>(base) + static_cast<double>(value) * factor;
  // For any |factor| below 2^31 the sum lies well inside the int64 range.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(sum)));
}

// Allegro fixed angles: 256.0 (0x1000000) is one full turn.
constexpr int32_t FIX_FULL_TURN = 0x1000000;

// The same angle reduced to one turn (0 to just under 256.0). Allegro's sine
// and cosine read only these bits, but their index arithmetic overflows for
// angles near the integer limits.
inline int32_t angle_within_turn(int32_t angle) { return angle & (FIX_FULL_TURN - 1); }
