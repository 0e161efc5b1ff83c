// Games of several zones: a world file as the Tiled map editor writes it
// (JSON: "maps", each with "fileName" and its "x", "y" in pixels), read into
// the list of its maps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/zone_file.h"

constexpr int WORLD_FILE_MAX_MAPS = 64;
// Larger world files are refused before they are parsed.
constexpr size_t WORLD_FILE_MAX_BYTES = 1u << 20;

struct WorldFileMap {
  // Resolved against the world file's folder.
  char path[ZONE_FILE_PATH_SIZE];
  // The map's top-left corner in the world, in pixels.
  int32_t x_px;
  int32_t y_px;
};

struct WorldFile {
  int map_count;
  WorldFileMap maps[WORLD_FILE_MAX_MAPS];
};

// Whether a zone setting names a world file (it ends in ".world").
bool is_world_path(const char* path);
// Reads the world file at path into out. Returns true, or false with a
// one-line description of the problem in error.
bool read_world_file(const char* path, WorldFile* out, char* error, size_t error_size);
// The same for text already in memory; map paths start from base_folder.
bool read_world_text(const char* text, size_t size, const char* base_folder, WorldFile* out, char* error,
                     size_t error_size);
