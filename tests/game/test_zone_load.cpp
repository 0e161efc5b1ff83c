// Loading the demonstration zone and logging its end.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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
    // The zone opened its own copies of the three datafiles: back to the
    // shared test media.
    DATAFILE** handles[] = {&world_data, &actors_data, &audio_data};
    DATAFILE* saved[] = {saved_world, saved_actors, saved_audio};
    for (int i = 0; i < 3; i++) {
      if (*handles[i] != saved[i]) unload_datafile(*handles[i]);
      *handles[i] = saved[i];
    }
    destroy_bitmap(draw_buffer);
    draw_buffer = saved_draw_buffer;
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
  load_zone();
  // No timer runs in the tests, so the measured load time is 0 ms.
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

}  // namespace
