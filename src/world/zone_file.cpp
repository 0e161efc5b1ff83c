// Reading zones drawn in Tiled: an orthogonal TMX map with one tile layer,
// one tileset (embedded or an external TSX) and object layers placing the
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

#include <cctype>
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
static bool pixels_to_fixed(double pixels, int32_t* value) {
  if (!(pixels >= ZONE_FILE_MIN_PIXEL && pixels <= ZONE_FILE_MAX_PIXEL)) return false;  // NaN too
  *value = static_cast<int32_t>(pixels * 65536.0);
  return true;
}

static bool read_map_properties(const XMLElement* map, ZoneFile* out, ErrorText* error) {
  out->water_level = -1;
  const XMLElement* properties = map->FirstChildElement("properties");
  if (!properties) return true;
  for (const XMLElement* p = properties->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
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

// ---- The tileset ----

// The tileset being read and the file its relative paths start from.
struct TilesetSource {
  const XMLElement* element;
  char folder[ZONE_FILE_PATH_SIZE];
  int first_gid;
  int tile_count;  // as the tileset declares it (may exceed ZONE_FILE_MAX_TILES)
};

static bool read_tileset_image(const XMLElement* image, const char* folder, ZoneFile* out, ErrorText* error) {
  const char* source = image->Attribute("source");
  if (!source || !source[0]) return fail(error, "tileset image has no source");
  if (!join_path(folder, source, out->image_path, sizeof out->image_path))
    return fail(error, "tileset image path is longer than %zu characters", ZONE_FILE_PATH_SIZE - 1);
  int width = 0, height = 0;
  if (!int_attribute(image, "width", 0, &width) || !int_attribute(image, "height", 0, &height) ||
      height != ZONE_FILE_TILE_PIXELS || width < ZONE_FILE_TILE_PIXELS || width % ZONE_FILE_TILE_PIXELS != 0)
    return fail(error, "tileset image must be N*128 x 128, not %d x %d", width, height);
  out->image_width = width;
  out->image_height = height;
  return true;
}

static bool read_tileset_layout(TilesetSource* tileset, ZoneFile* out, ErrorText* error) {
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
  if (image && !read_tileset_image(image, tileset->folder, out, error)) return false;
  int declared = 0;
  if (!int_of(element, "tilecount", &declared))
    declared = image ? out->image_width / ZONE_FILE_TILE_PIXELS : 0;
  if (declared < 1) return fail(error, "tileset has no tiles");
  // Every tile the grid can name needs its square in the strip.
  if (image && declared > out->image_width / ZONE_FILE_TILE_PIXELS)
    return fail(error, "tileset has %d tiles but its image only %d", declared,
                out->image_width / ZONE_FILE_TILE_PIXELS);
  tileset->tile_count = declared;
  out->tile_count = declared < ZONE_FILE_MAX_TILES ? declared : ZONE_FILE_MAX_TILES;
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

static bool read_tile_definitions(const TilesetSource* tileset, ZoneFile* out, ErrorText* error) {
  const ZoneFileTile plain = {1, 0, ZONE_FILE_MAX_EDGE, 0, ZONE_FILE_MAX_EDGE, 0, 2};
  for (int id = 0; id < out->tile_count; id++) out->tiles[id] = plain;
  const XMLElement* element = tileset->element;
  for (const XMLElement* tile = element->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile")) {
    int id;
    if (!int_of(tile, "id", &id) || id < 0 || id >= tileset->tile_count)
      return fail(error, "tileset has a tile without a valid id");
    // Tiles the grid can never name keep no definition.
    if (id >= out->tile_count) continue;
    if (!read_tile_properties(tile, id, &out->tiles[id], error)) return false;
    if (!tile_box_upright(id, out->tiles[id], error)) return false;
  }
  // The engine reads id 0 as "no tile", whatever the tileset says of it.
  out->tiles[0] = ZoneFileTile{};
  return true;
}

// Finds the map's one tileset, loading an external TSX into tsx.
static bool find_tileset(const XMLElement* map, const char* base_folder, XMLDocument* tsx,
                         std::vector<char>* tsx_bytes, TilesetSource* tileset, ErrorText* error) {
  int count = count_children(map, "tileset");
  if (count == 0) return fail(error, "map has no tileset");
  if (count > 1) return fail(error, "map has %d tilesets; a zone uses exactly one", count);
  const XMLElement* reference = map->FirstChildElement("tileset");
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

// Whether a group layer (at any depth) holds a layer of the given kind:
// only top-level layers are read, and a map maker should hear why the ones
// in groups seem to be missing. Walked without recursion, however deep the
// groups nest.
static bool group_layers_hold(const XMLElement* map, const char* kind) {
  const XMLElement* group = map->FirstChildElement("group");
  while (group) {
    if (group->FirstChildElement(kind)) return true;
    const XMLElement* next = group->FirstChildElement("group");
    // No inner group: the next group after this one, or after its parents.
    for (const XMLElement* at = group; !next && at != map; at = at->Parent()->ToElement())
      next = at->NextSiblingElement("group");
    group = next;
  }
  return false;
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

// Checks each gid against the tileset and stores its local id column-major.
static bool store_cells(const LayerData& layer, const TilesetSource& tileset, ZoneFile* out, ErrorText* error) {
  for (int row = 0; row < out->rows; row++) {
    for (int column = 0; column < out->columns; column++) {
      const uint8_t* b = &layer.gids[(static_cast<size_t>(row) * out->columns + column) * 4];
      uint32_t gid = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
      int8_t id = 0;
      if (gid & ZONE_FILE_GID_FLAGS) return fail(error, "flipped tile at column %d, row %d", column, row);
      if (gid != 0) {
        uint32_t first = static_cast<uint32_t>(tileset.first_gid);
        if (gid < first || gid - first >= static_cast<uint32_t>(tileset.tile_count))
          return fail(error, "gid %u at column %d, row %d is outside every tileset", gid, column, row);
        uint32_t local = gid - first;
        if (local >= static_cast<uint32_t>(ZONE_FILE_MAX_TILES))
          return fail(error, "tile %u at column %d, row %d is beyond the first %d tiles a zone can use", local,
                      column, row, ZONE_FILE_MAX_TILES);
        id = static_cast<int8_t>(local);
      }
      out->cells[column * out->rows + row] = id;
    }
  }
  return true;
}

static bool read_tile_layer(const XMLElement* map, const TilesetSource& tileset, ZoneFile* out, ErrorText* error) {
  int count = count_children(map, "layer");
  if (count == 0 && group_layers_hold(map, "layer"))
    return fail(error, "map has no tile layer (tile layers in group layers are not read: move it to the top level)");
  if (count == 0) return fail(error, "map has no tile layer");
  if (count > 1) return fail(error, "map has %d tile layers; a zone uses exactly one", count);
  const XMLElement* layer_element = map->FirstChildElement("layer");
  int width, height;
  if (!int_attribute(layer_element, "width", out->columns, &width) ||
      !int_attribute(layer_element, "height", out->rows, &height) || width != out->columns || height != out->rows)
    return fail(error, "tile layer size must be the map size %d x %d", out->columns, out->rows);
  const XMLElement* data = layer_element->FirstChildElement("data");
  if (!data) return fail(error, "tile layer has no data");
  LayerData layer;
  if (!decode_layer(data, out, &layer, error)) return false;
  return store_cells(layer, tileset, out, error);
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

static bool within_pixel_range(double pixels) {
  return pixels >= ZONE_FILE_MIN_PIXEL && pixels <= ZONE_FILE_MAX_PIXEL;
}

static bool number_attribute(const TiledObject& object, const char* name, double* value) {
  *value = 0.0;
  const char* text = object_attribute(object, name);
  return !text || parse_double(text, value);
}

// The object's box in pixels. A tile object's position is its bottom-left
// corner; a point's position is the point; other shapes hang from their
// top-left corner.
struct PixelBox {
  double left, top, width, height;
};

static bool object_box(const TiledObject& object, const char* what, PixelBox* box, ErrorText* error) {
  double x, y;
  if (!number_attribute(object, "x", &x) || !number_attribute(object, "y", &y) ||
      !number_attribute(object, "width", &box->width) || !number_attribute(object, "height", &box->height))
    return fail(error, "%s object has a position that is not a number", what);
  if (!within_pixel_range(x) || !within_pixel_range(y) || !within_pixel_range(box->width) ||
      !within_pixel_range(box->height))
    return fail(error, "%s object lies outside %.0f .. %.0f pixels", what, ZONE_FILE_MIN_PIXEL, ZONE_FILE_MAX_PIXEL);
  box->left = x;
  box->top = object_attribute(object, "gid") ? y - box->height : y;
  return true;
}

// The object's centre in 16.16.
static bool object_centre(const TiledObject& object, const char* what, int32_t* x, int32_t* y, ErrorText* error) {
  PixelBox box;
  if (!object_box(object, what, &box, error)) return false;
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

static bool read_marker(const TiledObject& object, const KindName& kind, const char* map_folder, ZoneFile* out,
                        ErrorText* error) {
  if (out->marker_count == ZONE_FILE_MAX_MARKERS)
    return fail(error, "more than %d doors, checkpoints, items and finishes", ZONE_FILE_MAX_MARKERS);
  ZoneMarker* marker = &out->markers[out->marker_count++];
  memset(marker, 0, sizeof *marker);
  marker->type = kind.marker;
  const char* name = object_attribute(object, "name");
  if (name && !copy_text(name, marker->name, sizeof marker->name))
    return fail(error, "%s object name longer than %zu characters", kind.name, ZONE_FILE_NAME_SIZE - 1);
  PixelBox box;
  if (!object_box(object, kind.name, &box, error)) return false;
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
static void note_named(const TiledObject& object, ZoneFile* out) {
  const char* name = object_attribute(object, "name");
  if (!name || !name[0]) return;
  if (out->named_count == ZONE_FILE_MAX_NAMED) return;  // doors can arrive at the first ones only
  ZoneNamedPoint* point = &out->named[out->named_count];
  if (!copy_text(name, point->name, sizeof point->name)) return;  // no door can name it
  ErrorText ignored = {nullptr, 0};
  if (!object_centre(object, "named", &point->x, &point->y, &ignored)) return;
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

// A tile object's tile as a local id of the zone's tileset; -1 for other
// shapes and for tiles of another tileset.
static int object_tile(const TiledObject& object, int first_gid) {
  const char* gid_text = object_attribute(object, "gid");
  if (!gid_text) return -1;
  const unsigned long gid = strtoul(gid_text, nullptr, 10) & ~static_cast<unsigned long>(ZONE_FILE_GID_FLAGS);
  if (gid < static_cast<unsigned long>(first_gid) || gid - first_gid >= ZONE_FILE_MAX_TILES) return -1;
  return static_cast<int>(gid - first_gid);
}

static bool read_typed_object(const TiledObject& object, const char* type, int first_gid, ZoneFile* out,
                              ErrorText* error) {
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
  if (!object_box(object, typed->type, &box, error)) return false;
  if (!object_centre(object, typed->type, &typed->x, &typed->y, error)) return false;
  typed->width_px = static_cast<int32_t>(box.width);
  typed->height_px = static_cast<int32_t>(box.height);
  typed->tile = object_tile(object, first_gid);
  if (!add_properties(object.own, typed, error)) return false;
  return !object.from || add_properties(object.from->object, typed, error);
}

static bool read_object(const TiledObject& object, const char* base_folder, int first_gid, ZoneFile* out,
                        bool* have_player, ErrorText* error) {
  // Hidden objects are not part of the game.
  if (attribute_is(object.own, "visible", "0") ||
      (!object.own->Attribute("visible") && object.from && attribute_is(object.from->object, "visible", "0")))
    return true;
  note_named(object, out);
  const KindName* kind = object_kind(object);
  if (!kind) {
    const char* type = object_type(object);
    return type ? read_typed_object(object, type, first_gid, out, error) : true;
  }
  if (kind->kind == OBJECT_PLAYER) {
    if (*have_player) return fail(error, "more than one player object");
    *have_player = true;
    return object_centre(object, "player", &out->player_x, &out->player_y, error);
  }
  if (kind->kind == OBJECT_BLOB) {
    if (out->blob_count == ZONE_FILE_MAX_BLOBS) return fail(error, "more than %d blob objects", ZONE_FILE_MAX_BLOBS);
    int n = out->blob_count++;
    return object_centre(object, "blob", &out->blob_x[n], &out->blob_y[n], error);
  }
  return read_marker(object, *kind, base_folder, out, error);
}

static bool read_objects(const XMLElement* map, const char* base_folder, int first_gid, ZoneFile* out,
                         ErrorText* error) {
  bool have_player = false;
  TemplateCache templates;
  for (const XMLElement* group = map->FirstChildElement("objectgroup"); group;
       group = group->NextSiblingElement("objectgroup")) {
    for (const XMLElement* element = group->FirstChildElement("object"); element;
         element = element->NextSiblingElement("object")) {
      TiledObject object;
      if (!find_template(element, base_folder, &templates, &object, error)) return false;
      if (!read_object(object, base_folder, first_gid, out, &have_player, error)) return false;
    }
  }
  if (!have_player && group_layers_hold(map, "objectgroup"))
    return fail(error, "no player object (objects in group layers are not read: move them to a top-level object "
                       "layer)");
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

static bool read_map(const XMLElement* map, const char* base_folder, ZoneFile* out, ErrorText* error) {
  if (!read_map_size(map, out, error)) return false;
  XMLDocument tsx;
  std::vector<char> tsx_bytes;
  TilesetSource tileset;
  if (!find_tileset(map, base_folder, &tsx, &tsx_bytes, &tileset, error)) return false;
  if (!read_tileset_layout(&tileset, out, error) || !read_tile_definitions(&tileset, out, error)) return false;
  if (!read_tile_layer(map, tileset, out, error)) return false;
  if (!read_objects(map, base_folder, tileset.first_gid, out, error)) return false;
  return read_map_properties(map, out, error);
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
