// Reading zones made in Tiled: the fixtures of tests/data/zones, maps built
// here to the limits of the format, and a table of bad files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "world/zone_file.h"

namespace {

// The trailing slash matters: tests append file names directly and compare image paths with the
// same plain concatenation.
const std::string ZONES = std::string(PELLIX_SOURCE_DIR) + "/tests/data/zones/";

// 16.16 of a pixel value, as the reader converts it.
int32_t fixed_px(double pixels) { return static_cast<int32_t>(pixels * 65536.0); }

// ZoneFile is large: one static record per role.
ZoneFile zone;
// Keeps the CSV reading as the reference while zone is overwritten by the other encodings.
ZoneFile other;
// Holds the message of the last refused read. Tests look into it straight after the call, because
// the next read may replace it.
char error[ZONE_FILE_ERROR_SIZE];

// Reads a map from memory into the shared zone. With the default empty folder, relative names in
// the map come back without a prefix, such as "more.png", and external files are looked for from
// the working directory.
bool read_text(const std::string& text, const char* folder = "") {
  return read_zone_text(text.data(), text.size(), folder, &zone, error, sizeof error);
}

// The record stores whole columns one after the other, so the step from one column to the next is
// the number of rows. In a map of 4 rows, column 3, row 3 is cell 3 * 4 + 3 = 15. The row count
// comes from the record itself, so this holds for a map of whatever size was read last.
int cell(const ZoneFile& z, int column, int row) { return z.cells[column * z.rows + row]; }

// Turns three bytes into four digits of six bits. Bytes missing from the last group count as zero
// bits and their digits become '='. The 80 bytes of a 5 x 4 layer make 26 full groups and a rest
// of two bytes, so the text has 108 characters and ends in a single '='.
std::string base64(const std::vector<uint8_t>& bytes) {
  static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The first byte of a group takes bits 16 to 23. The two lines after it fill the lower bits
    // just when those bytes exist, which keeps the index inside the vector at the end of the data.
    uint32_t chunk = bytes[i] << 16;
    if (i + 1 < bytes.size()) chunk |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
    text += DIGITS[(chunk >> 18) & 63];
    text += DIGITS[(chunk >> 12) & 63];
    text += i + 1 < bytes.size() ? DIGITS[(chunk >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? DIGITS[chunk & 63] : '=';
  }
  return text;
}

// Little-endian gids, as Tiled stores them before compression.
std::vector<uint8_t> gid_bytes(const std::vector<uint32_t>& gids) {
  // Shifts by 0, 8, 16 and 24 bits, lowest byte first: gid 300 (0x12C) becomes 2C 01 00 00.
  // Writing the bytes one by one keeps the result the same on a machine of either byte order.
  std::vector<uint8_t> bytes;
  for (uint32_t gid : gids)
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(gid >> (8 * i)));
  return bytes;
}

// A zlib (window_bits 15) or gzip (31) stream of bytes.
std::vector<uint8_t> deflate_bytes(const std::vector<uint8_t>& bytes, int window_bits) {
  // The zeroed struct matters: null allocator fields tell zlib to use its own, and deflateInit2
  // reads them.
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound has to be asked for after deflateInit2, since it depends on the settings of the
  // stream. The buffer must take the whole result, because a single deflate call with Z_FINISH is
  // expected to reach the end of the stream.
  std::vector<uint8_t> packed(deflateBound(&stream, bytes.size()) + 32);
  // The zlib field is a pointer to non-const data unless zlib is built for const input; deflate
  // reads the bytes and does not change them.
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Cuts the spare room off. Left in place, it would be encoded with the rest and put extra bytes
  // behind the end of the stream.
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

// Puts a comma before each number but the first, so the list has no trailing comma and an empty
// vector gives an empty text. That empty text is what the "csv empty" case relies on.
std::string csv(const std::vector<uint32_t>& gids) {
  std::string text;
  for (size_t i = 0; i < gids.size(); i++) text += (i ? "," : "") + std::to_string(gids[i]);
  return text;
}

// The parts of a small valid map; each bad case changes one of them.
struct MapParts {
  // 5 x 4 is the smallest size the reader accepts, so the 20 cells used across these tests are a
  // complete layer. The "infinite" bad case searches for the text infinite="0" in here and
  // replaces it, so that text has to stay as written.
  std::string map_attributes =
      "orientation=\"orthogonal\" width=\"5\" height=\"4\" tilewidth=\"128\" tileheight=\"128\" infinite=\"0\"";
  std::string properties = "";
  // Four tiles in a picture of 512 pixels, so gids 1 to 4 are valid and gid 5 is the first one
  // past the tileset.
  std::string tileset =
      "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\" columns=\"4\">"
      "<image source=\"strip.png\" width=\"512\" height=\"128\"/></tileset>";
  // Goes inside the opening tag of the layer. Tests append attributes to it, with a leading space
  // of their own.
  std::string layer_attributes = "width=\"5\" height=\"4\"";
  // Gid 2 in a tileset that starts at 1, so an unchanged map holds local id 1 in all its cells.
  std::string data = "<data encoding=\"csv\">" + csv(std::vector<uint32_t>(20, 2)) + "</data>";
  // A map without a player is refused, so tests that need other objects append to this text or
  // bring a player of their own.
  std::string objects = "<object name=\"player\" x=\"200\" y=\"300\"><point/></object>";
};

std::string map_text(const MapParts& parts) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" " + parts.map_attributes + ">\n" +
         (parts.properties.empty() ? "" : "<properties>" + parts.properties + "</properties>\n") + parts.tileset +
         "\n<layer id=\"1\" name=\"ground\" " + parts.layer_attributes + ">\n" + parts.data +
         "\n</layer>\n<objectgroup id=\"2\">" + parts.objects + "</objectgroup>\n</map>\n";
}

// Builds a map of a given size with zlib data, which keeps the text of a 255 x 255 map short. The
// cells run through gids 1 to 4 in file order, so cell i holds local id i % 4.
std::string map_of_size(int columns, int rows) {
  MapParts parts;
  parts.map_attributes = "orientation=\"orthogonal\" width=\"" + std::to_string(columns) + "\" height=\"" +
                         std::to_string(rows) + "\" tilewidth=\"128\" tileheight=\"128\"";
  // Drops the layer's own 5 x 4, which would contradict the size of the map.
  parts.layer_attributes = "";
  // Sizes of zero or less get no cells at all. Without the test a negative side would turn into a
  // huge unsigned count and the vector could not be built.
  std::vector<uint32_t> gids(columns > 0 && rows > 0 ? static_cast<size_t>(columns) * rows : 0, 0);
  for (size_t i = 0; i < gids.size(); i++) gids[i] = static_cast<uint32_t>(1 + i % 4);
  parts.data = "<data encoding=\"base64\" compression=\"zlib\">" + base64(deflate_bytes(gid_bytes(gids), 15)) +
               "</data>";
  return map_text(parts);
}

// An empty compression leaves the attribute out, which means plain base64. The digits stand
// between line breaks and spaces, so a reader passes these cases when it skips the white space
// around them.
std::string base64_data(const std::vector<uint8_t>& bytes, const char* compression) {
  std::string attributes = compression[0] ? std::string(" compression=\"") + compression + "\"" : "";
  return "<data encoding=\"base64\"" + attributes + ">\n   " + base64(bytes) + "\n  </data>";
}

// ---- The fixtures ----

TEST(ZoneFile, TinyMapHoldsItsGridTilesObjectsAndWater) {
  ASSERT_TRUE(read_zone_file((ZONES + "tiny_csv.tmx").c_str(), &zone, error, sizeof error)) << error;
  EXPECT_EQ(zone.columns, 5);
  EXPECT_EQ(zone.rows, 4);
  // Row-major in the file, column-major in the record; gid - firstgid.
  const int expected[4][5] = {{0, 2, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 2, 0, 0}, {1, 1, 1, 3, 1}};
  for (int row = 0; row < 4; row++)
    for (int column = 0; column < 5; column++)
      EXPECT_EQ(cell(zone, column, row), expected[row][column]) << "column " << column << ", row " << row;
  // Goes past the cell helper to pin the layout itself. Column 3, row 3 is at 15 in column-major
  // order; in row-major order it would be at 18.
  EXPECT_EQ(zone.cells[3 * 4 + 3], 3);

  ASSERT_EQ(zone.tile_count, 4);
  // Tile 0 says solid in the file, but id 0 is the engine's "no tile".
  const uint8_t empty[7] = {0, 0, 0, 0, 0, 0, 0};
  // Compares the seven byte-sized fields of a tile in one go, so a box, slope or draw mode left
  // behind on tile 0 fails as well as a solid flag.
  EXPECT_EQ(std::memcmp(&zone.tiles[0], empty, sizeof empty), 0);
  // Tiles 1 and 3 have no properties: solid whole squares drawn masked.
  for (int id : {1, 3}) {
    const ZoneFileTile& t = zone.tiles[id];
    EXPECT_EQ(t.solid, 1);
    EXPECT_EQ(t.coll_top, 0);
    EXPECT_EQ(t.coll_bottom, 127);
    EXPECT_EQ(t.coll_left, 0);
    EXPECT_EQ(t.coll_right, 127);
    EXPECT_EQ(t.slope, 0);
    EXPECT_EQ(t.draw_mode, 2);
  }
  // Tile 2 sets some properties (solid as an int) and keeps the rest.
  const ZoneFileTile& t = zone.tiles[2];
  // The file gives solid as a number here, and 0 reads as not solid. The bottom edge below is not
  // set in the file and keeps its default of 127.
  EXPECT_EQ(t.solid, 0);
  EXPECT_EQ(t.coll_top, 64);
  EXPECT_EQ(t.coll_bottom, 127);
  EXPECT_EQ(t.slope, 2);
  EXPECT_EQ(t.draw_mode, 1);

  EXPECT_EQ(std::string(zone.image_path), ZONES + "tiny_strip.png");
  EXPECT_EQ(zone.image_width, 512);
  EXPECT_EQ(zone.image_height, 128);

  // The point itself; the centre of a rectangle and of an ellipse (from their
  // top-left corner) and of a tile object (from its bottom-left corner).
  EXPECT_EQ(zone.player_x, fixed_px(200.5));
  EXPECT_EQ(zone.player_y, fixed_px(300.25));
  ASSERT_EQ(zone.blob_count, 3);
  EXPECT_EQ(zone.blob_x[0], fixed_px(288));
  EXPECT_EQ(zone.blob_y[0], fixed_px(144));
  EXPECT_EQ(zone.blob_x[1], fixed_px(110));
  EXPECT_EQ(zone.blob_y[1], fixed_px(105));
  EXPECT_EQ(zone.blob_x[2], fixed_px(448));
  EXPECT_EQ(zone.blob_y[2], fixed_px(192));
  EXPECT_EQ(zone.water_level, fixed_px(300.5));
}

// Compares two readings field by field. The arrays are compared over their full size, past the
// cells, tiles and blobs in use, so anything left over from an earlier and larger map in one of
// the records shows up as a difference.
void expect_same_zone(const ZoneFile& a, const ZoneFile& b) {
  EXPECT_EQ(a.columns, b.columns);
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(std::memcmp(a.cells, b.cells, sizeof a.cells), 0);
  EXPECT_EQ(a.tile_count, b.tile_count);
  EXPECT_EQ(std::memcmp(a.tiles, b.tiles, sizeof a.tiles), 0);
  EXPECT_STREQ(a.image_path, b.image_path);
  EXPECT_EQ(a.image_width, b.image_width);
  EXPECT_EQ(a.image_height, b.image_height);
  EXPECT_EQ(a.player_x, b.player_x);
  EXPECT_EQ(a.player_y, b.player_y);
  EXPECT_EQ(a.blob_count, b.blob_count);
  EXPECT_EQ(std::memcmp(a.blob_x, b.blob_x, sizeof a.blob_x), 0);
  EXPECT_EQ(std::memcmp(a.blob_y, b.blob_y, sizeof a.blob_y), 0);
  EXPECT_EQ(a.water_level, b.water_level);
}

TEST(ZoneFile, EveryLayerEncodingReadsToTheSameZone) {
  // The reference has to be read first and into the second record, because the loop overwrites
  // zone with each name.
  ASSERT_TRUE(read_zone_file((ZONES + "tiny_csv.tmx").c_str(), &other, error, sizeof error)) << error;
  for (const char* name : {"tiny_base64.tmx", "tiny_zlib.tmx", "tiny_gzip.tmx", "tiny_xml.tmx"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(read_zone_file((ZONES + name).c_str(), &zone, error, sizeof error)) << error;
    expect_same_zone(zone, other);
  }
}

TEST(ZoneFile, ExternalTilesetIsFoundFromTheMapAndItsImageFromTheTileset) {
  ASSERT_TRUE(read_zone_file((ZONES + "external_tsx.tmx").c_str(), &zone, error, sizeof error)) << error;
  EXPECT_EQ(std::string(zone.image_path), ZONES + "tilesets/strip.png");
  EXPECT_EQ(zone.image_width, 768);
  EXPECT_EQ(zone.tile_count, 6);
  EXPECT_EQ(zone.tiles[2].slope, 2);
  // The cell is counted from the start of the external tileset, just as with a tileset written
  // into the map.
  EXPECT_EQ(cell(zone, 3, 3), 3);
  // The same map from memory finds the tileset through the base folder.
  FILE* file = std::fopen((ZONES + "external_tsx.tmx").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // The whole map file has to fit into these 4096 bytes. The resize after reading trims the text
  // to the bytes that came in, so no zero bytes follow the XML.
  std::string text(4096, '\0');
  text.resize(std::fread(&text[0], 1, text.size(), file));
  std::fclose(file);
  ASSERT_TRUE(read_text(text, ZONES.c_str())) << error;
  EXPECT_EQ(std::string(zone.image_path), ZONES + "tilesets/strip.png");
  // With an empty folder the tileset is looked for from the working directory, where it is not
  // found. The message quotes the path that was tried, which is the name as the map gives it.
  EXPECT_FALSE(read_text(text, ""));
  EXPECT_NE(std::strstr(error, "cannot read 'tilesets/strip.tsx'"), nullptr) << error;
}

TEST(ZoneFile, MapSizesFromFiveByFourToTwoFiftyFiveSquare) {
  struct Case {
    int columns, rows;
    bool accepted;
  };
  // The limits themselves are accepted on both axes. The first four refused sizes miss a limit by
  // one on a single axis, so a swapped or shifted comparison shows; zero and a negative width come
  // after them.
  const Case cases[] = {{5, 4, true},    {255, 255, true}, {255, 4, true},  {5, 255, true},
                        {4, 4, false},   {5, 3, false},    {256, 4, false}, {5, 256, false},
                        {0, 0, false},   {-5, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    EXPECT_EQ(read_text(map_of_size(c.columns, c.rows)), c.accepted) << error;
    if (!c.accepted) {
      // The message has to repeat the size as given, minus sign included, as in "map size -5 x 4".
      std::string size = "map size " + std::to_string(c.columns) + " x " + std::to_string(c.rows);
      EXPECT_NE(std::strstr(error, size.c_str()), nullptr) << error;
      continue;
    }
    EXPECT_EQ(zone.columns, c.columns);
    EXPECT_EQ(zone.rows, c.rows);
    // Cell i of the file (row-major) holds local id i % 4.
    int last_column = c.columns - 1, last_row = c.rows - 1;
    // Checks three corners against the file order. In a 5 x 4 map the last cell is number 3 * 5 +
    // 4 = 19, which holds 19 % 4 = 3. Neither 5 nor 255 is a multiple of 4, so the ids shift from
    // row to row and a row taken from the wrong place is likely to show.
    EXPECT_EQ(cell(zone, last_column, last_row), (last_row * c.columns + last_column) % 4);
    EXPECT_EQ(cell(zone, last_column, 0), last_column % 4);
    EXPECT_EQ(cell(zone, 0, last_row), (last_row * c.columns) % 4);
  }
}

TEST(ZoneFile, TilecountMayBeLeftToTheImage) {
  MapParts parts;
  // No tilecount, so the number of tiles comes from the picture: 384 / 128 = 3. Gid 3 is then the
  // last valid one and gid 4 is refused, which the two layers below try in turn.
  parts.tileset = "<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\"><image source=\"s.png\" "
                  "width=\"384\" height=\"128\"/></tileset>";
  parts.data = "<data encoding=\"csv\">" + csv(std::vector<uint32_t>(20, 3)) + "</data>";
  ASSERT_TRUE(read_text(map_text(parts))) << error;
  EXPECT_EQ(zone.tile_count, 3);
  parts.data = "<data encoding=\"csv\">" + csv(std::vector<uint32_t>(20, 4)) + "</data>";
  EXPECT_FALSE(read_text(map_text(parts)));
  EXPECT_NE(std::strstr(error, "gid 4 at column 0, row 0 is outside every tileset"), nullptr) << error;
}

// A picture strip of exactly one tile is as good as a wider one, with its
// tile count declared or left to the picture.
TEST(ZoneFile, TilesetPicturesFromOneTileWide) {
  struct Case {
    int width;
    const char* tilecount;  // the attribute, or "" to leave it to the picture
    int tile_count;
  };
  // The zone names at most 256 tiles (scenery layers reach them all).
  const Case cases[] = {
      {128, " tilecount=\"1\"", 1}, {128, "", 1}, {256, "", 2}, {128 * 200, "", 200}, {128 * 300, "", 256}};
  // The count is the declared one, or the width divided by 128, and it stops at 256. The last case
  // is 38400 pixels wide and holds 300 tiles: tile_count becomes 256, while image_width still
  // reports the full width.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide," + c.tilecount);
    MapParts parts;
    parts.tileset = std::string("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\"") + c.tilecount +
                    "><image source=\"s.png\" width=\"" + std::to_string(c.width) + "\" height=\"128\"/></tileset>";
    // Gid 1 exists even in a strip of one tile. It is local id 0, the value expected in the corner
    // cell below.
    parts.data = "<data encoding=\"csv\">" + csv(std::vector<uint32_t>(20, 1)) + "</data>";
    ASSERT_TRUE(read_text(map_text(parts))) << error;
    EXPECT_EQ(zone.image_width, c.width);
    EXPECT_EQ(zone.image_height, 128);
    EXPECT_EQ(zone.tile_count, c.tile_count);
    EXPECT_EQ(cell(zone, 4, 3), 0);
  }
}

// Gids whose upper bytes are set, because the tileset starts past 255, past
// 65535 or past 2^24, in every layer format: each cell keeps its own local id.
TEST(ZoneFile, GidsPastOneByteInEveryEncoding) {
  // One local id for each of the 20 cells, in file order. The order is irregular, so a dropped,
  // doubled or moved cell changes what is read.
  const std::vector<uint32_t> locals = {0, 1, 2, 3, 3, 2, 1, 0, 2, 0, 1, 3, 1, 1, 0, 2, 3, 0, 0, 1};
  // The four starts need two, two, three and four bytes. The last one has four different bytes,
  // stored as 04 03 02 01, so a lost or swapped byte gives another gid. Adding up to 3 keeps them
  // all below 0x10000000, where the flip flags begin.
  for (uint32_t first : {256u, 300u, 70000u, 0x01020304u}) {
    std::vector<uint32_t> gids;
    // Local id 0 is written as gid 0, Tiled's empty cell, instead of the first gid. Both read back
    // as 0, so the list can serve as the expected result without a special case.
    for (uint32_t local : locals) gids.push_back(local == 0 ? 0 : first + local);
    std::string xml_tiles = "<data>";
    for (uint32_t gid : gids) xml_tiles += "<tile gid=\"" + std::to_string(gid) + "\"/>";
    xml_tiles += "</data>";
    const struct {
      const char* format;
      std::string data;
    } encodings[] = {
        {"base64", base64_data(gid_bytes(gids), "")},
        {"zlib", base64_data(deflate_bytes(gid_bytes(gids), 15), "zlib")},
        {"gzip", base64_data(deflate_bytes(gid_bytes(gids), 31), "gzip")},
        {"csv", "<data encoding=\"csv\">" + csv(gids) + "</data>"},
        {"xml", xml_tiles},
    };
    for (const auto& encoding : encodings) {
      SCOPED_TRACE(std::string(encoding.format) + ", firstgid " + std::to_string(first));
      MapParts parts;
      // The first gid changes with the loop, and the tileset has no picture, so its four tiles
      // come from tilecount alone.
      parts.tileset = "<tileset firstgid=\"" + std::to_string(first) +
                      "\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\"/>";
      parts.data = encoding.data;
      ASSERT_TRUE(read_text(map_text(parts))) << error;
      // Turns the file position into column and row: cell 6 is column 1, row 1, and has to hold
      // locals[6], which is 1.
      for (int i = 0; i < 20; i++) EXPECT_EQ(cell(zone, i % 5, i / 5), static_cast<int>(locals[i])) << "cell " << i;
    }
  }
}

// Without a picture there is no width to check the count against, so tilecount is taken as
// declared. The empty path is how the record says that the tileset named no image.
TEST(ZoneFile, TilesetWithoutImageUsesTheBuiltInStrip) {
  MapParts parts;
  parts.tileset = "<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"12\"/>";
  ASSERT_TRUE(read_text(map_text(parts))) << error;
  EXPECT_STREQ(zone.image_path, "");
  EXPECT_EQ(zone.tile_count, 12);
}

TEST(ZoneFile, OnlyTheFirst128TilesOfALargeTilesetCanBeUsed) {
  MapParts parts;
  // The slope of 9 is above the largest allowed value of 4, so reading the properties of tile 300
  // would refuse the map. That the map is accepted shows they are skipped.
  parts.tileset =
      "<tileset firstgid=\"10\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"400\">"
      "<tile id=\"300\"><properties><property name=\"slope\" type=\"int\" value=\"9\"/></properties></tile>"
      "</tileset>";
  std::vector<uint32_t> gids(20, 0);
  // Cell 19 is the last one, column 4, row 3. The tileset starts at 10, so gid 137 is local id
  // 127, the last that the collision layer may hold. The next gid, 138, is local id 128 and is
  // refused, although tile_count goes up to 256.
  gids[19] = 10 + 127;
  parts.data = "<data encoding=\"csv\">" + csv(gids) + "</data>";
  // Tile 300 is beyond the 256 a scenery layer may name: never read.
  ASSERT_TRUE(read_text(map_text(parts))) << error;
  EXPECT_EQ(zone.tile_count, 256);
  EXPECT_EQ(cell(zone, 4, 3), 127);
  gids[19] = 10 + 128;
  parts.data = "<data encoding=\"csv\">" + csv(gids) + "</data>";
  EXPECT_FALSE(read_text(map_text(parts)));
  EXPECT_NE(std::strstr(error, "tile 128 at column 4, row 3"), nullptr) << error;
}

TEST(ZoneFile, ObjectsByNameTypeOrClassInPixelsTruncatedTo16_16) {
  MapParts parts;
  // The object named "hero" counts as the player through its class, and a blob is found by type or
  // by name. The crate is none of these, so its position is not checked against the range.
  parts.objects =
      "<object name=\"hero\" class=\"player\" x=\"-1.5\" y=\"-0.00001\"><point/></object>"
      "<object type=\"blob\" x=\"0.00002\" y=\"32767\"><point/></object>"
      "<object name=\"crate\" x=\"99999\" y=\"1\"/>"
      "<object name=\"blob\" x=\"-32768\" y=\"32766.99\"/>";  // neither: ignored, even out of range
  ASSERT_TRUE(read_text(map_text(parts))) << error;
  // -1.5 * 65536 is exactly -98304.
  EXPECT_EQ(zone.player_x, -98304);
  // -0.00001 * 65536 is about -0.66. Cutting the fraction gives 0, where rounding down would give
  // -1.
  EXPECT_EQ(zone.player_y, 0);  // toward zero, not down
  ASSERT_EQ(zone.blob_count, 2);
  // 0.00002 * 65536 is about 1.31, which is cut to 1.
  EXPECT_EQ(zone.blob_x[0], 1);
  // The largest whole pixel: 32767 * 65536 still fits into 32 bits, and the next pixel would not.
  EXPECT_EQ(zone.blob_y[0], 32767 * 65536);
  // The other end: -32768 * 65536 is exactly INT32_MIN, so the lower limit belongs to the range.
  EXPECT_EQ(zone.blob_x[1], INT32_MIN);
  EXPECT_EQ(zone.blob_y[1], fixed_px(32766.99));
  EXPECT_EQ(zone.water_level, -1);
}

TEST(ZoneFile, UpTo256Blobs) {
  MapParts parts;
  std::string blobs;
  // Blob i stands at pixel i, which lets the check on the last one also prove that the order of
  // the file is kept.
  for (int i = 0; i < ZONE_FILE_MAX_BLOBS; i++)
    blobs += "<object name=\"blob\" x=\"" + std::to_string(i) + "\" y=\"7\"><point/></object>";
  parts.objects += blobs;
  ASSERT_TRUE(read_text(map_text(parts))) << error;
  EXPECT_EQ(zone.blob_count, ZONE_FILE_MAX_BLOBS);
  EXPECT_EQ(zone.blob_x[255], fixed_px(255));
  // The 257th blob. The player and the first 256 are still in the text, so the count is the one
  // thing wrong with it.
  parts.objects += "<object name=\"blob\" x=\"1\" y=\"1\"/>";
  EXPECT_FALSE(read_text(map_text(parts)));
  EXPECT_NE(std::strstr(error, "more than 256 blob objects"), nullptr) << error;
}

TEST(ZoneFile, WaterLevelInPixelsOrNone) {
  struct Case {
    const char* property;
    int32_t water_level;
  };
  // The value -1 stands for no water. A level below zero is turned into it, while 0 is a real
  // level and stays 0. The last case also shows that a property the reader does not know is passed
  // over and that the type attribute may be missing.
  const Case cases[] = {
      {"", -1},
      {"<property name=\"water_level\" type=\"int\" value=\"640\"/>", 640 * 65536},
      {"<property name=\"water_level\" type=\"float\" value=\"100.75\"/>", fixed_px(100.75)},
      {"<property name=\"water_level\" type=\"int\" value=\"-5\"/>", -1},
      {"<property name=\"waves\" value=\"high\"/><property name=\"water_level\" value=\"0\"/>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    MapParts parts;
    parts.properties = c.property;
    ASSERT_TRUE(read_text(map_text(parts))) << error;
    EXPECT_EQ(zone.water_level, c.water_level);
  }
}

TEST(ZoneFile, MusicNamesAFileBesideTheMap) {
  struct Case {
    const char* property;
    const char* folder;
    const char* music_path;
  };
  // The name is joined to the folder of the map as text: "../" stays in the path and is not
  // resolved, and an empty folder adds no slash. A property with an empty value gives the same
  // result as no property.
  const Case cases[] = {
      {"", "games/a", ""},
      {"<property name=\"music\" type=\"file\" value=\"music/theme.ogg\"/>", "games/a", "games/a/music/theme.ogg"},
      {"<property name=\"music\" value=\"../tunes/cave.xm\"/>", "games/a", "games/a/../tunes/cave.xm"},
      {"<property name=\"music\" value=\"theme.ogg\"/>", "", "theme.ogg"},
      {"<property name=\"music\" value=\"\"/>", "games/a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    MapParts parts;
    parts.properties = c.property;
    ASSERT_TRUE(read_text(map_text(parts), c.folder)) << error;
    EXPECT_STREQ(zone.music_path, c.music_path);
  }
  // A name longer than a path can be is refused (a missing file is only a
  // warning when the zone plays).
  MapParts parts;
  // The name alone is as long as ZONE_FILE_PATH_SIZE and so leaves no room for a terminator, even
  // with an empty folder in front. The map is refused; the name is not cut short.
  parts.properties = "<property name=\"music\" value=\"" + std::string(ZONE_FILE_PATH_SIZE, 'm') + "\"/>";
  EXPECT_FALSE(read_text(map_text(parts)));
  EXPECT_NE(std::strstr(error, "map property 'music' is longer than"), nullptr) << error;
}

// ---- Bad files ----

struct BadCase {
  // Names the case in the trace when a check fails.
  const char* what;
  std::string text;
  // A part of the expected message. The check searches for it inside the text, so a case may leave
  // out what comes before or after it.
  const char* message;
};

// Applies one change to a fresh copy of the valid map, so cases cannot affect each other. The
// parameter is a plain function pointer, which means a lambda passed here cannot capture anything;
// whatever it needs has to be built inside it.
std::string changed(void (*change)(MapParts*)) {
  MapParts parts;
  change(&parts);
  return map_text(parts);
}

std::string with_data(const std::string& data) {
  MapParts parts;
  parts.data = data;
  return map_text(parts);
}

// Fills the map with valid gid 1 and puts the tested gid into one cell, so a message can blame no
// other. Column 3, row 2 is cell 2 * 5 + 3 = 13 of the file.
std::string with_gid_at(int column, int row, uint32_t gid) {
  std::vector<uint32_t> gids(20, 1);
  gids[row * 5 + column] = gid;
  return with_data("<data encoding=\"csv\">" + csv(gids) + "</data>");
}

// Replaces the whole tileset element. An empty text leaves the map without a tileset.
std::string with_tileset(const std::string& tileset) {
  MapParts parts;
  parts.tileset = tileset;
  return map_text(parts);
}

// Replaces the objects, the player included, so a case that is not about a missing player has to
// bring one.
std::string with_objects(const std::string& objects) {
  MapParts parts;
  parts.objects = objects;
  return map_text(parts);
}

std::string with_image(int width, int height) {
  return with_tileset("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\"><image "
                      "source=\"s.png\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\"/></tileset>");
}

// Sets one property on tile 3, the last of four. Tile 0 would not do, because the reader clears it
// whatever the file says. The texts go into the XML without escaping, so they must not contain
// quotes or angle brackets.
std::string with_tile_property(const char* name, const char* type, const char* value) {
  return with_tileset(std::string("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\">"
                                  "<tile id=\"3\"><properties><property name=\"") +
                      name + "\" type=\"" + type + "\" value=\"" + value + "\"/></properties></tile></tileset>");
}

// Tile 3 with two properties (int).
std::string with_tile_properties(const char* first, const char* first_value, const char* second,
                                 const char* second_value) {
  // The properties are written in the order given. Cases pass the bottom or right edge first as
  // well, so the comparison of two edges must not depend on which of them comes first in the file.
  return with_tileset(std::string("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\">"
                                  "<tile id=\"3\"><properties><property name=\"") +
                      first + "\" type=\"int\" value=\"" + first_value + "\"/><property name=\"" + second +
                      "\" type=\"int\" value=\"" + second_value + "\"/></properties></tile></tileset>");
}

// The largest value of each tile property is valid and lands in its own field.
TEST(ZoneFile, TilePropertiesAtTheirLargestValues) {
  struct Case {
    const char* name;
    const char* type;
    const char* value;
    // A pointer to the member under test, which lets one loop change any field of the expected
    // tile.
    uint8_t ZoneFileTile::*field;
    int expected;
  };
  const Case cases[] = {
      {"solid", "int", "1", &ZoneFileTile::solid, 1},
      {"solid", "bool", "true", &ZoneFileTile::solid, 1},
      {"coll_top", "int", "127", &ZoneFileTile::coll_top, 127},
      {"coll_bottom", "int", "127", &ZoneFileTile::coll_bottom, 127},
      {"coll_left", "int", "127", &ZoneFileTile::coll_left, 127},
      {"coll_right", "int", "127", &ZoneFileTile::coll_right, 127},
      {"slope", "int", "4", &ZoneFileTile::slope, 4},
      {"draw_mode", "int", "2", &ZoneFileTile::draw_mode, 2},
  };
  // A tile without properties: a solid whole square drawn masked.
  const ZoneFileTile plain = {1, 0, 127, 0, 127, 0, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    ASSERT_TRUE(read_text(with_tile_property(c.name, c.type, c.value))) << error;
    ZoneFileTile expected = plain;
    // Starts from the default tile and changes the named field alone. The comparison below covers
    // the whole struct, so a value that lands in a neighbouring field fails too.
    expected.*c.field = static_cast<uint8_t>(c.expected);
    EXPECT_EQ(std::memcmp(&zone.tiles[3], &expected, sizeof expected), 0)
        << "solid " << int(zone.tiles[3].solid) << ", top " << int(zone.tiles[3].coll_top) << ", bottom "
        << int(zone.tiles[3].coll_bottom) << ", left " << int(zone.tiles[3].coll_left) << ", right "
        << int(zone.tiles[3].coll_right) << ", slope " << int(zone.tiles[3].slope) << ", draw_mode "
        << int(zone.tiles[3].draw_mode);
  }
}

// Puts the given frames on tile 3. Their tile ids are counted within this tileset of four, so 3 is
// the largest valid one.
std::string with_tile_animation(const char* frames) {
  return with_tileset(std::string("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\">"
                                  "<tile id=\"3\"><animation>") +
                      frames + "</animation></tile></tileset>");
}

// Layer attributes that end the opening tag early to give the layer the
// bool property `collision` (the template closes the property list).
const char* const COLLISION_MARK =
    " class=\"\"><properties><property name=\"collision\" type=\"bool\" value=\"true\"/></properties";

// Object layers and tile layers inside groups, however deep, are read like
// top-level ones (a group's offset moves its objects).
TEST(ZoneFile, ObjectsAndTileLayersInGroupsAreRead) {
  // Closes the object group of the template, adds a group of its own and opens an empty object
  // group again, so that the closing tag in the template still has a partner.
  ASSERT_TRUE(read_text(with_objects("</objectgroup><group name=\"g\" offsetx=\"3\"><objectgroup><object "
                                     "name=\"player\" x=\"1\" y=\"1\"/></objectgroup></group><objectgroup>")))
      << error;
  // The x of the object is 1 and the group moves it by 3.
  EXPECT_EQ(zone.player_x, fixed_px(4));
  ASSERT_TRUE(read_text(with_objects("</objectgroup><group><group><objectgroup><object name=\"player\" x=\"5\" "
                                     "y=\"6\"/></objectgroup></group></group><objectgroup>")))
      << error;
  EXPECT_EQ(zone.player_y, fixed_px(6));
  std::string text = map_text(MapParts());
  // Wraps the ground layer in a group by replacing its opening and closing tags. The numbers 7 and
  // 8 are the lengths of the replaced texts, the space after "<layer" included.
  text.replace(text.find("<layer "), 7, "<group><layer ");
  text.replace(text.find("</layer>"), 8, "</layer></group>");
  ASSERT_TRUE(read_text(text)) << error;
  EXPECT_EQ(cell(zone, 4, 3), 1);
  // As the only tile layer of the map it is still the collision layer, although it now sits inside
  // a group.
  EXPECT_EQ(zone.layers[0].kind, ZONE_LAYER_COLLISION);
}

// ---- Layers ----

// A tile layer of the small map, every cell the gid.
std::string tile_layer(const std::string& attributes, uint32_t gid, const std::string& properties = "") {
  // The properties have to come before the data and are passed as a finished element. The size is
  // fixed at 5 x 4, because a layer must be as large as the map.
  return "<layer width=\"5\" height=\"4\" " + attributes + ">" + properties + "<data encoding=\"csv\">" +
         csv(std::vector<uint32_t>(20, gid)) + "</data></layer>";
}

const std::string COLLISION_PROPERTY =
    "<properties><property name=\"collision\" type=\"bool\" value=\"true\"/></properties>";

// The layers after the template's "ground" layer (marked as the collision
// layer unless told not to) and its object layer.
std::string with_layers_after(const std::string& layers, const std::string& map_attributes = "",
                              bool mark_ground = true) {
  // Puts more layers behind the ground layer and the object layer. With several tile layers the
  // reader needs to know which one collides, so the ground layer is marked by default; without
  // that mark one of the new layers has to be marked or named "tiles".
  MapParts parts;
  // Appended straight to the existing attributes, so the text has to begin with a space.
  parts.map_attributes += map_attributes;
  if (mark_ground) parts.layer_attributes += COLLISION_MARK;
  // Ends the group that holds the player, adds the layers and opens an empty group for the closing
  // tag of the template.
  parts.objects += "</objectgroup>" + layers + "<objectgroup>";
  return map_text(parts);
}

// Which tile layer collides: the marked one, else the only one, else `tiles`.
TEST(ZoneFile, TheCollisionLayerIsTheMarkedOneTheOnlyOneOrTheOneNamedTiles) {
  struct Case {
    const char* what;
    std::string text;
    int collision_cell;  // the gid - 1 the collision layer holds
  } cases[] = {
      {"the only tile layer", map_text(MapParts()), 1},
      {"the marked one", with_layers_after(tile_layer("name=\"top\"", 3, COLLISION_PROPERTY), "", false), 2},
      {"the one named tiles", with_layers_after(tile_layer("name=\"tiles\"", 4), "", false), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read_text(c.text)) << error;
    // The layers hold different gids, so the id in the cell tells which layer was chosen: 1 is the
    // ground layer with gid 2, 2 the marked layer with gid 3, and 3 the layer named "tiles" with
    // gid 4.
    EXPECT_EQ(cell(zone, 2, 1), c.collision_cell);
    int collision_layers = 0;
    // Adds up the comparisons, each worth 0 or 1. The other tile layer has to be kept as something
    // else, so the sum is 1.
    for (int i = 0; i < zone.layer_count; i++) collision_layers += zone.layers[i].kind == ZONE_LAYER_COLLISION;
    EXPECT_EQ(collision_layers, 1);
  }
}

// Groups add their offsets and multiply their opacity and parallax; a hidden
// group hides what it holds; image layers keep their picture and repeats.
TEST(ZoneFile, LayersTakeTheirGroupsSettingsAndKeepTiledsOrder) {
  ASSERT_TRUE(read_text(with_layers_after(
      "<group name=\"g\" offsetx=\"10\" offsety=\"-4\" opacity=\"0.5\" parallaxx=\"0.5\">" +
          tile_layer("name=\"deco\" offsetx=\"2\" opacity=\"0.5\" parallaxx=\"0.5\" parallaxy=\"2\"", 2) +
          "<imagelayer name=\"hills\" repeatx=\"1\" offsety=\"7\"><image source=\"pics/hills.png\" width=\"300\" "
          "height=\"100\"/></imagelayer></group>"
          "<group visible=\"0\">" + tile_layer("name=\"off\"", 3) + "</group>"
          "<imagelayer name=\"empty\"/>",
      " parallaxoriginx=\"320\" parallaxoriginy=\"-240.5\""), "maps")) << error;
  // The ground layer, the player's object layer, the two layers of the first group and the hidden
  // one. The image layer without a picture takes no entry, and neither does the empty object group
  // that the template closes at the end.
  ASSERT_EQ(zone.layer_count, 5);
  const ZoneFileLayer* layers = zone.layers;
  EXPECT_EQ(layers[0].kind, ZONE_LAYER_COLLISION);
  EXPECT_EQ(layers[1].kind, ZONE_LAYER_OBJECTS);
  EXPECT_EQ(layers[2].kind, ZONE_LAYER_SCENERY);
  EXPECT_STREQ(layers[2].name, "deco");
  // The group's 10 and the layer's 2 are added.
  EXPECT_EQ(layers[2].offset_x, 12);
  EXPECT_EQ(layers[2].offset_y, -4);
  EXPECT_EQ(layers[2].opacity, 64);  // 0.25 of 255, rounded
  // 0.5 of the group times 0.5 of the layer. The factors in this test are exact in binary, so
  // comparing them with plain equality is fine.
  EXPECT_EQ(layers[2].parallax_x, 0.25);
  // The group sets no vertical factor, which counts as 1, so the layer's 2 is kept.
  EXPECT_EQ(layers[2].parallax_y, 2.0);
  EXPECT_TRUE(layers[2].visible);
  EXPECT_EQ(layers[3].kind, ZONE_LAYER_IMAGE);
  EXPECT_EQ(layers[3].offset_x, 10);
  // The group moves the picture up by 4 and the layer moves it down by 7.
  EXPECT_EQ(layers[3].offset_y, 3);
  // Half of 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(layers[3].opacity, 128);
  EXPECT_EQ(layers[3].parallax_x, 0.5);
  // The index of a layer leads into the list that fits its kind: the images here, the scenery
  // grids further down.
  EXPECT_EQ(std::string(zone.images[layers[3].index].path), "maps/pics/hills.png");
  EXPECT_TRUE(zone.images[0].repeat_x);
  EXPECT_FALSE(zone.images[0].repeat_y);
  EXPECT_EQ(layers[4].kind, ZONE_LAYER_SCENERY);
  // The layer does not hide itself; it takes this from its group. It keeps its place in the list
  // and its cells are still read.
  EXPECT_FALSE(layers[4].visible);
  EXPECT_EQ(zone.scenery[layers[4].index][0], 2);
  EXPECT_EQ(zone.parallax_origin_x, 320);
  EXPECT_EQ(zone.parallax_origin_y, -240.5);
  EXPECT_EQ(zone.warning_count, 0);
}

// Tiles of later tilesets follow the earlier ones' ids; animation frames
// name tiles of their own tileset.
TEST(ZoneFile, SeveralTilesetsNumberTheirTilesOneAfterTheOther) {
  MapParts parts;
  // The first tileset has gids 1 to 4, so this one can start at 5 without a gap. Its three tiles
  // get the ids 4, 5 and 6 in the zone.
  parts.tileset +=
      "<tileset firstgid=\"5\" name=\"more\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"3\">"
      "<image source=\"more.png\" width=\"384\" height=\"128\"/>"
      "<tile id=\"1\"><properties><property name=\"slope\" type=\"int\" value=\"3\"/></properties>"
      "<animation><frame tileid=\"2\" duration=\"40\"/><frame tileid=\"0\" duration=\"60\"/></animation></tile>"
      "</tileset>";
  parts.data = "<data encoding=\"csv\">" + csv(std::vector<uint32_t>(20, 6)) + "</data>";
  ASSERT_TRUE(read_text(map_text(parts))) << error;
  EXPECT_EQ(zone.tileset_count, 2);
  EXPECT_EQ(zone.tile_count, 7);
  EXPECT_EQ(zone.tilesets[1].first_id, 4);
  EXPECT_EQ(std::string(zone.tilesets[1].image_path), "more.png");
  // Gid 6 is the second tile of the second tileset: first_id 4 plus local id 1.
  EXPECT_EQ(cell(zone, 0, 0), 5);
  EXPECT_EQ(zone.tiles[5].slope, 3);
  // The animation belongs to tile 1 of the second tileset, which is tile 5 of the zone. It holds
  // no frames itself, but says where its run starts in the frame arrays and how long the run is.
  const ZoneFileAnimation& animation = zone.animations[5];
  ASSERT_EQ(animation.frame_count, 2);
  // The file names tile 2 of its own tileset, and the reader adds the first id: 4 + 2 = 6. The
  // second frame, tile 0, becomes 4 in the same way.
  EXPECT_EQ(zone.frame_tile[animation.first_frame], 6);
  EXPECT_EQ(zone.frame_ms[animation.first_frame], 40);
  EXPECT_EQ(zone.frame_tile[animation.first_frame + 1], 4);
  EXPECT_EQ(zone.frame_ms[animation.first_frame + 1], 60);
  // Tile 4 is shown as a frame by tile 5 but has no animation of its own.
  EXPECT_EQ(zone.animations[4].frame_count, 0);
}

// What Tiled draws and the engine does not: one line each, naming the
// feature and the layer or tileset, the map still read.
TEST(ZoneFile, WhatTheEngineDrawsDifferentlyGivesOneWarningLineEach) {
  // The cases with a second tile layer keep the ground layer marked, since the map would be
  // refused without it. The flipped gid is 2 with the top bit set: a scenery layer reads it with a
  // warning, while the collision layer refuses such a tile.
  struct Case {
    const char* what;
    std::string text;
    const char* warning;
  } cases[] = {
      {"tint", with_layers_after(tile_layer("name=\"deco\" tintcolor=\"#ff0000\"", 2)),
       "layer 'deco': the tint colour is not drawn"},
      {"flipped scenery tile", with_layers_after(tile_layer("name=\"deco\"", 0x80000002u)),
       "layer 'deco': flipped and rotated tiles are drawn unturned"},
      {"half-pixel offset", with_layers_after(tile_layer("name=\"deco\" offsetx=\"0.5\"", 2)),
       "layer 'deco': the offset is drawn rounded to whole pixels"},
      {"background colour", with_layers_after("", " backgroundcolor=\"#102030\""),
       "the map's background colour is not drawn"},
      {"tile offset", with_tileset("<tileset firstgid=\"1\" name=\"t\" tilewidth=\"128\" tileheight=\"128\" "
                                   "tilecount=\"4\"><tileoffset x=\"0\" y=\"8\"/></tileset>"),
       "tileset 't': the tile offset is not drawn"},
      {"tile object", with_objects("<object name=\"player\" x=\"1\" y=\"1\"/><object gid=\"2\" x=\"9\" y=\"9\"/>"),
       "layer '': tile objects are not drawn (the engine draws its own objects)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read_text(c.text)) << error;
    // Exactly one, so the rest of the small map has to cause no warning. The loop stops here when
    // the count is wrong, before it looks at a line that may not be there.
    ASSERT_EQ(zone.warning_count, 1);
    // The whole line is compared. In the last case the layer name is empty because the object
    // group of the template has none.
    EXPECT_STREQ(zone.warnings[0], c.warning);
  }
}

// Makes count cells and not a fixed twenty; the cases pass 3, 19, 21 or 40 to miss the size. At
// four bytes a cell the 5 x 4 map wants 80 bytes.
std::vector<uint8_t> twenty_cells(size_t count) { return gid_bytes(std::vector<uint32_t>(count, 2)); }

std::vector<BadCase> bad_cases() {
  std::vector<uint8_t> truncated = deflate_bytes(twenty_cells(20), 15);
  // A zlib stream ends with a checksum of four bytes. Cutting six takes that and the last two
  // bytes of the compressed data, so the stream starts well and stops too early.
  truncated.resize(truncated.size() - 6);
  std::vector<uint8_t> corrupt = deflate_bytes(twenty_cells(20), 15);
  // Damages the first byte of the zlib header, which names the compression method, so the data is
  // refused at its start and not as a stream that ends early.
  corrupt[0] ^= 0x55;
  // Each entry is meant to go wrong in one way, since a read reports a single message. When a new
  // check is added to the reader, an entry here may meet it first and then fail with another
  // message. A text that needs several steps is built by a lambda called on the spot, because
  // changed() takes a single function without captures.
  return {
      {"not XML", "<map orientation=\"orthogonal\">\n<layer>\n</map>",
       "the XML ends early or is malformed (line 2: mismatched element)"},
      {"cut short", map_text(MapParts()).substr(0, map_text(MapParts()).find("</layer>") + 3),
       "the XML ends early or is malformed (line 6: "},
      {"empty text", "", "the file is empty"},
      {"width past 32 bits",
       changed([](MapParts* p) {
         // This is 2^32 + 10. Cut down to 32 bits it would become 10, a valid width, so the
         // message has to show the number in full.
         p->map_attributes = "orientation=\"orthogonal\" width=\"4294967306\" height=\"4\" tilewidth=\"128\" "
                             "tileheight=\"128\"";
       }),
       "map size 4294967306 x 4 is outside 5 x 4 .. 255 x 255"},
      {"height far below zero",
       changed([](MapParts* p) {
         // Too far below zero for 32 bits; the message has to repeat all its digits, as with the
         // width above.
         p->map_attributes = "orientation=\"orthogonal\" width=\"5\" height=\"-99999999999\" tilewidth=\"128\" "
                             "tileheight=\"128\"";
       }),
       "map size 5 x -99999999999 is outside"},
      {"plain text", "hello", "not an XML file"},
      {"another root", "<tileset/>", "not a Tiled map"},
      {"isometric", changed([](MapParts* p) { p->map_attributes = "orientation=\"isometric\" width=\"5\" "
                                              "height=\"4\" tilewidth=\"128\" tileheight=\"128\""; }),
       "orientation must be orthogonal"},
      {"no orientation", changed([](MapParts* p) { p->map_attributes = "width=\"5\" height=\"4\" tilewidth=\"128\" "
                                                   "tileheight=\"128\""; }),
       "orientation must be orthogonal"},
      {"infinite",
       changed([](MapParts* p) {
         // Changes the attribute in place and leaves the valid ones around it alone. The 12 is the
         // length of the replaced text.
         p->map_attributes.replace(p->map_attributes.find("infinite=\"0\""), 12, "infinite=\"1\"");
       }),
       "infinite maps"},
      {"64 px tiles", changed([](MapParts* p) { p->map_attributes = "orientation=\"orthogonal\" width=\"5\" "
                                                "height=\"4\" tilewidth=\"64\" tileheight=\"64\""; }),
       "tiles must be 128 x 128 pixels"},
      {"garbage width", changed([](MapParts* p) { p->map_attributes = "orientation=\"orthogonal\" width=\"five\" "
                                                  "height=\"4\" tilewidth=\"128\" tileheight=\"128\""; }),
       "map has no width and height"},
      {"width with a unit",
       changed([](MapParts* p) {
         // The number at the start is valid by itself. The text counts as no number because of
         // what follows it.
         p->map_attributes = "orientation=\"orthogonal\" width=\"5px\" height=\"4\" tilewidth=\"128\" "
                             "tileheight=\"128\"";
       }),
       "map has no width and height"},
      {"300 x 4", map_of_size(300, 4), "map size 300 x 4 is outside 5 x 4 .. 255 x 255"},
      {"unknown encoding", with_data("<data encoding=\"foo\">AAAA</data>"), "unknown encoding 'foo'"},
      {"zstd", with_data(base64_data(twenty_cells(20), "zstd")), "unknown compression 'zstd'"},
      {"csv compressed", with_data("<data encoding=\"csv\" compression=\"zlib\">1</data>"), "needs base64"},
      {"csv short", with_data("<data encoding=\"csv\">" + csv(std::vector<uint32_t>(17, 2)) + "</data>"),
       "data length is 17 cells, not 5 x 4"},
      {"csv long", with_data("<data encoding=\"csv\">" + csv(std::vector<uint32_t>(21, 2)) + "</data>"),
       "data length is 21 cells, not 5 x 4"},
      {"csv empty", with_data("<data encoding=\"csv\"></data>"), "data length is 0 cells, not 5 x 4"},
      {"csv garbage", with_data("<data encoding=\"csv\">1,2,x</data>"), "not valid CSV"},
      {"csv negative", with_data("<data encoding=\"csv\">1,-2</data>"), "not valid CSV"},
      {"csv over 32 bits", with_data("<data encoding=\"csv\">4294967296</data>"), "not valid CSV"},
      {"xml negative gid", with_data("<data><tile gid=\"-1\"/></data>"), "tile with an invalid gid"},
      {"xml short", with_data("<data><tile gid=\"1\"/><tile/></data>"), "data length is 2 cells, not 5 x 4"},
      {"base64 short", with_data(base64_data(twenty_cells(19), "")), "data length is 19 cells, not 5 x 4"},
      {"base64 long", with_data(base64_data(twenty_cells(21), "")), "data length is 21 cells, not 5 x 4"},
      {"base64 odd bytes", with_data(base64_data(std::vector<uint8_t>(81, 0), "")), "data length is 81 bytes"},
      {"base64 garbage", with_data("<data encoding=\"base64\">AA*A</data>"), "not valid base64"},
      {"zlib short", with_data(base64_data(deflate_bytes(twenty_cells(19), 15), "zlib")),
       "data length is 19 cells, not 5 x 4"},
      {"zlib long", with_data(base64_data(deflate_bytes(twenty_cells(21), 15), "zlib")),
       "data length is more than 5 x 4 cells"},
      {"gzip short", with_data(base64_data(deflate_bytes(twenty_cells(3), 31), "gzip")),
       "data length is 3 cells, not 5 x 4"},
      {"gzip long", with_data(base64_data(deflate_bytes(twenty_cells(40), 31), "gzip")),
       "data length is more than 5 x 4 cells"},
      {"zlib cut off", with_data(base64_data(truncated, "zlib")), "compressed data ends early"},
      {"zlib corrupt", with_data(base64_data(corrupt, "zlib")), "not valid zlib data"},
      {"gzip said, zlib given", with_data(base64_data(deflate_bytes(twenty_cells(20), 15), "gzip")),
       "not valid gzip data"},
      {"gid past the tileset", with_gid_at(3, 2, 99), "gid 99 at column 3, row 2 is outside every tileset"},
      {"gid just past", with_gid_at(4, 3, 5), "gid 5 at column 4, row 3 is outside every tileset"},
      {"gid below firstgid",
       [] {
         MapParts p;
         // The gids of this tileset are 3 to 6, so gid 2 lies below them. All cells hold it, and
         // the first one, column 0, row 0, is reported.
         p.tileset = "<tileset firstgid=\"3\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\"/>";
         p.data = "<data encoding=\"csv\">" + csv(std::vector<uint32_t>(20, 2)) + "</data>";
         return map_text(p);
       }(),
       "gid 2 at column 0, row 0 is outside every tileset"},
      {"flipped horizontally", with_gid_at(3, 2, 0x80000002u), "flipped tile at column 3, row 2"},
      {"flipped vertically", with_gid_at(0, 1, 0x40000001u), "flipped tile at column 0, row 1"},
      {"flipped diagonally", with_gid_at(4, 0, 0x20000002u), "flipped tile at column 4, row 0"},
      {"rotated hexagonally", with_gid_at(1, 3, 0x10000000u), "flipped tile at column 1, row 3"},
      {"no player", with_objects("<object name=\"blob\" x=\"1\" y=\"1\"/>"), "no player object"},
      {"no objects", with_objects(""), "no player object"},
      {"two players",
       with_objects("<object name=\"player\" x=\"1\" y=\"1\"/><object type=\"player\" x=\"2\" y=\"2\"/>"),
       "more than one player object"},
      {"player far away", with_objects("<object name=\"player\" x=\"32768\" y=\"1\"/>"), "outside -32768 .. 32767"},
      {"player centre far away",
       with_objects("<object name=\"player\" x=\"32000\" y=\"1\" width=\"2000\" height=\"0\"/>"),
       "player object at 33000, 1 is outside -32768 .. 32767 pixels"},
      {"player at nowhere", with_objects("<object name=\"player\" x=\"nan\" y=\"1\"/>"), "outside"},
      {"player at garbage", with_objects("<object name=\"player\" x=\"left\" y=\"1\"/>"), "not a number"},
      {"water garbage",
       [] {
         MapParts p;
         // The property has no type attribute, so the text itself has to show that it is not a
         // number.
         p.properties = "<property name=\"water_level\" value=\"deep\"/>";
         return map_text(p);
       }(),
       "map property 'water_level' must be a number"},
      {"water too deep",
       [] {
         MapParts p;
         // The value is a proper number, but 70000 * 65536 does not fit into 32 bits.
         p.properties = "<property name=\"water_level\" type=\"int\" value=\"70000\"/>";
         return map_text(p);
       }(),
       "'water_level' is outside"},
      {"image 500 wide", with_image(500, 128), "tileset image must be N*128 x 128, not 500 x 128"},
      {"image 64 high", with_image(512, 64), "tileset image must be N*128 x 128, not 512 x 64"},
      {"image 0 wide", with_image(0, 128), "tileset image must be N*128 x 128, not 0 x 128"},
      {"image without size",
       with_tileset("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\">"
                    "<image source=\"s.png\"/></tileset>"),
       "tileset image must be N*128 x 128, not 0 x 0"},
      {"more tiles than the image holds",
       with_tileset("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"5\">"
                    "<image source=\"s.png\" width=\"512\" height=\"128\"/></tileset>"),
       "tileset has 5 tiles but its image only 4"},
      {"tile without an id",
       with_tileset("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\">"
                    "<tile id=\"two\"/></tileset>"),
       "tileset has a tile without a valid id"},
      {"tile past the tilecount",
       with_tileset("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\">"
                    "<tile id=\"4\"/></tileset>"),
       "tileset has a tile without a valid id"},
      {"tileset of 64 px tiles",
       with_tileset("<tileset firstgid=\"1\" tilewidth=\"64\" tileheight=\"64\" tilecount=\"4\"/>"),
       "tileset tiles must be 128 x 128 pixels"},
      {"tileset spacing",
       with_tileset("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" spacing=\"2\" tilecount=\"4\"/>"),
       "spacing and margin must be 0"},
      {"image collection",
       with_tileset("<tileset firstgid=\"1\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"1\"><tile id=\"0\">"
                    "<image source=\"a.png\" width=\"128\" height=\"128\"/></tile></tileset>"),
       "image collection tilesets are not supported"},
      {"seventeen tilesets",
       changed([](MapParts* p) {
         // Adds 16 tilesets to the one of the template, starting at 5, 9 and so on up to 65. They
         // have no tile size or count, and the map is expected to be refused for their number
         // before that is noticed.
         for (int i = 1; i < 17; i++) p->tileset += "<tileset firstgid=\"" + std::to_string(4 * i + 1) + "\"/>";
       }),
       "map has 17 tilesets; a zone uses at most 16"},
      {"overlapping tilesets",
       changed([](MapParts* p) { p->tileset += "<tileset firstgid=\"4\" tilewidth=\"128\" tileheight=\"128\" "
                                               "tilecount=\"4\"/>"; }),
       "tileset firstgid 4 overlaps the tileset before it"},
      {"animation frame outside its tileset",
       with_tile_animation("<frame tileid=\"4\" duration=\"100\"/>"),
       "tile 3 animation names a tile outside its tileset"},
      {"animation frame of 0 ms", with_tile_animation("<frame tileid=\"1\" duration=\"0\"/>"),
       "tile 3 animation frame must last 1 ms or more"},
      {"no tileset", with_tileset(""), "map has no tileset"},
      {"no firstgid", with_tileset("<tileset tilewidth=\"128\" tileheight=\"128\" tilecount=\"4\"/>"),
       "no valid firstgid"},
      {"missing external tileset", with_tileset("<tileset firstgid=\"1\" source=\"a/b.tsx\"/>"),
       "cannot read 'a/b.tsx'"},
      {"slope 5", with_tile_property("slope", "int", "5"),
       "tile 3 property 'slope' must be a whole number from 0 to 4"},
      {"coll_top 128", with_tile_property("coll_top", "int", "128"), "tile 3 property 'coll_top'"},
      {"coll_bottom 128", with_tile_property("coll_bottom", "int", "128"),
       "tile 3 property 'coll_bottom' must be a whole number from 0 to 127"},
      {"coll_left 128", with_tile_property("coll_left", "int", "128"), "tile 3 property 'coll_left'"},
      {"coll_right 128", with_tile_property("coll_right", "int", "128"), "tile 3 property 'coll_right'"},
      {"draw_mode -1", with_tile_property("draw_mode", "int", "-1"), "tile 3 property 'draw_mode'"},
      {"draw_mode 3", with_tile_property("draw_mode", "int", "3"),
       "tile 3 property 'draw_mode' must be a whole number from 0 to 2"},
      {"solid 2", with_tile_property("solid", "int", "2"), "tile 3 property 'solid'"},
      {"solid yes", with_tile_property("solid", "string", "yes"), "tile 3 property 'solid'"},
      {"coll_right 12abc", with_tile_property("coll_right", "int", "12abc"), "tile 3 property 'coll_right'"},
      {"coll_left 1.5", with_tile_property("coll_left", "float", "1.5"), "tile 3 property 'coll_left'"},
      {"box upside down", with_tile_properties("coll_top", "100", "coll_bottom", "20"),
       "tile 3: property 'coll_top' (100) is below 'coll_bottom' (20)"},
      {"box upside down by one", with_tile_properties("coll_bottom", "63", "coll_top", "64"),
       "tile 3: property 'coll_top' (64) is below 'coll_bottom' (63)"},
      {"box back to front", with_tile_properties("coll_left", "90", "coll_right", "10"),
       "tile 3: property 'coll_left' (90) is right of 'coll_right' (10)"},
      {"box left of nothing", with_tile_properties("coll_right", "0", "coll_left", "1"),
       "tile 3: property 'coll_left' (1) is right of 'coll_right' (0)"},
      {"two tile layers",
       changed([](MapParts* p) { p->objects += "</objectgroup><layer width=\"5\" height=\"4\"><data/></layer>"
                                               "<objectgroup>"; }),
       "map has 2 tile layers"},
      {"two collision layers",
       changed([](MapParts* p) {
         // Marks the ground layer, and the layer added next carries the same property. Two marked
         // layers are refused, where two unmarked ones give the message about two tile layers.
         p->layer_attributes += COLLISION_MARK;
         p->objects += "</objectgroup><layer width=\"5\" height=\"4\"><properties><property name=\"collision\" "
                       "type=\"bool\" value=\"true\"/></properties><data encoding=\"csv\">" +
                       csv(std::vector<uint32_t>(20, 0)) + "</data></layer><objectgroup>";
       }),
       "2 tile layers have the property 'collision'; a zone has one"},
      {"collision layer with an offset", changed([](MapParts* p) { p->layer_attributes += " offsetx=\"4\""; }),
       "the collision layer 'ground' must have no offset and a parallax factor of 1"},
      {"collision layer with parallax", changed([](MapParts* p) { p->layer_attributes += " parallaxx=\"0.5\""; }),
       "the collision layer 'ground' must have no offset and a parallax factor of 1"},
      {"opacity not a number", changed([](MapParts* p) { p->layer_attributes += " opacity=\"half\""; }),
       "layer 'ground' has an opacity that is not a number"},
      {"opacity above 1", changed([](MapParts* p) { p->layer_attributes += " opacity=\"1.5\""; }),
       "layer 'ground' opacity must lie in 0 .. 1"},
      {"scenery gid outside every tileset",
       changed([](MapParts* p) {
         // Gid 9 is past the four tiles of the template. The message names the layer here, because
         // the cell alone would not tell which of the two is meant.
         p->objects += "</objectgroup><layer name=\"deco\" width=\"5\" height=\"4\"><data encoding=\"csv\">" +
                       csv(std::vector<uint32_t>(20, 9)) + "</data></layer><objectgroup>";
         // Without the mark the map would be refused for its two tile layers, and the gid would
         // not be what the message is about.
         p->layer_attributes += COLLISION_MARK;
       }),
       "gid 9 at column 0, row 0 of layer 'deco' is outside every tileset"},
      {"groups nested too deep",
       changed([](MapParts* p) {
         std::string open, close;
         // Opens 18 groups, two more than allowed. The closing tags are collected alongside, so
         // the XML stays well formed and the depth is the one thing wrong with it.
         for (int i = 0; i < 18; i++) {
           open += "<group>";
           close += "</group>";
         }
         p->objects += "</objectgroup>" + open + "<objectgroup/>" + close + "<objectgroup>";
       }),
       "groups are nested deeper than 16"},
      {"layer of another size", changed([](MapParts* p) { p->layer_attributes = "width=\"6\" height=\"4\""; }),
       "tile layer size must be the map size 5 x 4"},
      {"layer without data", changed([](MapParts* p) { p->data = ""; }), "tile layer has no data"},
  };
}

TEST(ZoneFileErrors, EachBadMapIsRefusedWithAMessageThatSaysWhy) {
  // The list lives until the loop ends, so the message pointers and texts of a case stay valid
  // while it is checked.
  for (const BadCase& c : bad_cases()) {
    SCOPED_TRACE(c.what);
    // Nothing is said about what zone holds after a refused read; the tests that use the record
    // read a good map first.
    EXPECT_FALSE(read_text(c.text));
    EXPECT_NE(std::strstr(error, c.message), nullptr) << "error was: " << error;
  }
}

// The edges of an upright box: a box one pixel high or wide is still a box.
TEST(ZoneFile, ABoxOfOneRowOrColumnIsUpright) {
  // The edges are inclusive, so equal values make a box one pixel high. Among the bad cases, 64
  // over 63 is the nearest pair that is refused.
  ASSERT_TRUE(read_text(with_tile_properties("coll_top", "40", "coll_bottom", "40"))) << error;
  EXPECT_EQ(zone.tiles[3].coll_top, 40);
  EXPECT_EQ(zone.tiles[3].coll_bottom, 40);
  // The right edge comes first in the file, and both edges sit on the lowest value allowed.
  ASSERT_TRUE(read_text(with_tile_properties("coll_right", "0", "coll_left", "0"))) << error;
  EXPECT_EQ(zone.tiles[3].coll_left, 0);
  EXPECT_EQ(zone.tiles[3].coll_right, 0);
}

TEST(ZoneFileErrors, ACompressedBombIsRefusedWithoutInflatingIt) {
  // 64 MB of zeros packs into about 64 KB; the map wants 80 bytes.
  std::vector<uint8_t> zeros(64u << 20, 0);
  // The unpacked bytes are held by the test just as long as it needs them; the next line gives the
  // 64 MB back before the map is read.
  std::string bomb = with_data(base64_data(deflate_bytes(zeros, 15), "zlib"));
  zeros = {};
  // Makes sure the test still tests what it is meant to: the text stays far below the 16 MB limit
  // for files, so it cannot be refused for its own size.
  ASSERT_LT(bomb.size(), 200u * 1024);
  EXPECT_FALSE(read_text(bomb));
  // The message gives no exact number of cells. Plain base64 that is too long is reported with its
  // count, as in "21 cells", but for compressed data the reader says just that there is more than
  // the map wants.
  EXPECT_NE(std::strstr(error, "data length is more than 5 x 4 cells"), nullptr) << error;
}

TEST(ZoneFileErrors, TilesetFileProblemsNameTheTilesetFile) {
  std::string folder = make_temp_dir("zone-file");
  FILE* tsx = std::fopen((folder + "/broken.tsx").c_str(), "wb");
  ASSERT_NE(tsx, nullptr);
  std::fputs("<tileset firstgid=\"1\">\n<image>\n</tileset>", tsx);
  std::fclose(tsx);
  EXPECT_FALSE(read_text(with_tileset("<tileset firstgid=\"1\" source=\"broken.tsx\"/>"), folder.c_str()));
  // Stops after the line number, so the wording of the parser's own message is left open.
  std::string expected = "tileset '" + folder + "/broken.tsx': the XML ends early or is malformed (line 2";
  EXPECT_NE(std::strstr(error, expected.c_str()), nullptr) << error;

  // An external tileset's image is found from the tileset's folder.
  tsx = std::fopen((folder + "/good.tsx").c_str(), "wb");
  ASSERT_NE(tsx, nullptr);
  // The tileset file has no firstgid; the element in the map that points to it gives the number.
  std::fputs("<tileset tilewidth=\"128\" tileheight=\"128\" tilecount=\"2\"><image source=\"../pic/s.png\" "
             "width=\"256\" height=\"128\"/></tileset>", tsx);
  std::fclose(tsx);
  ASSERT_TRUE(read_text(with_tileset("<tileset firstgid=\"1\" source=\"good.tsx\"/>"), folder.c_str())) << error;
  // The folder and the name are joined as text and "../" stays in the path. The test creates no
  // picture, so reading a zone records the path without needing the file behind it.
  EXPECT_EQ(std::string(zone.image_path), folder + "/../pic/s.png");
}

TEST(ZoneFileErrors, FilesOverTheSizeLimitAreRefusedBeforeParsing) {
  std::string path = make_temp_dir("zone-file-size") + "/huge.tmx";
  // Valid XML of one byte too many: a map followed by spaces.
  std::string text = map_text(MapParts());
  // Reads the map before it is padded, so that the refusal below can come from nothing but its
  // size.
  ASSERT_TRUE(read_text(text)) << error;
  // White space after the root element is allowed in XML, so the text stays valid at any length.
  text.resize(ZONE_FILE_MAX_BYTES + 1, ' ');
  EXPECT_FALSE(read_text(text));
  EXPECT_NE(std::strstr(error, "larger than 16 MB"), nullptr) << error;

  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // Checks that all bytes were written; a full disk would otherwise leave a shorter file, and the
  // test would blame the reader.
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  EXPECT_FALSE(read_zone_file(path.c_str(), &zone, error, sizeof error));
  EXPECT_NE(std::strstr(error, "larger than 16 MB"), nullptr) << error;
  // One byte less is read.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(ZONE_FILE_MAX_BYTES)), 0);
  EXPECT_TRUE(read_zone_file(path.c_str(), &zone, error, sizeof error)) << error;
  // Removes the file at once because of its size.
  std::remove(path.c_str());
}

// Runs read (which may open fifo) on a thread of its own and gives it a few
// seconds: a read that still waits then is a failure, and a writer that
// comes and goes lets it end.
bool read_within_time_limit(const std::string& fifo, bool (*read)(const char*), const char* path) {
  // The explicit launch policy gives the read a thread of its own. With the default policy it
  // might be put off until get(), and then the wait could not time out.
  std::future<bool> result = std::async(std::launch::async, read, path);
  if (result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << "reading " << path << " still waits after 5 s";
    // Opening a FIFO for writing lets a reader that is stuck in open() go on, and closing it gives
    // that reader the end of the file. O_NONBLOCK keeps this call from waiting in its turn: with
    // no reader there it fails, and the descriptor is negative.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  // Waits for the thread to end. The thread writes the shared zone and error, so the caller may
  // look at them after this and not before.
  return result.get();
}

// Gives the reader the shape the time limit expects: a plain function that takes a path. The
// result and the message go to the shared records.
bool read_map_file(const char* path) { return read_zone_file(path, &zone, error, sizeof error); }

TEST(ZoneFileErrors, FifosDevicesFoldersAndEmptyFilesAreRefusedWithoutWaiting) {
  const std::string folder = make_temp_dir("zone-file-kinds");
  const std::string fifo = folder + "/fifo.tmx";
  // No one writes to the two FIFOs, so a reader that simply opened one of them would wait without
  // end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder + "/fifo.tsx").c_str(), 0600), 0);
  // Creates the file and leaves it empty.
  std::ofstream(folder + "/empty.tmx").flush();
  // The stream is a temporary and closes at the end of the statement, so the map is complete on
  // disk before it is read. It names the tileset without a folder, which is then found beside the
  // map.
  std::ofstream(folder + "/empty_tsx.tmx") << with_tileset("<tileset firstgid=\"1\" source=\"empty.tsx\"/>");
  std::ofstream(folder + "/empty.tsx").flush();
  std::ofstream(folder + "/fifo_tsx.tmx") << with_tileset("<tileset firstgid=\"1\" source=\"fifo.tsx\"/>");
  ASSERT_EQ(mkdir((folder + "/folder.tmx").c_str(), 0700), 0);
  const struct Case {
    const char* what;
    std::string path;
    std::string message;
  } cases[] = {
      {"a FIFO as the map", fifo, "'" + fifo + "' is a FIFO, not a regular file"},
      {"a FIFO as the tileset", folder + "/fifo_tsx.tmx", "'" + folder + "/fifo.tsx' is a FIFO, not a regular file"},
      {"a device", "/dev/null", "'/dev/null' is a device, not a regular file"},
      {"a folder", folder + "/folder.tmx", "'" + folder + "/folder.tmx' is a folder, not a regular file"},
      {"an empty map", folder + "/empty.tmx", "'" + folder + "/empty.tmx' is empty"},
      {"an empty tileset", folder + "/empty_tsx.tmx", "'" + folder + "/empty.tsx' is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the message of the case before, so it cannot pass for the answer to this one.
    error[0] = '\0';
    // Names the FIFO that would have to be released if the read hangs: the map itself in the first
    // case, the tileset in the others. It matters just when the time limit is passed.
    const std::string& waiting_fifo = c.path == fifo ? fifo : folder + "/fifo.tsx";
    EXPECT_FALSE(read_within_time_limit(waiting_fifo, read_map_file, c.path.c_str()));
    // Compares the whole message. For the tilesets it has to name the tileset file and not the map
    // that points to it.
    EXPECT_EQ(std::string(error), c.message);
  }
}

TEST(ZoneFileErrors, MissingFileAndShortErrorBuffers) {
  EXPECT_FALSE(read_zone_file("no/such/zone.tmx", &zone, error, sizeof error));
  EXPECT_STREQ(error, "cannot read 'no/such/zone.tmx'");
  // A buffer too small for the text holds its start, terminated.
  char small[8];
  // Fills the buffer with other characters first, so a missing terminator cannot be hidden by
  // zeros that were there already.
  std::memset(small, 'x', sizeof small);
  EXPECT_FALSE(read_zone_file("no/such/zone.tmx", &zone, small, sizeof small));
  // Seven characters of the message and the terminator fill the eight bytes.
  EXPECT_STREQ(small, "cannot ");
  // A null buffer of size 0 means the caller wants no message. The read still has to fail in the
  // normal way.
  EXPECT_FALSE(read_zone_file("no/such/zone.tmx", &zone, nullptr, 0));
}


// ---- Doors, checkpoints, items, finishes, templates, hidden objects ----

void write_text(const std::string& path, const std::string& text) {
  // ASSERT_NE leaves just this function when the file cannot be opened; the test that called it
  // goes on and fails at its next check.
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

// Finds the first marker with the name, or null. The pointer leads into the shared zone, so it is
// valid as long as no other map is read. The test below gives its markers different names for this
// reason.
const ZoneMarker* marker_named(const char* name) {
  for (int i = 0; i < zone.marker_count; i++)
    if (std::strcmp(zone.markers[i].name, name) == 0) return &zone.markers[i];
  return nullptr;
}

TEST(ZoneFileMarkers, DoorsCheckpointsItemsAndFinishesKeepTheirBoxesAndProperties) {
  MapParts parts;
  // Appends to the template's player. Six of the new objects become markers; the sign does not,
  // but it has a name and can therefore be found as a place.
  parts.objects +=
      "<object name=\"d1\" type=\"door\" x=\"10\" y=\"20\" width=\"64\" height=\"128\"><properties>"
      "<property name=\"to\" type=\"file\" value=\"../b.tmx\"/><property name=\"at\" value=\"gate\"/>"
      "<property name=\"touch\" type=\"bool\" value=\"true\"/></properties></object>"
      "<object name=\"d2\" class=\"door\" x=\"-5.5\" y=\"0\"><point/></object>"
      "<object name=\"cp\" type=\"checkpoint\" x=\"100\" y=\"200\" width=\"32\" height=\"32\"/>"
      "<object name=\"i1\" type=\"item\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>"
      "<object name=\"i2\" type=\"item\" x=\"1\" y=\"2\"><properties><property name=\"kind\" value=\"gem\"/>"
      "</properties></object>"
      "<object name=\"end\" type=\"finish\" gid=\"2\" x=\"128\" y=\"256\" width=\"128\" height=\"128\"/>"
      "<object name=\"gate\" type=\"sign\" x=\"40\" y=\"60\" width=\"20\" height=\"10\"/>";
  ASSERT_TRUE(read_text(map_text(parts), "maps/here")) << error;
  ASSERT_EQ(zone.marker_count, 6);
  const ZoneMarker* d1 = marker_named("d1");
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1->type, MARKER_DOOR);
  EXPECT_EQ(d1->left, fixed_px(10));
  EXPECT_EQ(d1->top, fixed_px(20));
  EXPECT_EQ(d1->width, fixed_px(64));
  EXPECT_EQ(d1->height, fixed_px(128));
  // The target is joined to the folder the map was read from, here "maps/here", and is kept
  // unresolved.
  EXPECT_STREQ(d1->to, "maps/here/../b.tmx");
  // The name of the object to arrive at is kept as plain text and gets no folder.
  EXPECT_STREQ(d1->at, "gate");
  EXPECT_EQ(d1->touch, 1);
  const ZoneMarker* d2 = marker_named("d2");
  EXPECT_EQ(d2->type, MARKER_DOOR);
  EXPECT_STREQ(d2->to, "");  // this map
  EXPECT_STREQ(d2->at, "");  // its player
  EXPECT_EQ(d2->touch, 0);
  EXPECT_EQ(d2->left, fixed_px(-5.5));
  EXPECT_EQ(d2->width, 0);
  EXPECT_EQ(marker_named("cp")->type, MARKER_CHECKPOINT);
  EXPECT_EQ(marker_named("i1")->type, MARKER_ITEM);
  // The item has no kind in the file, so it gets the default. The second item sets its own.
  EXPECT_STREQ(marker_named("i1")->kind, "coin");
  EXPECT_STREQ(marker_named("i2")->kind, "gem");
  // A tile object hangs from its bottom-left corner.
  EXPECT_EQ(marker_named("end")->type, MARKER_FINISH);
  // The object stands at y 256 and is 128 high, so its top is at 256 - 128 = 128.
  EXPECT_EQ(marker_named("end")->top, fixed_px(128));
  // Any named object is a place to arrive at, the player first.
  int32_t x, y;
  // The point is the centre of the object: 40 + 20 / 2 = 50 and 60 + 10 / 2 = 65.
  ASSERT_TRUE(zone_point_named(zone, "gate", &x, &y));
  EXPECT_EQ(x, fixed_px(50));
  EXPECT_EQ(y, fixed_px(65));
  // An empty name stands for the player, which the template puts at 200, 300. This matches the
  // empty "at" of a door without that property.
  ASSERT_TRUE(zone_point_named(zone, "", &x, &y));
  EXPECT_EQ(x, fixed_px(200));
  EXPECT_FALSE(zone_point_named(zone, "nowhere", &x, &y));
}

TEST(ZoneFileMarkers, TemplatesGiveTypeSizeAndPropertiesAndTheInstanceOverrides) {
  const std::string folder = make_temp_dir("zone-template");
  // Creates both levels at once through the shell; the quotes keep a folder name with spaces in
  // one piece.
  ASSERT_EQ(system(("mkdir -p '" + folder + "/parts/doors'").c_str()), 0);
  write_text(folder + "/parts/coin.tx",
             "<template><object name=\"coin\" type=\"item\" width=\"32\" height=\"16\"><properties>"
             "<property name=\"kind\" value=\"silver\"/></properties></object></template>");
  // Lies one folder deeper than the other templates, so a target taken from the wrong folder gives
  // a different path.
  write_text(folder + "/parts/doors/door.tx",
             "<template><object type=\"door\" width=\"64\" height=\"128\"><properties>"
             "<property name=\"to\" type=\"file\" value=\"../../b.tmx\"/>"
             "<property name=\"touch\" type=\"bool\" value=\"true\"/></properties></object></template>");
  write_text(folder + "/parts/blob.tx",
             "<template><object type=\"blob\" width=\"20\" height=\"40\" visible=\"0\"/></template>");
  MapParts parts;
  // Between them the instances take everything from the template, override the name and the width,
  // override a single property, and override whether the object is shown.
  parts.objects +=
      "<object id=\"5\" template=\"parts/coin.tx\" x=\"100\" y=\"200\"/>"
      "<object id=\"6\" template=\"parts/coin.tx\" name=\"big\" x=\"0\" y=\"0\" width=\"64\"><properties>"
      "<property name=\"kind\" value=\"gold\"/></properties></object>"
      "<object id=\"7\" template=\"parts/doors/door.tx\" name=\"d\" x=\"10\" y=\"10\"><properties>"
      "<property name=\"touch\" type=\"bool\" value=\"false\"/></properties></object>"
      "<object id=\"8\" template=\"parts/doors/door.tx\" name=\"e\" x=\"10\" y=\"10\"><properties>"
      "<property name=\"to\" type=\"file\" value=\"c.tmx\"/></properties></object>"
      "<object id=\"9\" template=\"parts/blob.tx\" x=\"300\" y=\"300\"/>"
      "<object id=\"10\" template=\"parts/blob.tx\" x=\"310\" y=\"300\" visible=\"1\"/>";
  ASSERT_TRUE(read_text(map_text(parts), folder.c_str())) << error;
  ASSERT_EQ(zone.marker_count, 4);
  // The instance has no name, so it takes the one in the template.
  EXPECT_STREQ(zone.markers[0].name, "coin");
  EXPECT_STREQ(zone.markers[0].kind, "silver");
  EXPECT_EQ(zone.markers[0].width, fixed_px(32));
  EXPECT_EQ(zone.markers[0].height, fixed_px(16));
  EXPECT_EQ(zone.markers[0].left, fixed_px(100));
  EXPECT_STREQ(zone.markers[1].name, "big");
  EXPECT_STREQ(zone.markers[1].kind, "gold");
  EXPECT_EQ(zone.markers[1].width, fixed_px(64));
  // The instance sets the width alone, and the height still comes from the template. Attributes
  // are overridden one by one, not as a group.
  EXPECT_EQ(zone.markers[1].height, fixed_px(16));
  // A file property is relative to the file that holds it.
  EXPECT_EQ(std::string(zone.markers[2].to), folder + "/parts/doors/../../b.tmx");
  // Overriding "touch" leaves the inherited "to" in place.
  EXPECT_EQ(zone.markers[2].touch, 0);
  // This door sets "to" itself, so the path starts from the folder of the map, although the rest
  // comes from the template.
  EXPECT_EQ(std::string(zone.markers[3].to), folder + "/c.tmx");
  EXPECT_EQ(zone.markers[3].touch, 1);
  // The template hides the first blob; the second instance shows itself.
  ASSERT_EQ(zone.blob_count, 1);
  // The size comes from the template and the position from the instance: 310 + 20 / 2 = 320, and
  // 300 + 40 / 2 = 320 for y.
  EXPECT_EQ(zone.blob_x[0], fixed_px(320));
  EXPECT_EQ(zone.blob_y[0], fixed_px(320));

  // A template that cannot be used is named.
  parts.objects += "<object id=\"11\" template=\"parts/none.tx\" x=\"1\" y=\"1\"/>";
  // The same map is read three times while the template file changes: first it is missing, then
  // its XML is cut off, then it has another root element. The messages differ, and all of them
  // name the template's path.
  EXPECT_FALSE(read_text(map_text(parts), folder.c_str()));
  EXPECT_EQ(std::string(error), "cannot read '" + folder + "/parts/none.tx'");
  write_text(folder + "/parts/none.tx", "<template><object");
  EXPECT_FALSE(read_text(map_text(parts), folder.c_str()));
  EXPECT_NE(std::string(error).find("template '" + folder + "/parts/none.tx': the XML ends early"), std::string::npos)
      << error;
  write_text(folder + "/parts/none.tx", "<map/>");
  EXPECT_FALSE(read_text(map_text(parts), folder.c_str()));
  EXPECT_EQ(std::string(error), "'" + folder + "/parts/none.tx' is not a Tiled object template");
}

TEST(ZoneFileMarkers, HiddenObjectsAreNotSpawned) {
  MapParts parts;
  // The hidden player comes first. If it counted, the map would be refused for having two players,
  // or the position would be 1, 1.
  parts.objects =
      "<object name=\"player\" x=\"1\" y=\"1\" visible=\"0\"/>"
      "<object name=\"player\" x=\"200\" y=\"300\"/>"
      "<object type=\"blob\" x=\"5\" y=\"5\" visible=\"0\"/>"
      "<object type=\"item\" x=\"5\" y=\"5\" visible=\"0\"/>"
      "<object name=\"secret\" x=\"5\" y=\"5\" visible=\"0\"/>";
  ASSERT_TRUE(read_text(map_text(parts))) << error;
  EXPECT_EQ(zone.player_x, fixed_px(200));
  EXPECT_EQ(zone.blob_count, 0);
  EXPECT_EQ(zone.marker_count, 0);
  int32_t x, y;
  // A hidden object cannot be arrived at by name either.
  EXPECT_FALSE(zone_point_named(zone, "secret", &x, &y));
}

TEST(ZoneFileMarkers, BadMarkersAreRefusedWithAReason) {
  struct Case {
    const char* what;
    const char* object;
    const char* message;
  } cases[] = {
      {"door position", "<object type=\"door\" name=\"d\" x=\"a\" y=\"1\"/>", "door object has a position that is"},
      {"item far out", "<object type=\"item\" x=\"32700\" y=\"1\" width=\"100\"/>", "item object '' lies outside"},
      {"long at", "<object type=\"door\" name=\"d\" x=\"1\" y=\"1\"><properties><property name=\"at\" value=\""
                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"/></properties></object>",
       "door 'd' has an 'at' name longer than 63"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapParts parts;
    // The player stays in the map, so the added object is what gets refused. The item at 32700
    // shows that the whole box has to fit: its corner is inside the range, but its right edge at
    // 32800 is past 32767.
    parts.objects += c.object;
    EXPECT_FALSE(read_text(map_text(parts)));
    EXPECT_NE(std::strstr(error, c.message), nullptr) << "error was: " << error;
  }
  MapParts many;
  // One item more than the limit. They share a position and have no name, and neither is a reason
  // to refuse them, so the count decides. The message speaks of doors although these are items,
  // since the marker kinds share one list.
  for (int i = 0; i <= ZONE_FILE_MAX_MARKERS; i++) many.objects += "<object type=\"item\" x=\"1\" y=\"1\"/>";
  EXPECT_FALSE(read_text(map_text(many)));
  EXPECT_NE(std::strstr(error, "more than 256 doors"), nullptr) << error;
}

}  // namespace
