// The save file of a game of several zones: the progress with the game's
// maps and kinds of items named, so that a save of a changed game is found
// out, and a CRC-32 over the whole.
//
// Layout (little-endian): "PELLIXSV", u16 format version; u8 map count, per
// map u16 path length, the path (version 2: relative to the world file's
// folder, so that a moved game folder still continues; version 1, still
// read: as the game named it), u16 item count; u8 kind count, per kind u8
// name length, the name, i32 counter; i32 map, i32 player x, i32 player y,
// i32 reset map (-1 none), i32 reset x, i32 reset y, u32 play ticks, u32 best
// ticks, u8 finished; the collected items, one bit each in map order; u32
// CRC-32 of every byte before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/game_files.h"
#include "progress/progress.h"

constexpr uint16_t SAVE_FORMAT_VERSION = 2;
// The oldest version still read: maps named as the game named them.
constexpr uint16_t SAVE_FIRST_FORMAT_VERSION = 1;
// Larger files are refused unread.
constexpr size_t SAVE_MAX_BYTES = 1u << 20;
constexpr size_t SAVE_ERROR_SIZE = 256;

struct SaveData {
  // The version read (encode_save writes SAVE_FORMAT_VERSION): it tells how
  // map_paths name the maps.
  uint16_t format_version;
  // progress.map and progress.reset_map index map_paths.
  GameProgress progress;
  fixed32 player_x;
  fixed32 player_y;
  int map_count;
  char map_paths[PROGRESS_MAX_MAPS][GAME_FILE_PATH_SIZE];
  int32_t item_counts[PROGRESS_MAX_MAPS];
  int kind_count;
  char kinds[PROGRESS_MAX_KINDS][PROGRESS_KIND_NAME_SIZE];
};

// The bytes of a save.
void encode_save(const SaveData& save, std::vector<uint8_t>* bytes);
// Reads a save of either version; false with the reason in error (damaged,
// truncated, of another format version).
bool decode_save(const uint8_t* bytes, size_t size, SaveData* save, char* error, size_t error_size);
