// Small helpers for tests that build worlds cell by cell.
#pragma once

#include <cstdint>

#include "world/zone.h"

// n whole pixels as a 16.16 value.
constexpr int32_t PX(int32_t n) { return n * 0x10000; }

// Tile ids of the demonstration set, by shape.
constexpr int8_t TILE_EMPTY = 0;
constexpr int8_t TILE_BLOCK = 1;
constexpr int8_t TILE_LOWER_HALF = 2;
constexpr int8_t TILE_FLOOR_FALLING = 8;   // slope 2
constexpr int8_t TILE_FLOOR_RISING = 9;    // slope 1
constexpr int8_t TILE_CEILING_RISING = 10; // slope 4
constexpr int8_t TILE_CEILING_FALLING = 11; // slope 3

inline void put_tile(int column, int row, int8_t id) { zone_map[cell_index(column, row)] = id; }
