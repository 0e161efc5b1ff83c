// Zones drawn in the Tiled map editor: reading an orthogonal TMX map (and
// the TSX tilesets it names) into a plain record the zone loader installs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Map sizes a zone file may have, in cells. 255 cells of 128 pixels is the
// widest world whose pixel positions still fit 16.16.
constexpr int ZONE_FILE_MIN_COLUMNS = 5;
constexpr int ZONE_FILE_MIN_ROWS = 4;
constexpr int ZONE_FILE_MAX_COLUMNS = 255;
constexpr int ZONE_FILE_MAX_ROWS = 255;
constexpr int ZONE_FILE_MAX_CELLS = ZONE_FILE_MAX_COLUMNS * ZONE_FILE_MAX_ROWS;
// Tile ids are signed bytes in the collision grid: 0 to 127 name tiles
// there. Scenery layers name any of the first ZONE_FILE_MAX_TILE_IDS tiles.
constexpr int ZONE_FILE_MAX_TILES = 128;
constexpr int ZONE_FILE_MAX_TILE_IDS = 256;
constexpr int ZONE_FILE_MAX_TILESETS = 16;
// Tile layers besides the collision layer, and image layers.
constexpr int ZONE_FILE_MAX_SCENERY = 8;
constexpr int ZONE_FILE_MAX_IMAGES = 4;
// Every drawn layer in Tiled's order: the collision layer, the scenery and
// image layers and the place of the objects.
constexpr int ZONE_FILE_MAX_LAYERS = 1 + ZONE_FILE_MAX_SCENERY + ZONE_FILE_MAX_IMAGES + 1;
// Animation frames over all tiles of a map.
constexpr int ZONE_FILE_MAX_FRAMES = 1024;
constexpr int ZONE_FILE_MAX_WARNINGS = 16;
constexpr size_t ZONE_FILE_WARNING_SIZE = 200;
constexpr int ZONE_FILE_MAX_BLOBS = 256;
// Larger map or tileset files are refused before they are parsed.
constexpr size_t ZONE_FILE_MAX_BYTES = 16u << 20;
constexpr size_t ZONE_FILE_PATH_SIZE = 1024;
constexpr size_t ZONE_FILE_ERROR_SIZE = ZONE_FILE_PATH_SIZE + 256;

// Objects a game places beside the player and the blobs.
constexpr int ZONE_FILE_MAX_MARKERS = 256;
// Objects with a name that a door may arrive at.
constexpr int ZONE_FILE_MAX_NAMED = 512;
constexpr size_t ZONE_FILE_NAME_SIZE = 64;
constexpr uint8_t MARKER_DOOR = 1;
constexpr uint8_t MARKER_CHECKPOINT = 2;
constexpr uint8_t MARKER_ITEM = 3;
constexpr uint8_t MARKER_FINISH = 4;
// An item without a kind property.
constexpr const char* MARKER_DEFAULT_KIND = "coin";

// A door, checkpoint, item or finish: the object's box and properties.
struct ZoneMarker {
  uint8_t type;   // MARKER_
  uint8_t touch;  // a door used on touch (its bool property `touch`)
  // The box in 16.16 world coordinates; a point has no size.
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  char name[ZONE_FILE_NAME_SIZE];
  char kind[ZONE_FILE_NAME_SIZE];  // an item's kind
  // A door's target map, resolved against the file that holds the property;
  // empty for the map that holds the door.
  char to[ZONE_FILE_PATH_SIZE];
  // The object of the target map the player arrives at; empty: its player.
  char at[ZONE_FILE_NAME_SIZE];
};

// Objects of a game's own types (a type the engine does not know), and
// what each may carry: its type, its name and its custom properties as text.
constexpr int ZONE_FILE_MAX_TYPED_OBJECTS = 1024;
constexpr int ZONE_FILE_MAX_PROPERTIES = 8;
constexpr size_t ZONE_FILE_PROPERTY_NAME_SIZE = 32;
constexpr size_t ZONE_FILE_VALUE_SIZE = 64;

// How a custom property's value is to be read (Tiled's property types;
// colours, files and object references are text).
enum ZoneFilePropertyKind : uint8_t { PROPERTY_TEXT, PROPERTY_INT, PROPERTY_FLOAT, PROPERTY_BOOL };

struct ZoneFileProperty {
  char name[ZONE_FILE_PROPERTY_NAME_SIZE];
  char value[ZONE_FILE_VALUE_SIZE];
  ZoneFilePropertyKind kind;
};

// An object whose type the engine does not know: the game's own scripts
// give it its behaviour.
struct ZoneFileTypedObject {
  char type[ZONE_FILE_NAME_SIZE];
  char name[ZONE_FILE_NAME_SIZE];  // the editor's name, may be empty
  int id;                          // the editor's object id
  int32_t x;                       // centre, 16.16
  int32_t y;
  int32_t width_px;                // 0 for a point
  int32_t height_px;
  int tile;                        // a tile object's tile (local id), else -1
  int property_count;
  ZoneFileProperty properties[ZONE_FILE_MAX_PROPERTIES];
};

// A named object's centre, where a door may put the player.
struct ZoneNamedPoint {
  char name[ZONE_FILE_NAME_SIZE];
  int32_t x;
  int32_t y;
};

// One tile definition, in the fields and units of the engine's tile table.
struct ZoneFileTile {
  uint8_t solid;
  uint8_t coll_top;
  uint8_t coll_bottom;
  uint8_t coll_left;
  uint8_t coll_right;
  uint8_t slope;
  uint8_t draw_mode;
};

// One tileset: its tiles are the zone's tile ids first_id ..
// first_id + tile_count - 1 (the first tileset's start at 0), its picture
// strip resolved against the file that names it, or empty when the tileset
// has no image (the built-in strip is used).
struct ZoneFileTileset {
  int first_id;
  int tile_count;
  char image_path[ZONE_FILE_PATH_SIZE];
  int image_width;
  int image_height;
};

// A tile's animation: frames first_frame .. first_frame + frame_count - 1 of
// ZoneFile's frame tables, shown in turn and repeated.
struct ZoneFileAnimation {
  int first_frame;
  int frame_count;
};

constexpr uint8_t ZONE_LAYER_COLLISION = 0;  // the tile layer that collides (cells)
constexpr uint8_t ZONE_LAYER_SCENERY = 1;    // another tile layer (scenery[index])
constexpr uint8_t ZONE_LAYER_IMAGE = 2;      // an image layer (images[index])
constexpr uint8_t ZONE_LAYER_OBJECTS = 3;    // where the objects and the water are drawn

// A drawn layer, with what its groups add to it (offsets summed, opacity and
// parallax multiplied).
struct ZoneFileLayer {
  uint8_t kind;
  uint8_t index;
  bool visible;
  uint8_t opacity;      // 0..255
  int offset_x;         // whole pixels
  int offset_y;
  double parallax_x;    // 1.0: moves with the map
  double parallax_y;
  char name[ZONE_FILE_NAME_SIZE];
};

struct ZoneFileImage {
  char path[ZONE_FILE_PATH_SIZE];
  bool repeat_x;
  bool repeat_y;
};

struct ZoneFile {
  int columns;
  int rows;
  // The collision layer, column-major like zone_map: the cell at column c,
  // row r is cells[c * rows + r]; each holds the tile's id (below).
  int8_t cells[ZONE_FILE_MAX_CELLS];
  // Definitions of tile ids 0 .. tile_count - 1 (id 0 is always empty): the
  // tilesets' tiles one after the other, a tile's id being its local id plus
  // its tileset's first_id.
  int tile_count;
  ZoneFileTile tiles[ZONE_FILE_MAX_TILE_IDS];
  int tileset_count;
  ZoneFileTileset tilesets[ZONE_FILE_MAX_TILESETS];
  // The first tileset's picture strip (as tilesets[0]).
  char image_path[ZONE_FILE_PATH_SIZE];
  int image_width;
  int image_height;
  // Animated tiles: animations[id] (frame_count 0: not animated); each frame
  // names a tile id and lasts frame_ms milliseconds.
  ZoneFileAnimation animations[ZONE_FILE_MAX_TILE_IDS];
  int frame_total;
  uint8_t frame_tile[ZONE_FILE_MAX_FRAMES];
  int frame_ms[ZONE_FILE_MAX_FRAMES];
  // The drawn layers in Tiled's order, bottom first.
  int layer_count;
  ZoneFileLayer layers[ZONE_FILE_MAX_LAYERS];
  // Scenery tile layers' cells, column-major, tile ids 0..255.
  int scenery_count;
  uint8_t scenery[ZONE_FILE_MAX_SCENERY][ZONE_FILE_MAX_CELLS];
  int image_count;
  ZoneFileImage images[ZONE_FILE_MAX_IMAGES];
  // The map's parallax origin in pixels.
  double parallax_origin_x;
  double parallax_origin_y;
  // Things the map asks for that the engine draws differently, one line each.
  int warning_count;
  char warnings[ZONE_FILE_MAX_WARNINGS][ZONE_FILE_WARNING_SIZE];
  // Spawn positions in 16.16 world coordinates (the object's centre).
  int32_t player_x;
  int32_t player_y;
  int blob_count;
  int32_t blob_x[ZONE_FILE_MAX_BLOBS];
  int32_t blob_y[ZONE_FILE_MAX_BLOBS];
  // Doors, checkpoints, items and finishes, in file order.
  int marker_count;
  ZoneMarker markers[ZONE_FILE_MAX_MARKERS];
  // Every spawned object with a name, in file order.
  int named_count;
  ZoneNamedPoint named[ZONE_FILE_MAX_NAMED];
  // Objects of the game's own types, in file order.
  int typed_count;
  ZoneFileTypedObject typed[ZONE_FILE_MAX_TYPED_OBJECTS];
  // Map property water_level: the surface's world y in 16.16; -1 no water.
  int32_t water_level;
  // Map property music: the zone's music file, relative to the map; "" none.
  char music_path[ZONE_FILE_PATH_SIZE];
};

// The centre of the named object, or of the player object for an empty name.
// Returns false when the map has no such object.
bool zone_point_named(const ZoneFile& zone, const char* name, int32_t* x, int32_t* y);

// Reads the map file at path (and its external tileset) into out. Returns
// true, or false with a one-line description of the problem in error.
bool read_zone_file(const char* path, ZoneFile* out, char* error, size_t error_size);
// The same for a map already in memory; an external tileset is looked up
// relative to base_folder ("" for the working folder).
bool read_zone_text(const char* text, size_t size, const char* base_folder, ZoneFile* out, char* error,
                    size_t error_size);
// Reads the whole of a regular file of at most ZONE_FILE_MAX_BYTES (a
// map's own files: tileset, picture) into bytes. Returns true, or false with
// the problem in error: a file that is missing, empty, too large, or a FIFO,
// device or folder (refused without waiting on it).
bool read_limited_file(const char* path, std::vector<char>* bytes, char* error, size_t error_size);
