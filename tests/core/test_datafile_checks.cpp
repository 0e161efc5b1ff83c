// A datafile that is not one of this game's stops the boot with a message
// naming the file, the entry, the expected and the found type.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/config.h"
#include "core/datafiles.h"
#include "support/test_support.h"

namespace {



// Runs verify_datafile over the loaded media and over damaged in-memory copies of it, then runs
// open_datafile on bad files, a FIFO and a folder placed in temporary folders. The expected
// failures run inside EXPECT_EXIT, so the exit with code 1 ends a child process and the tests
// carry on in the parent. That macro matches its pattern against the child's standard error, which
// is why log_to_stderr comes before the call wherever a message is checked.
class DatafileChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    set_color_depth(32);
    use_test_media(32);
  }
  // A copy of a real datafile's entries with one entry replaced.
  std::vector<DATAFILE> copy_entries(const DATAFILE* data) {
    // The copy is shallow: its dat pointers still belong to the loaded datafile, so replacing an
    // entry here leaves the original intact, and the copy must not be unloaded. The loop stops
    // before DAT_END, so the terminator is added back by hand.
    std::vector<DATAFILE> entries;
    for (int i = 0; data[i].type != DAT_END; i++) entries.push_back(data[i]);
    entries.push_back(DATAFILE{nullptr, DAT_END, 0, nullptr});
    return entries;
  }
};

TEST_F(DatafileChecks, TheGeneratedDatafilesPass) {
  // A mismatch would exit the whole test process rather than fail an expectation, so reaching
  // SUCCEED is the result.
  verify_datafile("core.dat", core_data);
  verify_datafile("ui.dat", ui_data);
  verify_datafile("world0.dat", world_data);
  verify_datafile("actors.dat", actors_data);
  verify_datafile("audio.dat", audio_data);
  SUCCEED();
}

TEST_F(DatafileChecks, ABitmapWhereAnRleSpriteBelongsIsFatal) {
  std::vector<DATAFILE> entries = copy_entries(actors_data);
  // Copies the type along with the data, so entry 2 now says BMP. Type codes are four characters
  // padded with a space, hence the double space in the pattern.
  entries[ACTORS_SPARK] = entries[ACTORS_SHOT];
  EXPECT_EXIT(log_to_stderr(); verify_datafile("actors.dat", entries.data()), ::testing::ExitedWithCode(1),
              "actors.dat is not a datafile of this game: entry 2 should be RLE  but is BMP !");
}

TEST_F(DatafileChecks, TooFewEntriesIsFatal) {
  std::vector<DATAFILE> entries = copy_entries(ui_data);
  // Keeps entries 0 to 3 and turns slot 4 into the terminator, so entry 4 is the first one
  // missing.
  entries.resize(5);
  entries[4] = DATAFILE{nullptr, DAT_END, 0, nullptr};
  EXPECT_EXIT(log_to_stderr(); verify_datafile("ui.dat", entries.data()), ::testing::ExitedWithCode(1),
              "ui.dat is not a datafile of this game: entry 4 should be RLE  but the file has only 4 entries!");
}

TEST_F(DatafileChecks, ATileStripOfTheWrongHeightIsFatal) {
  std::vector<DATAFILE> entries = copy_entries(world_data);
  // The width stays at 12 tiles of 128 pixels and the entry keeps its bitmap type, so the height
  // is what fails.
  BITMAP* low = create_bitmap(1536, 64);
  entries[WORLD_TILE_STRIP].dat = low;
  EXPECT_EXIT(log_to_stderr(); verify_datafile("world0.dat", entries.data()), ::testing::ExitedWithCode(1),
              "world0.dat: the tile strip is 1536x64; it must be 128 pixels high");
  destroy_bitmap(low);
}

struct BadFileCase {
  const char* name;
  std::string contents;
};

class BadDatafileFiles : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadDatafileFiles, AreReportedAsUnreadable) {
  reset_engine_state();
  set_color_depth(32);
  std::string dir = make_temp_dir("baddat") + "/";
  {
    // The inner scope closes the stream, so the contents are on disk before the child opens the
    // file.
    std::ofstream out(dir + "core.dat", std::ios::binary);
    out << GetParam().contents;
  }
  std::snprintf(data_path, sizeof data_path, "%s", dir.c_str());
  EXPECT_EXIT(open_datafile("core.dat"), ::testing::ExitedWithCode(1), "");
}

// A FIFO or a folder where a datafile belongs stops the boot naming it and
// what it is, at once; the alarm fails an open that waits.
TEST(NonRegularDatafiles, AreFatalWithoutWaiting) {
  reset_engine_state();
  set_color_depth(32);
  const std::string dir = make_temp_dir("fifodat") + "/";
  ASSERT_EQ(mkfifo((dir + "core.dat").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "ui.dat").c_str(), 0700), 0);
  std::snprintf(data_path, sizeof data_path, "%s", dir.c_str());
  // Opening a FIFO for reading normally blocks until a writer appears. The alarm would then kill
  // the child by signal, which ExitedWithCode(1) does not accept.
  EXPECT_EXIT(alarm(10); log_to_stderr(); open_datafile("core.dat"), ::testing::ExitedWithCode(1),
              "Could not read from " + dir + "core.dat: it is a FIFO, not a regular file!");
  EXPECT_EXIT(alarm(10); log_to_stderr(); open_datafile("ui.dat"), ::testing::ExitedWithCode(1),
              "Could not read from " + dir + "ui.dat: it is a folder, not a regular file!");
  reset_engine_state();
}

std::string first_bytes_of_real_file(size_t count) {
  std::ifstream in(test_data_dir() + "ui.dat", std::ios::binary);
  std::string bytes(count, '\0');
  in.read(&bytes[0], static_cast<std::streamsize>(count));
  // Keeps only what was read: a shorter file gives fewer bytes, and one that cannot be opened
  // gives none.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(Files, BadDatafileFiles,
                         ::testing::Values(BadFileCase{"empty", ""},
                                           BadFileCase{"text", "[graphics]\nthis is a text file, not a datafile\n"},
                                           BadFileCase{"truncated", first_bytes_of_real_file(200)}),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) { return info.param.name; });

}  // namespace
