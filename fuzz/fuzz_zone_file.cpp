// The zone-file reader against any text: it must refuse or accept it without
// a crash or a read out of bounds. The first byte picks a frame: raw bytes,
// or the bytes as the layer data of an otherwise valid map in one of the
// encodings, so that the decoders and the checks behind the XML are reached.
// An accepted zone must hold what the reader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "world/zone_file.h"

static ZoneFile zone;

static const char* const MAP_START =
    "<map orientation=\"orthogonal\" width=\"5\" height=\"4\" tilewidth=\"128\" tileheight=\"128\">"
    "<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"200\"/>"
    "<layer width=\"5\" height=\"4\">";
static const char* const MAP_END =
    "</layer><objectgroup><object name=\"player\" x=\"1\" y=\"2\"/></objectgroup></map>";
static const char* const DATA_STARTS[] = {
    "",  // the bytes are the whole file
    "<data encoding=\"csv\">",
    "<data encoding=\"base64\">",
    "<data encoding=\"base64\" compression=\"zlib\">",
    "<data encoding=\"base64\" compression=\"gzip\">",
};

static void check_zone() {
  if (zone.columns < ZONE_FILE_MIN_COLUMNS || zone.columns > ZONE_FILE_MAX_COLUMNS) abort();
  if (zone.rows < ZONE_FILE_MIN_ROWS || zone.rows > ZONE_FILE_MAX_ROWS) abort();
  // Scenery layers name any of the first 256 tile ids; the collision layer
  // (signed bytes) only the first 128.
  if (zone.tile_count < 1 || zone.tile_count > ZONE_FILE_MAX_TILE_IDS) abort();
  if (zone.blob_count < 0 || zone.blob_count > ZONE_FILE_MAX_BLOBS) abort();
  if (zone.scenery_count < 0 || zone.scenery_count > ZONE_FILE_MAX_SCENERY) abort();
  for (int i = 0; i < zone.columns * zone.rows; i++) {
    if (zone.cells[i] < 0 || zone.cells[i] >= zone.tile_count) abort();
    for (int layer = 0; layer < zone.scenery_count; layer++)
      if (zone.scenery[layer][i] >= zone.tile_count) abort();
  }
  if (zone.tiles[0].solid || zone.tiles[0].draw_mode) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t frame = data[0] % (sizeof DATA_STARTS / sizeof DATA_STARTS[0]);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (frame != 0) text = std::string(MAP_START) + DATA_STARTS[frame] + text + "</data>" + MAP_END;
  char error[ZONE_FILE_ERROR_SIZE];
  if (read_zone_text(text.data(), text.size(), "", &zone, error, sizeof error)) check_zone();
  return 0;
}
