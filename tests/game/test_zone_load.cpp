// Loading the demonstration zone and logging its end.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "log/log.h"
#include "objects/objects.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "game/zone_load.h"
#include "input/input.h"
#include "input/input_source.h"
#include "input/recording.h"
#include <loadpng.h>
#include "render/render.h"
#include "world/zone.h"

namespace {

class ZoneLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    use_test_media(32);
    std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
    saved_draw_buffer = draw_buffer;
    draw_buffer = create_bitmap(FRAME_W, FRAME_H);
    clear_to_color(draw_buffer, makecol(255, 255, 255));
    log_path = make_temp_dir("zone-log") + "/log.txt";
    log_file = std::fopen(log_path.c_str(), "wt");
    ASSERT_NE(log_file, nullptr);
    saved_world = world_data;
    saved_actors = actors_data;
    saved_audio = audio_data;
  }
  void TearDown() override {
    if (log_file) std::fclose(log_file);
    log_file = nullptr;
    release_zone_datafiles();
    destroy_bitmap(draw_buffer);
    draw_buffer = saved_draw_buffer;
  }
  // The zone opened its own copies of the three datafiles: back to the
  // shared test media.
  void release_zone_datafiles() {
    DATAFILE** handles[] = {&world_data, &actors_data, &audio_data};
    DATAFILE* saved[] = {saved_world, saved_actors, saved_audio};
    for (int i = 0; i < 3; i++) {
      if (*handles[i] != saved[i]) unload_datafile(*handles[i]);
      *handles[i] = saved[i];
    }
  }
  std::string logged_text() {
    std::fclose(log_file);
    log_file = nullptr;
    std::ifstream in(log_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string spaces(int n) { return std::string(n, ' '); }

  BITMAP* saved_draw_buffer = nullptr;
  DATAFILE* saved_world = nullptr;
  DATAFILE* saved_actors = nullptr;
  DATAFILE* saved_audio = nullptr;
  std::string log_path;
};

TEST_F(ZoneLoad, LogsEveryStepInOrder) {
  // The test clock stands still, so the measured load time is 0 ms.
  install_test_clock();
  load_zone();
  const std::string expected = "\n\n___________________\n\nLoading Zone. Please Wait..." + spaces(12) +
                               "\nOpening datafiles...\n"
                               "  Opening world0.dat..." + spaces(17) + "Success!\n" +
                               "  Opening actors.dat..." + spaces(17) + "Success!\n" +
                               "  Opening audio.dat..." + spaces(18) + "Success!\n" +
                               "\nPreparing music..." + spaces(22) +
                               "\nDefining tiles..."
                               "\nOptimizing Tiles. This may take a while..."
                               "\nInitializing gameplay..." + spaces(16) +
                               "Done!\n\nZone loaded in 0ms.\n\nEntering main game loop.";
  EXPECT_EQ(logged_text(), expected);
}

TEST_F(ZoneLoad, LeavesTheZoneReadyToRun) {
  tics = 321;
  pending_ticks = 4;
  runtics = 77;
  load_zone();
  EXPECT_EQ(std::memcmp(zone_map, initial_zone_map, sizeof initial_zone_map), 0);
  EXPECT_EQ(zone_map[194], 9);
  EXPECT_NE(world_data, nullptr);
  EXPECT_NE(actors_data, nullptr);
  EXPECT_NE(audio_data, nullptr);
  EXPECT_EQ(tile_count, 12);
  EXPECT_EQ(tiles[2].coll_top, 64);
  EXPECT_EQ(tiles[3].coll_bottom, 63);
  EXPECT_EQ(tiles[9].slope, 1);
  EXPECT_EQ(tiles[10].slope, 4);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->type, OBJ_WALKER);
  EXPECT_EQ(player->x, PX(200));
  EXPECT_EQ(player->y, PX(760));
  EXPECT_EQ(objects[1].type, OBJ_BLOB);
  EXPECT_EQ(objects[1].x, PX(800));
  EXPECT_EQ(objects[1].y, PX(1000));
  EXPECT_EQ(count_objects(), 2);
  EXPECT_EQ(camera_x, 0);
  EXPECT_EQ(camera_y, PX(520));
  EXPECT_EQ(game_state.load(), 1);
  EXPECT_EQ(tics.load(), 0);
  EXPECT_EQ(pending_ticks.load(), 0);
  EXPECT_EQ(runtics.load(), 77);
}

TEST_F(ZoneLoad, DrawsTheLoadingPictureCentredOnBlack) {
  load_zone();
  RLE_SPRITE* picture = static_cast<RLE_SPRITE*>(ui_data[UI_LOADING_PICTURE].dat);
  BITMAP* expected = create_bitmap(FRAME_W, FRAME_H);
  clear_to_color(expected, makecol(0, 0, 0));
  draw_rle_sprite(expected, picture, 320 - picture->w / 2, 240 - picture->h / 2);
  int differing = 0;
  for (int y = 0; y < FRAME_H; y++) {
    for (int x = 0; x < FRAME_W; x++) {
      if (getpixel(expected, x, y) != getpixel(draw_buffer, x, y)) differing++;
    }
  }
  EXPECT_EQ(differing, 0);
  destroy_bitmap(expected);
}

TEST_F(ZoneLoad, PreparedGameplayMatchesTheLoadedZone) {
  install_builtin_zone_map();
  prepare_zone_gameplay();
  EXPECT_EQ(tile_count, 12);
  EXPECT_EQ(player->x, PX(200));
  EXPECT_EQ(player->y, PX(760));
  EXPECT_EQ(count_objects(), 2);
  EXPECT_EQ(camera_y, PX(520));
  // Each trimmed picture box lies inside its tile, or is the empty box.
  for (int id = 0; id < 12; id++) {
    const TileDef& t = tiles[id];
    const bool empty = t.gfx_top == 255 && t.gfx_bottom == 0 && t.gfx_left == 255 && t.gfx_right == 0;
    if (empty) continue;
    EXPECT_LE(t.gfx_top, t.gfx_bottom) << id;
    EXPECT_LE(t.gfx_left, t.gfx_right) << id;
    EXPECT_LE(t.gfx_bottom, 127) << id;
    EXPECT_LE(t.gfx_right, 127) << id;
  }
}

TEST_F(ZoneLoad, UnloadLogsTheTickCounts) {
  tics = 600;
  runtics = 540;
  unload_zone();
  EXPECT_EQ(logged_text(), "\n\n___________________\n\nGame loop ended after 600 tics and 540 runtics.\n"
                           "Unloading Zone..." + spaces(23) + "Done!");
}

// ---------------------------------------------------------------------------
// Zones read from files made in Tiled.

// An 8 x 5 walled zone: tile 1 a plain block drawn opaque, tile 2 a lower
// half block; the player as a point, one blob as a rectangle (its centre is
// its spawn point), and water 500 pixels down.
const char* const SMALL_ZONE = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="8" height="5"
     tilewidth="128" tileheight="128" infinite="0">
 <properties><property name="water_level" type="int" value="500"/></properties>
 <tileset firstgid="1" name="t" tilewidth="128" tileheight="128" tilecount="3" columns="3">
  <tile id="1"><properties><property name="solid" type="bool" value="true"/>
   <property name="draw_mode" type="int" value="1"/></properties></tile>
  <tile id="2"><properties><property name="coll_top" type="int" value="64"/></properties></tile>
 </tileset>
 <layer id="1" name="tiles" width="8" height="5"><data encoding="csv">
2,2,2,2,2,2,2,2,
2,0,0,0,0,0,0,2,
2,0,0,0,0,0,0,2,
2,0,0,0,0,0,3,2,
2,2,2,2,2,2,2,2
</data></layer>
 <objectgroup id="2" name="things">
  <object id="1" name="player" x="300" y="400"><point/></object>
  <object id="2" type="blob" x="600" y="300" width="20" height="40"/>
 </objectgroup>
</map>
)";

class ZoneFileLoad : public ZoneLoad {
 protected:
  void SetUp() override {
    ZoneLoad::SetUp();
    folder = make_temp_dir("zone-file");
    write_zone(SMALL_ZONE);
  }
  void TearDown() override {
    reset_zone_loading();
    ZoneLoad::TearDown();
  }
  void write_zone(const std::string& text, const char* name = "zone.tmx") {
    std::ofstream(folder + "/" + name) << text;
    std::snprintf(zone_path, sizeof zone_path, "%s/%s", folder.c_str(), name);
  }
  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  std::string folder;
};

TEST_F(ZoneFileLoad, InstallsTheMapTilesObjectsAndWater) {
  load_zone();
  EXPECT_EQ(zone_columns, 8);
  EXPECT_EQ(zone_rows, 5);
  EXPECT_EQ(zone_cell(6, 3), 2);
  EXPECT_EQ(zone_cell(0, 0), 1);
  EXPECT_EQ(zone_cell(1, 1), 0);
  EXPECT_EQ(tile_count, 3);
  EXPECT_EQ(tiles[0].solid, 0);
  EXPECT_EQ(tiles[1].solid, 1);
  EXPECT_EQ(tiles[1].draw_mode, 1);
  EXPECT_EQ(tiles[2].coll_top, 64);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->x, PX(300));
  EXPECT_EQ(player->y, PX(400));
  EXPECT_EQ(count_objects(), 2);
  EXPECT_EQ(objects[1].type, OBJ_BLOB);
  EXPECT_EQ(objects[1].x, PX(610));
  EXPECT_EQ(objects[1].y, PX(320));
  EXPECT_EQ(zone_settings.water_level, PX(500));
  // Before the first tick: the zoom-in draws the zone's own water.
  EXPECT_EQ(water_level, PX(500));
  EXPECT_EQ(zone_settings.player_reset_x, PX(300));
  EXPECT_EQ(zone_settings.player_reset_y, PX(400));
  EXPECT_TRUE(zone_settings.open_edges);
  EXPECT_EQ(game_state.load(), 1);
  // One more step line, between the music and the tiles.
  const std::string log = logged_text();
  EXPECT_NE(log.find("\nPreparing music..." + spaces(22) + "\nReading zone " + zone_path + "...\nDefining tiles..."),
            std::string::npos)
      << log;
}

// A zone whose tileset names its own picture, own.png beside the map.
std::string with_own_picture(int width) {
  std::string text = SMALL_ZONE;
  const std::string from = R"(columns="3">)";
  text.replace(text.find(from), from.size(),
               R"(columns="3"><image source="own.png" width=")" + std::to_string(width) + R"(" height="128"/>)");
  return text;
}

TEST_F(ZoneFileLoad, AFileThatCannotBeUsedEndsTheBootNamingFileAndProblem) {
  ASSERT_EQ(mkfifo((folder + "/fifo.tmx").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder + "/own.png").c_str(), 0600), 0);
  std::ofstream(folder + "/text.png") << "not a picture";
  struct Case {
    const char* what;
    std::string text;  // the zone file's text; empty: the FIFO itself is the zone
    std::string message;
  } cases[] = {
      {"no player", replaced(SMALL_ZONE, R"(name="player")", R"(name="walker")"), "no player"},
      {"player outside", replaced(SMALL_ZONE, R"(x="300" y="400")", R"(x="300" y="-40")"),
       "the player object lies outside the map"},
      // The map is 8 x 5 cells: 1024 x 640 pixels, the far edges outside it.
      {"player on the right edge", replaced(SMALL_ZONE, R"(x="300" y="400")", R"(x="1024" y="400")"),
       "the player object lies outside the map"},
      {"player on the bottom edge", replaced(SMALL_ZONE, R"(x="300" y="400")", R"(x="300" y="640")"),
       "the player object lies outside the map"},
      {"blob centred on the right edge",
       replaced(SMALL_ZONE, R"(x="600" y="300" width="20" height="40")", R"(x="1014" y="300" width="20" height="40")"),
       "blob object 1 lies outside the map"},
      {"blob centred on the bottom edge",
       replaced(SMALL_ZONE, R"(x="600" y="300" width="20" height="40")", R"(x="600" y="620" width="20" height="40")"),
       "blob object 1 lies outside the map"},
      {"not XML", "<map", "XML"},
      {"player inside the left wall", replaced(SMALL_ZONE, R"(x="300" y="400")", R"(x="64" y="400")"),
       "the player object at 64, 400 lies inside the solid tile at column 0, row 2"},
      // The player's box is 30 wide: from x 142 it reaches into column 0.
      {"player touching the left wall", replaced(SMALL_ZONE, R"(x="300" y="400")", R"(x="142" y="400")"),
       "the player object at 142, 400 lies inside the solid tile at column 0, row 2"},
      {"blob in the floor", replaced(SMALL_ZONE, R"(x="600" y="300")", R"(x="600" y="500")"),
       "blob object 1 at 610, 520 lies inside the solid tile at column 3, row 4"},
      {"zone a FIFO", "", "fifo.tmx' is a FIFO, not a regular file"},
      {"picture a FIFO", with_own_picture(384), "own.png' is a FIFO, not a regular file"},
      {"picture not a PNG", replaced(with_own_picture(384), "own.png", "text.png"),
       "the tileset image '" + folder + "/text.png' is not a PNG file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text.empty()) {
      std::snprintf(zone_path, sizeof zone_path, "%s/fifo.tmx", folder.c_str());
    } else {
      write_zone(c.text);
    }
    const std::string pattern = std::string("Can't load the zone ") + zone_path + ": .*" + c.message;
    // A read that waits is stopped by the alarm, which fails the case.
    EXPECT_EXIT(alarm(10); log_to_stderr(); load_zone(), ::testing::ExitedWithCode(1), pattern);
  }
}

// Just clear of the wall: the player's box starts on column 1's edge.
TEST_F(ZoneFileLoad, ASpawnJustClearOfAWallIsPlayed) {
  write_zone(replaced(SMALL_ZONE, R"(x="300" y="400")", R"(x="143" y="400")"));
  load_zone();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->x, PX(143));
  EXPECT_EQ(player->y, PX(400));
}

// F5 onto a FIFO (the zone itself, or its picture) says why and keeps the
// zone, without waiting on the FIFO; the alarm fails a reload that waits.
TEST_F(ZoneFileLoad, ReloadRefusesAFifoWithoutWaiting) {
  load_zone();
  ASSERT_EQ(mkfifo((folder + "/fifo.tmx").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder + "/own.png").c_str(), 0600), 0);
  const std::string fifo = folder + "/fifo.tmx";
  EXPECT_EXIT(
      {
        alarm(10);
        log_to_stderr();
        std::snprintf(zone_path, sizeof zone_path, "%s", fifo.c_str());
        const bool zone_refused = !reload_zone();
        write_zone(with_own_picture(384));
        std::exit(zone_refused && !reload_zone() && zone_columns == 8 ? 7 : 0);
      },
      ::testing::ExitedWithCode(7),
      "fifo.tmx: '" + fifo + "' is a FIFO, not a regular file\nThe current zone stays.*own.png' is a FIFO");
}

TEST_F(ZoneFileLoad, ReloadReplacesASoundFileAndKeepsTheZoneOnABadOne) {
  load_zone();
  player->x = PX(900);
  water_level = -1;
  write_zone(replaced(SMALL_ZONE, "2,0,0,0,0,0,3,2", "2,2,0,0,0,0,3,2"));
  EXPECT_TRUE(reload_zone());
  EXPECT_EQ(zone_cell(1, 3), 1);
  EXPECT_EQ(water_level, PX(500));  // before the zoom-in draws its first frame
  EXPECT_EQ(player->x, PX(300));  // play starts afresh
  EXPECT_EQ(count_objects(), 2);
  EXPECT_EQ(tile_count, 3);  // the table was emptied before the definitions

  int8_t before[ZONE_MAP_CAPACITY];
  std::memcpy(before, zone_map, sizeof before);
  player->x = PX(900);
  write_zone("<map orientation=\"isometric\"");
  EXPECT_FALSE(reload_zone());
  EXPECT_EQ(std::memcmp(before, zone_map, sizeof before), 0);
  EXPECT_EQ(player->x, PX(900));
  EXPECT_EQ(zone_columns, 8);
  const std::string log = logged_text();
  EXPECT_NE(log.find("Failed!\n" + std::string(zone_path) + ": "), std::string::npos) << log;
  EXPECT_NE(log.find("The current zone stays."), std::string::npos) << log;
}

// F5 reloads after the frame; the ticks that piled up meanwhile are dropped,
// whether the reload worked or not, and not run at once in the new zone.
// Without a request the pending ticks are left alone.
TEST_F(ZoneFileLoad, AReloadOnRequestDropsTheTicksPendingMeanwhile) {
  load_zone();
  struct Case {
    const char* what;
    bool requested;
    std::string text;
    bool reloaded;
  } cases[] = {
      {"a sound file", true, replaced(SMALL_ZONE, "2,0,0,0,0,0,3,2", "2,2,0,0,0,0,3,2"), true},
      {"a bad file", true, "<map", false},
      {"no request", false, SMALL_ZONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_zone(c.text);
    player->x = PX(900);
    zone_reload_requested = c.requested;
    pending_ticks = 37;
    reload_zone_on_request(false);
    EXPECT_EQ(pending_ticks.load(), c.requested ? 0 : 37);
    EXPECT_FALSE(zone_reload_requested);
    EXPECT_EQ(player->x, c.reloaded ? PX(300) : PX(900));
  }
}

TEST_F(ZoneLoad, TheBuiltInZoneHasNoFileToReload) {
  load_zone();
  player->x = PX(900);
  EXPECT_FALSE(reload_zone());
  EXPECT_EQ(player->x, PX(900));
  EXPECT_NE(logged_text().find("\nF5: the built-in zone has no file to reload."), std::string::npos);
}

// A user's own tile picture: magenta and mostly transparent pixels become
// the strip's mask colour, the rest keeps its colour at the screen's depth,
// and the trim measures what is left.
TEST_F(ZoneFileLoad, AnOwnTilesetImageBecomesTheTileStrip) {
  BITMAP* picture = create_bitmap_ex(32, 384, 128);
  clear_to_color(picture, makeacol32(0, 0, 0, 0));                      // all transparent
  rectfill(picture, 128 + 10, 20, 128 + 99, 49, makeacol32(200, 30, 40, 255));   // opaque red
  rectfill(picture, 128 + 10, 50, 128 + 99, 59, makeacol32(255, 0, 255, 255));   // magenta
  rectfill(picture, 128 + 10, 60, 128 + 99, 69, makeacol32(10, 200, 10, 100));   // mostly transparent
  rectfill(picture, 256 + 5, 5, 256 + 6, 6, makeacol32(10, 20, 30, 200));        // opaque enough
  // In the first tile, the edges of the rules: alpha 127 and 128, a colour
  // one step from magenta.
  putpixel(picture, 5, 100, makeacol32(90, 80, 70, 127));
  putpixel(picture, 6, 100, makeacol32(90, 80, 70, 128));
  putpixel(picture, 7, 100, makeacol32(255, 1, 255, 255));
  ASSERT_EQ(save_png((folder + "/own.png").c_str(), picture, nullptr), 0);
  destroy_bitmap(picture);
  write_zone(replaced(SMALL_ZONE, R"(columns="3">)",
                      R"(columns="3"><image source="own.png" width="384" height="128"/>)"));
  load_zone();
  BITMAP* strip = zone_tile_strip();
  ASSERT_NE(strip, static_cast<BITMAP*>(world_data[WORLD_TILE_STRIP].dat));
  EXPECT_EQ(bitmap_color_depth(strip), get_color_depth());
  const int mask = bitmap_mask_color(strip);
  EXPECT_EQ(getpixel(strip, 128 + 50, 30), makecol(200, 30, 40));
  EXPECT_EQ(getpixel(strip, 128 + 50, 55), mask);
  EXPECT_EQ(getpixel(strip, 128 + 50, 65), mask);
  EXPECT_EQ(getpixel(strip, 0, 0), mask);
  EXPECT_EQ(getpixel(strip, 5, 100), mask);
  EXPECT_EQ(getpixel(strip, 6, 100), makecol(90, 80, 70));
  EXPECT_EQ(getpixel(strip, 7, 100), makecol(255, 1, 255));
  EXPECT_EQ(tiles[1].gfx_top, 20);
  EXPECT_EQ(tiles[1].gfx_bottom, 49);
  EXPECT_EQ(tiles[1].gfx_left, 10);
  EXPECT_EQ(tiles[1].gfx_right, 99);
  EXPECT_EQ(tiles[2].gfx_top, 5);
  EXPECT_EQ(tiles[2].gfx_right, 6);

  // A picture of another size than its tileset says stops the boot.
  write_zone(replaced(SMALL_ZONE, R"(columns="3">)",
                      R"(columns="4"><image source="own.png" width="512" height="128"/>)"));
  EXPECT_EXIT(log_to_stderr(); load_zone(), ::testing::ExitedWithCode(1),
              "own.png' is 384 x 128, not the 512 x 128 its tileset says");
}

// ---------------------------------------------------------------------------
// F5 at a tick boundary: a recording made with the ticks grouped into passes
// one way replays identically grouped another way.

constexpr int F5_RUN_TICKS = 200;
constexpr int F5_TICK = 62;  // the tick whose buffered key is F5 (counted from 1)

int f5_ticks_run;
bool f5_desync;

int f5_key_source() {
  const int k = f5_ticks_run + 1 == F5_TICK ? KEY_F5 << 8 : 0;
  input_tick.buffered_key = k;  // as the capture source keeps what it took
  return k;
}

void f5_record_read() {
  key[KEY_RIGHT] = f5_ticks_run < 150;
  input_capture_tick();
  read_controls();
}

void f5_record_tick() {
  logic_tick();
  record_tick(input_tick);
  f5_ticks_run++;
}

void f5_replay_read() {
  TickInput tick;
  if (!next_playback_tick(&tick)) return;
  input_play_tick(tick);
  read_controls();
}

void f5_replay_tick() {
  logic_tick();
  bool checked;
  if (!check_playback_digest(&checked)) f5_desync = true;
  f5_ticks_run++;
}

void f5_reload_after_frame() { reload_zone_on_request(false); }
void f5_no_rest(int) {}
void f5_no_wait() {}

// Runs passes of the given sizes (repeated) until F5_RUN_TICKS ticks ran.
void run_f5_passes(const LoopStages& stages, std::initializer_list<int> sizes) {
  f5_ticks_run = 0;
  while (f5_ticks_run < F5_RUN_TICKS) {
    for (int size : sizes) {
      if (f5_ticks_run >= F5_RUN_TICKS) break;
      pending_ticks = std::min(size, F5_RUN_TICKS - f5_ticks_run);
      run_loop_iteration(stages);
    }
  }
}

class ZoneReloadReplay : public ZoneFileLoad {
 protected:
  void start_zone() {
    const std::string path = zone_path;
    release_zone_datafiles();
    reset_engine_state();
    std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
    std::snprintf(zone_path, sizeof zone_path, "%s", path.c_str());
    ui_sound_player = [](int) {};
    std::srand(99);
    load_zone();
  }
  void TearDown() override {
    key[KEY_RIGHT] = 0;
    input_mode = INPUT_LIVE;
    buffered_key_source = take_buffered_key;
    discard_recording();
    ZoneFileLoad::TearDown();
  }
};

// The recorded game runs F5's tick in a pass of seven (a slow frame); the
// replays run one tick a pass (the timedemo) and nine.
TEST_F(ZoneReloadReplay, F5InAPassOfSeveralTicksReplaysInPassesOfAnySize) {
  const std::string rec = folder + "/f5.rec";
  char error[RECORDING_ERROR_SIZE] = "";
  start_zone();
  RecordingHeader header = {};
  std::snprintf(header.engine_version, sizeof header.engine_version, "%s", RECORDING_ENGINE_VERSION);
  ASSERT_TRUE(start_recording(rec.c_str(), header, error, sizeof error)) << error;
  input_mode = INPUT_CAPTURE;
  buffered_key_source = f5_key_source;
  const LoopStages record_stages = {f5_record_read, f5_record_tick, f5_reload_after_frame, f5_no_rest, f5_no_wait};
  // Passes of 1, 1, 2 and 7 ticks: ticks 59 to 65 form one pass around F5.
  run_f5_passes(record_stages, {1, 1, 2, 7});
  ASSERT_EQ(f5_ticks_run, F5_RUN_TICKS);
  EXPECT_NE(logged_text().find("Reloading zone..."), std::string::npos);
  const uint64_t recorded = simulation_digest();
  ASSERT_TRUE(finish_recording(error, sizeof error)) << error;
  key[KEY_RIGHT] = 0;
  buffered_key_source = take_buffered_key;

  const LoopStages replay_stages = {f5_replay_read, f5_replay_tick, f5_reload_after_frame, f5_no_rest, f5_no_wait};
  for (int pass : {1, 9}) {
    SCOPED_TRACE(pass);
    start_zone();
    ASSERT_TRUE(load_recording(rec.c_str(), error, sizeof error)) << error;
    input_mode = INPUT_PLAYBACK;
    EXPECT_TRUE(check_playback_start());
    f5_desync = false;
    run_f5_passes(replay_stages, {pass});
    EXPECT_FALSE(f5_desync);
    EXPECT_EQ(playback_ticks_played(), F5_RUN_TICKS);
    EXPECT_EQ(simulation_digest(), recorded);
    input_mode = INPUT_LIVE;
  }
}

// ---------------------------------------------------------------------------
// Layers, tilesets and animated tiles of a zone file, as drawn.

// Two tilesets with plain-coloured squares: a.png holds red (local 1) and
// green (local 2, animated: green 100 ms, red 50 ms); b.png blue (local 0)
// and yellow on its top half only (local 1). Layers bottom to top: "back"
// (blue, moved by 16, 8), the collision layer, the objects, "front" (yellow
// at half opacity), "ghost" (hidden).
const char* const LAYERED_ZONE = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" width="8" height="5" tilewidth="128" tileheight="128" infinite="0">
 <tileset firstgid="1" name="a" tilewidth="128" tileheight="128" tilecount="3" columns="3">
  <image source="a.png" width="384" height="128"/>
  <tile id="2"><properties><property name="solid" type="bool" value="false"/></properties>
   <animation><frame tileid="2" duration="100"/><frame tileid="1" duration="50"/></animation></tile>
 </tileset>
 <tileset firstgid="4" name="b" tilewidth="128" tileheight="128" tilecount="2" columns="2">
  <image source="b.png" width="256" height="128"/>
 </tileset>
 <layer id="1" name="back" width="8" height="5" offsetx="16" offsety="8"><data encoding="csv">
0,0,0,0,0,0,0,0,
0,4,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0
</data></layer>
 <layer id="2" name="tiles" width="8" height="5"><data encoding="csv">
0,0,0,0,0,0,0,0,
0,0,0,2,3,0,0,0,
0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,
2,2,2,2,2,2,2,2
</data></layer>
 <objectgroup id="3" name="things"><object id="1" name="player" x="300" y="400"><point/></object></objectgroup>
 <layer id="4" name="front" width="8" height="5" opacity="0.5"><data encoding="csv">
0,0,0,0,0,0,0,0,
0,0,0,5,0,0,0,0,
0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0
</data></layer>
 <layer id="5" name="ghost" width="8" height="5" visible="0"><data encoding="csv">
0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,
2,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0,
0,0,0,0,0,0,0,0
</data></layer>
</map>
)";

class ZoneFileLayers : public ZoneFileLoad {
 protected:
  void SetUp() override {
    ZoneFileLoad::SetUp();
    red = makecol(255, 0, 0);
    green = makecol(0, 255, 0);
    blue = makecol(0, 0, 255);
    write_strip("a.png", {makeacol32(0, 0, 0, 0), makeacol32(255, 0, 0, 255), makeacol32(0, 255, 0, 255)});
    write_strip("b.png", {makeacol32(0, 0, 255, 255), makeacol32(255, 255, 0, 255)});
    write_zone(LAYERED_ZONE);
    frame = create_bitmap(FRAME_W, FRAME_H);
    sky = create_bitmap(FRAME_W, FRAME_H);
  }
  void TearDown() override {
    destroy_bitmap(frame);
    destroy_bitmap(sky);
    ZoneFileLoad::TearDown();
  }
  // A strip of plain squares; the last square of b.png is opaque only on
  // its top half.
  void write_strip(const char* name, const std::vector<int>& colours) {
    BITMAP* picture = create_bitmap_ex(32, 128 * static_cast<int>(colours.size()), 128);
    for (size_t i = 0; i < colours.size(); i++)
      rectfill(picture, static_cast<int>(i) * 128, 0, static_cast<int>(i) * 128 + 127, 127, colours[i]);
    if (std::strcmp(name, "b.png") == 0) rectfill(picture, 128, 64, 255, 127, makeacol32(0, 0, 0, 0));
    ASSERT_EQ(save_png((folder + "/" + name).c_str(), picture, nullptr), 0);
    destroy_bitmap(picture);
  }
  // The world at the camera (pixels), without objects.
  void draw_at(int camera_x_px, int camera_y_px) {
    reset_object_table();
    render_world(frame, PX(camera_x_px), PX(camera_y_px), EFFECT_NONE, nullptr);
    draw_background_layer(sky, PX(camera_x_px), PX(camera_y_px));
  }
  BITMAP* frame = nullptr;
  BITMAP* sky = nullptr;
  int red = 0, green = 0, blue = 0;
};

TEST_F(ZoneFileLayers, SceneryLayersDrawInTiledsOrderWithOffsetsOpacityAndHiddenLayersLeftOut) {
  load_zone();
  // Ids run on from one tileset to the next: gid 4 (b's first) is id 3.
  EXPECT_EQ(tile_count, 5);
  EXPECT_EQ(zone_cell(3, 1), 1);
  EXPECT_EQ(zone_cell(4, 1), 2);
  ASSERT_EQ(zone_layer_count, 5);
  const uint8_t kinds[] = {ZONE_LAYER_SCENERY, ZONE_LAYER_COLLISION, ZONE_LAYER_OBJECTS, ZONE_LAYER_SCENERY,
                           ZONE_LAYER_SCENERY};
  for (int i = 0; i < 5; i++) EXPECT_EQ(zone_layers[i].kind, kinds[i]) << i;
  draw_at(0, 0);
  // "back": blue from (144, 136) to (271, 263); the sky just before it.
  EXPECT_EQ(getpixel(frame, 144, 136), blue);
  EXPECT_EQ(getpixel(frame, 271, 263), blue);
  EXPECT_EQ(getpixel(frame, 143, 200), getpixel(sky, 143, 200));
  EXPECT_EQ(getpixel(frame, 200, 135), getpixel(sky, 200, 135));
  // "front" at half opacity: yellow over the red collision tile on the top
  // half of the cell, plain red below.
  const int blended = getpixel(frame, 3 * 128 + 64, 128 + 20);
  EXPECT_EQ(getr(blended), 255);
  EXPECT_NEAR(getg(blended), 128, 2);
  EXPECT_EQ(getb(blended), 0);
  EXPECT_EQ(getpixel(frame, 3 * 128 + 64, 128 + 100), red);
  // "ghost" is hidden: the sky at its cell.
  EXPECT_EQ(getpixel(frame, 64, 2 * 128 + 64), getpixel(sky, 64, 2 * 128 + 64));
  // Seen from elsewhere, the offset layer moves with the map.
  draw_at(100, 50);
  EXPECT_EQ(getpixel(frame, 44, 86), blue);
  EXPECT_EQ(getpixel(frame, 43, 86), getpixel(sky, 43, 86));
}

// Green for 100 ms (ticks 0..5), red for 50 ms (ticks 6..8), then round
// again; the clock is the running ticks, which stand still in a pause.
TEST_F(ZoneFileLayers, AnimatedTilesFollowTheRunningTicksAndStandStillInAPause) {
  load_zone();
  EXPECT_EQ(tiles[2].solid, 0);  // the animated tile keeps its own collision
  EXPECT_EQ(tiles[1].solid, 1);
  struct Step {
    int ticks;        // 60 Hz timer ticks before the frame
    int8_t state;     // the game state during them
    int shown;        // the colour the animated cell shows after them
    int runtics_now;  // the running clock then
  };
  const Step steps[] = {
      {0, GAME_RUNNING, green, 0}, {5, GAME_RUNNING, green, 5}, {1, GAME_RUNNING, red, 6},
      {30, GAME_PAUSED, red, 6},   {2, GAME_RUNNING, red, 8},   {1, GAME_RUNNING, green, 9},
      {6, GAME_RUNNING, red, 15},
  };
  for (const Step& step : steps) {
    game_state = step.state;
    for (int i = 0; i < step.ticks; i++) tick_60hz();
    SCOPED_TRACE(step.runtics_now);
    EXPECT_EQ(runtics.load(), step.runtics_now);
    draw_at(0, 0);
    EXPECT_EQ(getpixel(frame, 4 * 128 + 64, 128 + 64), step.shown);
  }
}

// An image layer moved by parallax, placed at hand-computed spots: x is
// 100 + trunc(0.5 * (camera x + 320 - 200)) - camera x, y is
// 100 + trunc(0.75 * (camera y + 240 + 40)) - camera y. A second image layer
// repeats across the whole width. The image layers take the sky's place.
TEST_F(ZoneFileLayers, ImageLayersArePlacedByParallaxAndRepeatInsteadOfTheSky) {
  BITMAP* hill = create_bitmap_ex(32, 64, 32);
  clear_to_color(hill, makeacol32(255, 255, 255, 255));
  ASSERT_EQ(save_png((folder + "/hill.png").c_str(), hill, nullptr), 0);
  destroy_bitmap(hill);
  std::string text = replaced(LAYERED_ZONE, R"(infinite="0">)", R"(infinite="0" parallaxoriginx="200" parallaxoriginy="-40">)");
  text = replaced(text, R"( <layer id="1" name="back")",
                  R"( <imagelayer id="8" name="hills" offsetx="100" offsety="100" parallaxx="0.5" parallaxy="0.25">)"
                  R"(<image source="hill.png" width="64" height="32"/></imagelayer>)"
                  R"(<imagelayer id="9" name="band" offsetx="10" offsety="420" repeatx="1">)"
                  R"(<image source="hill.png" width="64" height="32"/></imagelayer>)"
                  "\n" R"( <layer id="1" name="back")");
  write_zone(text);
  load_zone();
  const int white = makecol(255, 255, 255);
  const int black = makecol(0, 0, 0);
  struct Case {
    int camera_x, camera_y;
    int x, y;  // the picture's top-left corner on the frame
  } cases[] = {{0, 0, 160, 310}, {300, 100, 10, 285}, {401, 7, -41, 308}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera_x);
    draw_at(c.camera_x, c.camera_y);
    const int left = c.x < 0 ? 0 : c.x;
    EXPECT_EQ(getpixel(frame, left, c.y), white);
    EXPECT_EQ(getpixel(frame, c.x + 63, c.y + 31), white);
    EXPECT_EQ(getpixel(frame, c.x + 64, c.y + 31), black);
    EXPECT_EQ(getpixel(frame, left, c.y + 32), black);
    if (c.x > 0) {
      EXPECT_EQ(getpixel(frame, c.x - 1, c.y), black);
    }
    EXPECT_EQ(getpixel(frame, left, c.y - 1), black);
    // The repeated band covers the whole width at its row.
    const int band_y = 420 - c.camera_y;
    EXPECT_EQ(getpixel(frame, 0, band_y), white);
    EXPECT_EQ(getpixel(frame, FRAME_W - 1, band_y), white);
    EXPECT_EQ(getpixel(frame, 0, band_y + 32), black);
  }
}

// A zone file's masked tiles and pictures are drawn faster (a plain copy
// when a picture has no transparent pixel, its RLE sprite when it has some)
// and must give the masked blit's pixels exactly, clipped or not.
TEST_F(ZoneFileLayers, FastTileDrawingGivesTheMaskedBlitsPixels) {
  // b.png's second square: yellow with holes in a checker of 8 pixels.
  BITMAP* picture = create_bitmap_ex(32, 256, 128);
  rectfill(picture, 0, 0, 127, 127, makeacol32(0, 0, 255, 255));
  for (int y = 0; y < 128; y++)
    for (int x = 128; x < 256; x++)
      putpixel(picture, x, y, (x / 8 + y / 8) % 2 ? makeacol32(255, 255, 0, 255) : makeacol32(0, 0, 0, 0));
  ASSERT_EQ(save_png((folder + "/b.png").c_str(), picture, nullptr), 0);
  destroy_bitmap(picture);
  load_zone();
  EXPECT_TRUE(tile_picture_opaque(1));   // red, the whole square
  EXPECT_FALSE(tile_picture_opaque(4));  // the holes
  ASSERT_NE(tile_rle_sprite(4), nullptr);
  EXPECT_EQ(tile_rle_sprite(1), nullptr);
  BITMAP* masked = create_bitmap(FRAME_W, FRAME_H);
  BITMAP* fast = create_bitmap(FRAME_W, FRAME_H);
  const int spots[][2] = {{10, 10}, {-50, -30}, {600, 400}, {-127, 479}};
  for (int id = 1; id < tile_count; id++) {
    BITMAP* sprite = tile_sprite(id);
    if (!sprite) continue;
    for (const auto& spot : spots) {
      SCOPED_TRACE(testing::Message() << "id " << id << " at " << spot[0] << ", " << spot[1]);
      clear_to_color(masked, makecol(12, 34, 56));
      clear_to_color(fast, makecol(12, 34, 56));
      masked_blit(sprite, masked, 0, 0, spot[0], spot[1], sprite->w, sprite->h);
      if (tile_picture_opaque(id)) {
        blit(sprite, fast, 0, 0, spot[0], spot[1], sprite->w, sprite->h);
      } else {
        draw_rle_sprite(fast, tile_rle_sprite(id), spot[0], spot[1]);
      }
      EXPECT_EQ(differing_bytes(masked, fast), 0);
    }
  }
  destroy_bitmap(masked);
  destroy_bitmap(fast);
}

// The black under image layers is left out only when an opaque picture
// covers the whole frame: whatever the frame held before never shows, with
// a covering sky (repeated both ways, or larger than the frame and placed
// over it) or with one that leaves a gap.
TEST_F(ZoneFileLayers, NothingOfTheLastFrameShowsWhenTheBlackUnderTheSkyIsLeftOut) {
  BITMAP* sky_picture = create_bitmap_ex(32, 700, 500);
  clear_to_color(sky_picture, makeacol32(20, 40, 200, 255));
  ASSERT_EQ(save_png((folder + "/sky.png").c_str(), sky_picture, nullptr), 0);
  destroy_bitmap(sky_picture);
  struct Case {
    const char* attributes;
    int camera_x, camera_y;
  } cases[] = {
      {R"(repeatx="1" repeaty="1" offsetx="37" offsety="-11")", 123, 45},
      {R"(offsetx="-30" offsety="-10")", 0, 0},     // covers: 700 x 500 from (-30, -10)
      {R"(offsetx="-30" offsety="-10")", 100, 0},   // a gap on the right
      {R"(repeatx="1" offsety="5")", 0, 0},         // a gap above
      {R"(repeaty="1" opacity="0.5")", 0, 0},       // translucent: the black shows through
  };
  const int stale = makecol(255, 0, 255);
  load_zone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    write_zone(replaced(LAYERED_ZONE, R"( <layer id="1" name="back")",
                        std::string(R"( <imagelayer id="8" name="sky" )") + c.attributes +
                            R"(><image source="sky.png" width="700" height="500"/></imagelayer>)" "\n" +
                            R"( <layer id="1" name="back")"));
    ASSERT_TRUE(reload_zone());
    clear_to_color(frame, stale);
    draw_at(c.camera_x, c.camera_y);
    int stale_pixels = 0;
    for (int y = 0; y < FRAME_H; y++)
      for (int x = 0; x < FRAME_W; x++) stale_pixels += getpixel(frame, x, y) == stale;
    EXPECT_EQ(stale_pixels, 0);
  }
}

}  // namespace
