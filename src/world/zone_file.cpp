// Reading zones drawn in Tiled: an orthogonal TMX map with its tile layers
// (one collides, the others are scenery), image layers, up to 16 tilesets
// (embedded or external TSX files) and object layers placing the
// player and the blobs.
//
// Every attribute may be missing or garbage, so each is queried and checked
// before it is used. Layer data is decoded into a buffer of exactly
// columns x rows x 4 bytes; a compressed stream that would write more is
// refused without inflating the rest of it.
#include "world/zone_file.h"

#include "core/game_files.h"

#include <tinyxml2.h>
#include <zlib.h>

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XML_SUCCESS;

// The tile size the engine draws and collides.
constexpr int ZONE_FILE_TILE_PIXELS = 128;
// Object positions and the water level are checked against the pixel range
// a signed 16.16 value holds before they are converted.
constexpr double ZONE_FILE_MIN_PIXEL = -32768.0;
constexpr double ZONE_FILE_MAX_PIXEL = 32767.0;
// Largest values of the per-tile properties.
constexpr int ZONE_FILE_MAX_EDGE = 127;
constexpr int ZONE_FILE_MAX_SLOPE = 4;
constexpr int ZONE_FILE_MAX_DRAW_MODE = 2;
// The four high bits of a gid are Tiled's flip and rotation flags.
constexpr uint32_t ZONE_FILE_GID_FLAGS = 0xF0000000u;

// The error text of the read in progress.
struct ErrorText {
  char* text;
  size_t size;
};

static bool fail(ErrorText* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
static bool fail(ErrorText* error, const char* format, ...) {
  if (error->text && error->size > 0) {
    va_list args;
    va_start(args, format);
    vsnprintf(error->text, error->size, format, args);
    va_end(args);
  }
  return false;
}

// Reads a whole file of at most ZONE_FILE_MAX_BYTES (noting its digest). A
// FIFO or a device is refused unread: its read could wait for ever.
static bool read_whole_file(const char* path, std::vector<char>* bytes, ErrorText* error) {
  char reason[ZONE_FILE_ERROR_SIZE];
  if (!read_game_file(path, ZONE_FILE_MAX_BYTES, bytes, reason, sizeof reason)) return fail(error, "%s", reason);
  if (bytes->empty()) return fail(error, "'%s' is empty", path);
  return true;
}

// Whether text opens like an XML document: after blanks (and a byte order
// mark), a '<'.
static bool looks_like_xml(const char* text, size_t size) {
  size_t i = 0;
  if (size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) i = 3;
  while (i < size && isspace(static_cast<unsigned char>(text[i]))) i++;
  return i < size && text[i] == '<';
}

// Parses XML text into doc, with the parser's complaint as the error. Text
// that starts like XML and fails is a file cut short or broken by hand, not
// some other kind of file.
static bool parse_xml(XMLDocument* doc, const char* text, size_t size, ErrorText* error) {
  if (size > ZONE_FILE_MAX_BYTES) return fail(error, "file is larger than %zu MB", ZONE_FILE_MAX_BYTES >> 20);
  if (size == 0) return fail(error, "the file is empty");
  if (doc->Parse(text, size) == XML_SUCCESS) return true;
  // "XML_ERROR_MISMATCHED_ELEMENT" reads as "mismatched element".
  char reason[64];
  const char* name = XMLDocument::ErrorIDToName(doc->ErrorID());
  if (strncmp(name, "XML_ERROR_", 10) == 0) name += 10;
  size_t i = 0;
  for (; name[i] && i + 1 < sizeof reason; i++)
    reason[i] = name[i] == '_' ? ' ' : static_cast<char>(tolower(static_cast<unsigned char>(name[i])));
  reason[i] = '\0';
  if (looks_like_xml(text, size))
    return fail(error, "the XML ends early or is malformed (line %d: %s)", doc->ErrorLineNum(), reason);
  return fail(error, "not an XML file (line %d: %s)", doc->ErrorLineNum(), reason);
}

// Whole-text numbers: tinyxml2's own queries stop at the first character
// that does not fit ("1.5" reads as 1, "-1" as a huge unsigned), so the
// text is converted here and must be used up entirely.
static bool parse_int(const char* text, int* value) {
  if (!text || !text[0] || isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end;
  errno = 0;
  long number = strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || number < INT_MIN || number > INT_MAX) return false;
  *value = static_cast<int>(number);
  return true;
}

static bool parse_double(const char* text, double* value) {
  if (!text || !text[0] || isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end;
  *value = strtod(text, &end);
  return *end == '\0';
}

static bool int_of(const XMLElement* element, const char* name, int* value) {
  return parse_int(element->Attribute(name), value);
}

// A whole number in decimal, however large: an optional sign, then digits.
static bool whole_number_text(const char* text) {
  if (!text) return false;
  if (*text == '-' || *text == '+') text++;
  if (!isdigit(static_cast<unsigned char>(*text))) return false;
  while (isdigit(static_cast<unsigned char>(*text))) text++;
  return *text == '\0';
}

// An optional integer attribute: absent gives the default; present but not
// a number is an error.
static bool int_attribute(const XMLElement* element, const char* name, int fallback, int* value) {
  *value = fallback;
  return !element->Attribute(name) || int_of(element, name, value);
}

// An optional number attribute: absent gives 0; present but not a number is
// an error.
static bool double_attribute(const XMLElement* element, const char* name, double* value) {
  *value = 0.0;
  return !element->Attribute(name) || parse_double(element->Attribute(name), value);
}

static bool attribute_is(const XMLElement* element, const char* name, const char* value) {
  const char* text = element->Attribute(name);
  return text && strcmp(text, value) == 0;
}

static int count_children(const XMLElement* parent, const char* name) {
  int count = 0;
  for (const XMLElement* e = parent->FirstChildElement(name); e; e = e->NextSiblingElement(name)) count++;
  return count;
}

// ---- The map element ----

static bool read_map_size(const XMLElement* map, ZoneFile* out, ErrorText* error) {
  if (!attribute_is(map, "orientation", "orthogonal")) return fail(error, "orientation must be orthogonal");
  if (attribute_is(map, "infinite", "1")) return fail(error, "infinite maps are not supported; make the map finite");
  int tile_width, tile_height;
  if (!int_of(map, "tilewidth", &tile_width) ||
      !int_of(map, "tileheight", &tile_height) ||
      tile_width != ZONE_FILE_TILE_PIXELS || tile_height != ZONE_FILE_TILE_PIXELS)
    return fail(error, "tiles must be 128 x 128 pixels");
  const char* width = map->Attribute("width");
  const char* height = map->Attribute("height");
  if (!int_of(map, "width", &out->columns) || !int_of(map, "height", &out->rows)) {
    // Numbers too large for an int are a size out of range, not a missing one.
    if (whole_number_text(width) && whole_number_text(height))
      return fail(error, "map size %.24s x %.24s is outside %d x %d .. %d x %d", width, height,
                  ZONE_FILE_MIN_COLUMNS, ZONE_FILE_MIN_ROWS, ZONE_FILE_MAX_COLUMNS, ZONE_FILE_MAX_ROWS);
    return fail(error, "map has no width and height");
  }
  if (out->columns < ZONE_FILE_MIN_COLUMNS || out->columns > ZONE_FILE_MAX_COLUMNS ||
      out->rows < ZONE_FILE_MIN_ROWS || out->rows > ZONE_FILE_MAX_ROWS)
    return fail(error, "map size %d x %d is outside %d x %d .. %d x %d", out->columns, out->rows,
                ZONE_FILE_MIN_COLUMNS, ZONE_FILE_MIN_ROWS, ZONE_FILE_MAX_COLUMNS, ZONE_FILE_MAX_ROWS);
  return true;
}

// A pixel value as 16.16, after checking it lies in the range 16.16 holds.
// NaN is never within.
static bool within_pixel_range(double pixels) { return pixels >= ZONE_FILE_MIN_PIXEL && pixels <= ZONE_FILE_MAX_PIXEL; }

static bool pixels_to_fixed(double pixels, int32_t* value) {
  if (!within_pixel_range(pixels)) return false;
  *value = static_cast<int32_t>(pixels * 65536.0);
  return true;
}

// The music file the map names, relative to the map; the file itself is
// only opened when the zone plays (a bad one is a warning, not a refusal).
static bool read_music_property(const XMLElement* property, const char* base_folder, ZoneFile* out,
                                ErrorText* error) {
  const char* name = property->Attribute("value");
  if (!name) name = property->GetText();
  if (!name || !name[0]) return true;
  if (!join_path(base_folder, name, out->music_path, sizeof out->music_path))
    return fail(error, "map property 'music' is longer than %zu characters", ZONE_FILE_PATH_SIZE - 1);
  return true;
}

static bool read_map_properties(const XMLElement* map, const char* base_folder, ZoneFile* out, ErrorText* error) {
  out->water_level = -1;
  out->music_path[0] = '\0';
  const XMLElement* properties = map->FirstChildElement("properties");
  if (!properties) return true;
  for (const XMLElement* p = properties->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
    if (attribute_is(p, "name", "music")) {
      if (!read_music_property(p, base_folder, out, error)) return false;
      continue;
    }
    if (!attribute_is(p, "name", "water_level")) continue;
    double pixels;
    if (!parse_double(p->Attribute("value"), &pixels))
      return fail(error, "map property 'water_level' must be a number of pixels");
    if (pixels < 0) {
      out->water_level = -1;
    } else if (!pixels_to_fixed(pixels, &out->water_level)) {
      return fail(error, "map property 'water_level' is outside %.0f .. %.0f pixels", ZONE_FILE_MIN_PIXEL,
                  ZONE_FILE_MAX_PIXEL);
    }
  }
  return true;
}

// ---- Warnings ----

// Notes one thing the engine draws differently from Tiled; each line is
// kept once, and lines past the table's room are dropped.
static void warn(ZoneFile* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void warn(ZoneFile* out, const char* format, ...) {
  char line[ZONE_FILE_WARNING_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  for (int i = 0; i < out->warning_count; i++)
    if (strcmp(out->warnings[i], line) == 0) return;
  if (out->warning_count == ZONE_FILE_MAX_WARNINGS) return;
  memcpy(out->warnings[out->warning_count++], line, sizeof line);
}

// ---- The tilesets ----

// A tileset being read and the file its relative paths start from.
struct TilesetSource {
  const XMLElement* element;
  char folder[ZONE_FILE_PATH_SIZE];
  int first_gid;
  int tile_count;  // as the tileset declares it (may run past ZONE_FILE_MAX_TILE_IDS)
  int first_id;    // the zone's id of its local id 0
};

// The map's tilesets and the external files they were read from.
struct Tilesets {
  int count;
  TilesetSource sources[ZONE_FILE_MAX_TILESETS];
  XMLDocument documents[ZONE_FILE_MAX_TILESETS];
  std::vector<char> bytes[ZONE_FILE_MAX_TILESETS];
};

static bool read_tileset_image(const XMLElement* image, const char* folder, ZoneFileTileset* set, ErrorText* error) {
  const char* source = image->Attribute("source");
  if (!source || !source[0]) return fail(error, "tileset image has no source");
  if (!join_path(folder, source, set->image_path, sizeof set->image_path))
    return fail(error, "tileset image path is longer than %zu characters", ZONE_FILE_PATH_SIZE - 1);
  int width = 0, height = 0;
  if (!int_attribute(image, "width", 0, &width) || !int_attribute(image, "height", 0, &height) ||
      height != ZONE_FILE_TILE_PIXELS || width < ZONE_FILE_TILE_PIXELS || width % ZONE_FILE_TILE_PIXELS != 0)
    return fail(error, "tileset image must be N*128 x 128, not %d x %d", width, height);
  set->image_width = width;
  set->image_height = height;
  return true;
}

// Tileset settings that move or scale Tiled's picture of its tiles.
static void warn_tileset_drawing(const XMLElement* element, ZoneFile* out) {
  const char* name = element->Attribute("name") ? element->Attribute("name") : "";
  const XMLElement* offset = element->FirstChildElement("tileoffset");
  int x = 0, y = 0;
  if (offset && (!int_attribute(offset, "x", 0, &x) || !int_attribute(offset, "y", 0, &y) || x != 0 || y != 0))
    warn(out, "tileset '%.40s': the tile offset is not drawn", name);
  const char* render_size = element->Attribute("tilerendersize");
  if (render_size && strcmp(render_size, "tile") != 0)
    warn(out, "tileset '%.40s': tiles are drawn at their own size, not the grid's", name);
  const XMLElement* image = element->FirstChildElement("image");
  const char* trans = image ? image->Attribute("trans") : nullptr;
  if (trans && strcasecmp(trans, "ff00ff") != 0 && strcasecmp(trans, "#ff00ff") != 0)
    warn(out, "tileset '%.40s': the transparent colour is magenta, not %.10s", name, trans);
}

static bool read_tileset_layout(TilesetSource* tileset, ZoneFileTileset* set, ZoneFile* out, ErrorText* error) {
  const XMLElement* element = tileset->element;
  int tile_width, tile_height, spacing, margin;
  if (!int_of(element, "tilewidth", &tile_width) ||
      !int_of(element, "tileheight", &tile_height) ||
      tile_width != ZONE_FILE_TILE_PIXELS || tile_height != ZONE_FILE_TILE_PIXELS)
    return fail(error, "tileset tiles must be 128 x 128 pixels");
  if (!int_attribute(element, "spacing", 0, &spacing) || !int_attribute(element, "margin", 0, &margin) ||
      spacing != 0 || margin != 0)
    return fail(error, "tileset spacing and margin must be 0");
  for (const XMLElement* tile = element->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile"))
    if (tile->FirstChildElement("image"))
      return fail(error, "image collection tilesets are not supported; use one picture strip");
  const XMLElement* image = element->FirstChildElement("image");
  if (image && !read_tileset_image(image, tileset->folder, set, error)) return false;
  int declared = 0;
  if (!int_of(element, "tilecount", &declared))
    declared = image ? set->image_width / ZONE_FILE_TILE_PIXELS : 0;
  if (declared < 1) return fail(error, "tileset has no tiles");
  // Every tile the grid can name needs its square in the strip.
  if (image && declared > set->image_width / ZONE_FILE_TILE_PIXELS)
    return fail(error, "tileset has %d tiles but its image only %d", declared,
                set->image_width / ZONE_FILE_TILE_PIXELS);
  warn_tileset_drawing(element, out);
  tileset->tile_count = declared;
  set->first_id = tileset->first_id;
  int room = ZONE_FILE_MAX_TILE_IDS - tileset->first_id;
  set->tile_count = declared < room ? declared : (room > 0 ? room : 0);
  return true;
}

// A tile property's value: "true"/"false" or a whole number in 0..largest.
static bool property_value(const XMLElement* property, int largest, int* value) {
  const char* text = property->Attribute("value");
  if (!text) return false;
  if (strcmp(text, "true") == 0) {
    *value = 1;
  } else if (strcmp(text, "false") == 0) {
    *value = 0;
  } else if (!int_of(property, "value", value)) {
    return false;
  }
  return *value >= 0 && *value <= largest;
}

struct TileProperty {
  const char* name;
  int largest;
  size_t offset;  // of the field in ZoneFileTile
};

static const TileProperty TILE_PROPERTIES[] = {
    {"solid", 1, offsetof(ZoneFileTile, solid)},
    {"coll_top", ZONE_FILE_MAX_EDGE, offsetof(ZoneFileTile, coll_top)},
    {"coll_bottom", ZONE_FILE_MAX_EDGE, offsetof(ZoneFileTile, coll_bottom)},
    {"coll_left", ZONE_FILE_MAX_EDGE, offsetof(ZoneFileTile, coll_left)},
    {"coll_right", ZONE_FILE_MAX_EDGE, offsetof(ZoneFileTile, coll_right)},
    {"slope", ZONE_FILE_MAX_SLOPE, offsetof(ZoneFileTile, slope)},
    {"draw_mode", ZONE_FILE_MAX_DRAW_MODE, offsetof(ZoneFileTile, draw_mode)},
};

static bool read_tile_properties(const XMLElement* tile, int id, ZoneFileTile* def, ErrorText* error) {
  const XMLElement* properties = tile->FirstChildElement("properties");
  if (!properties) return true;
  for (const XMLElement* p = properties->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
    const char* name = p->Attribute("name");
    if (!name) continue;
    for (const TileProperty& known : TILE_PROPERTIES) {
      if (strcmp(name, known.name) != 0) continue;
      int value;
      if (!property_value(p, known.largest, &value))
        return fail(error, "tile %d property '%s' must be a whole number from 0 to %d", id, name, known.largest);
      reinterpret_cast<uint8_t*>(def)[known.offset] = static_cast<uint8_t>(value);
    }
  }
  return true;
}

// A collision box turned inside out would let objects sink into the tile.
static bool tile_box_upright(int id, const ZoneFileTile& def, ErrorText* error) {
  if (def.coll_top > def.coll_bottom)
    return fail(error, "tile %d: property 'coll_top' (%d) is below 'coll_bottom' (%d)", id, def.coll_top,
                def.coll_bottom);
  if (def.coll_left > def.coll_right)
    return fail(error, "tile %d: property 'coll_left' (%d) is right of 'coll_right' (%d)", id, def.coll_left,
                def.coll_right);
  return true;
}

// A tile's <animation>: each frame a local tile id of the same tileset and a
// duration in milliseconds. Tiles the zone cannot name are passed over.
static bool read_tile_animation(const XMLElement* animation, const TilesetSource& tileset, int local, ZoneFile* out,
                                ErrorText* error) {
  int id = tileset.first_id + local;
  if (id >= ZONE_FILE_MAX_TILE_IDS) return true;
  ZoneFileAnimation& record = out->animations[id];
  record.first_frame = out->frame_total;
  record.frame_count = 0;
  for (const XMLElement* frame = animation->FirstChildElement("frame"); frame;
       frame = frame->NextSiblingElement("frame")) {
    int frame_local, duration;
    if (!int_of(frame, "tileid", &frame_local) || frame_local < 0 || frame_local >= tileset.tile_count)
      return fail(error, "tile %d animation names a tile outside its tileset", local);
    if (!int_of(frame, "duration", &duration) || duration < 1)
      return fail(error, "tile %d animation frame must last 1 ms or more", local);
    int frame_id = tileset.first_id + frame_local;
    if (frame_id >= ZONE_FILE_MAX_TILE_IDS)
      return fail(error, "tile %d animation shows tile %d, beyond the first %d tiles a zone can use", local,
                  frame_local, ZONE_FILE_MAX_TILE_IDS);
    if (out->frame_total == ZONE_FILE_MAX_FRAMES)
      return fail(error, "the tile animations have more than %d frames", ZONE_FILE_MAX_FRAMES);
    out->frame_tile[out->frame_total] = static_cast<uint8_t>(frame_id);
    out->frame_ms[out->frame_total] = duration;
    out->frame_total++;
    record.frame_count++;
  }
  return true;
}

static bool read_tile_definitions(const TilesetSource* tileset, ZoneFile* out, ErrorText* error) {
  const ZoneFileTile plain = {1, 0, ZONE_FILE_MAX_EDGE, 0, ZONE_FILE_MAX_EDGE, 0, 2};
  const int first = tileset->first_id;
  const int end = first + tileset->tile_count < ZONE_FILE_MAX_TILE_IDS ? first + tileset->tile_count
                                                                       : ZONE_FILE_MAX_TILE_IDS;
  for (int id = first; id < end; id++) out->tiles[id] = plain;
  const XMLElement* element = tileset->element;
  for (const XMLElement* tile = element->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile")) {
    int local;
    if (!int_of(tile, "id", &local) || local < 0 || local >= tileset->tile_count)
      return fail(error, "tileset has a tile without a valid id");
    // Tiles the grid can never name keep no definition.
    if (first + local >= end) continue;
    if (!read_tile_properties(tile, local, &out->tiles[first + local], error)) return false;
    if (!tile_box_upright(local, out->tiles[first + local], error)) return false;
    const XMLElement* animation = tile->FirstChildElement("animation");
    if (animation && !read_tile_animation(animation, *tileset, local, out, error)) return false;
  }
  return true;
}

// Loads an external TSX into its document, or points at the embedded one.
static bool open_tileset(const XMLElement* reference, const char* base_folder, XMLDocument* tsx,
                         std::vector<char>* tsx_bytes, TilesetSource* tileset, ErrorText* error) {
  if (!int_of(reference, "firstgid", &tileset->first_gid) || tileset->first_gid < 1)
    return fail(error, "tileset has no valid firstgid");
  const char* source = reference->Attribute("source");
  if (!source) {
    tileset->element = reference;
    snprintf(tileset->folder, sizeof tileset->folder, "%s", base_folder);
    return true;
  }
  char path[ZONE_FILE_PATH_SIZE];
  if (!source[0] || !join_path(base_folder, source, path, sizeof path))
    return fail(error, "tileset path '%.200s' is not usable", source);
  if (!read_whole_file(path, tsx_bytes, error)) return false;
  // The parser's complaint, prefixed with the file it is about.
  char reason[ZONE_FILE_ERROR_SIZE];
  ErrorText inner = {reason, sizeof reason};
  if (!parse_xml(tsx, tsx_bytes->data(), tsx_bytes->size(), &inner))
    return fail(error, "tileset '%s': %s", path, reason);
  tileset->element = tsx->RootElement();
  if (!tileset->element || strcmp(tileset->element->Name(), "tileset") != 0)
    return fail(error, "'%s' is not a Tiled tileset", path);
  folder_of(path, tileset->folder, sizeof tileset->folder);
  return true;
}

// Reads the map's tilesets in file order (Tiled writes them by rising
// firstgid); their tiles take the zone's ids one tileset after the other.
static bool read_tilesets(const XMLElement* map, const char* base_folder, Tilesets* sets, ZoneFile* out,
                          ErrorText* error) {
  int count = count_children(map, "tileset");
  if (count == 0) return fail(error, "map has no tileset");
  if (count > ZONE_FILE_MAX_TILESETS)
    return fail(error, "map has %d tilesets; a zone uses at most %d", count, ZONE_FILE_MAX_TILESETS);
  int next_id = 0;
  for (const XMLElement* reference = map->FirstChildElement("tileset"); reference;
       reference = reference->NextSiblingElement("tileset")) {
    int n = sets->count;
    TilesetSource* tileset = &sets->sources[n];
    if (!open_tileset(reference, base_folder, &sets->documents[n], &sets->bytes[n], tileset, error)) return false;
    if (n > 0 && tileset->first_gid < sets->sources[n - 1].first_gid + sets->sources[n - 1].tile_count)
      return fail(error, "tileset firstgid %d overlaps the tileset before it", tileset->first_gid);
    tileset->first_id = next_id;
    if (!read_tileset_layout(tileset, &out->tilesets[n], out, error)) return false;
    if (!read_tile_definitions(tileset, out, error)) return false;
    next_id += tileset->tile_count;
    sets->count++;
    out->tileset_count = sets->count;
  }
  out->tile_count = next_id < ZONE_FILE_MAX_TILE_IDS ? next_id : ZONE_FILE_MAX_TILE_IDS;
  // The engine reads id 0 as "no tile", whatever the tileset says of it.
  out->tiles[0] = ZoneFileTile{};
  out->animations[0] = ZoneFileAnimation{};
  memcpy(out->image_path, out->tilesets[0].image_path, sizeof out->image_path);
  out->image_width = out->tilesets[0].image_width;
  out->image_height = out->tilesets[0].image_height;
  return true;
}

// ---- The tile layer ----

// The decoded cells, columns x rows little-endian gids in file order.
struct LayerData {
  std::vector<uint8_t> gids;
  size_t expected;  // bytes
};

static bool data_length_error(const ZoneFile* out, size_t cells, ErrorText* error) {
  return fail(error, "data length is %zu cells, not %d x %d", cells, out->columns, out->rows);
}

// A gid in decimal: 0 .. 2^32 - 1, digits only.
static bool parse_gid(const char* text, uint32_t* gid) {
  uint64_t value = 0;
  const char* p = text;
  for (; isdigit(static_cast<unsigned char>(*p)); p++) {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > 0xFFFFFFFFu) return false;
  }
  *gid = static_cast<uint32_t>(value);
  return p != text && *p == '\0';
}

static void put_gid(LayerData* layer, size_t cell, uint32_t gid) {
  for (int i = 0; i < 4; i++) layer->gids[cell * 4 + i] = static_cast<uint8_t>(gid >> (8 * i));
}

static bool decode_csv(const char* text, const ZoneFile* out, LayerData* layer, ErrorText* error) {
  size_t cells = 0;
  const char* p = text;
  for (;;) {
    while (isspace(static_cast<unsigned char>(*p))) p++;
    if (*p == '\0') break;
    if (!isdigit(static_cast<unsigned char>(*p))) return fail(error, "layer data is not valid CSV");
    uint64_t gid = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      gid = gid * 10 + static_cast<uint64_t>(*p - '0');
      if (gid > 0xFFFFFFFFu) return fail(error, "layer data is not valid CSV");
      p++;
    }
    if (cells < layer->expected / 4) put_gid(layer, cells, static_cast<uint32_t>(gid));
    cells++;
    while (isspace(static_cast<unsigned char>(*p))) p++;
    if (*p == ',') {
      p++;
    } else if (*p != '\0') {
      return fail(error, "layer data is not valid CSV");
    }
  }
  if (cells * 4 != layer->expected) return data_length_error(out, cells, error);
  return true;
}

// The value of a base64 digit, or -1.
static int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes base64 text (whitespace allowed anywhere, '=' padding at the end).
// The result is at most three quarters of the text, which the file size
// limit bounds.
static bool decode_base64(const char* text, std::vector<uint8_t>* bytes, ErrorText* error) {
  bytes->clear();
  bytes->reserve(strlen(text) / 4 * 3 + 3);
  uint32_t bits = 0;
  int bit_count = 0;
  bool padding = false;
  for (const char* p = text; *p; p++) {
    if (isspace(static_cast<unsigned char>(*p))) continue;
    if (*p == '=') {
      padding = true;
      continue;
    }
    int digit = base64_digit(*p);
    if (digit < 0 || padding) return fail(error, "layer data is not valid base64");
    bits = (bits << 6) | static_cast<uint32_t>(digit);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes->push_back(static_cast<uint8_t>(bits >> bit_count));
      bits &= (1u << bit_count) - 1;
    }
  }
  return true;
}

// Inflates a zlib or gzip stream into exactly layer->expected bytes. The
// output buffer is never grown: once it is full, one probe byte tells
// whether the stream has more to give, and such a stream is refused.
static bool inflate_layer(const std::vector<uint8_t>& packed, bool gzip, const ZoneFile* out, LayerData* layer,
                          ErrorText* error) {
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK) return fail(error, "cannot start decompression");
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = layer->gids.data();
  stream.avail_out = static_cast<uInt>(layer->expected);
  int status = inflate(&stream, Z_NO_FLUSH);
  uint8_t probe;
  bool too_long = false;
  if (status == Z_OK && stream.avail_out == 0) {
    stream.next_out = &probe;
    stream.avail_out = 1;
    status = inflate(&stream, Z_NO_FLUSH);
    too_long = stream.avail_out == 0;
  }
  size_t produced = stream.total_out;
  inflateEnd(&stream);
  if (too_long) return fail(error, "data length is more than %d x %d cells", out->columns, out->rows);
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR || status == Z_STREAM_ERROR)
    return fail(error, "layer data is not valid %s data", gzip ? "gzip" : "zlib");
  if (status != Z_STREAM_END)
    return fail(error, "data length is short of %d x %d cells (the compressed data ends early)", out->columns,
                out->rows);
  if (produced % 4 != 0) return fail(error, "data length is %zu bytes, not whole cells", produced);
  if (produced != layer->expected) return data_length_error(out, produced / 4, error);
  return true;
}

static bool decode_base64_layer(const char* text, const char* compression, const ZoneFile* out, LayerData* layer,
                                ErrorText* error) {
  std::vector<uint8_t> bytes;
  if (!decode_base64(text, &bytes, error)) return false;
  if (!compression || !compression[0]) {
    if (bytes.size() % 4 != 0) return fail(error, "data length is %zu bytes, not whole cells", bytes.size());
    if (bytes.size() != layer->expected) return data_length_error(out, bytes.size() / 4, error);
    memcpy(layer->gids.data(), bytes.data(), bytes.size());
    return true;
  }
  if (strcmp(compression, "zlib") == 0) return inflate_layer(bytes, false, out, layer, error);
  if (strcmp(compression, "gzip") == 0) return inflate_layer(bytes, true, out, layer, error);
  return fail(error, "unknown compression '%.40s'", compression);
}

// Tiled's old XML layout: one <tile gid=...> per cell.
static bool decode_xml_tiles(const XMLElement* data, const ZoneFile* out, LayerData* layer, ErrorText* error) {
  size_t cells = 0;
  for (const XMLElement* tile = data->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile")) {
    uint32_t gid = 0;
    const char* text = tile->Attribute("gid");
    if (text && !parse_gid(text, &gid)) return fail(error, "layer data has a tile with an invalid gid");
    if (cells < layer->expected / 4) put_gid(layer, cells, gid);
    cells++;
  }
  if (cells * 4 != layer->expected) return data_length_error(out, cells, error);
  return true;
}

static bool decode_layer(const XMLElement* data, const ZoneFile* out, LayerData* layer, ErrorText* error) {
  layer->expected = static_cast<size_t>(out->columns) * out->rows * 4;
  layer->gids.assign(layer->expected, 0);
  const char* encoding = data->Attribute("encoding");
  const char* compression = data->Attribute("compression");
  const char* text = data->GetText() ? data->GetText() : "";
  if (!encoding) {
    if (compression) return fail(error, "compression '%.40s' needs base64 encoding", compression);
    return decode_xml_tiles(data, out, layer, error);
  }
  if (strcmp(encoding, "csv") == 0) {
    if (compression) return fail(error, "compression '%.40s' needs base64 encoding", compression);
    return decode_csv(text, out, layer, error);
  }
  if (strcmp(encoding, "base64") == 0) return decode_base64_layer(text, compression, out, layer, error);
  return fail(error, "unknown encoding '%.40s'", encoding);
}

// The zone's tile id of a gid: its tileset is the one with the highest
// firstgid not above it. Returns false for a gid outside every tileset.
static bool tile_id_of_gid(uint32_t gid, const Tilesets& sets, int* id) {
  for (int i = sets.count - 1; i >= 0; i--) {
    const TilesetSource& tileset = sets.sources[i];
    uint32_t first = static_cast<uint32_t>(tileset.first_gid);
    if (gid < first) continue;
    if (gid - first >= static_cast<uint32_t>(tileset.tile_count)) return false;
    *id = tileset.first_id + static_cast<int>(gid - first);
    return true;
  }
  return false;
}

static uint32_t gid_at(const LayerData& layer, const ZoneFile* out, int column, int row) {
  const uint8_t* b = &layer.gids[(static_cast<size_t>(row) * out->columns + column) * 4];
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Checks each gid of the collision layer and stores its tile id column-major.
static bool store_cells(const LayerData& layer, const Tilesets& sets, ZoneFile* out, ErrorText* error) {
  for (int row = 0; row < out->rows; row++) {
    for (int column = 0; column < out->columns; column++) {
      uint32_t gid = gid_at(layer, out, column, row);
      int id = 0;
      if (gid & ZONE_FILE_GID_FLAGS) return fail(error, "flipped tile at column %d, row %d", column, row);
      if (gid != 0 && !tile_id_of_gid(gid, sets, &id))
        return fail(error, "gid %u at column %d, row %d is outside every tileset", gid, column, row);
      if (id >= ZONE_FILE_MAX_TILES)
        return fail(error, "tile %d at column %d, row %d is beyond the first %d tiles a zone can use", id, column,
                    row, ZONE_FILE_MAX_TILES);
      out->cells[column * out->rows + row] = static_cast<int8_t>(id);
    }
  }
  return true;
}

// A scenery layer's cells: any of the zone's tile ids; flipped tiles are
// drawn unflipped, with a warning.
static bool store_scenery(const LayerData& layer, const Tilesets& sets, const char* name, uint8_t* cells,
                          ZoneFile* out, ErrorText* error) {
  for (int row = 0; row < out->rows; row++) {
    for (int column = 0; column < out->columns; column++) {
      uint32_t gid = gid_at(layer, out, column, row);
      int id = 0;
      if (gid & ZONE_FILE_GID_FLAGS) warn(out, "layer '%.40s': flipped and rotated tiles are drawn unturned", name);
      gid &= ~ZONE_FILE_GID_FLAGS;
      if (gid != 0 && !tile_id_of_gid(gid, sets, &id))
        return fail(error, "gid %u at column %d, row %d of layer '%.40s' is outside every tileset", gid, column,
                    row, name);
      if (id >= ZONE_FILE_MAX_TILE_IDS)
        return fail(error, "tile %d at column %d, row %d of layer '%.40s' is beyond the first %d tiles a zone can use",
                    id, column, row, name, ZONE_FILE_MAX_TILE_IDS);
      cells[column * out->rows + row] = static_cast<uint8_t>(id);
    }
  }
  return true;
}

static bool decode_tile_layer(const XMLElement* layer_element, ZoneFile* out, LayerData* layer, ErrorText* error) {
  int width, height;
  if (!int_attribute(layer_element, "width", out->columns, &width) ||
      !int_attribute(layer_element, "height", out->rows, &height) || width != out->columns || height != out->rows)
    return fail(error, "tile layer size must be the map size %d x %d", out->columns, out->rows);
  const XMLElement* data = layer_element->FirstChildElement("data");
  if (!data) return fail(error, "tile layer has no data");
  return decode_layer(data, out, layer, error);
}

// ---- The layers in Tiled's order ----

// Groups nest at most this deep.
constexpr int ZONE_FILE_MAX_GROUP_DEPTH = 16;

// How a layer is drawn, its groups' settings folded in.
struct LayerLook {
  bool visible;
  double opacity;
  double offset_x;
  double offset_y;
  double parallax_x;
  double parallax_y;
};

enum FoundKind { FOUND_TILES, FOUND_OBJECTS, FOUND_IMAGE };

struct FoundLayer {
  const XMLElement* element;
  FoundKind kind;
  LayerLook look;
};

static const char* layer_name(const XMLElement* element) {
  const char* name = element->Attribute("name");
  return name ? name : "";
}

static bool bool_property(const XMLElement* element, const char* wanted) {
  const XMLElement* properties = element->FirstChildElement("properties");
  if (!properties) return false;
  for (const XMLElement* p = properties->FirstChildElement("property"); p; p = p->NextSiblingElement("property"))
    if (attribute_is(p, "name", wanted)) return attribute_is(p, "value", "true") || attribute_is(p, "value", "1");
  return false;
}

// A layer's or group's own settings folded into its parent's look.
static bool fold_look(const XMLElement* element, const LayerLook& parent, LayerLook* look, ZoneFile* out,
                      ErrorText* error) {
  const char* name = layer_name(element);
  int visible = 1;
  double opacity = 1, offset_x = 0, offset_y = 0, parallax_x = 1, parallax_y = 1;
  if (!int_attribute(element, "visible", 1, &visible))
    return fail(error, "layer '%.40s' has a visibility that is not 0 or 1", name);
  if (element->Attribute("opacity") && !parse_double(element->Attribute("opacity"), &opacity))
    return fail(error, "layer '%.40s' has an opacity that is not a number", name);
  if (element->Attribute("parallaxx") && !parse_double(element->Attribute("parallaxx"), &parallax_x))
    return fail(error, "layer '%.40s' has a parallax factor that is not a number", name);
  if (element->Attribute("parallaxy") && !parse_double(element->Attribute("parallaxy"), &parallax_y))
    return fail(error, "layer '%.40s' has a parallax factor that is not a number", name);
  if (!double_attribute(element, "offsetx", &offset_x) || !double_attribute(element, "offsety", &offset_y))
    return fail(error, "layer '%.40s' has an offset that is not a number", name);
  // Limits that keep every product and sum far inside what the drawing uses.
  if (!(opacity >= 0 && opacity <= 1)) return fail(error, "layer '%.40s' opacity must lie in 0 .. 1", name);
  if (!(std::fabs(parallax_x) <= 100 && std::fabs(parallax_y) <= 100))
    return fail(error, "layer '%.40s' parallax factors must lie in -100 .. 100", name);
  if (!within_pixel_range(offset_x) || !within_pixel_range(offset_y))
    return fail(error, "layer '%.40s' offset lies outside %.0f .. %.0f pixels", name, ZONE_FILE_MIN_PIXEL,
                ZONE_FILE_MAX_PIXEL);
  if (element->Attribute("tintcolor")) warn(out, "layer '%.40s': the tint colour is not drawn", name);
  look->visible = parent.visible && visible != 0;
  look->opacity = parent.opacity * opacity;
  look->offset_x = parent.offset_x + offset_x;
  look->offset_y = parent.offset_y + offset_y;
  look->parallax_x = parent.parallax_x * parallax_x;
  look->parallax_y = parent.parallax_y * parallax_y;
  if (!within_pixel_range(look->offset_x) || !within_pixel_range(look->offset_y))
    return fail(error, "layer '%.40s' offset lies outside %.0f .. %.0f pixels", name, ZONE_FILE_MIN_PIXEL,
                ZONE_FILE_MAX_PIXEL);
  return true;
}

// Every tile, object and image layer under parent, groups opened, in file
// order (Tiled's order, bottom first).
static bool find_layers(const XMLElement* parent, const LayerLook& look, int depth, std::vector<FoundLayer>* found,
                        ZoneFile* out, ErrorText* error) {
  if (depth > ZONE_FILE_MAX_GROUP_DEPTH)
    return fail(error, "groups are nested deeper than %d", ZONE_FILE_MAX_GROUP_DEPTH);
  for (const XMLElement* element = parent->FirstChildElement(); element; element = element->NextSiblingElement()) {
    const char* kind = element->Name();
    bool group = strcmp(kind, "group") == 0;
    FoundLayer layer = {element, FOUND_TILES, look};
    if (strcmp(kind, "layer") == 0) {
      layer.kind = FOUND_TILES;
    } else if (strcmp(kind, "objectgroup") == 0) {
      layer.kind = FOUND_OBJECTS;
    } else if (strcmp(kind, "imagelayer") == 0) {
      layer.kind = FOUND_IMAGE;
    } else if (!group) {
      continue;
    }
    if (!fold_look(element, look, &layer.look, out, error)) return false;
    if (group) {
      if (!find_layers(element, layer.look, depth + 1, found, out, error)) return false;
      continue;
    }
    found->push_back(layer);
  }
  return true;
}

// The tile layer that collides: the one with the bool property `collision`,
// else the only tile layer, else the one named `tiles`.
static bool choose_collision_layer(const std::vector<FoundLayer>& found, int* chosen, ErrorText* error) {
  int tile_layers = 0, marked = 0, named = 0, only = -1, marked_at = -1, named_at = -1;
  for (size_t i = 0; i < found.size(); i++) {
    if (found[i].kind != FOUND_TILES) continue;
    tile_layers++;
    only = static_cast<int>(i);
    if (bool_property(found[i].element, "collision")) {
      marked++;
      marked_at = static_cast<int>(i);
    }
    if (attribute_is(found[i].element, "name", "tiles")) {
      named++;
      named_at = static_cast<int>(i);
    }
  }
  if (tile_layers == 0) return fail(error, "map has no tile layer");
  if (marked > 1) return fail(error, "%d tile layers have the property 'collision'; a zone has one", marked);
  if (marked == 1) {
    *chosen = marked_at;
  } else if (tile_layers == 1) {
    *chosen = only;
  } else if (named == 1) {
    *chosen = named_at;
  } else {
    return fail(error, "map has %d tile layers; mark the one that collides with the bool property 'collision'",
                tile_layers);
  }
  return true;
}

static uint8_t opacity_byte(double opacity) { return static_cast<uint8_t>(opacity * 255.0 + 0.5); }

// Appends a drawn layer; offsets are drawn in whole pixels.
static ZoneFileLayer* add_layer(const FoundLayer& found, uint8_t kind, uint8_t index, ZoneFile* out) {
  ZoneFileLayer* layer = &out->layers[out->layer_count++];
  layer->kind = kind;
  layer->index = index;
  layer->visible = found.look.visible;
  layer->opacity = opacity_byte(found.look.opacity);
  layer->offset_x = static_cast<int>(std::lround(found.look.offset_x));
  layer->offset_y = static_cast<int>(std::lround(found.look.offset_y));
  layer->parallax_x = found.look.parallax_x;
  layer->parallax_y = found.look.parallax_y;
  snprintf(layer->name, sizeof layer->name, "%s", layer_name(found.element));
  if (layer->offset_x != found.look.offset_x || layer->offset_y != found.look.offset_y)
    warn(out, "layer '%.40s': the offset is drawn rounded to whole pixels", layer->name);
  return layer;
}

static bool add_collision_layer(const FoundLayer& found, const Tilesets& sets, ZoneFile* out, ErrorText* error) {
  const LayerLook& look = found.look;
  if (look.offset_x != 0 || look.offset_y != 0 || look.parallax_x != 1 || look.parallax_y != 1)
    return fail(error, "the collision layer '%.40s' must have no offset and a parallax factor of 1",
                layer_name(found.element));
  LayerData layer;
  if (!decode_tile_layer(found.element, out, &layer, error) || !store_cells(layer, sets, out, error)) return false;
  add_layer(found, ZONE_LAYER_COLLISION, 0, out);
  return true;
}

static bool add_scenery_layer(const FoundLayer& found, const Tilesets& sets, ZoneFile* out, ErrorText* error) {
  if (out->scenery_count == ZONE_FILE_MAX_SCENERY)
    return fail(error, "map has more than %d tile layers besides the collision layer", ZONE_FILE_MAX_SCENERY);
  const char* name = layer_name(found.element);
  LayerData layer;
  if (!decode_tile_layer(found.element, out, &layer, error)) return false;
  int index = out->scenery_count;
  if (!store_scenery(layer, sets, name, out->scenery[index], out, error)) return false;
  out->scenery_count++;
  add_layer(found, ZONE_LAYER_SCENERY, static_cast<uint8_t>(index), out);
  return true;
}

// An image layer's picture (relative to the map); a layer without one draws
// nothing in Tiled either and is passed over.
static bool add_image_layer(const FoundLayer& found, const char* base_folder, ZoneFile* out, ErrorText* error) {
  const XMLElement* image = found.element->FirstChildElement("image");
  const char* source = image ? image->Attribute("source") : nullptr;
  if (!source || !source[0]) return true;
  if (out->image_count == ZONE_FILE_MAX_IMAGES)
    return fail(error, "map has more than %d image layers", ZONE_FILE_MAX_IMAGES);
  ZoneFileImage* picture = &out->images[out->image_count];
  if (!join_path(base_folder, source, picture->path, sizeof picture->path))
    return fail(error, "image layer path is longer than %zu characters", ZONE_FILE_PATH_SIZE - 1);
  picture->repeat_x = attribute_is(found.element, "repeatx", "1");
  picture->repeat_y = attribute_is(found.element, "repeaty", "1");
  if (image->Attribute("trans"))
    warn(out, "layer '%.40s': the transparent colour is magenta and alpha, not %.10s", layer_name(found.element),
         image->Attribute("trans"));
  add_layer(found, ZONE_LAYER_IMAGE, static_cast<uint8_t>(out->image_count), out);
  out->image_count++;
  return true;
}

// ---- Objects ----

// Object templates (.tx files) read during one map read, each parsed once.
struct TemplateFile {
  char path[ZONE_FILE_PATH_SIZE];
  char folder[ZONE_FILE_PATH_SIZE];
  std::vector<char> bytes;
  XMLDocument doc;
  const XMLElement* object;
};

struct TemplateCache {
  std::vector<std::unique_ptr<TemplateFile>> files;
};

// An object as Tiled means it: the instance's own attributes and properties
// over those of its template, if it has one.
struct TiledObject {
  const XMLElement* own;
  const TemplateFile* from;  // null: no template
};

static const char* object_attribute(const TiledObject& object, const char* name) {
  const char* value = object.own->Attribute(name);
  if (!value && object.from) value = object.from->object->Attribute(name);
  return value;
}

static const XMLElement* property_in(const XMLElement* object, const char* name) {
  const XMLElement* properties = object->FirstChildElement("properties");
  if (!properties) return nullptr;
  for (const XMLElement* p = properties->FirstChildElement("property"); p; p = p->NextSiblingElement("property"))
    if (attribute_is(p, "name", name)) return p;
  return nullptr;
}

// The property's value text, the instance's before the template's; *folder
// is the folder its file paths start from. Null when neither has it.
static const char* object_property(const TiledObject& object, const char* name, const char* map_folder,
                                   const char** folder) {
  const XMLElement* property = property_in(object.own, name);
  *folder = map_folder;
  if (!property && object.from) {
    property = property_in(object.from->object, name);
    *folder = object.from->folder;
  }
  if (!property) return nullptr;
  const char* value = property->Attribute("value");
  // Multi-line strings keep their text in the element.
  if (!value) value = property->GetText();
  return value ? value : "";
}

static bool load_template(const char* path, TemplateFile* file, ErrorText* error) {
  snprintf(file->path, sizeof file->path, "%s", path);
  folder_of(path, file->folder, sizeof file->folder);
  if (!read_whole_file(path, &file->bytes, error)) return false;
  char reason[ZONE_FILE_ERROR_SIZE];
  ErrorText inner = {reason, sizeof reason};
  if (!parse_xml(&file->doc, file->bytes.data(), file->bytes.size(), &inner))
    return fail(error, "template '%s': %s", path, reason);
  const XMLElement* root = file->doc.RootElement();
  file->object = root && strcmp(root->Name(), "template") == 0 ? root->FirstChildElement("object") : nullptr;
  if (!file->object) return fail(error, "'%s' is not a Tiled object template", path);
  return true;
}

// Finds the object's template, reading it on first use.
static bool find_template(const XMLElement* object, const char* base_folder, TemplateCache* cache,
                          TiledObject* out, ErrorText* error) {
  out->own = object;
  out->from = nullptr;
  const char* source = object->Attribute("template");
  if (!source) return true;
  char path[ZONE_FILE_PATH_SIZE];
  if (!source[0] || !join_path(base_folder, source, path, sizeof path))
    return fail(error, "template path '%.200s' is not usable", source);
  for (const auto& file : cache->files) {
    if (strcmp(file->path, path) != 0) continue;
    out->from = file.get();
    return true;
  }
  cache->files.emplace_back(new TemplateFile());
  if (!load_template(path, cache->files.back().get(), error)) return false;
  out->from = cache->files.back().get();
  return true;
}

enum ObjectKind { OBJECT_OTHER, OBJECT_PLAYER, OBJECT_BLOB, OBJECT_MARKER };

struct KindName {
  const char* name;
  ObjectKind kind;
  uint8_t marker;
};

static const KindName OBJECT_KINDS[] = {
    {"player", OBJECT_PLAYER, 0},          {"blob", OBJECT_BLOB, 0},
    {"door", OBJECT_MARKER, MARKER_DOOR},  {"checkpoint", OBJECT_MARKER, MARKER_CHECKPOINT},
    {"item", OBJECT_MARKER, MARKER_ITEM},  {"finish", OBJECT_MARKER, MARKER_FINISH},
};

// What an object stands for: its type (class since Tiled 1.9), its
// template's, or else its name.
static const KindName* object_kind(const TiledObject& object) {
  const char* word = nullptr;
  for (const char* name : {"type", "class", "name"}) {
    word = object_attribute(object, name);
    if (word && word[0]) break;
  }
  if (!word) return nullptr;
  for (const KindName& known : OBJECT_KINDS)
    if (strcmp(word, known.name) == 0) return &known;
  return nullptr;
}

static bool number_attribute(const TiledObject& object, const char* name, double* value) {
  *value = 0.0;
  const char* text = object_attribute(object, name);
  return !text || parse_double(text, value);
}

// The object's box in pixels, moved by its layer's offset (whole pixels, as
// the layer is drawn). A tile object's position is its bottom-left corner; a
// point's position is the point; other shapes hang from their top-left
// corner.
struct PixelBox {
  double left, top, width, height;
};

static bool object_box(const TiledObject& object, const LayerLook& look, const char* what, PixelBox* box,
                       ErrorText* error) {
  double x, y;
  if (!number_attribute(object, "x", &x) || !number_attribute(object, "y", &y) ||
      !number_attribute(object, "width", &box->width) || !number_attribute(object, "height", &box->height))
    return fail(error, "%s object has a position that is not a number", what);
  if (!within_pixel_range(x) || !within_pixel_range(y) || !within_pixel_range(box->width) ||
      !within_pixel_range(box->height))
    return fail(error, "%s object lies outside %.0f .. %.0f pixels", what, ZONE_FILE_MIN_PIXEL, ZONE_FILE_MAX_PIXEL);
  box->left = x + std::lround(look.offset_x);
  box->top = (object_attribute(object, "gid") ? y - box->height : y) + std::lround(look.offset_y);
  return true;
}

// The object's centre in 16.16.
static bool object_centre(const TiledObject& object, const LayerLook& look, const char* what, int32_t* x, int32_t* y,
                          ErrorText* error) {
  PixelBox box;
  if (!object_box(object, look, what, &box, error)) return false;
  double centre_x = box.left + box.width / 2;
  double centre_y = box.top + box.height / 2;
  if (!pixels_to_fixed(centre_x, x) || !pixels_to_fixed(centre_y, y))
    return fail(error, "%s object at %.0f, %.0f is outside %.0f .. %.0f pixels", what, centre_x, centre_y,
                ZONE_FILE_MIN_PIXEL, ZONE_FILE_MAX_PIXEL);
  return true;
}

// A text property copied into out; false when it does not fit.
static bool copy_text(const char* text, char* out, size_t out_size) {
  int written = snprintf(out, out_size, "%s", text);
  return written >= 0 && static_cast<size_t>(written) < out_size;
}

static bool read_door(const TiledObject& object, const char* map_folder, ZoneMarker* marker, ErrorText* error) {
  const char* folder;
  const char* to = object_property(object, "to", map_folder, &folder);
  if (to && to[0] && !join_path(folder, to, marker->to, sizeof marker->to))
    return fail(error, "door '%s' has a 'to' path longer than %zu characters", marker->name,
                ZONE_FILE_PATH_SIZE - 1);
  const char* at = object_property(object, "at", map_folder, &folder);
  if (at && !copy_text(at, marker->at, sizeof marker->at))
    return fail(error, "door '%s' has an 'at' name longer than %zu characters", marker->name,
                ZONE_FILE_NAME_SIZE - 1);
  const char* touch = object_property(object, "touch", map_folder, &folder);
  marker->touch = touch && (strcmp(touch, "true") == 0 || strcmp(touch, "1") == 0);
  return true;
}

static bool read_marker(const TiledObject& object, const LayerLook& look, const KindName& kind, const char* map_folder,
                        ZoneFile* out, ErrorText* error) {
  if (out->marker_count == ZONE_FILE_MAX_MARKERS)
    return fail(error, "more than %d doors, checkpoints, items and finishes", ZONE_FILE_MAX_MARKERS);
  ZoneMarker* marker = &out->markers[out->marker_count++];
  memset(marker, 0, sizeof *marker);
  marker->type = kind.marker;
  const char* name = object_attribute(object, "name");
  if (name && !copy_text(name, marker->name, sizeof marker->name))
    return fail(error, "%s object name longer than %zu characters", kind.name, ZONE_FILE_NAME_SIZE - 1);
  PixelBox box;
  if (!object_box(object, look, kind.name, &box, error)) return false;
  if (!pixels_to_fixed(box.left, &marker->left) || !pixels_to_fixed(box.top, &marker->top) ||
      !pixels_to_fixed(box.width, &marker->width) || !pixels_to_fixed(box.height, &marker->height) ||
      !within_pixel_range(box.left + box.width) || !within_pixel_range(box.top + box.height))
    return fail(error, "%s object '%s' lies outside %.0f .. %.0f pixels", kind.name, marker->name,
                ZONE_FILE_MIN_PIXEL, ZONE_FILE_MAX_PIXEL);
  if (kind.marker == MARKER_DOOR) return read_door(object, map_folder, marker, error);
  if (kind.marker == MARKER_ITEM) {
    const char* folder;
    const char* item_kind = object_property(object, "kind", map_folder, &folder);
    if (!item_kind || !item_kind[0]) item_kind = MARKER_DEFAULT_KIND;
    if (!copy_text(item_kind, marker->kind, sizeof marker->kind))
      return fail(error, "item kind longer than %zu characters", ZONE_FILE_NAME_SIZE - 1);
  }
  return true;
}

// Remembers a named object's centre for the doors that arrive at it. Any
// object may be such a place; one whose position is unusable is not one.
static void note_named(const TiledObject& object, const LayerLook& look, ZoneFile* out) {
  const char* name = object_attribute(object, "name");
  if (!name || !name[0]) return;
  if (out->named_count == ZONE_FILE_MAX_NAMED) return;  // doors can arrive at the first ones only
  ZoneNamedPoint* point = &out->named[out->named_count];
  if (!copy_text(name, point->name, sizeof point->name)) return;  // no door can name it
  ErrorText ignored = {nullptr, 0};
  if (!object_centre(object, look, "named", &point->x, &point->y, &ignored)) return;
  out->named_count++;
}

// ---- Objects of the game's own types ----

// The object's type (class since Tiled 1.9) or its template's; null when it
// has none (a name alone does not make a type).
static const char* object_type(const TiledObject& object) {
  for (const char* attribute : {"type", "class"}) {
    const char* type = object_attribute(object, attribute);
    if (type && type[0]) return type;
  }
  return nullptr;
}

static ZoneFilePropertyKind property_kind(const XMLElement* property) {
  const char* type = property->Attribute("type");
  if (!type) return PROPERTY_TEXT;
  if (strcmp(type, "int") == 0) return PROPERTY_INT;
  if (strcmp(type, "float") == 0) return PROPERTY_FLOAT;
  if (strcmp(type, "bool") == 0) return PROPERTY_BOOL;
  return PROPERTY_TEXT;
}

static bool has_property(const ZoneFileTypedObject& typed, const char* name) {
  for (int i = 0; i < typed.property_count; i++)
    if (strcmp(typed.properties[i].name, name) == 0) return true;
  return false;
}

// The custom properties of one element (the instance's, then its
// template's that the instance does not set), as text.
static bool add_properties(const XMLElement* element, ZoneFileTypedObject* typed, ErrorText* error) {
  const XMLElement* properties = element->FirstChildElement("properties");
  if (!properties) return true;
  for (const XMLElement* p = properties->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
    const char* name = p->Attribute("name");
    if (!name || !name[0] || strlen(name) >= ZONE_FILE_PROPERTY_NAME_SIZE)
      return fail(error, "object %d has a property without a name or with one over %zu characters", typed->id,
                  ZONE_FILE_PROPERTY_NAME_SIZE - 1);
    if (has_property(*typed, name)) continue;
    if (typed->property_count == ZONE_FILE_MAX_PROPERTIES)
      return fail(error, "object %d has more than %d properties", typed->id, ZONE_FILE_MAX_PROPERTIES);
    ZoneFileProperty* property = &typed->properties[typed->property_count++];
    snprintf(property->name, sizeof property->name, "%s", name);
    // Multi-line strings keep their text in the element.
    const char* value = p->Attribute("value") ? p->Attribute("value") : p->GetText();
    if (!copy_text(value ? value : "", property->value, sizeof property->value))
      return fail(error, "object %d: property '%s' is longer than %zu characters", typed->id, name,
                  ZONE_FILE_VALUE_SIZE - 1);
    property->kind = property_kind(p);
  }
  return true;
}

// A tile object's tile as a tile id of the zone; -1 for other shapes and
// for gids outside every tileset or beyond the ids a zone can use.
static int object_tile(const TiledObject& object, const Tilesets& sets) {
  const char* gid_text = object_attribute(object, "gid");
  if (!gid_text) return -1;
  const unsigned long gid = strtoul(gid_text, nullptr, 10) & ~static_cast<unsigned long>(ZONE_FILE_GID_FLAGS);
  int id;
  if (gid > 0xFFFFFFFFul || !tile_id_of_gid(static_cast<uint32_t>(gid), sets, &id) || id >= ZONE_FILE_MAX_TILES)
    return -1;
  return id;
}

static bool read_typed_object(const TiledObject& object, const LayerLook& look, const char* type,
                              const Tilesets& sets, ZoneFile* out, ErrorText* error) {
  if (out->typed_count == ZONE_FILE_MAX_TYPED_OBJECTS)
    return fail(error, "more than %d objects of the game's own types", ZONE_FILE_MAX_TYPED_OBJECTS);
  ZoneFileTypedObject* typed = &out->typed[out->typed_count++];
  memset(typed, 0, sizeof *typed);
  object.own->QueryIntAttribute("id", &typed->id);
  if (!copy_text(type, typed->type, sizeof typed->type))
    return fail(error, "object %d has a type name over %zu characters", typed->id, ZONE_FILE_NAME_SIZE - 1);
  const char* name = object_attribute(object, "name");
  if (name && !copy_text(name, typed->name, sizeof typed->name))
    return fail(error, "object %d has a name over %zu characters", typed->id, ZONE_FILE_NAME_SIZE - 1);
  PixelBox box;
  if (!object_box(object, look, typed->type, &box, error)) return false;
  if (!object_centre(object, look, typed->type, &typed->x, &typed->y, error)) return false;
  typed->width_px = static_cast<int32_t>(box.width);
  typed->height_px = static_cast<int32_t>(box.height);
  typed->tile = object_tile(object, sets);
  if (!add_properties(object.own, typed, error)) return false;
  return !object.from || add_properties(object.from->object, typed, error);
}

static bool read_object(const TiledObject& object, const FoundLayer& layer, const char* base_folder,
                        const Tilesets& sets, ZoneFile* out,
                        bool* have_player, ErrorText* error) {
  // Hidden objects are not part of the game.
  if (attribute_is(object.own, "visible", "0") ||
      (!object.own->Attribute("visible") && object.from && attribute_is(object.from->object, "visible", "0")))
    return true;
  note_named(object, layer.look, out);
  const KindName* kind = object_kind(object);
  if (!kind) {
    const char* type = object_type(object);
    if (type) return read_typed_object(object, layer.look, type, sets, out, error);
    // Tiled draws a tile object's picture; the engine draws its own objects.
    if (object_attribute(object, "gid") && layer.look.visible)
      warn(out, "layer '%.40s': tile objects are not drawn (the engine draws its own objects)",
           layer_name(layer.element));
    return true;
  }
  if (kind->kind == OBJECT_PLAYER) {
    if (*have_player) return fail(error, "more than one player object");
    *have_player = true;
    return object_centre(object, layer.look, "player", &out->player_x, &out->player_y, error);
  }
  if (kind->kind == OBJECT_BLOB) {
    if (out->blob_count == ZONE_FILE_MAX_BLOBS) return fail(error, "more than %d blob objects", ZONE_FILE_MAX_BLOBS);
    int n = out->blob_count++;
    return object_centre(object, layer.look, "blob", &out->blob_x[n], &out->blob_y[n], error);
  }
  return read_marker(object, layer.look, *kind, base_folder, out, error);
}

// Reads the objects of every object layer, in groups or not; *player_layer
// is the index in found of the layer holding the player, where the objects
// are drawn.
static bool read_objects(const std::vector<FoundLayer>& found, const char* base_folder, const Tilesets& sets,
                         ZoneFile* out, int* player_layer, ErrorText* error) {
  bool have_player = false;
  TemplateCache templates;
  for (size_t i = 0; i < found.size(); i++) {
    if (found[i].kind != FOUND_OBJECTS) continue;
    bool had_player = have_player;
    for (const XMLElement* element = found[i].element->FirstChildElement("object"); element;
         element = element->NextSiblingElement("object")) {
      TiledObject object;
      if (!find_template(element, base_folder, &templates, &object, error)) return false;
      if (!read_object(object, found[i], base_folder, sets, out, &have_player, error)) return false;
    }
    if (have_player && !had_player) *player_layer = static_cast<int>(i);
  }
  if (!have_player) return fail(error, "no player object");
  return true;
}

bool zone_point_named(const ZoneFile& zone, const char* name, int32_t* x, int32_t* y) {
  if (!name || !name[0]) {
    *x = zone.player_x;
    *y = zone.player_y;
    return true;
  }
  for (int i = 0; i < zone.named_count; i++) {
    if (strcmp(zone.named[i].name, name) != 0) continue;
    *x = zone.named[i].x;
    *y = zone.named[i].y;
    return true;
  }
  return false;
}

// ---- The whole map ----

static bool read_layers(const XMLElement* map, const char* base_folder, const Tilesets& sets, ZoneFile* out,
                        ErrorText* error) {
  std::vector<FoundLayer> found;
  const LayerLook top = {true, 1, 0, 0, 1, 1};
  if (!find_layers(map, top, 0, &found, out, error)) return false;
  int collision = -1, player_layer = -1;
  if (!choose_collision_layer(found, &collision, error)) return false;
  if (!read_objects(found, base_folder, sets, out, &player_layer, error)) return false;
  for (size_t i = 0; i < found.size(); i++) {
    const FoundLayer& layer = found[i];
    bool ok = true;
    if (static_cast<int>(i) == collision) {
      ok = add_collision_layer(layer, sets, out, error);
    } else if (static_cast<int>(i) == player_layer) {
      if (layer.look.parallax_x != 1 || layer.look.parallax_y != 1)
        warn(out, "layer '%.40s': the parallax factor does not move the objects", layer_name(layer.element));
      add_layer(layer, ZONE_LAYER_OBJECTS, 0, out);
    } else if (layer.kind == FOUND_TILES) {
      ok = add_scenery_layer(layer, sets, out, error);
    } else if (layer.kind == FOUND_IMAGE) {
      ok = add_image_layer(layer, base_folder, out, error);
    }
    if (!ok) return false;
  }
  return true;
}

static bool read_parallax_origin(const XMLElement* map, ZoneFile* out, ErrorText* error) {
  if (!double_attribute(map, "parallaxoriginx", &out->parallax_origin_x) ||
      !double_attribute(map, "parallaxoriginy", &out->parallax_origin_y) ||
      !within_pixel_range(out->parallax_origin_x) || !within_pixel_range(out->parallax_origin_y))
    return fail(error, "the map's parallax origin must be a number of pixels in %.0f .. %.0f", ZONE_FILE_MIN_PIXEL,
                ZONE_FILE_MAX_PIXEL);
  return true;
}

static bool read_map(const XMLElement* map, const char* base_folder, ZoneFile* out, ErrorText* error) {
  if (!read_map_size(map, out, error)) return false;
  if (!read_parallax_origin(map, out, error)) return false;
  if (map->Attribute("backgroundcolor")) warn(out, "the map's background colour is not drawn");
  std::unique_ptr<Tilesets> sets(new Tilesets());
  if (!read_tilesets(map, base_folder, sets.get(), out, error)) return false;
  if (!read_layers(map, base_folder, *sets, out, error)) return false;
  return read_map_properties(map, base_folder, out, error);
}

bool read_zone_text(const char* text, size_t size, const char* base_folder, ZoneFile* out, char* error,
                    size_t error_size) {
  ErrorText message = {error, error_size};
  if (error && error_size > 0) error[0] = '\0';
  memset(out, 0, sizeof *out);
  out->water_level = -1;
  if (!text && size != 0) return fail(&message, "no map text");
  if (!text) text = "";
  XMLDocument doc;
  if (!parse_xml(&doc, text, size, &message)) return false;
  const XMLElement* map = doc.RootElement();
  if (!map || strcmp(map->Name(), "map") != 0) return fail(&message, "not a Tiled map (no <map> element)");
  return read_map(map, base_folder ? base_folder : "", out, &message);
}

bool read_limited_file(const char* path, std::vector<char>* bytes, char* error, size_t error_size) {
  ErrorText message = {error, error_size};
  return read_whole_file(path, bytes, &message);
}

bool read_zone_file(const char* path, ZoneFile* out, char* error, size_t error_size) {
  ErrorText message = {error, error_size};
  memset(out, 0, sizeof *out);
  out->water_level = -1;
  std::vector<char> bytes;
  if (!read_whole_file(path, &bytes, &message)) return false;
  char folder[ZONE_FILE_PATH_SIZE];
  folder_of(path, folder, sizeof folder);
  return read_zone_text(bytes.data(), bytes.size(), folder, out, error, error_size);
}
