// Games of several zones, headless: the fixture game of tests/data/games/trio
// started from its world file, its edge and its doors, and the worlds and
// doors that must stop the boot.
#include <allegro.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "game/demo_run.h"
#include "game/world_game.h"
#include "game/zone_load.h"
#include "input/input.h"
#include "input/input_source.h"
#include "input/recording.h"
#include "log/log.h"
#include "objects/objects.h"
#include "progress/progress.h"
#include "progress/save_file.h"
#include "support/game_run.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/zone.h"

namespace {

const std::string TRIO = std::string(PELLIX_SOURCE_DIR) + "/tests/data/games/trio/";

class WorldGame : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    use_test_media(32);
    std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
    saved_draw_buffer = draw_buffer;
    draw_buffer = create_bitmap(FRAME_W, FRAME_H);
    log_path = make_temp_dir("world-log") + "/log.txt";
    // The save goes to the working folder: one of the test's own.
    run.enter("world-run", log_path);
    run_dir = run.run_dir();
  }
  void TearDown() override {
    reset_zone_loading();
    run.leave();
    destroy_bitmap(draw_buffer);
    draw_buffer = saved_draw_buffer;
  }
  std::string logged_text() {
    std::fflush(log_file);
    std::ifstream in(log_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // As a new run of the program in the same folder would find things.
  void start_again(const std::string& world) {
    run.give_back_datafiles();
    reset_engine_state();
    std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
    start(world);
  }
  void start(const std::string& world) {
    std::snprintf(zone_path, sizeof zone_path, "%s", world.c_str());
    load_zone();
  }
  // One tick of the game's progress, then the change it asked for.
  void progress_tick() {
    update_progress();
    reload_zone_on_request(false);
  }
  std::string map_name() {
    const std::string path = game_map_path(current_game_map());
    return path.substr(path.rfind('/') + 1);
  }

  BITMAP* saved_draw_buffer = nullptr;
  GameRunFolder run;
  std::string log_path;
  std::string run_dir;
};

TEST_F(WorldGame, StartsInTheFirstMapAtItsPlayerAndChecksEveryMap) {
  start(TRIO + "trio.world");
  ASSERT_TRUE(game_in_play());
  EXPECT_EQ(game_map_count(), 3);  // two in the world, one behind a door
  EXPECT_EQ(map_name(), "start.tmx");
  EXPECT_EQ(zone_columns, 10);
  EXPECT_EQ(player->x, PX(200));
  EXPECT_EQ(player->y, PX(450));
  // The hidden blob is not spawned; the hidden coin is no marker.
  EXPECT_EQ(count_objects(), 1);
  EXPECT_EQ(active_marker_count(), 1);
  const std::string log = logged_text();
  for (const char* name : {"start.tmx", "east.tmx", "cellar.tmx"})
    EXPECT_NE(log.find("\nChecking zone " + TRIO + name + "..."), std::string::npos) << name << log;
  EXPECT_NE(log.find("\nReading world " + TRIO + "trio.world...\nChecking zone"), std::string::npos) << log;
  EXPECT_NE(log.find("\nReading zone " + TRIO + "start.tmx...\nDefining tiles..."), std::string::npos) << log;
}

TEST_F(WorldGame, WalkingOffAnEdgeGoesOnInTheNeighbourAtTheSamePlaceAndSpeed) {
  start(TRIO + "trio.world");
  player->x = PX(1280) + 0x1234;  // just past the right edge
  player->y = PX(440);
  player->vx = 0x50000;
  player->vy = -0x8000;
  progress_tick();
  EXPECT_EQ(map_name(), "east.tmx");
  EXPECT_EQ(player->x, 0x1234);
  EXPECT_EQ(player->y, PX(440));
  EXPECT_EQ(player->vx, 0x50000);
  EXPECT_EQ(player->vy, -0x8000);
  EXPECT_FALSE(zone_change_requested);
  EXPECT_NE(logged_text().find("\nReading zone " + TRIO + "east.tmx...Done!"), std::string::npos);

  // Back across the same edge, the mirrored way.
  player->x = -1;
  player->vx = -0x50000;
  progress_tick();
  EXPECT_EQ(map_name(), "start.tmx");
  EXPECT_EQ(player->x, PX(1280) - 1);
  EXPECT_EQ(player->vx, -0x50000);

  // Where no neighbour lies (start's left edge, east's right edge) nothing changes.
  player->x = -PX(10);
  progress_tick();
  EXPECT_EQ(map_name(), "start.tmx");
  EXPECT_EQ(player->x, -PX(10));
}

// The ticks that piled up while the next map was read are dropped, as after
// F5, not run at once in it; a tick without a change leaves them alone.
TEST_F(WorldGame, AZoneChangeDropsTheTicksPendingMeanwhile) {
  start(TRIO + "trio.world");
  pending_ticks = 37;
  progress_tick();
  ASSERT_EQ(map_name(), "start.tmx");
  EXPECT_EQ(pending_ticks.load(), 37);
  player->x = PX(1280) + 0x1234;
  player->y = PX(440);
  progress_tick();
  ASSERT_EQ(map_name(), "east.tmx");
  EXPECT_EQ(pending_ticks.load(), 0);
}

TEST_F(WorldGame, ADoorTakesThePlayerToItsTargetOnANewPressOfUp) {
  start(TRIO + "trio.world");
  player->x = PX(1280 + 100);
  progress_tick();
  ASSERT_EQ(map_name(), "east.tmx");
  // Standing in the door "down" (900..1152 x 384..512) with Up already held:
  // nothing until Up is pressed anew.
  player->x = PX(930);
  player->y = PX(450);
  player->controls = CTL_UP;
  progress_tick();
  EXPECT_EQ(map_name(), "east.tmx");
  player->controls = 0;
  progress_tick();
  EXPECT_EQ(map_name(), "east.tmx");
  player->controls = CTL_UP;
  progress_tick();
  EXPECT_EQ(map_name(), "cellar.tmx");
  EXPECT_EQ(player->x, PX(400));  // at "arrival"
  EXPECT_EQ(player->y, PX(450));
  EXPECT_EQ(player->vx, 0);
  // The door back arrives at the door "down", centred on it; arriving inside
  // a door with Up held does not go straight back.
  player->x = PX(230);
  player->controls = 0;
  progress_tick();
  player->controls = CTL_UP;
  progress_tick();
  EXPECT_EQ(map_name(), "east.tmx");
  EXPECT_EQ(player->x, PX(1026));
  EXPECT_EQ(player->y, PX(448));
  progress_tick();
  EXPECT_EQ(map_name(), "east.tmx");
  const std::string log = logged_text();
  EXPECT_NE(log.find("Loading Zone. Please Wait..." + std::string(12, ' ') + "\nReading zone " + TRIO + "cellar.tmx...Done!"),
            std::string::npos)
      << log;
}

TEST_F(WorldGame, ATouchDoorIsUsedOnEnteringIt) {
  const std::string folder = make_temp_dir("world-touch");
  for (const char* name : {"start.tmx", "east.tmx", "cellar.tmx", "coin.tx", "trio.world"})
    std::ofstream(folder + "/" + name) << std::ifstream(TRIO + name).rdbuf();
  std::ifstream in(folder + "/east.tmx");
  std::stringstream text;
  text << in.rdbuf();
  std::string east = text.str();
  east.replace(east.find("<property name=\"at\""), 0, "<property name=\"touch\" type=\"bool\" value=\"true\"/>");
  std::ofstream(folder + "/east.tmx") << east;
  start(folder + "/trio.world");
  player->x = PX(1280 + 100);
  progress_tick();
  ASSERT_EQ(map_name(), "east.tmx");
  player->x = PX(850);  // beside the door
  player->y = PX(450);
  progress_tick();
  EXPECT_EQ(map_name(), "east.tmx");
  player->x = PX(890);  // the box (30 pixels wide) reaches into the door
  progress_tick();
  EXPECT_EQ(map_name(), "cellar.tmx");
}

// Worlds and doors that cannot be played stop the boot, naming the file and
// the door at fault.
TEST_F(WorldGame, BadWorldsAndDoorsStopTheBootNamingTheCulprit) {
  const std::string folder = make_temp_dir("world-bad");
  auto copy = [&](const char* name, const std::string& from = "", const std::string& to = "") {
    std::ifstream in(TRIO + name);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    if (!from.empty()) {
      const size_t at = body.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) body.replace(at, from.size(), to);
    }
    std::ofstream(folder + "/" + name) << body;
  };
  struct Case {
    const char* what;
    const char* file;
    std::string from;
    std::string to;
    std::string message;
  } cases[] = {
      {"world not JSON", "trio.world", "{", "", "Can't load the world " + folder + "/trio.world: not a JSON file"},
      {"world without maps", "trio.world", "\"maps\"", "\"levels\"", "trio.world: names no maps"},
      {"world names a missing map", "trio.world", "east.tmx", "west.tmx",
       "Can't load the zone " + folder + "/west.tmx of the world " + folder + "/trio.world: cannot read"},
      {"a map of other tile sizes", "east.tmx", "tilewidth=\"128\" tileheight=\"128\" infinite",
       "tilewidth=\"64\" tileheight=\"64\" infinite", "east.tmx of the world .*tiles must be 128 x 128"},
      {"door to a missing map", "east.tmx", "value=\"cellar.tmx\"", "value=\"attic.tmx\"",
       "Door 'down' in " + folder + "/east.tmx at 900, 384 leads to " + folder +
           "/attic.tmx, which cannot be loaded: cannot read"},
      {"door to a broken map", "cellar.tmx", "<layer", "<layer><layer",
       "Door 'down' in .*east.tmx at 900, 384 leads to .*cellar.tmx, which cannot be loaded"},
      {"door arriving nowhere", "east.tmx", "value=\"arrival\"", "value=\"attic\"",
       "Door 'down' in .*east.tmx at 900, 384 arrives at 'attic', but .*cellar.tmx has no object of that name"},
      {"a player in a wall behind a door", "cellar.tmx", "name=\"player\" x=\"200\" y=\"450\"",
       "name=\"player\" x=\"200\" y=\"600\"",
       "leads to .*cellar.tmx, which cannot be loaded: the player object at 200, 600 lies inside the solid tile"},
      {"a player in a wall in the world", "east.tmx", "name=\"player\" x=\"200\" y=\"450\"",
       "name=\"player\" x=\"1200\" y=\"450\"",
       "Can't load the zone .*east.tmx of the world .*: the player object at 1200, 450 lies inside the solid tile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"start.tmx", "east.tmx", "cellar.tmx", "coin.tx", "trio.world"}) copy(name);
    copy(c.file, c.from, c.to);
    std::snprintf(zone_path, sizeof zone_path, "%s/trio.world", folder.c_str());
    EXPECT_EXIT(log_to_stderr(); load_zone(), ::testing::ExitedWithCode(1), c.message);
  }
}


// ---------------------------------------------------------------------------
// Items, checkpoints, the finish

int scripted_key = 0;
int take_scripted_key() {
  const int key = scripted_key;
  scripted_key = 0;
  return key;
}

class WorldGameProgress : public WorldGame {
 protected:
  void SetUp() override {
    WorldGame::SetUp();
    start(TRIO + "trio.world");
  }
  void TearDown() override {
    buffered_key_source = take_buffered_key;
    WorldGame::TearDown();
  }
  void stand_at(int x_px, int y_px) {
    player->x = PX(x_px);
    player->y = PX(y_px);
    player->vx = player->vy = 0;
    progress_tick();
  }
  const ActiveMarker* marker_of_type(uint8_t type) {
    for (int i = 0; i < active_marker_count(); i++)
      if (active_marker(i).type == type) return &active_marker(i);
    return nullptr;
  }
  std::string counters() {
    char line[256];
    format_counters(line, sizeof line);
    return line;
  }
};

TEST_F(WorldGameProgress, ItemsCountByKindAndStayCollectedWhenThePlayerComesBack) {
  // The whole game: two coins (the hidden one counts for nothing) and a gem.
  EXPECT_EQ(counters(), "coin 0/2   gem 0/1");
  stand_at(560, 450);  // beside the coin at 600..632
  EXPECT_EQ(counters(), "coin 0/2   gem 0/1");
  stand_at(590, 440);
  EXPECT_EQ(counters(), "coin 1/2   gem 0/1");
  EXPECT_TRUE(marker_of_type(MARKER_ITEM)->gone);
  stand_at(610, 440);  // still on it: collected once
  EXPECT_EQ(counters(), "coin 1/2   gem 0/1");
  stand_at(1290, 450);
  ASSERT_EQ(map_name(), "east.tmx");
  stand_at(510, 440);
  EXPECT_EQ(counters(), "coin 1/2   gem 1/1");
  stand_at(-5, 450);
  ASSERT_EQ(map_name(), "start.tmx");
  EXPECT_TRUE(marker_of_type(MARKER_ITEM)->gone);
  stand_at(610, 440);
  EXPECT_EQ(counters(), "coin 1/2   gem 1/1");
  const std::string log = logged_text();
  EXPECT_NE(log.find("\nCollected coin: 1 of 2."), std::string::npos) << log;
  EXPECT_NE(log.find("\nCollected gem: 1 of 1."), std::string::npos) << log;
}

TEST_F(WorldGameProgress, ACheckpointIsTheResetPointForTheRestOfTheGameAcrossZones) {
  stand_at(1290, 450);
  ASSERT_EQ(map_name(), "east.tmx");
  // Before any checkpoint R puts the player at the zone's own player object.
  put_player_at_start();
  EXPECT_EQ(player->x, PX(200));
  stand_at(320, 450);  // the checkpoint "camp", 300..364 x 384..512
  EXPECT_EQ(game_progress().reset_map, current_game_map());
  EXPECT_NE(logged_text().find("\nCheckpoint camp reached."), std::string::npos);
  stand_at(700, 450);
  put_player_at_start();
  EXPECT_EQ(player->x, PX(332));
  EXPECT_EQ(player->y, PX(448));
  // From another zone, R (or falling off) goes back to the checkpoint's zone.
  stand_at(-5, 450);
  ASSERT_EQ(map_name(), "start.tmx");
  put_player_at_start();
  EXPECT_TRUE(zone_settings.reset_requested);
  progress_tick();
  EXPECT_EQ(map_name(), "east.tmx");
  EXPECT_EQ(player->x, PX(332));
  EXPECT_EQ(player->y, PX(448));
  EXPECT_FALSE(zone_settings.reset_elsewhere);
}

TEST_F(WorldGameProgress, TheFinishShowsTheSummaryAndAKeyPlaysAgainWithTheBestTimeKept) {
  stand_at(590, 440);  // a coin
  stand_at(1290, 450);
  stand_at(930, 450);  // in the door, Up released since the arrival
  player->controls = CTL_UP;
  progress_tick();
  ASSERT_EQ(map_name(), "cellar.tmx");
  player->controls = 0;
  for (int i = 0; i < 100; i++) update_progress();
  const uint32_t ticks = game_progress().play_ticks;
  EXPECT_EQ(ticks, 104u);  // one per tick of play
  stand_at(1010, 450);  // the finish "goal"
  EXPECT_TRUE(game_finished());
  EXPECT_EQ(game_progress().best_ticks, ticks + 1);
  EXPECT_NE(logged_text().find("\nFinished in 0:01.75 (105 ticks)."), std::string::npos);
  // The summary screen holds play: the time stops.
  stand_at(500, 450);
  EXPECT_EQ(game_progress().play_ticks, ticks + 1);

  // Any key but Esc: a new game in the first map, the best time kept.
  game_state = GAME_RUNNING;
  buffered_key_source = take_scripted_key;
  scripted_key = KEY_SPACE << 8;
  logic_tick();
  reload_zone_on_request(false);
  EXPECT_FALSE(game_finished());
  EXPECT_EQ(map_name(), "start.tmx");
  EXPECT_EQ(player->x, PX(200));
  EXPECT_EQ(counters(), "coin 0/2   gem 0/1");
  EXPECT_FALSE(marker_of_type(MARKER_ITEM)->gone);
  EXPECT_EQ(game_progress().play_ticks, 0u);
  EXPECT_EQ(game_progress().best_ticks, ticks + 1);
  EXPECT_EQ(game_progress().reset_map, -1);

  // A slower finish keeps the best; Esc on the summary quits.
  game_progress();
  GameProgress slow = game_progress();
  slow.play_ticks = 5000;
  slow.map = current_game_map();
  set_game_progress(slow);
  stand_at(1290, 450);
  stand_at(930, 450);  // in the door, Up released since the arrival
  player->controls = CTL_UP;
  progress_tick();
  stand_at(1010, 450);
  ASSERT_TRUE(game_finished());
  EXPECT_EQ(game_progress().best_ticks, ticks + 1);
  scripted_key = KEY_ESC << 8;
  logic_tick();
  EXPECT_EQ(quit_requested.load(), 1);
}

TEST(PlayTime, TicksShowAsMinutesSecondsAndHundredths) {
  struct Case {
    uint32_t ticks;
    const char* shown;
  } cases[] = {{0, "0:00.00"}, {1, "0:00.01"}, {59, "0:00.98"}, {60, "0:01.00"}, {3599, "0:59.98"},
               {3600, "1:00.00"}, {60 * 3661 + 30, "61:01.50"}};
  for (const Case& c : cases) {
    char text[32];
    format_play_time(c.ticks, text, sizeof text);
    EXPECT_STREQ(text, c.shown) << c.ticks;
  }
}


// ---------------------------------------------------------------------------
// Saves

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(WorldGameProgress, AGameContinuesFromItsLastSave) {
  EXPECT_STREQ(game_save_path(), "trio.save");
  EXPECT_NE(access("trio.save", F_OK), 0);  // nothing saved yet
  stand_at(590, 440);                       // a coin
  stand_at(1290, 450);
  stand_at(320, 450);  // the checkpoint saves
  ASSERT_EQ(access("trio.save", F_OK), 0);
  stand_at(930, 450);
  player->controls = CTL_UP;
  progress_tick();  // the door saves
  ASSERT_EQ(map_name(), "cellar.tmx");
  const uint32_t ticks = game_progress().play_ticks;
  const std::string saved = file_text("trio.save");
  EXPECT_NE(access("trio.save.tmp", F_OK), 0);

  // The next start continues: the zone, the place, the counters, the time,
  // the checkpoint in another zone and the coin collected in the first.
  start_again(TRIO + "trio.world");
  EXPECT_EQ(map_name(), "cellar.tmx");
  EXPECT_EQ(player->x, PX(400));
  EXPECT_EQ(player->y, PX(450));
  EXPECT_EQ(counters(), "coin 1/2   gem 0/1");
  EXPECT_EQ(game_progress().play_ticks, ticks);
  EXPECT_TRUE(zone_settings.reset_elsewhere);
  EXPECT_NE(logged_text().find("\nContinuing from trio.save: zone " + TRIO + "cellar.tmx, 0:00.08 played."),
            std::string::npos);
  stand_at(230, 450);
  player->controls = CTL_UP;
  progress_tick();
  ASSERT_EQ(map_name(), "east.tmx");
  stand_at(-5, 450);
  ASSERT_EQ(map_name(), "start.tmx");
  EXPECT_TRUE(marker_of_type(MARKER_ITEM)->gone);
  // Quitting saves where the game stands.
  unload_zone();
  EXPECT_NE(file_text("trio.save"), saved);
}

// A map changed in play (F5): the game counts its items again, so an item
// the map gained is counted, stays collected when the player comes back and
// is kept in the save; an item of the same place and kind stays collected;
// one collected and then taken out of the map comes off its counter.
TEST_F(WorldGameProgress, ItemsAMapGainsThroughF5AreCountedRememberedAndSaved) {
  ASSERT_EQ(std::system(("mkdir -p game && cp " + TRIO + "* game/").c_str()), 0);
  reset_zone_loading();
  start_again("game/trio.world");
  const std::string original = file_text("game/start.tmx");
  const auto reload_with = [&](const std::string& objects) {
    std::string text = original;
    text.insert(text.find(" </objectgroup>"), objects);
    std::ofstream("game/start.tmx", std::ios::binary | std::ios::trunc) << text;
    zone_reload_requested = true;
    progress_tick();
  };
  const auto gone_at = [&](int x_px) {
    for (int i = 0; i < active_marker_count(); i++)
      if (active_marker(i).type == MARKER_ITEM && active_marker(i).left == PX(x_px)) return active_marker(i).gone;
    ADD_FAILURE() << "no item at " << x_px;
    return false;
  };
  const std::string GEM = "  <object id=\"5\" type=\"item\" x=\"300\" y=\"470\" width=\"32\" height=\"32\">"
                          "<properties><property name=\"kind\" value=\"gem\"/></properties></object>\n";
  const std::string STAR = "  <object id=\"6\" type=\"item\" x=\"400\" y=\"470\" width=\"32\" height=\"32\">"
                           "<properties><property name=\"kind\" value=\"star\"/></properties></object>\n";
  stand_at(590, 440);  // the coin
  EXPECT_EQ(counters(), "coin 1/2   gem 0/1");

  reload_with(GEM + STAR);
  EXPECT_EQ(counters(), "coin 1/2   gem 0/2   star 0/1");
  EXPECT_TRUE(gone_at(600));
  EXPECT_NE(logged_text().find("\nThe game counts the items of game/start.tmx again: coin 1/2   gem 0/2   star 0/1"),
            std::string::npos);
  stand_at(290, 440);
  stand_at(390, 440);
  EXPECT_EQ(counters(), "coin 1/2   gem 1/2   star 1/1");
  stand_at(1290, 450);
  ASSERT_EQ(map_name(), "east.tmx");
  stand_at(-5, 450);
  ASSERT_EQ(map_name(), "start.tmx");
  EXPECT_TRUE(gone_at(300));
  EXPECT_TRUE(gone_at(400));
  EXPECT_EQ(counters(), "coin 1/2   gem 1/2   star 1/1");

  // Saved on quitting; the next start continues with every item in place.
  unload_zone();
  start_again("game/trio.world");
  EXPECT_NE(access("trio.save.bad", F_OK), 0);
  EXPECT_EQ(map_name(), "start.tmx");
  EXPECT_EQ(counters(), "coin 1/2   gem 1/2   star 1/1");
  EXPECT_TRUE(gone_at(600));
  EXPECT_TRUE(gone_at(300));
  EXPECT_TRUE(gone_at(400));

  // The star taken out again, the gem still there: the star's kind is gone,
  // the gem stays collected.
  reload_with(GEM);
  EXPECT_EQ(counters(), "coin 1/2   gem 1/2");
  EXPECT_TRUE(gone_at(300));
  // The gem turned into a star in its place: a new item, and the collected
  // gem comes off its counter.
  std::string star_at_gem = STAR;
  star_at_gem.replace(star_at_gem.find("x=\"400\""), 7, "x=\"300\"");
  reload_with(star_at_gem);
  EXPECT_EQ(counters(), "coin 1/2   star 0/1   gem 0/1");
  EXPECT_FALSE(gone_at(300));
}

TEST_F(WorldGameProgress, AnUnusableSaveIsKeptAsideAndTheGameStartsAfresh) {
  // A save of a game whose first map held other items.
  SaveData changed = {};
  changed.map_count = 1;
  std::snprintf(changed.map_paths[0], sizeof changed.map_paths[0], "%s", game_map_path(0));
  changed.item_counts[0] = 5;
  std::vector<uint8_t> bytes;
  encode_save(changed, &bytes);
  const std::string other_items(bytes.begin(), bytes.end());
  changed.item_counts[0] = 1;
  std::snprintf(changed.map_paths[0], sizeof changed.map_paths[0], "%s", "game/gone.tmx");
  encode_save(changed, &bytes);
  const std::string gone_map(bytes.begin(), bytes.end());
  struct Case {
    const char* what;
    std::string contents;
    const char* reason;
  } cases[] = {
      {"not a save", "PELLIX", "not a save file"},
      {"damaged", std::string("PELLIXSV\x01\x00\x01\x02\x03\x04\x05", 15), "damaged or truncated (checksum)"},
      {"another format version", std::string("PELLIXSV\x07\x00....", 14), "format version 7, not 1 to 2"},
      {"a map holds other items", other_items, "holds other items now"},
      {"a map is gone", gone_map, "the game has no map game/gone.tmx any more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("trio.save", std::ios::binary) << c.contents;
    std::remove("trio.save.bad");
    start_again(TRIO + "trio.world");
    EXPECT_EQ(map_name(), "start.tmx");
    EXPECT_EQ(player->x, PX(200));
    EXPECT_EQ(game_progress().play_ticks, 0u);
    EXPECT_EQ(file_text("trio.save.bad"), c.contents);
    EXPECT_NE(access("trio.save", F_OK), 0);
    const std::string log = logged_text();
    EXPECT_NE(log.find("\nWARNING: The save trio.save cannot be used ("), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_NE(log.find("it is kept as trio.save.bad. The game starts afresh."), std::string::npos) << log;
  }
}

TEST_F(WorldGameProgress, NewGameFromThePauseMenuDropsTheProgress) {
  // The root menu shows "New game" after its own three items.
  EXPECT_EQ(menu_stack[0], root_menu);
  EXPECT_STREQ(root_menu[3].label, "New game");
  EXPECT_EQ(root_menu[3].submenu, new_game_menu);
  stand_at(590, 440);
  stand_at(1290, 450);
  stand_at(320, 450);
  ASSERT_EQ(counters(), "coin 1/2   gem 0/1");
  game_state = GAME_PAUSED;
  EXPECT_EQ(menu_new_game(), 1);
  EXPECT_EQ(game_state.load(), GAME_RUNNING);
  reload_zone_on_request(false);
  EXPECT_EQ(map_name(), "start.tmx");
  EXPECT_EQ(counters(), "coin 0/2   gem 0/1");
  EXPECT_EQ(game_progress().reset_map, -1);
  // The fresh progress is saved at once: the dropped one does not come back.
  start_again(TRIO + "trio.world");
  EXPECT_EQ(map_name(), "start.tmx");
  EXPECT_EQ(counters(), "coin 0/2   gem 0/1");
}

// ---------------------------------------------------------------------------
// Recordings of a game: its setting, its starting progress and its files.

// The keys a recorded tick holds: Left, Right, Up.
struct HeldKeys {
  bool left, right, up;
};

RecordingHeader test_recording_header() {
  RecordingHeader header = {};
  std::snprintf(header.engine_version, sizeof header.engine_version, "%s", RECORDING_ENGINE_VERSION);
  return header;
}

class WorldGameRecording : public WorldGame {
 protected:
  void SetUp() override {
    WorldGame::SetUp();
    // The game in a folder of the run's own, named relative to it.
    ASSERT_EQ(std::system(("mkdir -p game && cp " + TRIO + "* game/").c_str()), 0);
    rec = run_dir + "/game.rec";
  }
  void TearDown() override {
    for (int k : {KEY_LEFT, KEY_RIGHT, KEY_UP}) key[k] = 0;
    input_mode = INPUT_LIVE;
    game_saves_enabled = true;
    discard_recording();
    WorldGame::TearDown();
  }
  // One pass of one tick, then its frame stage (a zone change, a save).
  void run_tick(void (*read)(), void (*tick)()) {
    const LoopStages stages = {read, tick, [] { reload_zone_on_request(false); }, [](int) {}, [] {}};
    pending_ticks = 1;
    run_loop_iteration(stages);
  }
  // Plays the game with the keys keys_for gives each tick, recording it,
  // until done says so (at most max_ticks).
  void record(const std::function<HeldKeys()>& keys_for, const std::function<bool()>& done, int max_ticks) {
    for (int i = 0; i < max_ticks && !done(); i++) {
      const HeldKeys held = keys_for();
      key[KEY_LEFT] = held.left;
      key[KEY_RIGHT] = held.right;
      key[KEY_UP] = held.up;
      run_tick([] { input_capture_tick(); read_controls(); }, [] { logic_tick(); record_tick(input_tick); });
    }
  }
  // The recording replayed as --replay does (in this process): its game
  // prepared, loaded and played tick by tick. Returns the first tick whose
  // digest differs, or -1.
  int replay() {
    run.give_back_datafiles();
    reset_engine_state();
    std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
    zone_path[0] = '\0';  // the recording names the zone
    char error[RECORDING_ERROR_SIZE];
    EXPECT_TRUE(load_recording(rec.c_str(), error, sizeof error)) << error;
    game_saves_enabled = false;
    prepare_replayed_game(rec.c_str());
    load_zone();
    input_mode = INPUT_PLAYBACK;
    if (!check_playback_start()) return 0;
    static int desync;
    desync = -1;
    while (playback_ticks_played() < loaded_recording_ticks() && desync < 0) {
      run_tick(
          [] {
            TickInput tick;
            if (next_playback_tick(&tick)) input_play_tick(tick);
            read_controls();
          },
          [] {
            logic_tick();
            bool checked;
            if (!check_playback_digest(&checked)) desync = playback_ticks_played();
          });
    }
    input_mode = INPUT_LIVE;
    return desync;
  }
  std::string counters() {
    char line[256];
    format_counters(line, sizeof line);
    return line;
  }
  std::string rec;
};

// The first game reaches the checkpoint in east.tmx, where it is saved. The
// recorded second game continues from that save: back west across the edge,
// east again past the gem into the door, Up into the cellar, its coin and the
// finish. Replayed without the player's save, it reaches every recorded
// digest and leaves the save alone.
TEST_F(WorldGameRecording, AGameOfSeveralZonesReplaysFromItsStartingProgress) {
  start("game/trio.world");
  input_mode = INPUT_CAPTURE;
  record([] { return HeldKeys{false, true, false}; },
         [] { return game_progress().reset_map >= 0; }, 2000);
  ASSERT_EQ(map_name(), "east.tmx");
  ASSERT_EQ(access("trio.save", F_OK), 0);
  unload_zone();  // quitting saves the game where it stands

  start_again("game/trio.world");
  ASSERT_EQ(map_name(), "east.tmx");
  ASSERT_FALSE(game_start_save().empty());
  const RecordingGame game = {zone_path, game_start_save().data(), game_start_save().size()};
  char error[RECORDING_ERROR_SIZE];
  ASSERT_TRUE(start_recording(rec.c_str(), test_recording_header(), error, sizeof error, &game)) << error;
  // West across the edge, east to the door, Up, east to the finish.
  int stage = 0, up_ticks = 0;
  record(
      [&] {
        const HeldKeys left = {true, false, false}, right = {false, true, false};
        if (stage == 0 && map_name() != "start.tmx") return left;
        if (stage == 0) stage = 1;
        const bool at_door = map_name() == "east.tmx" && counters() == "coin 1/2   gem 1/1" && player->vx == 0;
        if (stage == 1 && !at_door) return right;
        if (stage == 1) stage = 2;
        if (stage == 2 && map_name() != "cellar.tmx") return HeldKeys{false, false, ++up_ticks > 2};
        stage = 3;
        return right;
      },
      [] { return game_finished(); }, 3000);
  ASSERT_TRUE(game_finished());
  EXPECT_EQ(counters(), "coin 2/2   gem 1/1");
  const std::string log = logged_text();
  for (const char* step : {"Reading zone game/start.tmx...Done!", "Reading zone game/cellar.tmx...Done!",
                           "Collected gem: 1 of 1.", "Collected coin: 2 of 2.", "Finished in "})
    EXPECT_NE(log.find(step), std::string::npos) << step;
  const uint64_t recorded = simulation_digest();
  const int ticks = recorded_ticks();
  ASSERT_TRUE(finish_recording(error, sizeof error)) << error;
  unload_zone();

  // The player's save is gone (or another game's): the replay needs none,
  // and writes none.
  ASSERT_EQ(std::rename("trio.save", "kept.save"), 0);
  EXPECT_EQ(replay(), -1);
  EXPECT_EQ(playback_ticks_played(), ticks);
  EXPECT_EQ(simulation_digest(), recorded);
  EXPECT_TRUE(game_finished());
  unload_zone();
  EXPECT_NE(access("trio.save", F_OK), 0);
}


// A recording names its game's files from its own folder: replayed from
// another working folder, or moved with its game, it finds them. One of the
// first game format (files named from the working folder it was made in)
// still replays from that folder.
TEST_F(WorldGameRecording, ARecordingFindsItsGameFromAnyWorkingFolder) {
  ASSERT_EQ(std::system("mkdir -p recs elsewhere/deeper moved"), 0);
  rec = run_dir + "/recs/game.rec";
  start("game/trio.world");
  input_mode = INPUT_CAPTURE;
  const RecordingGame game = {zone_path, nullptr, 0};
  char error[RECORDING_ERROR_SIZE];
  ASSERT_TRUE(start_recording(rec.c_str(), test_recording_header(), error, sizeof error, &game)) << error;
  // East across the edge: east.tmx is read in play.
  record([] { return HeldKeys{false, true, false}; }, [] { return game_progress().reset_map >= 0; }, 2000);
  ASSERT_EQ(map_name(), "east.tmx");
  const uint64_t recorded = simulation_digest();
  const int ticks = recorded_ticks();
  ASSERT_TRUE(finish_recording(error, sizeof error)) << error;
  unload_zone();
  std::ifstream in(rec, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes[8], RECORDING_GAME_FORMAT_VERSION);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("../game/east.tmx"), std::string::npos);

  const auto replays_whole = [&](const std::string& folder, const std::string& named) {
    SCOPED_TRACE(folder + ": " + named);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    rec = named;
    EXPECT_EQ(replay(), -1);
    EXPECT_EQ(playback_ticks_played(), ticks);
    EXPECT_EQ(simulation_digest(), recorded);
    EXPECT_EQ(map_name(), "east.tmx");
    unload_zone();
    reset_zone_loading();
    ASSERT_EQ(chdir(run_dir.c_str()), 0);
  };
  replays_whole(run_dir, "recs/game.rec");
  replays_whole(run_dir + "/elsewhere/deeper", "../../recs/game.rec");
  replays_whole(run_dir + "/elsewhere", run_dir + "/recs/game.rec");
  // The game moved away with its recording: the old folder is gone.
  ASSERT_EQ(std::system("cp -r game recs moved/ && mv game gone"), 0);
  replays_whole(run_dir, "moved/recs/game.rec");
  ASSERT_EQ(std::rename("gone", "game"), 0);

  // The first game format names "../game/..." from the working folder: made
  // in a folder beside the game's, it replays there.
  bytes[8] = RECORDING_GAME_FIRST_FORMAT_VERSION;
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size() - 4)));
  for (int i = 0; i < 4; i++) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  std::ofstream("first.rec", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
  replays_whole(run_dir + "/elsewhere", "../first.rec");
}

// A recording of the game refused before it plays when a file it was made
// with changed or is gone: one tile of one map, a map only a door leads to,
// a template. The message names the first such file.
TEST_F(WorldGameRecording, AChangedOrMissingFileStopsTheReplayNamingIt) {
  start("game/trio.world");
  input_mode = INPUT_CAPTURE;
  const RecordingGame game = {zone_path, nullptr, 0};
  char error[RECORDING_ERROR_SIZE];
  ASSERT_TRUE(start_recording(rec.c_str(), test_recording_header(), error, sizeof error, &game)) << error;
  record([] { return HeldKeys{false, true, false}; }, [] { return false; }, 30);
  ASSERT_TRUE(finish_recording(error, sizeof error)) << error;
  unload_zone();
  ASSERT_TRUE(load_recording(rec.c_str(), error, sizeof error)) << error;
  // The world, its maps with the template as they were read, the map
  // behind the door.
  const char* const read[] = {"game/trio.world", "game/start.tmx", "game/coin.tx", "game/east.tmx",
                              "game/cellar.tmx"};
  ASSERT_EQ(loaded_recording_file_count(), 5);
  for (int i = 0; i < 5; i++) EXPECT_STREQ(loaded_recording_file(i).path, read[i]);
  EXPECT_TRUE(check_recorded_files(error, sizeof error)) << error;

  struct Case {
    const char* what;
    const char* command;
    const char* message;
  } cases[] = {
      {"one tile of east.tmx", "sed -i '0,/0,0,0,0,0,0,0,0,0,2,/s//0,0,0,0,0,0,0,0,2,2,/' game/east.tmx",
       "Could not replay .*game.rec: the game file game/east.tmx is not the one it was recorded with"},
      {"the cellar gone", "rm game/cellar.tmx", "the game file game/cellar.tmx is missing"},
      {"a map and the template before it changed", "echo >>game/east.tmx && echo >>game/coin.tx",
       "the game file game/coin.tx is not the one"},
      {"the same bytes again", "touch game/*", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(("cp " + TRIO + "* game/ && " + c.command).c_str()), 0);
    if (!c.message[0]) {
      EXPECT_TRUE(check_recorded_files(error, sizeof error)) << error;
      continue;
    }
    EXPECT_EXIT(log_to_stderr(); prepare_replayed_game(rec.c_str()), ::testing::ExitedWithCode(1), c.message);
  }
}

// Saves name maps relative to the world file's folder: the game folder moved
// (or reached by another path) still continues. A save of the first format,
// naming maps as the game named them, is still read.
TEST_F(WorldGameRecording, AMovedGameFolderContinuesAndOldSavesAreRead) {
  start("game/trio.world");
  input_mode = INPUT_CAPTURE;
  record([] { return HeldKeys{false, true, false}; }, [] { return game_progress().reset_map >= 0; }, 2000);
  ASSERT_EQ(map_name(), "east.tmx");
  const std::string counted = counters();
  unload_zone();
  input_mode = INPUT_LIVE;
  SaveData save;
  std::ifstream in("trio.save", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char error[SAVE_ERROR_SIZE];
  ASSERT_TRUE(decode_save(bytes.data(), bytes.size(), &save, error, sizeof error)) << error;
  EXPECT_EQ(save.format_version, SAVE_FORMAT_VERSION);
  EXPECT_STREQ(save.map_paths[1], "east.tmx");

  for (const char* moved : {"elsewhere/trio", "./elsewhere/x/../trio"}) {
    SCOPED_TRACE(moved);
    ASSERT_EQ(std::system("rm -rf elsewhere && mkdir -p elsewhere/x && cp -r game elsewhere/trio"), 0);
    start_again(std::string(moved) + "/trio.world");
    EXPECT_EQ(map_name(), "east.tmx");
    EXPECT_EQ(counters(), counted);
    EXPECT_NE(access("trio.save.bad", F_OK), 0);
    reset_zone_loading();
  }

  // The first format: "game/east.tmx" as the game named it.
  for (int i = 0; i < save.map_count; i++) {
    const std::string named = "game/" + std::string(save.map_paths[i]);
    std::snprintf(save.map_paths[i], sizeof save.map_paths[i], "%s", named.c_str());
  }
  std::vector<uint8_t> old;
  encode_save(save, &old);
  old[8] = 1;
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, old.data(), static_cast<uInt>(old.size() - 4)));
  for (int i = 0; i < 4; i++) old[old.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  std::ofstream("trio.save", std::ios::binary).write(reinterpret_cast<const char*>(old.data()),
                                                     static_cast<std::streamsize>(old.size()));
  start_again("game/trio.world");
  EXPECT_EQ(map_name(), "east.tmx");
  EXPECT_EQ(counters(), counted);
  EXPECT_NE(access("trio.save.bad", F_OK), 0);
}

}  // namespace
