// Save files: a round trip, and every damaged form refused with a reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "progress/save_file.h"

namespace {

// The values reach the edges of their types: negatives, the largest int32, all 32 bits set.
// finished keeps the 0 from save = {}. Item counts 1 + 9 + 1 make eleven items, numbered through
// the maps in order.
SaveData sample_save() {
  SaveData save = {};
  save.map_count = 3;
  std::snprintf(save.map_paths[0], sizeof save.map_paths[0], "game/start.tmx");
  std::snprintf(save.map_paths[1], sizeof save.map_paths[1], "game/east.tmx");
  std::snprintf(save.map_paths[2], sizeof save.map_paths[2], "game/cellar.tmx");
  save.item_counts[0] = 1;
  save.item_counts[1] = 9;
  save.item_counts[2] = 1;
  save.kind_count = 2;
  std::snprintf(save.kinds[0], sizeof save.kinds[0], "coin");
  std::snprintf(save.kinds[1], sizeof save.kinds[1], "gem");
  save.progress.counters[0] = 2;
  save.progress.counters[1] = -7;
  save.progress.map = 2;
  save.progress.reset_map = 1;
  save.progress.reset_x = -0x12345;
  save.progress.reset_y = 0x7FFFFFFF;
  save.progress.play_ticks = 0xFFFFFFFFu;
  save.progress.best_ticks = 1234;
  // One bit per item, lowest bit first: 0x05 is item 0, in the first map, and item 2, the second
  // map's second. Item 10 is bit 2 of byte 1 (10 = 8 + 2).
  save.progress.collected[0] = 0x05;
  save.progress.collected[1] = 0x04;  // item 10: cellar's only item
  save.player_x = 400 << 16;
  save.player_y = -(3 << 16);
  return save;
}

// Shared by the tests: read them right after the decode they belong to, before another call writes
// to them.
SaveData decoded;
char error[SAVE_ERROR_SIZE];

bool decode(const std::vector<uint8_t>& bytes) {
  return decode_save(bytes.data(), bytes.size(), &decoded, error, sizeof error);
}

// The CRC made right again after a change, so that the field checks are reached.
void fix_crc(std::vector<uint8_t>* bytes) {
  // The last four bytes hold the CRC of everything before them, lowest byte first: 0x11223344 is
  // stored as 44 33 22 11.
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, bytes->data(), static_cast<uInt>(bytes->size() - 4)));
  for (int i = 0; i < 4; i++) (*bytes)[bytes->size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

TEST(SaveFile, RoundTripKeepsEveryField) {
  const SaveData save = sample_save();
  std::vector<uint8_t> bytes;
  encode_save(save, &bytes);
  ASSERT_TRUE(decode(bytes)) << error;
  EXPECT_EQ(decoded.map_count, 3);
  EXPECT_STREQ(decoded.map_paths[2], "game/cellar.tmx");
  EXPECT_EQ(decoded.item_counts[1], 9);
  EXPECT_EQ(decoded.kind_count, 2);
  EXPECT_STREQ(decoded.kinds[1], "gem");
  EXPECT_EQ(decoded.progress.counters[0], 2);
  EXPECT_EQ(decoded.progress.counters[1], -7);
  EXPECT_EQ(decoded.progress.map, 2);
  EXPECT_EQ(decoded.progress.reset_map, 1);
  EXPECT_EQ(decoded.progress.reset_x, -0x12345);
  EXPECT_EQ(decoded.progress.reset_y, 0x7FFFFFFF);
  EXPECT_EQ(decoded.progress.play_ticks, 0xFFFFFFFFu);
  EXPECT_EQ(decoded.progress.best_ticks, 1234u);
  EXPECT_EQ(decoded.progress.finished, 0);
  EXPECT_EQ(decoded.player_x, 400 << 16);
  EXPECT_EQ(decoded.player_y, -(3 << 16));
  EXPECT_EQ(decoded.progress.collected[0], 0x05);
  EXPECT_EQ(decoded.progress.collected[1], 0x04);
  // Eleven items take two bytes: nothing beyond them is stored.
  EXPECT_EQ(decoded.progress.collected[2], 0);
  // Encoding again covers what is not compared above, such as the first two map paths and the
  // first kind's name.
  std::vector<uint8_t> again;
  encode_save(decoded, &again);
  EXPECT_EQ(again, bytes);
}

TEST(SaveFile, EveryCutIsRefused) {
  std::vector<uint8_t> bytes;
  encode_save(sample_save(), &bytes);
  // Runs from 0 to one byte short of the whole; at 0 the vector is empty and its data() may be
  // null.
  for (size_t size = 0; size < bytes.size(); size++) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
    EXPECT_FALSE(decode(cut)) << size;
  }
}

TEST(SaveFile, DamagedFilesAreRefusedWithAReason) {
  std::vector<uint8_t> good;
  encode_save(sample_save(), &good);
  struct Case {
    const char* what;
    size_t at;        // the byte changed
    uint8_t value;
    bool crc_fixed;   // the checksum made right again
    const char* message;
  } cases[] = {
      {"magic", 0, 'X', true, "not a save file"},
      {"version", 8, 3, true, "format version 3, not 1 to 2"},
      {"version 0", 8, 0, true, "format version 0, not 1 to 2"},
      {"a bit of the map names", 15, 'X', false, "damaged or truncated (checksum)"},
      {"no maps", 10, 0, true, "damaged (fields out of range)"},
      {"too many maps", 10, 65, true, "damaged (fields out of range)"},
      {"a path longer than the file", 11, 0xFF, true, "damaged (fields out of range)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    bytes[c.at] = c.value;
    // With the CRC put right, only the field's own check can refuse the file. The changed map name
    // keeps its stale CRC, since the new text could still pass as a path.
    if (c.crc_fixed) fix_crc(&bytes);
    EXPECT_FALSE(decode(bytes));
    EXPECT_STREQ(error, c.message);
  }
  // Fields past the maps and kinds: the map in play and the finished flag.
  // Before the CRC: two bytes of items, finished, best and play time, six words.
  struct Late {
    const char* what;
    size_t back;  // bytes before the CRC
    uint8_t value;
  } late[] = {
      {"finished neither 0 nor 1", 3, 2},
      {"reset map out of range", 2 + 1 + 8 + 12, 3},
      {"map in play out of range", 2 + 1 + 8 + 24, 3},
  };
  for (const Late& c : late) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    // Counted back from the CRC, the offsets do not depend on the string lengths. Items take
    // places 1 and 2, finished 3; 2 + 1 + 8 + 12 = 23 is the first byte of the fourth of the six
    // words. Map 3 is one past the last index when map_count is 3.
    bytes[bytes.size() - 4 - c.back] = c.value;
    fix_crc(&bytes);
    EXPECT_FALSE(decode(bytes));
    EXPECT_STREQ(error, "damaged (fields out of range)");
  }
  std::vector<uint8_t> longer = good;
  // The extra byte goes in front of the CRC, so the CRC stays last and the fields before it are
  // unchanged; only the length is wrong.
  longer.insert(longer.end() - 4, 0);
  fix_crc(&longer);
  EXPECT_FALSE(decode(longer));
  EXPECT_STREQ(error, "damaged (bytes left over)");
}

}  // namespace
