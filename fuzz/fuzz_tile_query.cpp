// Fuzzes the tile collision queries with arbitrary map contents, tile
// definitions, boxes (outside the map and near the integer limits) and modes.
#include <cstdint>
#include <cstring>

#include "objects/objects.h"
#include "world/zone.h"
#include "fuzz_reader.h"

namespace {


void define_fuzzed_tiles(Reader& in) {
  reset_tiles();
  int count = in.byte() % 20;
  for (int i = 0; i < count; i++) {
    uint8_t f[7];
    for (uint8_t& b : f) b = in.byte();
    define_tile(f[0] & 1, f[1] & 127, f[2] & 127, f[3] & 127, f[4] & 127, f[5] % 6, f[6] % 3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  define_fuzzed_tiles(in);
  // A sparse map: a count of (cell, id) pairs, every id allowed, negative too.
  std::memset(zone_map, 0, sizeof zone_map);
  int cells = in.byte();
  for (int i = 0; i < cells; i++) {
    int cell = (in.byte() << 8 | in.byte()) % ZONE_CELLS;
    zone_map[cell] = static_cast<int8_t>(in.byte());
  }
  int32_t top = in.word(), bottom = in.word(), left = in.word(), right = in.word();
  // Modes 0 to 6, and 7 for any other.
  tile_query(top, bottom, left, right, in.byte() % 8);

  GameObject obj;
  std::memset(&obj, 0, sizeof obj);
  obj.x = in.word();
  obj.y = in.word();
  obj.width = in.word();
  obj.height = in.word();
  obj.box_offset_y = in.word();
  resolve_spawn_overlap(&obj);
  return 0;
}
