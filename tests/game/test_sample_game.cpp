// The sample game (games/brook, built into the data folder's games/brook)
// played headless from its start to its finish: a steering script plays it
// as a player would (walk, jump over steps, shoot, ride the platform, use
// the doors, swim, take the key) and records it; the stored golden
// recording of that play-through replays to the finish with every recorded
// digest. The script records the golden file again when
// PELLIX_RECORD_SAMPLE_GAME names where to write it
// (scripts/record-golden.sh).
#include <allegro.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "core/config.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "display/screenshot.h"
#include "game/world_game.h"
#include "game/zone_load.h"
#include "input/input.h"
#include "input/input_source.h"
#include "input/recording.h"
#include "log/log.h"
#include "objects/objects.h"
#include "progress/progress.h"
#include "scripting/scripting.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/game_run.h"
#include "support/headless_play.h"
#include "support/test_support.h"
#include "world/zone.h"

namespace {

// The zone setting of `pellix --game brook` in a run folder, whose data/
// is the test data folder here: the recording keeps it and the paths of the
// files the game read, so it replays in any folder laid out so (./play.sh's
// run folder, for one).
const char* const SAMPLE_ZONE = "data/games/brook/brook.world";
const std::string SAMPLE_RECORDING = std::string(PELLIX_SOURCE_DIR) + "/tests/data/brook.rec";
constexpr uint32_t SAMPLE_SEED = 2612;
// Far more than the play-through needs: a script that stops making progress
// fails instead of running on.
constexpr int SAMPLE_TICK_LIMIT = 60 * 60 * 5;
// The summary stays on screen this long at the end of the recording.
constexpr int SAMPLE_SUMMARY_TICKS = 90;

class SampleGame : public ::testing::Test, protected RenderFixture {
 protected:
  void SetUp() override {
    reset_engine_state();
    start_rendering(32);
    std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
    run.enter("sample-game");
    run_dir = run.run_dir();
    const std::string data = test_data_dir();
    ASSERT_EQ(symlink(data.substr(0, data.size() - 1).c_str(), "data"), 0);
  }
  void TearDown() override {
    reset_zone_loading();
    game_saves_enabled = true;
    input_mode = INPUT_LIVE;
    buffered_key_source = take_buffered_key;
    run.leave();
    stop_rendering();
    reset_engine_state();
  }
  // As a recorded or replayed run of the game starts it: seeded as the boot
  // seeds, no save read or written, the world's first map loaded.
  void start_game(uint32_t seed) {
    reset_zone_loading();
    run.give_back_datafiles();
    game_saves_enabled = false;
    start_headless_game(seed, SAMPLE_ZONE);
  }

  // As the game starts a replay of the loaded recording: its zone setting,
  // its files checked, then the zone loaded.
  void replay_start(uint32_t seed) {
    RecordingGame game;
    ASSERT_TRUE(loaded_recording_game(&game));
    EXPECT_STREQ(game.zone, SAMPLE_ZONE);
    reset_zone_loading();
    run.give_back_datafiles();
    game_saves_enabled = false;
    char error[RECORDING_ERROR_SIZE];
    EXPECT_TRUE(check_recorded_files(error, sizeof error)) << error;
    EXPECT_GE(loaded_recording_file_count(), 10) << "the world, maps, templates, tileset, pictures, scripts, sounds";
    start_headless_game(seed, game.zone);
  }

  GameRunFolder run;
  std::string run_dir;
};

std::string map_name() {
  const std::string path = game_map_path(current_game_map());
  return path.substr(path.rfind('/') + 1);
}

// The one object of a scripted type in the zone, or null.
GameObject* find_scripted(const char* type) {
  for (GameObject& obj : objects) {
    if (obj.active == SLOT_FREE || obj.type < OBJ_BUILTIN_COUNT) continue;
    const char* name = script_type_name(obj.type);
    if (name && std::strcmp(name, type) == 0) return &obj;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The steering script: what a player of the game does, decided each tick
// from what the player sees. Each leg walks to a place of one map and then
// does its deed there (press Up at a door, wait for the platform).

enum LegDeed { DEED_NONE, DEED_DOOR, DEED_BOARD_PLATFORM, DEED_RIDE_PLATFORM };

struct Leg {
  const char* map;
  int target_x;  // pixels: where to walk in the map
  LegDeed deed;
};

const Leg SAMPLE_ROUTE[] = {
    {"meadow.tmx", 5000, DEED_NONE},             // east, across the edge into the ridge
    {"ridge.tmx", 740, DEED_BOARD_PLATFORM},     // to the chasm's brink; step on the platform
    {"ridge.tmx", 0, DEED_RIDE_PLATFORM},        // ride it to the far side
    {"ridge.tmx", 2304, DEED_DOOR},              // the cave's door
    {"cave.tmx", 2816, DEED_DOOR},               // through the water, the key, the gate; the way out
    {"summit.tmx", 2400, DEED_NONE},             // up the steps to the finish
};
constexpr int SAMPLE_LEGS = static_cast<int>(sizeof SAMPLE_ROUTE / sizeof SAMPLE_ROUTE[0]);

struct Steering {
  int leg = 0;
  int tick = 0;
  bool jump_was_down = false;
  bool up_was_down = false;
};

void release_keys() {
  for (int k : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_SPACE, KEY_X}) key[k] = 0;
}

// Walks toward x, slowing down near it (pressing the other way brakes, on
// the ground or on a platform alike), at most top_px pixels a tick; a wall
// in the way is jumped (a new press each time).
void walk_toward(Steering* s, int x, int top_px) {
  const int64_t top = static_cast<int64_t>(top_px) << 16;
  const int64_t distance = static_cast<int64_t>(x) - (player->x >> 16);
  const int64_t wanted = std::max(-top, std::min(top, distance * 65536 / 12));
  const int64_t slack = 0x4000;
  const bool right = player->vx < wanted - slack, left = player->vx > wanted + slack;
  key[KEY_RIGHT] = right;
  key[KEY_LEFT] = left;
  const bool blocked = (distance > 0 && (player->contacts & MOVE_HIT_RIGHT)) ||
                       (distance < 0 && (player->contacts & MOVE_HIT_LEFT));
  key[KEY_SPACE] = blocked && !s->jump_was_down;
}

bool near(int x) { return std::abs((player->x >> 16) - x) <= 8 && std::abs(player->vx) < 0x10000; }

// Sets the keys of this tick; advances the legs as their goals are met.
void steer(Steering* s) {
  release_keys();
  if (s->leg >= SAMPLE_LEGS) return;
  const Leg& leg = SAMPLE_ROUTE[s->leg];
  if (map_name() != leg.map) {
    // The map changed under the leg: the next leg belongs to it.
    if (s->leg + 1 < SAMPLE_LEGS && map_name() == SAMPLE_ROUTE[s->leg + 1].map) s->leg++;
    return;
  }
  // A shot every 20 ticks clears the beetles ahead.
  key[KEY_X] = s->tick % 20 == 0;
  const GameObject* platform = find_scripted("platform");
  switch (leg.deed) {
    case DEED_BOARD_PLATFORM:
      walk_toward(s, leg.target_x, 10);
      // Its near end coming to the brink: step on.
      if (near(leg.target_x) && platform && (platform->x >> 16) <= 880 && platform->vx < 0) s->leg++;
      break;
    case DEED_RIDE_PLATFORM:
      if (!platform) break;
      if ((player->y >> 16) > 760) {
        s->leg--;  // missed it: back to the brink (after the fall's reset)
      } else if ((platform->x >> 16) >= 1440 && (player->y >> 16) < 720) {
        // At the far side: jump off onto it.
        key[KEY_SPACE] = !s->jump_was_down;
        key[KEY_RIGHT] = 1;
        s->leg++;
      } else {
        walk_toward(s, platform->x >> 16, 6);
      }
      break;
    case DEED_DOOR:
      if (!near(leg.target_x)) {
        walk_toward(s, leg.target_x, 10);
      } else {
        key[KEY_UP] = !s->up_was_down;
      }
      break;
    case DEED_NONE:
      walk_toward(s, leg.target_x, 10);
      break;
  }
}

// Plays the route with the capture source, recording every tick, until the
// finish has shown its summary a while. Returns the ticks played.
int play_route(const char* recording_path, uint32_t seed) {
  char error[RECORDING_ERROR_SIZE] = "";
  RecordingHeader header = {};
  std::snprintf(header.engine_version, sizeof header.engine_version, "%s", RECORDING_ENGINE_VERSION);
  header.seed = seed;
  header.limit_fps = static_cast<uint8_t>(limit_fps);
  header.use_vsync = static_cast<uint8_t>(use_vsync);
  const RecordingGame game = {zone_path, nullptr, 0};
  EXPECT_TRUE(start_recording(recording_path, header, error, sizeof error, &game)) << error;
  input_mode = INPUT_CAPTURE;
  Steering s;
  int finished_at = -1;
  for (s.tick = 0; s.tick < SAMPLE_TICK_LIMIT; s.tick++) {
    if (finished_at >= 0 && s.tick - finished_at >= SAMPLE_SUMMARY_TICKS) break;
    if (finished_at < 0) steer(&s); else release_keys();
    input_capture_tick();
    read_controls();
    logic_tick();
    record_tick(input_tick);
    if (game_state > 0) runtics.fetch_add(1);
    s.jump_was_down = key[KEY_SPACE];
    s.up_was_down = key[KEY_UP];
    reload_zone_on_request(false);
    if (finished_at < 0 && game_finished()) finished_at = s.tick;
  }
  release_keys();
  input_mode = INPUT_LIVE;
  EXPECT_TRUE(finish_recording(error, sizeof error)) << error;
  EXPECT_GE(finished_at, 0) << "the route stopped in " << map_name() << " at leg " << s.leg << ", player at "
                            << (player->x >> 16) << ", " << (player->y >> 16);
  return s.tick;
}

// Replays the loaded recording as the game does, zone changes included;
// after_tick, when given, runs after each tick (before the zone change it
// asked for). Returns -1 when every digest matched, else the tick of the
// first difference.
int replay_game(void (*after_tick)(int tick) = nullptr) {
  rewind_playback();
  if (!check_playback_start()) return 0;
  input_mode = INPUT_PLAYBACK;
  int desync = -1;
  bool checked;
  TickInput tick;
  while (desync < 0 && next_playback_tick(&tick)) {
    input_play_tick(tick);
    read_controls();
    logic_tick();
    if (!check_playback_digest(&checked)) desync = playback_ticks_played();
    if (after_tick) after_tick(playback_ticks_played());
    reload_zone_on_request(false);
  }
  input_mode = INPUT_LIVE;
  return desync;
}

TEST_F(SampleGame, TheScriptedPlayThroughReachesTheFinishAndReplaysAlike) {
  start_game(SAMPLE_SEED);
  ASSERT_TRUE(game_in_play());
  EXPECT_EQ(game_map_count(), 4);
  const std::string path = run_dir + "/brook.rec";
  const int ticks = play_route(path.c_str(), SAMPLE_SEED);
  ASSERT_TRUE(game_finished());
  EXPECT_EQ(map_name(), "summit.tmx");
  EXPECT_GT(game_progress().counters[find_progress_kind("coin")], 0);
  EXPECT_GT(game_progress().counters[find_progress_kind("gem")], 0);
  std::printf("\nplay-through: %d ticks, finished in %u ticks\n", ticks, game_progress().play_ticks);
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(load_recording(path.c_str(), error, sizeof error)) << error;
  replay_start(SAMPLE_SEED);
  EXPECT_EQ(replay_game(), -1);
  EXPECT_TRUE(game_finished());
  if (const char* keep = std::getenv("PELLIX_RECORD_SAMPLE_GAME")) {
    FILE* in = std::fopen(path.c_str(), "rb");
    FILE* out = std::fopen(keep, "wb");
    ASSERT_TRUE(in && out) << keep;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
    std::fclose(in);
    EXPECT_EQ(std::fclose(out), 0) << keep;
  }
}

// The stored play-through guards every feature the game uses: its maps,
// layers and tiles, the scripted types, the doors, edge, checkpoints, items
// and finish. When a change to any of them is meant, record it again
// (scripts/record-golden.sh).
// A frame of the game every half second: drawing every zone (its layers,
// animated tiles and scripted objects) changes nothing the digests see.
// With PELLIX_SAMPLE_PICTURES set to a folder, the frames at the ticks that
// PELLIX_SAMPLE_PICTURES_AT names ("meadow:240,cave:1410") are saved there
// as NAME.png (the README's pictures).
void compose_and_keep_frames(int tick) {
  // The main loop's tick count, which the logo's fade follows.
  tics = tick;
  if (tick % 30 != 0) return;
  compose_frame();
  const char* wanted = std::getenv("PELLIX_SAMPLE_PICTURES_AT");
  const char* folder = std::getenv("PELLIX_SAMPLE_PICTURES");
  if (!wanted || !folder) return;
  char name[64];
  int at = 0, used = 0;
  for (const char* p = wanted; std::sscanf(p, "%63[^:]:%d%n", name, &at, &used) == 2; p += used + (p[used] == ',')) {
    if (at != tick) continue;
    // The game's own screenshot (F12), renamed after the zone.
    char shot[512], error[256];
    ASSERT_TRUE(save_screenshot(draw_buffer, folder, shot, sizeof shot, error, sizeof error)) << error;
    const std::string path = std::string(folder) + "/" + name + ".png";
    EXPECT_EQ(std::rename(shot, path.c_str()), 0) << path;
  }
}

TEST_F(SampleGame, TheGoldenPlayThroughReplaysToTheFinish) {
  char error[RECORDING_ERROR_SIZE] = "";
  ASSERT_TRUE(load_recording(SAMPLE_RECORDING.c_str(), error, sizeof error)) << SAMPLE_RECORDING << ": " << error;
  EXPECT_GE(loaded_recording_ticks(), 60 * 20) << "the whole game, start to finish";
  replay_start(loaded_recording_header().seed);
  EXPECT_EQ(replay_game(compose_and_keep_frames), -1);
  EXPECT_TRUE(game_finished());
  EXPECT_EQ(map_name(), "summit.tmx");
  std::fflush(log_file);
  FILE* log = std::fopen((run_dir + "/log.txt").c_str(), "rb");
  ASSERT_NE(log, nullptr);
  std::string text(1 << 16, '\0');
  text.resize(std::fread(&text[0], 1, text.size(), log));
  std::fclose(log);
  for (const char* line : {"Checkpoint meadow reached.", "Checkpoint ridge reached.", "Collected gem: 1 of 6.",
                           "The gate opens.", "Checkpoint summit reached.", "Finished in "})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
