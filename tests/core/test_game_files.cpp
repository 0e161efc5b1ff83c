// Paths of game files and the register of the files a game read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/game_files.h"
#include "support/test_support.h"

namespace {

// Checks how paths are folded, how a path is expressed relative to a folder, and how files that
// were read are registered. The path functions write into a caller's buffer and return false when
// the result does not fit or cannot be told. The register is shared by the whole process, so its
// test clears it before and after use.
TEST(GameFiles, PathsFoldToOneSpelling) {
  // A ".." removes the folder before it, and stays when none is left: in "a/../../b.tmx" the first
  // removes "a" and the second remains, giving "../b.tmx". A path that folds away entirely becomes
  // ".".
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
  // The size includes the terminator: "abc/def" needs 8 bytes and is refused, while "ab/cd" needs
  // exactly 6 and fits.
  char small[6];
  EXPECT_FALSE(normalise_path("abc/def", small, sizeof small));
  EXPECT_TRUE(normalise_path("ab/cd", small, sizeof small));
}

// Each relative path, joined to its folder and folded, names the file again.
TEST(GameFiles, PathsRelativeToAFolderLeadBackToTheFile) {
  // The null cases have no answer in the text alone: going from ".." down to "x.tmx" needs the
  // current folder's name, and an absolute and a relative path share no known starting point.
  struct Case {
    const char* folder;
    const char* path;
    const char* relative;  // null: cannot be told
  } cases[] = {
      {"games/trio", "games/trio/east.tmx", "east.tmx"},
      {"games/trio", "games/trio/sub/deep.tmx", "sub/deep.tmx"},
      {"games/trio", "games/other/x.tmx", "../other/x.tmx"},
      {"games/trio", "x.tmx", "../../x.tmx"},
      {"games/trio", "games/trio2/x.tmx", "../trio2/x.tmx"},  // a name that only starts alike
      {"games/trio", "games/tri/x.tmx", "../tri/x.tmx"},
      {"", "games/x.tmx", "games/x.tmx"},
      {".", "x.tmx", "x.tmx"},
      {"/srv/game", "/srv/game/a.tmx", "a.tmx"},
      {"/srv/game", "/srv/b.tmx", "../b.tmx"},
      {"/", "/a.tmx", "a.tmx"},
      {"../trio", "../x.tmx", "../x.tmx"},
      {"../trio", "../../x.tmx", "../../x.tmx"},
      {"..", "x.tmx", nullptr},
      {"games", "/srv/x.tmx", nullptr},
      {"/srv", "x.tmx", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.path);
    char out[64];
    ASSERT_EQ(relative_path(c.folder, c.path, out, sizeof out), c.relative != nullptr);
    if (!c.relative) continue;
    EXPECT_STREQ(out, c.relative);
    char joined[128], back[128];
    // For example, "games/trio" joined with "../other/x.tmx" gives "games/trio/../other/x.tmx",
    // which folds back to "games/other/x.tmx".
    ASSERT_TRUE(join_path(c.folder, out, joined, sizeof joined));
    ASSERT_TRUE(normalise_path(joined, back, sizeof back));
    EXPECT_STREQ(back, c.path);
  }
  char small[8];
  // The answer would be "../../../x/y.tmx", 16 characters, too long for the buffer.
  EXPECT_FALSE(relative_path("a/b/c", "x/y.tmx", small, sizeof small));
}

TEST(GameFiles, EveryFileReadIsRegisteredOnceWithTheDigestOfItsLastContents) {
  clear_game_files_read();
  const std::string folder = make_temp_dir("game-files");
  const std::string a = folder + "/a.tmx";
  const std::string b = folder + "/b.tmx";
  // The temporary stream is destroyed at the end of the statement, so the text is written and
  // closed before the file is read.
  std::ofstream(a) << "first";
  std::ofstream(b) << "other";
  std::vector<char> bytes;
  char error[256];
  ASSERT_TRUE(read_game_file(a.c_str(), 100, &bytes, error, sizeof error)) << error;
  ASSERT_TRUE(read_game_file(b.c_str(), 100, &bytes, error, sizeof error)) << error;
  // Opening for output truncates, so the new text replaces "first" completely.
  std::ofstream(a) << "changed";
  ASSERT_TRUE(read_game_file(a.c_str(), 100, &bytes, error, sizeof error)) << error;
  // Three reads leave two entries: the second read of a.tmx updates its digest and keeps its place
  // at index 0.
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
