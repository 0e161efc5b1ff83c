// Fuzzes a few ticks of the object passes (activation, type behaviour,
// controls, splashes, movement and the camera) with arbitrary records: every
// field of every object, the map and its tiles, the water level, the runtics
// clock and the held controls.
#include <cstdint>
#include <cstring>

#include "core/timing.h"
#include "input/input.h"
#include "objects/objects.h"
#include "world/zone.h"
#include "fuzz_reader.h"

namespace {


void define_fuzzed_tiles(Reader& in) {
  reset_tiles();
  int count = in.byte() % 16;
  for (int i = 0; i < count; i++) {
    uint8_t f[7];
    in.bytes(f, sizeof f);
    define_tile(f[0] & 1, f[1] & 127, f[2] & 127, f[3] & 127, f[4] & 127, f[5] % 6, f[6] % 3);
  }
}

// The built-in map with some cells changed to any id, negative ones too.
void fuzz_map(Reader& in) {
  install_builtin_zone_map();
  int cells = in.byte() % 32;
  for (int i = 0; i < cells; i++) {
    int cell = (in.byte() << 8 | in.byte()) % ZONE_CELLS;
    zone_map[cell] = static_cast<int8_t>(in.byte());
  }
}

// A handful of records with raw contents in chosen slots; the first is the
// player, awake.
void fuzz_objects(Reader& in) {
  clear_objects();
  int count = 1 + in.byte() % 6;
  for (int i = 0; i < count; i++) {
    int slot = (in.byte() << 8 | in.byte()) % MAX_OBJECTS;
    in.bytes(&objects[slot], sizeof objects[slot]);
    if (i == 0) {
      player = &objects[slot];
      player->active = SLOT_AWAKE;
    }
  }
  recount_object_slots();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  define_fuzzed_tiles(in);
  fuzz_map(in);
  fuzz_objects(in);
  water_level = in.word();
  runtics = in.word();
  camera_x = in.word();
  camera_y = in.word();
  camera_lead = in.word();
  int ticks = 1 + in.byte() % 4;
  for (int t = 0; t < ticks; t++) {
    for (int i = 0; i < CONTROL_COUNT; i++) control_state[i] = in.byte() % 3;
    update_activation();
    update_objects();
    update_camera();
  }
  player = nullptr;
  return 0;
}
