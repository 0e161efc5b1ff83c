// Reading Tiled world files: the fixture game's world, and a table of files
// the reader must refuse with a reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "world/world_file.h"

namespace {

// The tests below share this record and the message buffer: a read overwrites them, so a check on
// either has to come before the next read.
WorldFile world;
char world_error[256];

// The default folder is what puts "games/" in front of the paths expected below. An empty folder
// leaves a relative name as it is, with no slash added.
bool read_world(const std::string& text, const char* folder = "games") {
  return read_world_text(text.data(), text.size(), folder, &world, world_error, sizeof world_error);
}

TEST(WorldFile, TheFixtureGameListsItsMapsInOrderWithTheirPlaces) {
  const std::string path = std::string(PELLIX_SOURCE_DIR) + "/tests/data/games/trio/trio.world";
  ASSERT_TRUE(read_world_file(path.c_str(), &world, world_error, sizeof world_error)) << world_error;
  ASSERT_EQ(world.map_count, 2);
  EXPECT_EQ(std::string(world.maps[0].path), std::string(PELLIX_SOURCE_DIR) + "/tests/data/games/trio/start.tmx");
  EXPECT_EQ(world.maps[0].x_px, 0);
  EXPECT_EQ(world.maps[1].x_px, 1280);
  EXPECT_EQ(world.maps[1].y_px, 0);
}

// The relative name is joined to the folder, while the one that starts with a slash is taken
// unchanged. A y of -0.0 counts as a whole number, so the second map is accepted.
TEST(WorldFile, PathsStartFromTheWorldsFolderAndPlacesMayBeNegative) {
  ASSERT_TRUE(read_world(R"({"maps":[{"fileName":"a/b.tmx","x":-1280,"y":640},
                                    {"fileName":"/abs/c.tmx","x":0,"y":-0.0}],"type":"world"})"))
      << world_error;
  EXPECT_STREQ(world.maps[0].path, "games/a/b.tmx");
  EXPECT_EQ(world.maps[0].x_px, -1280);
  EXPECT_EQ(world.maps[0].y_px, 640);
  EXPECT_STREQ(world.maps[1].path, "/abs/c.tmx");
  ASSERT_TRUE(read_world(R"({"maps":[{"fileName":"m.tmx","x":5,"y":6}]})", "")) << world_error;
  EXPECT_STREQ(world.maps[0].path, "m.tmx");
  // What counts is the extension with its dot: the bare word "world" is not a world path.
  EXPECT_TRUE(is_world_path("x/game.world"));
  EXPECT_FALSE(is_world_path("x/game.tmx"));
  EXPECT_FALSE(is_world_path("world"));
}

TEST(WorldFile, BadWorldsAreRefusedWithAReason) {
  const std::string many = [] {
    std::string text = R"({"maps":[)";
    // Runs one past WORLD_FILE_MAX_MAPS. The index in the name keeps the maps distinct, so the
    // list is refused for its length and not for a map named twice.
    for (int i = 0; i <= WORLD_FILE_MAX_MAPS; i++)
      text += (i ? "," : "") + std::string(R"({"fileName":"m)") + std::to_string(i) + R"(.tmx","x":0,"y":0})";
    return text + "]}";
  }();
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"not JSON", "{\"maps\": [", "not a JSON file"},
      {"empty", "", "not a JSON file"},
      {"an array", "[1,2]", "not a Tiled world"},
      {"no maps", R"({"type":"world"})", "names no maps"},
      {"empty maps", R"({"maps":[]})", "names no maps"},
      {"maps not a list", R"({"maps":{"fileName":"a.tmx"}})", "names no maps"},
      {"map not an object", R"({"maps":[3]})", "map 1 is not an object"},
      {"no fileName", R"({"maps":[{"x":0,"y":0}]})", "map 1 has no fileName"},
      {"fileName a number", R"({"maps":[{"fileName":7,"x":0,"y":0}]})", "map 1 has no fileName"},
      {"empty fileName", R"({"maps":[{"fileName":"","x":0,"y":0}]})", "map 1 has no fileName"},
      {"no x", R"({"maps":[{"fileName":"a.tmx","y":0}]})", "map 'a.tmx' needs whole-pixel x and y"},
      {"x a string", R"({"maps":[{"fileName":"a.tmx","x":"0","y":0}]})", "needs whole-pixel x and y"},
      {"fractional y", R"({"maps":[{"fileName":"a.tmx","x":0,"y":0.5}]})", "needs whole-pixel x and y"},
      {"huge x", R"({"maps":[{"fileName":"a.tmx","x":1e30,"y":0}]})", "needs whole-pixel x and y"},
      {"same map twice", R"({"maps":[{"fileName":"a.tmx","x":0,"y":0},{"fileName":"a.tmx","x":1280,"y":0}]})",
       "names the map 'games/a.tmx' twice"},
      {"too many maps", many, "a game holds at most 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reads with the default folder, which is why the message for a repeated map quotes
    // 'games/a.tmx', while the one for a missing x quotes the bare 'a.tmx'.
    EXPECT_FALSE(read_world(c.text));
    EXPECT_NE(std::strstr(world_error, c.message), nullptr) << "error was: " << world_error;
  }
}

TEST(WorldFile, AMissingFileIsNamed) {
  // The path in the message is the one passed in, unchanged.
  EXPECT_FALSE(read_world_file("no/such.world", &world, world_error, sizeof world_error));
  EXPECT_STREQ(world_error, "cannot read 'no/such.world'");
}

}  // namespace
