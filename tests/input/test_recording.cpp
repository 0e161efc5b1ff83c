// Recordings: the round trip of every input a tick reads, the temporary
// file, every kind of bad file, and replays of recorded play headless, the
// stored golden recording included.
#include <allegro.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <future>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/timing.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/input_source.h"
#include "input/recording.h"
#include "objects/objects.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/headless_play.h"
#include "support/test_support.h"
#include "game/zone_load.h"
#include "world/zone.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Bytes of the header and of the trailer.
constexpr size_t HEADER = 32;
constexpr size_t TRAILER = 20;

RecordingHeader test_header(uint32_t seed) {
  RecordingHeader header = {};
  std::snprintf(header.engine_version, sizeof header.engine_version, "%s", RECORDING_ENGINE_VERSION);
  header.seed = seed;
  header.limit_fps = 1;
  header.use_vsync = 0;
  return header;
}

// Inputs that use every part of a tick record: several keys flipping at
// once, every key code at the edges, buffered keys, shift flags, the switch
// flag, runtics standing still, stepping, jumping back and wrapping.
std::vector<TickInput> varied_ticks() {
  std::vector<TickInput> ticks;
  TickInput t = {};
  for (int i = 0; i < 150; i++) {
    t.buffered_key = 0;
    if (i == 3) set_tick_key(&t, KEY_RIGHT, true);
    if (i == 4) set_tick_key(&t, 0, true), set_tick_key(&t, 127, true), set_tick_key(&t, 64, true);
    if (i == 5) set_tick_key(&t, 0, false), set_tick_key(&t, 127, false);
    if (i == 7) t.buffered_key = (KEY_ESC << 8) | 27;
    if (i == 8) t.buffered_key = 0xFFFF;
    if (i == 9) t.key_shifts = KB_ALT_FLAG | KB_SCROLOCK_FLAG;
    if (i == 10) t.switched_out = 1;
    if (i == 11) t.switched_out = 0;
    if (i == 20) t.runtics = 5000;
    if (i == 40) t.runtics = 12;
    if (i == 60) t.runtics = INT32_MAX;
    if (i > 12 && i % 3 != 0) t.runtics = static_cast<int32_t>(static_cast<uint32_t>(t.runtics) + 1u);
    if (i == 100) for (int k = 0; k < INPUT_KEY_COUNT; k++) set_tick_key(&t, k, true);
    if (i == 101) for (int k = 0; k < INPUT_KEY_COUNT; k++) set_tick_key(&t, k, false);
    ticks.push_back(t);
  }
  return ticks;
}

bool same_input(const TickInput& a, const TickInput& b) {
  return std::memcmp(a.keys, b.keys, sizeof a.keys) == 0 && a.key_shifts == b.key_shifts &&
         a.buffered_key == b.buffered_key && a.switched_out == b.switched_out && a.runtics == b.runtics;
}

class RecordingFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    dir = make_temp_dir("recording");
    ASSERT_FALSE(dir.empty());
    path = dir + "/play.rec";
  }
  void TearDown() override {
    discard_recording();
    reset_engine_state();
  }
  // A valid recording of the varied ticks, as bytes.
  Bytes make_valid(const std::vector<TickInput>& ticks) {
    char error[RECORDING_ERROR_SIZE] = "";
    EXPECT_TRUE(start_recording(path.c_str(), test_header(77), error, sizeof error)) << error;
    for (const TickInput& t : ticks) record_tick(t);
    EXPECT_TRUE(finish_recording(error, sizeof error)) << error;
    return read_bytes(path);
  }
  std::string dir;
  std::string path;
};

TEST_F(RecordingFormat, RoundTripKeepsTheHeaderAndEveryTickInput) {
  std::vector<TickInput> ticks = varied_ticks();
  make_valid(ticks);
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(load_recording(path.c_str(), error, sizeof error)) << error;
  EXPECT_EQ(loaded_recording_ticks(), static_cast<int>(ticks.size()));
  EXPECT_EQ(loaded_recording_header().seed, 77u);
  EXPECT_EQ(loaded_recording_header().limit_fps, 1);
  EXPECT_STREQ(loaded_recording_header().engine_version, RECORDING_ENGINE_VERSION);
  TickInput got;
  for (size_t i = 0; i < ticks.size(); i++) {
    ASSERT_TRUE(next_playback_tick(&got)) << "tick " << i + 1;
    EXPECT_TRUE(same_input(got, ticks[i])) << "tick " << i + 1;
    bool checked;
    EXPECT_TRUE(check_playback_digest(&checked));
    // A digest every 60 ticks and at the end.
    EXPECT_EQ(checked, (i + 1) % 60 == 0 || i + 1 == ticks.size()) << "tick " << i + 1;
  }
  EXPECT_FALSE(next_playback_tick(&got));
}

TEST_F(RecordingFormat, TheFileAppearsOnlyWhenTheRecordingIsFinished) {
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(start_recording(path.c_str(), test_header(1), error, sizeof error)) << error;
  record_tick(TickInput{});
  EXPECT_FALSE(exists(path));
  EXPECT_TRUE(exists(path + ".part"));
  discard_recording();
  EXPECT_FALSE(exists(path + ".part"));
  EXPECT_FALSE(exists(path));
  make_valid({TickInput{}});
  EXPECT_TRUE(exists(path));
  EXPECT_FALSE(exists(path + ".part"));
}

// A game killed while recording leaves a .part that holds everything up to
// its last digest, and reads as a recording cut there.
TEST_F(RecordingFormat, AKilledGamesPartHoldsItsTicksUpToTheLastDigest) {
  const std::vector<TickInput> ticks = varied_ticks();  // 150 ticks
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(start_recording(path.c_str(), test_header(5), error, sizeof error)) << error;
  for (const TickInput& t : ticks) record_tick(t);
  // What the file holds now is what a killed game would leave (the process
  // dies, the system keeps what it was given).
  const std::string part = dir + "/killed.rec.part";
  write_bytes(part, read_bytes(path + ".part"));
  discard_recording();
  ASSERT_TRUE(load_recording(part.c_str(), error, sizeof error)) << error;
  EXPECT_TRUE(loaded_recording_cut());
  EXPECT_EQ(loaded_recording_ticks(), 120);
  EXPECT_EQ(loaded_recording_header().seed, 5u);
  TickInput got;
  for (int i = 0; i < 120; i++) {
    ASSERT_TRUE(next_playback_tick(&got)) << "tick " << i + 1;
    EXPECT_TRUE(same_input(got, ticks[i])) << "tick " << i + 1;
  }
  EXPECT_FALSE(next_playback_tick(&got));
}

// Cut at every byte: the ticks kept are those up to the last digest wholly
// in the file; the digests' ends are where the file stood after each was
// written.
TEST_F(RecordingFormat, APartCutAnywhereReadsUpToItsLastWholeDigest) {
  const std::vector<TickInput> ticks = varied_ticks();
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(start_recording(path.c_str(), test_header(5), error, sizeof error)) << error;
  size_t digest_end[3] = {read_bytes(path + ".part").size(), 0, 0};
  for (size_t i = 0; i < ticks.size(); i++) {
    record_tick(ticks[i]);
    if (i + 1 == 60) digest_end[1] = read_bytes(path + ".part").size();
    if (i + 1 == 120) digest_end[2] = read_bytes(path + ".part").size();
  }
  ASSERT_TRUE(finish_recording(error, sizeof error)) << error;
  const Bytes whole = read_bytes(path);
  ASSERT_EQ(digest_end[0], HEADER + 8);
  ASSERT_LT(digest_end[2], whole.size() - TRAILER);
  for (size_t size = digest_end[0]; size < whole.size() - TRAILER; size++) {
    const int expected = size >= digest_end[2] ? 120 : size >= digest_end[1] ? 60 : 0;
    ASSERT_TRUE(parse_recording(whole.data(), size, error, sizeof error, true)) << size << " bytes: " << error;
    EXPECT_TRUE(loaded_recording_cut());
    EXPECT_EQ(loaded_recording_ticks(), expected) << size << " bytes";
  }
}

TEST_F(RecordingFormat, CutAndFinishedPartFilesAreToldApart) {
  const Bytes whole = make_valid(varied_ticks());
  char error[RECORDING_ERROR_SIZE] = "";
  struct Case {
    const char* what;
    std::string name;
    Bytes bytes;
    bool loads;
    bool cut;
    int ticks;
    const char* reason;
  } cases[] = {
      {"finished, renamed .part", "a.rec.part", whole, true, false, 150, ""},
      {"cut, not named .part", "b.rec", Bytes(whole.begin(), whole.end() - 30), false, false, 0, "truncated"},
      {"cut before the start digest", "c.rec.part", Bytes(whole.begin(), whole.begin() + HEADER + 7), false, false,
       0, "truncated: 39 bytes"},
      {"damaged before its cut",
       "d.rec.part",
       [&] {
         Bytes b(whole.begin(), whole.end() - 30);
         b[HEADER + 8] = 0x80;
         return b;
       }(),
       false, false, 0, "damaged before its cut: unknown tick flags"},
      {"finished with a broken checksum", "e.rec.part",
       [&] {
         Bytes b = whole;
         b.back() ^= 1;
         return b;
       }(),
       false, false, 0, "damaged before its cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir + "/" + c.name;
    write_bytes(file, c.bytes);
    error[0] = '\0';
    EXPECT_EQ(load_recording(file.c_str(), error, sizeof error), c.loads) << error;
    EXPECT_EQ(loaded_recording_cut(), c.cut);
    EXPECT_EQ(loaded_recording_ticks(), c.ticks);
    EXPECT_NE(std::strstr(error, c.reason), nullptr) << error;
  }
}

TEST_F(RecordingFormat, AStateChangeShowsInTheDigest) {
  use_test_media(32);
  prepare_zone_gameplay();
  uint64_t before = simulation_digest();
  player->x += 1;
  EXPECT_NE(simulation_digest(), before);
  player->x -= 1;
  EXPECT_EQ(simulation_digest(), before);
  control_state[CONTROL_JUMP] = CONTROL_STATE_CONSUMED;
  EXPECT_NE(simulation_digest(), before);
}

// ---------------------------------------------------------------------------
// Bad files

// Puts a correct CRC-32 on the bytes, so that the checks behind it are reached.
void reseal(Bytes* bytes) {
  size_t n = bytes->size() - 4;
  uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes->data(), static_cast<uInt>(n));
  for (int i = 0; i < 4; i++) (*bytes)[n + i] = (crc >> (8 * i)) & 0xFF;
}

struct BadCase {
  const char* name;
  void (*spoil)(Bytes*);
  const char* reason;
};

const BadCase BAD_CASES[] = {
    {"empty", [](Bytes* b) { b->clear(); }, "truncated"},
    {"header only", [](Bytes* b) { b->resize(HEADER); }, "truncated"},
    {"cut in the body", [](Bytes* b) { b->resize(b->size() / 2); }, "truncated"},
    {"cut in the trailer", [](Bytes* b) { b->resize(b->size() - 3); }, "truncated"},
    {"text file", [](Bytes* b) { *b = Bytes(200, 'a'); }, "not a PellixEngine recording"},
    {"short text file", [](Bytes* b) { *b = Bytes(12, 'a'); }, "not a PellixEngine recording"},
    {"other format version", [](Bytes* b) { (*b)[8] = 4; reseal(b); }, "format version 4"},
    {"other engine version", [](Bytes* b) { (*b)[10 + 6] = '7'; reseal(b); }, "engine version"},
    {"engine version without end", [](Bytes* b) { std::memset(b->data() + 10, 'x', 16); reseal(b); },
     "engine version"},
    {"bad setting", [](Bytes* b) { (*b)[30] = 7; reseal(b); }, "settings"},
    {"limit_fps byte 2", [](Bytes* b) { (*b)[HEADER - 2] = 2; reseal(b); }, "bad settings in the header"},
    {"vsync byte 2", [](Bytes* b) { (*b)[HEADER - 1] = 2; reseal(b); }, "bad settings in the header"},
    {"flipped body byte", [](Bytes* b) { (*b)[HEADER + 20] ^= 0x40; }, "checksum"},
    {"flipped checksum", [](Bytes* b) { b->back() ^= 1; }, "checksum"},
    {"garbage appended", [](Bytes* b) { b->push_back(0); }, "truncated"},
    {"unknown tick flag", [](Bytes* b) { (*b)[HEADER + 8] = 0x80; reseal(b); }, "unknown tick flags"},
    {"files flag in format 1", [](Bytes* b) { (*b)[HEADER + 8] = 0x40; reseal(b); }, "unknown tick flags 0x40"},
    {"both runtics flags", [](Bytes* b) { (*b)[HEADER + 8] = 0x30; reseal(b); }, "contradictory"},
    {"tick count too high", [](Bytes* b) { (*b)[b->size() - TRAILER + 4] += 1; reseal(b); }, "end marker says"},
    {"tick count too low", [](Bytes* b) { (*b)[b->size() - TRAILER + 4] -= 1; reseal(b); }, "end marker says"},
    {"huge tick count", [](Bytes* b) { (*b)[b->size() - TRAILER + 7] = 0x7F; reseal(b); }, "cannot fit"},
    {"zero key count", [](Bytes* b) { (*b)[HEADER + 8] = 0x01; (*b)[HEADER + 9] = 0; reseal(b); }, "key count"},
    {"key code 200",
     [](Bytes* b) { (*b)[HEADER + 8] = 0x01; (*b)[HEADER + 9] = 1; (*b)[HEADER + 10] = 200; reseal(b); },
     "key code"},
    {"key code 128, the first past the keys",
     [](Bytes* b) { (*b)[HEADER + 8] = 0x01; (*b)[HEADER + 9] = 1; (*b)[HEADER + 10] = 128; reseal(b); },
     "bad key code 128 at byte 40"},
    {"switch flag 5", [](Bytes* b) { (*b)[HEADER + 8] = 0x08; (*b)[HEADER + 9] = 5; reseal(b); }, "switch flag"},
    {"switch flag 2", [](Bytes* b) { (*b)[HEADER + 8] = 0x08; (*b)[HEADER + 9] = 2; reseal(b); },
     "bad switch flag 2 at byte 40"},
    {"key count 129, one more than the keys",
     [](Bytes* b) { (*b)[HEADER + 8] = 0x01; (*b)[HEADER + 9] = 129; reseal(b); }, "bad key count 129 at byte 40"},
};

// Each case spoils the valid bytes; the file must be refused with its
// reason, leaving nothing loaded to play.
template <size_t N>
void expect_each_refused(const std::string& dir, const Bytes& valid, const BadCase (&cases)[N]) {
  std::string bad_path = dir + "/bad.rec";
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = valid;
    c.spoil(&bytes);
    write_bytes(bad_path, bytes);
    char error[RECORDING_ERROR_SIZE] = "";
    EXPECT_FALSE(load_recording(bad_path.c_str(), error, sizeof error));
    EXPECT_NE(std::strstr(error, c.reason), nullptr) << "error: " << error;
    EXPECT_EQ(loaded_recording_ticks(), 0);
    TickInput t;
    EXPECT_FALSE(next_playback_tick(&t));
    RecordingGame game;
    EXPECT_FALSE(loaded_recording_game(&game));
    EXPECT_EQ(loaded_recording_file_count(), 0);
  }
}

TEST_F(RecordingFormat, EveryBadFileIsRefusedWithItsReason) {
  expect_each_refused(dir, make_valid(varied_ticks()), BAD_CASES);
}

// ---------------------------------------------------------------------------
// Recordings of a game: its section and the files read while it plays.

class GameRecordingFormat : public RecordingFormat {
 protected:
  // The game's files ("w/...") lie beside the recording: its folder is the
  // working folder, so the recording names them as the game does.
  void SetUp() override {
    RecordingFormat::SetUp();
    clear_game_files_read();
    ASSERT_NE(getcwd(working_folder, sizeof working_folder), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(working_folder), 0);
    clear_game_files_read();
    RecordingFormat::TearDown();
  }
  char working_folder[4096];
  // A game from "w/g.world" continued from a save of three bytes, with two
  // files read before the first tick; at tick 30 a map is read, at tick 70
  // the first file again with other contents, after tick 125 a script.
  Bytes make_game(const std::vector<TickInput>& ticks, bool finish = true) {
    clear_game_files_read();
    note_game_file_read("w/g.world", 1);
    note_game_file_read("w/a.tmx", 2);
    static const uint8_t SAVE[] = {7, 8, 9};
    const RecordingGame game = {"w/g.world", SAVE, sizeof SAVE};
    char error[RECORDING_ERROR_SIZE] = "";
    EXPECT_TRUE(start_recording(path.c_str(), test_header(9), error, sizeof error, &game)) << error;
    for (size_t i = 0; i < ticks.size(); i++) {
      if (i == 29) note_game_file_read("w/b.tmx", 3);
      if (i == 69) note_game_file_read("w/g.world", 4);
      if (i == 125) note_game_file_read("w/objects/s.lua", 5);
      record_tick(ticks[i]);
    }
    if (!finish) return read_bytes(path + ".part");
    EXPECT_TRUE(finish_recording(error, sizeof error)) << error;
    return read_bytes(path);
  }
  std::vector<std::string> listed_files() {
    std::vector<std::string> files;
    for (int i = 0; i < loaded_recording_file_count(); i++)
      files.push_back(std::string(loaded_recording_file(i).path) + "=" +
                      std::to_string(loaded_recording_file(i).digest));
    return files;
  }
};

TEST_F(GameRecordingFormat, RoundTripKeepsTheGameSectionTheFilesAndEveryTickInput) {
  const std::vector<TickInput> ticks = varied_ticks();
  const Bytes bytes = make_game(ticks);
  EXPECT_EQ(bytes[8], RECORDING_GAME_FORMAT_VERSION);
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(load_recording(path.c_str(), error, sizeof error)) << error;
  RecordingGame game;
  ASSERT_TRUE(loaded_recording_game(&game));
  EXPECT_STREQ(game.zone, "w/g.world");
  EXPECT_EQ(Bytes(game.start_save, game.start_save + game.start_save_size), Bytes({7, 8, 9}));
  const std::vector<std::string> all = {"w/g.world=1", "w/a.tmx=2", "w/b.tmx=3", "w/g.world=4",
                                        "w/objects/s.lua=5"};
  EXPECT_EQ(listed_files(), all);
  TickInput got;
  for (size_t i = 0; i < ticks.size(); i++) {
    ASSERT_TRUE(next_playback_tick(&got)) << "tick " << i + 1;
    EXPECT_TRUE(same_input(got, ticks[i])) << "tick " << i + 1;
  }
  EXPECT_FALSE(next_playback_tick(&got));

  // Cut by a killed game after its tick 149: the files of the ticks up to
  // the last digest (120) stay listed, the script read later does not.
  const std::string part = dir + "/killed.rec.part";
  write_bytes(part, make_game(ticks, false));
  discard_recording();
  ASSERT_TRUE(load_recording(part.c_str(), error, sizeof error)) << error;
  EXPECT_EQ(loaded_recording_ticks(), 120);
  EXPECT_EQ(listed_files(), std::vector<std::string>(all.begin(), all.end() - 1));

  // A recording without a game has none, and lists nothing.
  make_valid(ticks);
  ASSERT_TRUE(load_recording(path.c_str(), error, sizeof error)) << error;
  EXPECT_FALSE(loaded_recording_game(&game));
  EXPECT_EQ(loaded_recording_file_count(), 0);
}

TEST_F(GameRecordingFormat, EveryBadGameSectionIsRefusedWithItsReason) {
  const Bytes valid = make_game(varied_ticks());
  // The section: u16 9, "w/g.world", u32 3, the save, u16 2, the files.
  constexpr size_t ZONE = HEADER, SAVE = ZONE + 2 + 9, FILES = SAVE + 4 + 3, FIRST = FILES + 2;
  const BadCase cases[] = {
      {"empty zone setting", [](Bytes* b) { (*b)[ZONE] = 0; reseal(b); }, "bad zone setting"},
      {"zone setting past the end", [](Bytes* b) { (*b)[ZONE + 1] = 0xFF; reseal(b); }, "bad zone setting"},
      {"zero byte in the zone setting", [](Bytes* b) { (*b)[ZONE + 4] = 0; reseal(b); }, "bad zone setting"},
      {"save past the end", [](Bytes* b) { (*b)[SAVE + 2] = 0x7F; reseal(b); }, "bad starting progress"},
      {"file name of length 0", [](Bytes* b) { (*b)[FIRST] = 0; reseal(b); }, "bad file name length 0"},
      {"file name too long", [](Bytes* b) { (*b)[FIRST + 1] = 0x04; reseal(b); }, "bad file name length"},
      {"zero byte in a file name", [](Bytes* b) { (*b)[FIRST + 3] = 0; reseal(b); }, "bad file name"},
      {"more files than there are", [](Bytes* b) { (*b)[FILES + 1] = 0x70; reseal(b); }, ""},
      {"cut in the section", [](Bytes* b) { b->resize(FIRST + 5); }, "truncated"},
  };
  expect_each_refused(dir, valid, cases);
}

TEST_F(RecordingFormat, EveryFlippedBitAnywhereIsRefused) {
  std::vector<TickInput> ticks = varied_ticks();
  ticks.resize(70);
  Bytes valid = make_valid(ticks);
  char error[RECORDING_ERROR_SIZE];
  for (size_t i = 0; i < valid.size(); i++) {
    for (int bit = 0; bit < 8; bit++) {
      Bytes bytes = valid;
      bytes[i] ^= static_cast<uint8_t>(1 << bit);
      ASSERT_FALSE(parse_recording(bytes.data(), bytes.size(), error, sizeof error)) << "byte " << i << " bit " << bit;
    }
  }
  EXPECT_TRUE(parse_recording(valid.data(), valid.size(), error, sizeof error)) << error;
}

// A game that ends before its first tick: the smallest valid file, its
// final digest compared before anything plays.
TEST_F(RecordingFormat, ARecordingOfNoTicksIsAcceptedAndReplayed) {
  start_headless_zone(77);
  RecordingHeader header = test_header(77);
  header.limit_fps = static_cast<uint8_t>(limit_fps);
  header.use_vsync = static_cast<uint8_t>(use_vsync);
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(start_recording(path.c_str(), header, error, sizeof error)) << error;
  ASSERT_TRUE(finish_recording(error, sizeof error)) << error;
  EXPECT_EQ(read_bytes(path).size(), HEADER + 8 + TRAILER);
  ASSERT_TRUE(load_recording(path.c_str(), error, sizeof error)) << error;
  EXPECT_EQ(loaded_recording_ticks(), 0);
  EXPECT_EQ(loaded_recording_header().seed, 77u);
  TickInput tick;
  EXPECT_FALSE(next_playback_tick(&tick));
  EXPECT_EQ(replay_loaded_recording_headless(), -1);
  EXPECT_EQ(playback_ticks_played(), 0);
  bool checked = false;
  EXPECT_TRUE(check_playback_digest(&checked));
  EXPECT_TRUE(checked) << "the final digest is compared";
  // A state that differs from the recorded one is caught at once.
  player->x += 1;
  EXPECT_FALSE(check_playback_digest(&checked));
}

TEST_F(RecordingFormat, MissingAndOversizedFilesAreRefused) {
  char error[RECORDING_ERROR_SIZE] = "";
  EXPECT_FALSE(load_recording((dir + "/none.rec").c_str(), error, sizeof error));
  EXPECT_NE(std::strstr(error, "cannot open"), nullptr) << error;
  EXPECT_FALSE(load_recording(dir.c_str(), error, sizeof error)) << "a folder";
  EXPECT_NE(std::strstr(error, "it is a folder, not a regular file"), nullptr) << error;
  // A FIFO is refused at once; after 5 s a writer comes and goes so that a
  // read that waits ends, and the case fails.
  const std::string fifo = dir + "/fifo.rec.part";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::future<bool> loaded = std::async(std::launch::async, [&] {
    return load_recording(fifo.c_str(), error, sizeof error);
  });
  if (loaded.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << "reading a FIFO still waits after 5 s";
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  EXPECT_FALSE(loaded.get());
  EXPECT_NE(std::strstr(error, "it is a FIFO, not a regular file"), nullptr) << error;
  EXPECT_FALSE(parse_recording(nullptr, 0, error, sizeof error)) << "no bytes at all";
  EXPECT_NE(std::strstr(error, "truncated"), nullptr) << error;
  std::string big = dir + "/big.rec";
  make_valid(varied_ticks());
  ASSERT_EQ(std::rename(path.c_str(), big.c_str()), 0);
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(RECORDING_MAX_BYTES) + 1), 0);
  EXPECT_FALSE(load_recording(big.c_str(), error, sizeof error));
  EXPECT_NE(std::strstr(error, "larger than"), nullptr) << error;
}

// ---------------------------------------------------------------------------
// Recorded play, replayed headless

// Scripted play through the capture source: walking, jumps, shots, sparks,
// the reset key, the pause menu and the console, with runtics running while
// the game runs.
const int SCRIPT_TICKS = 1500;

int scripted_buffered_key(int tick) {
  switch (tick) {
    case 600: return KEY_ESC << 8;
    case 640: return KEY_ESC << 8;
    case 700: return KEY_TILDE << 8;
    case 720: return KEY_TILDE << 8;
    case 800: return KEY_D << 8;
    default: return 0;
  }
}

int script_tick;
int scripted_source() {
  int k = scripted_buffered_key(script_tick);
  input_tick.buffered_key = k;  // as the capture source keeps what it took
  return k;
}

// A headless game recorded to PATH from its start, its buffered keys from
// SOURCE; finish_headless_recording ends it.
void start_headless_recording(const std::string& path, int (*source)()) {
  start_headless_zone(4242);
  char error[RECORDING_ERROR_SIZE] = "";
  RecordingHeader header = test_header(4242);
  header.limit_fps = static_cast<uint8_t>(limit_fps);
  header.use_vsync = static_cast<uint8_t>(use_vsync);
  ASSERT_TRUE(start_recording(path.c_str(), header, error, sizeof error)) << error;
  input_mode = INPUT_CAPTURE;
  buffered_key_source = source;
}

// One tick as the recording game runs it.
void record_one_tick() {
  input_capture_tick();
  read_controls();
  logic_tick();
  record_tick(input_tick);
}

void finish_headless_recording() {
  input_mode = INPUT_LIVE;
  buffered_key_source = take_buffered_key;
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(finish_recording(error, sizeof error)) << error;
}

void record_scripted_play(const std::string& path) {
  start_headless_recording(path, scripted_source);
  for (script_tick = 0; script_tick < SCRIPT_TICKS; script_tick++) {
    int t = script_tick % 500;
    key[KEY_RIGHT] = t < 200;
    key[KEY_LEFT] = t >= 250 && t < 400;
    key[KEY_SPACE] = t % 97 < 4;
    key[KEY_X] = t % 61 < 2;
    key[KEY_Z] = t >= 150 && t < 190;
    key[KEY_R] = t == 450;
    key[KEY_DOWN] = script_tick >= 610 && script_tick < 615;
    const int state_before = game_state;
    record_one_tick();
    if (game_state > 0) runtics.fetch_add(1);
    // The game's frames: the first of a pause freezes the world and swaps in
    // the pause overlay, the first after it swaps the live world back. The
    // replays draw none.
    if (game_state <= 0 || game_state != state_before) compose_frame();
  }
  for (int k : {KEY_RIGHT, KEY_LEFT, KEY_SPACE, KEY_X, KEY_Z, KEY_R, KEY_DOWN}) key[k] = 0;
  finish_headless_recording();
}

class RecordedPlay : public RecordingFormat, protected RenderFixture {
 protected:
  void SetUp() override {
    RecordingFormat::SetUp();
    start_rendering(32);
  }
  void TearDown() override {
    stop_rendering();
    RecordingFormat::TearDown();
  }
};

TEST_F(RecordedPlay, ReplaysHeadlessWithoutDesyncAndTwiceAlike) {
  record_scripted_play(path);
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(load_recording(path.c_str(), error, sizeof error)) << error;
  EXPECT_GT(count_objects(), 2) << "the script sprayed sparks";
  EXPECT_EQ(replay_loaded_recording_headless(), -1);
  uint64_t first = simulation_digest();
  EXPECT_EQ(replay_loaded_recording_headless(), -1);
  EXPECT_EQ(simulation_digest(), first);
}

TEST_F(RecordedPlay, AChangedSimulationIsCaughtAtTheNextCheckpoint) {
  record_scripted_play(path);
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(load_recording(path.c_str(), error, sizeof error)) << error;
  EXPECT_EQ(replay_loaded_recording_headless([](int tick) {
              if (tick == 100) player->vx += 1;
            }),
            120);
  // Another seed gives other sparks from the first spray on.
  EXPECT_EQ(replay_loaded_recording_headless([](int tick) {
              if (tick == 1) std::srand(1);
            }),
            180);
}

// A recording of real play cut inside its last records (a killed game's
// .part) replays without desync up to its last digest.
TEST_F(RecordedPlay, ACutRecordingReplaysToItsLastDigest) {
  record_scripted_play(path);
  const Bytes whole = read_bytes(path);
  const std::string part = path + ".part";
  // The script's 1500 ticks end on a digest: cut within the records before it.
  write_bytes(part, Bytes(whole.begin(), whole.end() - TRAILER - 8 - 3));
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(load_recording(part.c_str(), error, sizeof error)) << error;
  EXPECT_TRUE(loaded_recording_cut());
  EXPECT_EQ(loaded_recording_ticks(), 1440);
  EXPECT_EQ(replay_loaded_recording_headless(), -1);
  EXPECT_EQ(playback_ticks_played(), 1440);
  // A change before the cut is still caught.
  EXPECT_EQ(replay_loaded_recording_headless([](int tick) {
              if (tick == 1300) player->vx += 1;
            }),
            1320);
}

// The pause menu worked from the keyboard into CONTROLS, JUMP made to wait,
// and a pad button taken there (the buffered key the pad puts in while the
// menu waits), then the menu and play go on. The button's key is the tick's
// buffered key, so the replay ends the wait at the same tick and binds the
// same button: no desync, though the replay has no pad.
const int BINDING_SCRIPT_TICKS = 420;
const int PAD_BUTTON_TICK = 220;
constexpr int JUMP_ACTION = 4;

int binding_script_key(int tick) {
  switch (tick) {
    case 20: case 260: case 280: return KEY_ESC << 8;
    case PAD_BUTTON_TICK: return (BUTTON_SCANCODE_BASE + 8) << 8;
    default: return 0;
  }
}

int binding_source() {
  int k = binding_script_key(script_tick);
  input_tick.buffered_key = k;
  return k;
}

// Keys held for two ticks: Down to OPTIONS, Space into it, Up round to
// CONTROLS, Space into it, Down four times to JUMP, Space to wait, and after
// the button Down to FIRE, which moves only once the wait is over.
bool binding_script_holds(int tick, int scancode) {
  struct {
    int tick, scancode;
  } presses[] = {{40, KEY_DOWN},  {60, KEY_SPACE},  {80, KEY_UP},     {100, KEY_SPACE}, {120, KEY_DOWN},
                 {140, KEY_DOWN}, {160, KEY_DOWN}, {180, KEY_DOWN}, {200, KEY_SPACE}, {240, KEY_DOWN},
                 {320, KEY_RIGHT}, {330, KEY_SPACE}};
  for (const auto& p : presses) {
    if (p.scancode == scancode && tick >= p.tick && tick < p.tick + 2) return true;
  }
  return false;
}

void record_pad_binding(const std::string& path) {
  start_headless_recording(path, binding_source);
  for (script_tick = 0; script_tick < BINDING_SCRIPT_TICKS; script_tick++) {
    for (int k : {KEY_DOWN, KEY_UP, KEY_SPACE, KEY_RIGHT}) key[k] = binding_script_holds(script_tick, k);
    record_one_tick();
    if (script_tick == PAD_BUTTON_TICK - 1) {
      EXPECT_EQ(binding_action, JUMP_ACTION) << "JUMP waits";
    } else if (script_tick == PAD_BUTTON_TICK + 1) {
      EXPECT_EQ(action_buttons[JUMP_ACTION], 8);
    } else if (script_tick == 250) {
      EXPECT_EQ(menu_cursor, JUMP_ACTION + 1) << "the menu moves after the wait";
    }
    if (game_state > 0) runtics.fetch_add(1);
  }
  for (int k : {KEY_DOWN, KEY_UP, KEY_SPACE, KEY_RIGHT}) key[k] = 0;
  EXPECT_GT(game_state, 0) << "play resumed";
  finish_headless_recording();
}

TEST_F(RecordedPlay, APadButtonBoundInControlsReplays) {
  record_pad_binding(path);
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(load_recording(path.c_str(), error, sizeof error)) << error;
  EXPECT_EQ(replay_loaded_recording_headless(), -1);
  EXPECT_EQ(action_buttons[JUMP_ACTION], 8) << "the replay bound the same button";
}

// The stored recording of real play guards the whole simulation. When a
// change to the simulation is meant, record it again (README: Recordings).
TEST(GoldenReplay, TheStoredRecordingReplaysWithoutDesync) {
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(load_recording(PELLIX_GOLDEN_RECORDING, error, sizeof error)) << PELLIX_GOLDEN_RECORDING << ": " << error;
  EXPECT_GE(loaded_recording_ticks(), 60 * 90) << "about two minutes of play";
  EXPECT_EQ(replay_loaded_recording_headless(), -1);
  EXPECT_GT(count_objects(), 2);
  reset_engine_state();
}

}  // namespace
