// One hour of play (216,000 ticks of 1/60 s) from the loaded zone, through the
// real controls reading and logic tick: scripted random walking, jumping and
// firing, R now and then, the spray held in bursts, the effect keys, and the
// object table flooded to its limit and drained again, with a frame composed
// into memory bitmaps every few hundred ticks. Checked after every tick:
//   - the table never holds more than 4,095 objects (the last slot stays free);
//   - the player at rest is never inside a tile;
//   - the blob's colours follow the runtics clock, also after runtics * rate
//     has wrapped past 2^31 (from tick 28,634 for the alpha pulse) and after
//     the 32,768-tick mark.
// The sanitized build runs the same hour and fails on any report.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/boot.h"
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "input/input.h"
#include "input/input_test_hooks.h"
#include "objects/objects.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/test_support.h"
#include "game/zone_load.h"
#include "world/zone.h"

namespace {

constexpr int SOAK_TICKS = 216000;
constexpr int FRAME_EVERY = 400;
constexpr int FLOOD_EVERY = 30000;
constexpr int OBJECT_LIMIT = MAX_OBJECTS - 1;
constexpr int RUNTICS_MARK = 32768;

// The script's own generator, so that its choices do not depend on how often
// the engine draws from rand().
struct ScriptRandom {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
};

// What the player does for a stretch of ticks.
struct Segment {
  int ticks_left = 0;
  int direction_key = 0;  // KEY_LEFT, KEY_RIGHT or 0
  int vertical_key = 0;   // KEY_UP, KEY_DOWN or 0
  int jump_period = 0;    // 0: no jumping
  int fire_period = 0;    // 0: no firing
  bool spray = false;
  int reset_ticks = 0;    // R held for the first ticks
  int effect_key = 0;     // KEY_C, KEY_V, KEY_B, KEY_N or 0
};

Segment next_segment(ScriptRandom& r) {
  static const int EFFECT_KEYS[] = {KEY_C, KEY_V, KEY_B, KEY_N};
  Segment s;
  s.ticks_left = 20 + r.below(220);
  int direction = r.below(10);
  s.direction_key = direction < 4 ? KEY_LEFT : direction < 8 ? KEY_RIGHT : 0;
  if (r.chance(10)) s.vertical_key = r.chance(50) ? KEY_UP : KEY_DOWN;
  if (r.chance(60)) s.jump_period = 8 + r.below(50);
  if (r.chance(50)) s.fire_period = 3 + r.below(40);
  s.spray = r.chance(12);
  if (r.chance(6)) s.reset_ticks = 1 + r.below(3);
  if (r.chance(10)) s.effect_key = EFFECT_KEYS[r.below(4)];
  return s;
}

// Held for the first half of each period: a press and a release per period.
bool in_first_half(int tick, int period) { return period > 0 && tick % period < (period + 1) / 2; }

void press_segment_keys(const Segment& s, int tick) {
  release_all_keys();
  if (s.direction_key) key[s.direction_key] = 1;
  if (s.vertical_key) key[s.vertical_key] = 1;
  key[KEY_SPACE] = in_first_half(tick, s.jump_period);
  key[KEY_X] = in_first_half(tick, s.fire_period);
  key[KEY_Z] = s.spray;
  key[KEY_R] = s.reset_ticks > 0;
  if (s.effect_key) key[s.effect_key] = 1;
}

// The spray alone tops out near 960 sparks (4 a tick that live 240 ticks), so
// the table is filled to its limit directly, with sparks that die over the
// next ten seconds.
void flood_object_table(ScriptRandom& r) {
  while (GameObject* spark = spawn_object(OBJ_SPARK, player->x, player->y)) {
    spark->vx = (r.below(9) - 4) * FIX_ONE;
    spark->vy = -r.below(6) * FIX_ONE;
    spark->lifetime = 60 + r.below(540);
  }
}

// 128 + fixsin(runtics * rate) * 127 / 65536. The product wraps at 2^32 like
// a 32-bit register; a whole turn is 2^24, which divides 2^32, so the wrapped
// angle points where the exact product taken modulo one turn points.
int expected_pulse(int clock, int64_t rate) {
  const int64_t angle = (static_cast<int64_t>(clock) * rate) % 0x1000000;
  return 128 + static_cast<int>(static_cast<int64_t>(fixsin(static_cast<fixed>(angle))) * 127 / 65536);
}

GameObject* find_blob() {
  for (GameObject& obj : objects) {
    if (obj.active != SLOT_FREE && obj.type == OBJ_BLOB) return &obj;
  }
  return nullptr;
}

int no_buffered_key() { return 0; }

// The log also goes to standard output, and a full table logs a warning for
// every refused spawn: the hour runs with standard output silenced.
class SilencedStdout {
 public:
  SilencedStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
  ~SilencedStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

class Soak : public ::testing::Test, public RenderFixture {
 protected:
  void SetUp() override {
    reset_engine_state();
    release_all_keys();
    start_rendering(32);
    install_builtin_zone_map();
    prepare_zone_gameplay();
    ASSERT_NE(player, nullptr);
    buffered_key_source = no_buffered_key;
    ui_sound_player = [](int) {};
    game_state = GAME_RUNNING;
    std::srand(20260101);
  }
  void TearDown() override {
    release_all_keys();
    stop_rendering();
    reset_engine_state();
  }
};

struct SoakRecord {
  int first_fault_tick = 0;
  std::string fault;
  int max_objects = 0;
  int floods_filled = 0;
  int fewest_after_flood = OBJECT_LIMIT;
  int rest_checks = 0;
  int blob_checks_after_mark = 0;
  int frames = 0;
  int resets = 0;
};

void note_fault(SoakRecord& rec, int tick, const std::string& what) {
  if (rec.first_fault_tick == 0) {
    rec.first_fault_tick = tick;
    rec.fault = what;
  }
}

void check_blob(SoakRecord& rec, int tick, int clock) {
  const GameObject* blob = find_blob();
  if (!blob) return note_fault(rec, tick, "the blob is gone");
  // The blob sleeps while the player is far; asleep it keeps old colours.
  if (blob->active != SLOT_AWAKE) return;
  const int got[4] = {blob->red, blob->green, blob->blue, blob->alpha};
  const int64_t rates[4] = {45000, 55000, 65000, 75000};
  for (int i = 0; i < 4; i++) {
    if (got[i] != expected_pulse(clock, rates[i])) {
      note_fault(rec, tick,
                 "blob colour " + std::to_string(i) + " is " + std::to_string(got[i]) + " at runtics " +
                     std::to_string(clock) + ", expected " + std::to_string(expected_pulse(clock, rates[i])));
    }
  }
  if (clock > RUNTICS_MARK) rec.blob_checks_after_mark++;
}

TEST_F(Soak, AnHourOfPlayKeepsTheTableTheWorldAndTheClockSound) {
  ScriptRandom script{0x9E3779B9u};
  Segment segment;
  SoakRecord rec;
  int32_t last_x = player->x, last_y = player->y;
  bool flooded = false;
  {
    SilencedStdout quiet;
    for (int tick = 1; tick <= SOAK_TICKS && rec.first_fault_tick == 0; tick++) {
      if (segment.ticks_left == 0) {
        segment = next_segment(script);
        if (segment.reset_ticks) rec.resets++;
      }
      press_segment_keys(segment, tick);
      segment.ticks_left--;
      if (segment.reset_ticks > 0) segment.reset_ticks--;
      if (tick % FLOOD_EVERY == 0) {
        flood_object_table(script);
        const int flooded_count = count_objects();
        if (flooded_count == OBJECT_LIMIT) rec.floods_filled++;
        if (flooded_count > rec.max_objects) rec.max_objects = flooded_count;
        flooded = true;
      }

      tics = tick;
      runtics = tick;
      read_controls();
      logic_tick();

      if (game_state != GAME_RUNNING || quit_requested) note_fault(rec, tick, "the game left the running state");
      const int count = count_objects();
      if (count > OBJECT_LIMIT) note_fault(rec, tick, std::to_string(count) + " objects");
      if (count > rec.max_objects) rec.max_objects = count;
      if (flooded && count < rec.fewest_after_flood) rec.fewest_after_flood = count;

      // At rest: stood on a floor in this tick and did not move since the
      // last. The floor contact puts the box one unit above the floor.
      const bool at_rest = player->on_ground == 1 && player->vx == 0 && player->vy == 0 && player->x == last_x &&
                           player->y == last_y;
      if (at_rest) {
        rec.rest_checks++;
        if (query_object_box(player, QUERY_OVERLAP) != 0) {
          note_fault(rec, tick,
                     "player at rest inside a tile at (" + std::to_string(player->x) + ", " +
                         std::to_string(player->y) + ")");
        }
      }
      last_x = player->x;
      last_y = player->y;
      check_blob(rec, tick, tick);

      if (tick % FRAME_EVERY == 0) {
        if (tick % (FRAME_EVERY * 5) == 0) view_flags ^= VIEW_DEBUG_WORLD;
        compose_frame();
        rec.frames++;
      }
    }
  }
  RecordProperty("most_objects", rec.max_objects);
  RecordProperty("fewest_objects_after_a_flood", rec.fewest_after_flood);
  RecordProperty("ticks_at_rest", rec.rest_checks);
  RecordProperty("blob_checks_after_the_mark", rec.blob_checks_after_mark);
  ASSERT_EQ(rec.first_fault_tick, 0) << "tick " << rec.first_fault_tick << ": " << rec.fault;
  // The run went where it should: the table filled and drained, the player
  // stood still often, the blob was seen past the mark, and R was pressed.
  EXPECT_EQ(rec.max_objects, OBJECT_LIMIT);
  EXPECT_EQ(rec.floods_filled, SOAK_TICKS / FLOOD_EVERY);
  EXPECT_LT(rec.fewest_after_flood, 100);
  EXPECT_GT(rec.rest_checks, 1000);
  EXPECT_GT(rec.blob_checks_after_mark, 1000);
  EXPECT_GT(rec.resets, 10);
  EXPECT_EQ(rec.frames, SOAK_TICKS / FRAME_EVERY);
  EXPECT_EQ(objects[MAX_OBJECTS - 1].active, SLOT_FREE);
}

}  // namespace
