// Paths of game files and the register of the files a game read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/game_files.h"
#include "support/test_support.h"

namespace {

TEST(GameFiles, PathsFoldToOneSpelling) {
  struct Case {
    const char* path;
    const char* folded;
  } cases[] = {
      {"a/b.tmx", "a/b.tmx"},           {"a/./b.tmx", "a/b.tmx"},         {"a//b.tmx", "a/b.tmx"},
      {"a/x/../b.tmx", "a/b.tmx"},      {"a/x/y/../../b.tmx", "a/b.tmx"}, {"../a/b.tmx", "../a/b.tmx"},
      {"../../a.tmx", "../../a.tmx"},   {"a/../../b.tmx", "../b.tmx"},    {"/a/../b.tmx", "/b.tmx"},
      {"/../b.tmx", "/../b.tmx"},       {"./b.tmx", "b.tmx"},             {"a/..", "."},
      {"/", "/"},                       {"games/trio/../trio/east.tmx", "games/trio/east.tmx"},
  };
  for (const Case& c : cases) {
    char out[64];
    ASSERT_TRUE(normalise_path(c.path, out, sizeof out)) << c.path;
    EXPECT_STREQ(out, c.folded) << c.path;
  }
  char small[6];
  EXPECT_FALSE(normalise_path("abc/def", small, sizeof small));
  EXPECT_TRUE(normalise_path("ab/cd", small, sizeof small));
}

TEST(GameFiles, EveryFileReadIsRegisteredOnceWithTheDigestOfItsLastContents) {
  clear_game_files_read();
  const std::string folder = make_temp_dir("game-files");
  const std::string a = folder + "/a.tmx";
  const std::string b = folder + "/b.tmx";
  std::ofstream(a) << "first";
  std::ofstream(b) << "other";
  std::vector<char> bytes;
  char error[256];
  ASSERT_TRUE(read_game_file(a.c_str(), 100, &bytes, error, sizeof error)) << error;
  ASSERT_TRUE(read_game_file(b.c_str(), 100, &bytes, error, sizeof error)) << error;
  std::ofstream(a) << "changed";
  ASSERT_TRUE(read_game_file(a.c_str(), 100, &bytes, error, sizeof error)) << error;
  ASSERT_EQ(game_files_read_count(), 2);
  EXPECT_EQ(game_file_read(0).path, a);
  EXPECT_EQ(game_file_read(0).digest, digest_bytes("changed", 7));
  EXPECT_EQ(game_file_read(1).digest, digest_bytes("other", 5));
  EXPECT_NE(digest_bytes("first", 5), digest_bytes("firsu", 5));

  // Too large, or missing: refused with the file named, nothing registered.
  EXPECT_FALSE(read_game_file(a.c_str(), 6, &bytes, error, sizeof error));
  EXPECT_FALSE(read_game_file((folder + "/none").c_str(), 100, &bytes, error, sizeof error));
  EXPECT_EQ(std::string(error), "cannot read '" + folder + "/none'");
  EXPECT_EQ(game_files_read_count(), 2);
  clear_game_files_read();
  EXPECT_EQ(game_files_read_count(), 0);
}

}  // namespace
