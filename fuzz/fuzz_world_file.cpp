// The world-file reader against any text: it must refuse or accept it
// without a crash or an exception. The first byte picks a frame: raw bytes,
// or the bytes as one map entry of an otherwise valid world, so that the
// field checks behind the JSON parser are reached. An accepted world must
// hold what the reader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "world/world_file.h"

static WorldFile world;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) text = "{\"type\":\"world\",\"maps\":[{\"fileName\":\"a.tmx\",\"x\":0,\"y\":0}," + text + "]}";
  char error[256];
  if (!read_world_text(text.data(), text.size(), "base", &world, error, sizeof error)) return 0;
  if (world.map_count < 1 || world.map_count > WORLD_FILE_MAX_MAPS) abort();
  for (int i = 0; i < world.map_count; i++)
    if (strnlen(world.maps[i].path, sizeof world.maps[i].path) == sizeof world.maps[i].path) abort();
  return 0;
}
