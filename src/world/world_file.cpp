// Reading Tiled world files. The JSON is parsed without exceptions (a
// parse failure gives a discarded value) and every field's type is checked
// before its value is taken, so no text can make the reader throw.
#include "world/world_file.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/game_files.h"

using nlohmann::json;

// Map corners must keep every pixel of a 255 x 255 map within what 16.16
// positions of the whole world could be compared in.
constexpr double WORLD_FILE_MAX_OFFSET_PX = 1 << 24;


bool is_world_path(const char* path) {
  size_t length = strlen(path);
  // The length test comes first because the pointer would otherwise start before a text shorter
  // than the suffix. The match is case-sensitive, and ".world" alone passes.
  return length >= 6 && strcmp(path + length - 6, ".world") == 0;
}

// A whole number of pixels within the offset range.
static bool pixel_offset(const json& map, const char* name, int32_t* value) {
  auto field = map.find(name);
  if (field == map.end() || !field->is_number()) return false;
  double number = field->get<double>();
  // Written as a negated "<=" so that a NaN, which fails every comparison, is refused too. The
  // floor test lets 128.0 through but not 128.5, and the bound of 16777216 either way keeps the
  // cast to int32_t exact.
  if (!(std::fabs(number) <= WORLD_FILE_MAX_OFFSET_PX) || number != std::floor(number)) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

// Fills out field by field, so a failure can leave its path set without usable offsets. The index
// counts from 0, the messages from 1.
static bool read_map_entry(const json& map, int index, const char* base_folder, WorldFileMap* out, char* error,
                           size_t error_size) {
  if (!map.is_object()) return fail_with_reason(error, error_size, "map %d is not an object", index + 1);
  auto name = map.find("fileName");
  // The type test has to precede get_ref, which throws when the value is not a string.
  if (name == map.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
    return fail_with_reason(error, error_size, "map %d has no fileName", index + 1);
  const std::string& file = name->get_ref<const std::string&>();
  // A JSON string may hold an escaped NUL, at which c_str() would end early and name a different
  // file.
  if (file.find('\0') != std::string::npos || !join_path(base_folder, file.c_str(), out->path, sizeof out->path))
    return fail_with_reason(error, error_size, "map %d has an unusable fileName", index + 1);
  if (!pixel_offset(map, "x", &out->x_px) || !pixel_offset(map, "y", &out->y_px))
    return fail_with_reason(error, error_size, "map '%.200s' needs whole-pixel x and y within %.0f pixels", file.c_str(),
                WORLD_FILE_MAX_OFFSET_PX);
  return true;
}

bool read_world_text(const char* text, size_t size, const char* base_folder, WorldFile* out, char* error,
                     size_t error_size) {
  memset(out, 0, sizeof *out);
  if (error && error_size > 0) error[0] = '\0';
  if (size > WORLD_FILE_MAX_BYTES) return fail_with_reason(error, error_size, "larger than %zu MB", WORLD_FILE_MAX_BYTES >> 20);
  json world = json::parse(text, text + size, nullptr, false);
  if (world.is_discarded()) return fail_with_reason(error, error_size, "not a JSON file");
  if (!world.is_object()) return fail_with_reason(error, error_size, "not a Tiled world (no object at the top)");
  auto maps = world.find("maps");
  if (maps == world.end() || !maps->is_array() || maps->empty()) return fail_with_reason(error, error_size, "names no maps");
  // This bound also keeps the loop's index inside the fixed array out->maps.
  if (maps->size() > WORLD_FILE_MAX_MAPS)
    return fail_with_reason(error, error_size, "names %zu maps; a game holds at most %d", maps->size(), WORLD_FILE_MAX_MAPS);
  for (size_t i = 0; i < maps->size(); i++) {
    if (!read_map_entry((*maps)[i], static_cast<int>(i), base_folder, &out->maps[i], error, error_size)) return false;
    // Counted only once its entry is complete: if the third map fails, map_count stays 2.
    out->map_count++;
  }
  // Compares resolved paths, not the fileName texts, taking each pair once; a full list of 64 maps
  // needs 2016 comparisons.
  for (int i = 0; i < out->map_count; i++)
    for (int j = 0; j < i; j++)
      if (strcmp(out->maps[i].path, out->maps[j].path) == 0)
        return fail_with_reason(error, error_size, "names the map '%s' twice", out->maps[i].path);
  return true;
}

bool read_world_file(const char* path, WorldFile* out, char* error, size_t error_size) {
  // Cleared here as well, since a failed read returns before read_world_text gets to do it.
  memset(out, 0, sizeof *out);
  std::vector<char> bytes;
  if (!read_game_file(path, WORLD_FILE_MAX_BYTES, &bytes, error, error_size)) return false;
  char folder[ZONE_FILE_PATH_SIZE];
  folder_of(path, folder, sizeof folder);
  return read_world_text(bytes.data(), bytes.size(), folder, out, error, error_size);
}
