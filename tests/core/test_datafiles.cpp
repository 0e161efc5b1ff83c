// open_datafile: the 40-column line, the path prefix and the fatal hint.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config.h"
#include "core/datafiles.h"
#include "log/log.h"
#include "support/test_support.h"

// Checks open_datafile by its two outcomes: a success returns the data and leaves a padded line in
// console_lines, a failure exits with code 1. Tests write data_path themselves after the reset in
// SetUp, and unload what they opened. The fatal cases run in a child process, which copies its
// console to standard error while exiting.
class OpenDatafile : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    set_color_depth(32);
  }
};

TEST_F(OpenDatafile, LogsAPaddedLineAndSuccess) {
  std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
  DATAFILE* data = open_datafile("ui.dat");
  ASSERT_NE(data, nullptr);
  // The opening text is 19 characters long here, so 21 spaces bring it to column 40, where the
  // result starts.
  EXPECT_EQ(std::string(console_lines[59]), "  Opening ui.dat..." + std::string(21, ' ') + "Success!");
  unload_datafile(data);
}

TEST_F(OpenDatafile, CoreLineIsTheOpeningTextAndNineteenSpaces) {
  std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
  DATAFILE* data = open_datafile("core.dat");
  std::string expected = "  Opening core.dat...";
  EXPECT_EQ(expected.size(), 21u);
  EXPECT_EQ(std::string(console_lines[59]), expected + std::string(19, ' ') + "Success!");
  unload_datafile(data);
}

TEST_F(OpenDatafile, DataPathIsAPlainPrefix) {
  std::string dir = test_data_dir();
  // "…/data/" split into the prefix "…/data/u" and the name "i.dat".
  std::snprintf(data_path, sizeof data_path, "%su", dir.c_str());
  // Works only if the name is appended with no separator: adding a slash would look for "u/i.dat".
  // A folder in data_path therefore has to end in its own slash.
  DATAFILE* data = open_datafile("i.dat");
  ASSERT_NE(data, nullptr);
  unload_datafile(data);
}

TEST_F(OpenDatafile, MissingFileIsFatalWithTheFullPathAndTheHint) {
  std::snprintf(data_path, sizeof data_path, "/nonexistent/folder/");
  // The text goes to standard output and log.txt; check it through the ring
  // in a child that prints the console as it exits.
  EXPECT_EXIT(
      {
        atexit([] {
          // EXPECT_EXIT sees standard error alone, so the handler prints the console there during
          // exit. Each line gets its own newline, which lets the pattern span several console
          // lines.
          for (int i = 0; i < CONSOLE_LINES; i++) std::fprintf(stderr, "%s\n", console_lines[i]);
        });
        open_datafile("audio.dat");
      },
      ::testing::ExitedWithCode(1),
      "Fatal error: Could not read from /nonexistent/folder/audio.dat!\n\nPlease ensure that the game is "
      "installed properly,\nand that you have read access to the file. \n");
}

TEST_F(OpenDatafile, TooLongDataPathIsFatalNotAnOverrun) {
  // Fills the prefix to exactly DATA_PATH_MAX characters, with the terminator at that index, so
  // appending any file name goes past the limit.
  std::memset(data_path, 'p', DATA_PATH_MAX);
  data_path[DATA_PATH_MAX] = '\0';
  EXPECT_EXIT(
      {
        atexit([] {
          for (int i = 0; i < CONSOLE_LINES; i++) std::fprintf(stderr, "%s\n", console_lines[i]);
        });
        open_datafile("core.dat");
      },
      ::testing::ExitedWithCode(1), "Fatal error: The data path is too long");
}
