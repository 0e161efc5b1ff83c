// The console ring must show the same lines as log.txt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "support/test_support.h"

// Text goes into the ring through console_add_text, log_message and log_padded, and the tests then
// check which slot of console_lines holds it and where console_line points. Text is appended to
// the current slot until a break, which moves to the next slot and empties it, with 59 wrapping to
// 0. The ring is shared global state, so SetUp resets it before each test, and the expected slot
// numbers rely on writing starting at 59.
class ConsoleRing : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine_state(); }
  std::string line(int index) { return console_lines[index]; }
};

TEST_F(ConsoleRing, FirstTextGoesToLine59AndTheFirstBreakMovesToLine0) {
  console_add_text("first");
  EXPECT_EQ(line(59), "first");
  EXPECT_EQ(console_line, 59);
  console_add_text(" more\nsecond");
  EXPECT_EQ(line(59), "first more");
  EXPECT_EQ(console_line, 0);
  EXPECT_EQ(line(0), "second");
}

TEST_F(ConsoleRing, StepTextAndStatusWordMakeOneLine) {
  log_padded("Installing timer...", 40);
  log_message("Success!\n");
  // The step text has 19 characters, so padding to 40 adds 21 spaces.
  EXPECT_EQ(line(59), std::string("Installing timer...") + std::string(21, ' ') + "Success!");
  EXPECT_EQ(console_line, 0);
  EXPECT_EQ(line(0), "");
}

TEST_F(ConsoleRing, NonFatalFailureContinuesOnTheNextLine) {
  log_message("FAILURE!\n  Non-fatal error. Continuing anyway...");
  log_padded("Opening keyboard device...", 40);
  log_message("Success!\n");
  EXPECT_EQ(line(59), "FAILURE!");
  // Padding counts only the step's own 26 characters, hence 14 spaces, whatever the line already
  // holds.
  EXPECT_EQ(line(0), "  Non-fatal error. Continuing anyway...Opening keyboard device..." + std::string(14, ' ') +
                         "Success!");
  EXPECT_EQ(console_line, 1);
}

TEST_F(ConsoleRing, ALoneBreakEndsTheLineAndStartsAnEmptyOne) {
  console_add_text("open");
  console_add_text("\n");
  EXPECT_EQ(line(59), "open");
  EXPECT_EQ(console_line, 0);
  EXPECT_EQ(line(0), "");
}

TEST_F(ConsoleRing, PercentSignsAreKeptAsText) {
  log_message("%s", "Up to 400% faster than SDL out of the box!");
  EXPECT_EQ(line(59), "Up to 400% faster than SDL out of the box!");
}

TEST_F(ConsoleRing, SixtyBreaksReuseLine59AndDropTheOldestText) {
  console_add_text("oldest");
  // The first break moves from 59 to 0 and the sixtieth returns to 59, clearing "oldest".
  for (int i = 0; i < 60; i++) console_add_text("\n");
  EXPECT_EQ(console_line, 59);
  EXPECT_EQ(line(59), "");
  for (int i = 0; i < 60; i++) EXPECT_EQ(line(i).find("oldest"), std::string::npos);
}

TEST_F(ConsoleRing, ALineKeepsAtMost255CharactersAndNeverOverruns) {
  std::string longer(300, 'x');
  console_add_text(longer.c_str());
  // The line is already full, so "yyy" is dropped, yet the break still takes effect.
  console_add_text("yyy\nnext");
  EXPECT_EQ(line(59), std::string(255, 'x'));
  EXPECT_EQ(line(0), "next");
  EXPECT_EQ(console_lines[58][0], '\0');  // the neighbour line is untouched
}

TEST_F(ConsoleRing, LongMessagesAreCutAt511Bytes) {
  std::string huge(2000, 'a');
  log_message("%s\n", huge.c_str());
  EXPECT_EQ(line(59), std::string(255, 'a'));
  EXPECT_EQ(console_line, 59);  // the break beyond byte 511 was cut away
}

TEST_F(ConsoleRing, LinesFromSeveralThreadsStayWhole) {
  const int THREADS = 4, LINES = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < THREADS; t++) {
    writers.emplace_back([t] {
      // Text and break go in one call, and %03d gives every message the same length, so a mixed or
      // split line fails the checks below.
      for (int i = 0; i < LINES; i++) log_message("\nwriter %d line %03d done", t, i);
    });
  }
  for (auto& w : writers) w.join();
  for (int i = 0; i < CONSOLE_LINES; i++) {
    std::string text = line(i);
    if (text.empty()) continue;
    ASSERT_EQ(text.size(), std::strlen("writer 0 line 000 done")) << text;
    ASSERT_EQ(text.substr(0, 7), "writer ") << text;
    ASSERT_EQ(text.substr(text.size() - 4), "done") << text;
  }
}

TEST_F(ConsoleRing, WithoutALogFileMessagesStillReachTheConsole) {
  std::string dir = make_temp_dir("nolog");
  open_log_file(dir.c_str());  // a folder cannot be opened as the log
  EXPECT_EQ(log_file, nullptr);
  log_message("still %s\n", "logged");
  EXPECT_EQ(line(59), "still logged");
}
