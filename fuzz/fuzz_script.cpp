// Any text as the script of an object type, played for a few ticks: the
// sandbox, the budget, the memory cap, the engine table and the bridge to
// the object slots must turn whatever it does into script errors, never into
// a crash, a hang or a read out of bounds. The state digest is taken too.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "input/recording.h"
#include "objects/objects.h"
#include "scripting/scripting.h"
#include "world/zone.h"

namespace {

constexpr int FUZZ_TICKS = 4;

ZoneFile zone;
std::string folder;

// Allegro without a display, a tile strip for the pictures, and a folder
// holding objects/fuzz.lua beside a map path.
void set_up_once() {
  if (!folder.empty()) return;
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(32);
  set_zone_tile_strip(create_bitmap(4 * TILE_SIZE, TILE_SIZE));
  char pattern[] = "/tmp/pellix-fuzz-script-XXXXXX";
  folder = mkdtemp(pattern);
  std::string objects = folder + "/objects";
  mkdir(objects.c_str(), 0700);
  set_zone_size(8, 6);
  for (int column = 0; column < 8; column++) zone_map[cell_index(column, 5)] = 1;
  reset_tiles();
  define_tile(0, 0, 127, 0, 127, 0, 0);
  define_tile(1, 0, 127, 0, 127, 0, 1);
  zone.columns = 8;
  zone.rows = 6;
  zone.tile_count = 2;
  zone.typed_count = 2;
  for (int i = 0; i < 2; i++) {
    ZoneFileTypedObject& typed = zone.typed[i];
    std::snprintf(typed.type, sizeof typed.type, "fuzz");
    typed.id = 2 + i;
    typed.x = (300 + 40 * i) << 16;
    typed.y = 500 << 16;
    typed.tile = -1;
    typed.property_count = 1;
    std::snprintf(typed.properties[0].name, sizeof typed.properties[0].name, "speed");
    std::snprintf(typed.properties[0].value, sizeof typed.properties[0].value, "3");
    typed.properties[0].kind = PROPERTY_INT;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_up_once();
  FILE* script = std::fopen((folder + "/objects/fuzz.lua").c_str(), "wb");
  if (!script) return 0;
  std::fwrite(data, 1, size, script);
  std::fclose(script);
  reset_object_table();
  const std::string map = folder + "/map.tmx";
  char error[ZONE_FILE_ERROR_SIZE];
  if (prepare_object_types(zone, map.c_str(), nullptr, false, error, sizeof error)) {
    install_object_types();
    player = spawn_object(OBJ_WALKER, 200 << 16, 500 << 16);
    spawn_typed_objects(zone);
    for (int tick = 0; tick < FUZZ_TICKS; tick++) {
      update_activation();
      update_objects();
    }
    simulation_digest();
  }
  reset_scripting();
  reset_object_table();
  return 0;
}
