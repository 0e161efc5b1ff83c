// One logic tick: frame-rate sample, buffered hot keys with their sounds and
// game_state transitions, focus loss, and the gameplay step (spray, reset).
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "input/input.h"
#include "input/input_test_hooks.h"
#include "objects/objects.h"
#include "support/test_support.h"

namespace {

// Drives logic_tick one call at a time and checks what it changes in the globals. A tick takes the
// frame-rate sample and at most one buffered key, which may change game_state; the resulting state
// then decides whether the gameplay step runs. The fixture prepares the shared engine state, and
// the two tests that check game states from a table reset it again for each case. Tests queue keys
// or set control_state and key[] by hand, as logic_tick does not read the controls itself.
constexpr int NO_KEY = 0;

class LogicTick : public ::testing::Test {
 protected:
  void SetUp() override {
    begin_input_test();
  }
  void TearDown() override {
    end_input_test();
  }

  // Puts the menu position at the given depth, as navigation would leave it.
  static void open_menus_to_depth(int depth, int cursor) {
    // The chain of menus from the root down, so depth must be 0 to 2. The loop keeps
    // menu_stack[depth] equal to current_menu.
    MenuItem* menus[] = {root_menu, options_menu, another_submenu};
    for (int d = 0; d <= depth; d++) menu_stack[d] = menus[d];
    current_menu = menus[depth];
    menu_depth = depth;
    menu_cursor = cursor;
  }

  // A running gameplay step leaves water_level at -1, which serves as the sign that it ran. This
  // works only if the level starts at another value, as it does after a reset.
  static bool gameplay_ran() { return water_level == -1; }
};

// One case: the situation before the tick, the key queued for it, and what is expected after it.
// The states are 1 for running, 0 for pause requested and -1 for paused.
struct Transition {
  const char* what;
  int8_t state;
  bool console;
  int depth;
  uint8_t switched;
  int scancode;
  int8_t expected_state;
  bool expected_console;
  int expected_depth;
  std::vector<int> expected_sounds;
  bool expected_gameplay;
};

TEST_F(LogicTick, HotKeysAndFocusLossMoveGameStateAsDocumented) {
  const int BACK = UI_SAMPLE_BACK, CONFIRM = UI_SAMPLE_CONFIRM, CONSOLE = UI_SAMPLE_CURSOR;
  // Esc in a submenu, at depth 1 or 2, lands at depth 0 with the state unchanged; at depth 0 it
  // sets the state to 1 and gameplay runs in that same tick. With the console shown Esc does
  // nothing. The tilde changes the state but leaves the menu depth alone, even from a paused
  // submenu.
  const Transition cases[] = {
      {"nothing while running", 1, false, 0, 0, NO_KEY, 1, false, 0, {}, true},
      {"Esc while running", 1, false, 0, 0, KEY_ESC, 0, false, 0, {BACK}, false},
      {"Esc paused in a submenu", -1, false, 1, 0, KEY_ESC, -1, false, 0, {BACK}, false},
      {"Esc pause requested, second level", 0, false, 2, 0, KEY_ESC, 0, false, 0, {BACK}, false},
      {"Esc paused at the root", -1, false, 0, 0, KEY_ESC, 1, false, 0, {CONFIRM}, true},
      {"Esc pause requested at the root", 0, false, 0, 0, KEY_ESC, 1, false, 0, {CONFIRM}, true},
      {"Esc with the console shown", -1, true, 1, 0, KEY_ESC, -1, true, 1, {}, false},
      {"tilde while running", 1, false, 0, 0, KEY_TILDE, 0, true, 0, {CONSOLE}, false},
      {"tilde while paused", -1, false, 1, 0, KEY_TILDE, 0, true, 1, {CONSOLE}, false},
      {"tilde with the console shown", -1, true, 1, 0, KEY_TILDE, 1, false, 1, {CONFIRM}, true},
      {"other key while running", 1, false, 0, 0, KEY_A, 1, false, 0, {}, true},
      {"focus lost while running", 1, false, 0, 1, NO_KEY, 0, false, 0, {}, false},
      {"focus lost while paused", -1, false, 0, 1, NO_KEY, -1, false, 0, {}, false},
  };
  for (const Transition& c : cases) {
    SCOPED_TRACE(c.what);
    reset_engine_state();
    install_input_test_hooks();
    spawn_test_player(1000, 500);
    game_state = c.state;
    if (c.console) view_flags |= VIEW_CONSOLE;
    open_menus_to_depth(c.depth, 2);
    switched_out = c.switched;
    if (c.scancode != NO_KEY) queue_buffered_key(c.scancode);

    logic_tick();

    EXPECT_EQ(game_state.load(), c.expected_state);
    EXPECT_EQ((view_flags & VIEW_CONSOLE) != 0, c.expected_console);
    EXPECT_EQ(menu_depth, c.expected_depth);
    EXPECT_EQ(current_menu, menu_stack[c.expected_depth]);
    EXPECT_EQ(played_ui_sounds(), c.expected_sounds);
    EXPECT_EQ(gameplay_ran(), c.expected_gameplay);
  }
}

TEST_F(LogicTick, DFlipsTheDebugWorldViewOnlyWhileRunning) {
  struct Case {
    int8_t state;
    bool flips;
  };
  for (const Case& c : {Case{1, true}, Case{0, false}, Case{-1, false}}) {
    SCOPED_TRACE(int(c.state));
    reset_engine_state();
    install_input_test_hooks();
    spawn_test_player(1000, 500);
    game_state = c.state;
    queue_buffered_key(KEY_D);
    logic_tick();
    EXPECT_EQ((view_flags & VIEW_DEBUG_WORLD) != 0, c.flips);
    EXPECT_EQ(view_flags & ~VIEW_DEBUG_WORLD, VIEW_FLAGS_INITIAL);
    EXPECT_TRUE(played_ui_sounds().empty());
  }
}

TEST_F(LogicTick, EscInTheSecondLevelGoesToTheRootsFirstItemAndThenResumes) {
  game_state = GAME_PAUSED;
  open_menus_to_depth(2, 2);
  queue_buffered_key(KEY_ESC);
  logic_tick();
  // Two levels are left at once: Esc does not stop at the options menu on the way.
  EXPECT_EQ(current_menu, root_menu);
  EXPECT_EQ(menu_cursor, 0);
  EXPECT_EQ(menu_depth, 0);
  EXPECT_EQ(game_state.load(), GAME_PAUSED);

  spawn_test_player(1000, 500);
  queue_buffered_key(KEY_ESC);
  logic_tick();
  EXPECT_EQ(game_state.load(), GAME_RUNNING);
  EXPECT_EQ(played_ui_sounds(), (std::vector<int>{UI_SAMPLE_BACK, UI_SAMPLE_CONFIRM}));
}

TEST_F(LogicTick, TheConsoleLeavesAnOpenSubmenuForTheNextPause) {
  spawn_test_player(1000, 500);
  game_state = GAME_PAUSED;
  open_menus_to_depth(1, 3);
  queue_buffered_key(KEY_TILDE);
  logic_tick();
  queue_buffered_key(KEY_TILDE);
  logic_tick();
  ASSERT_EQ(game_state.load(), GAME_RUNNING);
  EXPECT_EQ(current_menu, options_menu);
  EXPECT_EQ(menu_cursor, 3);
  EXPECT_EQ(menu_depth, 1);

  queue_buffered_key(KEY_ESC);
  logic_tick();
  EXPECT_EQ(game_state.load(), GAME_PAUSE_REQUESTED);
  EXPECT_EQ(current_menu, options_menu);
}

TEST_F(LogicTick, OneBufferedKeyIsTakenPerTick) {
  spawn_test_player(1000, 500);
  game_state = GAME_RUNNING;
  queue_buffered_key(KEY_ESC);
  queue_buffered_key(KEY_TILDE);
  logic_tick();
  EXPECT_EQ(game_state.load(), GAME_PAUSE_REQUESTED);
  EXPECT_EQ(view_flags & VIEW_CONSOLE, 0);
  logic_tick();
  EXPECT_NE(view_flags & VIEW_CONSOLE, 0);
  EXPECT_EQ(played_ui_sounds(), (std::vector<int>{UI_SAMPLE_BACK, UI_SAMPLE_CURSOR}));
}

TEST_F(LogicTick, TheFrameRateIsSampledWhenASecondHasPassed) {
  struct Case {
    int seconds;
    int frames;
    int expected_fps;
    int expected_frames;
  };
  // The 57 set below matches no frame count here, so finding it unchanged shows that nothing was
  // sampled at 0 seconds. After 2 seconds the count of 117 is stored as it is, without dividing by
  // the seconds.
  const Case cases[] = {{0, 30, 57, 30}, {1, 58, 58, 0}, {2, 117, 117, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    game_state = GAME_PAUSED;
    fps = 57;
    seconds_elapsed = c.seconds;
    frames_this_second = c.frames;
    logic_tick();
    EXPECT_EQ(fps, c.expected_fps);
    EXPECT_EQ(frames_this_second, c.expected_frames);
    EXPECT_EQ(seconds_elapsed.load(), 0);
  }
}

TEST_F(LogicTick, TheMenuGetsTheTickWhileNotRunningIncludingThePausingOne) {
  active_control = CONTROL_DOWN;
  key_hold_ticks = 1;

  game_state = GAME_PAUSED;
  logic_tick();
  EXPECT_EQ(menu_cursor, 1);

  menu_cursor = 0;
  spawn_test_player(1000, 500);
  game_state = GAME_RUNNING;
  queue_buffered_key(KEY_ESC);
  // Esc changes the state first and the menu step then sees the new state, so the cursor moves in
  // this same tick.
  logic_tick();
  EXPECT_EQ(game_state.load(), GAME_PAUSE_REQUESTED);
  EXPECT_EQ(menu_cursor, 1);
}

TEST_F(LogicTick, ARunningTickLeavesTheMenuAlone) {
  spawn_test_player(1000, 500);
  game_state = GAME_RUNNING;
  active_control = CONTROL_DOWN;
  key_hold_ticks = 1;
  logic_tick();
  EXPECT_EQ(menu_cursor, 0);
  EXPECT_TRUE(played_ui_sounds().empty());
}

// Sparks and the player in an empty map: one update adds gravity (0.5 px) to
// vy and moves by the velocity, nothing collides.
constexpr int32_t GRAVITY = 0x8000;

TEST_F(LogicTick, HeldZSpraysFourSparksPerTickFromFourRandCallsEach) {
  GameObject* p = spawn_test_player(1000, 500);
  ASSERT_NE(p, nullptr) << "the object table must spawn the player";
  p->vx = 0x30000;
  p->vy = -0x20000;
  // Taken before the tick because the player moves in it too, while the sparks start from where
  // the player was before.
  const int32_t px = p->x, py = p->y, pvx = p->vx, pvy = p->vy;
  game_state = GAME_RUNNING;
  control_state[CONTROL_SPRAY] = CONTROL_STATE_HELD;

  // Draws the 16 numbers the tick will use, then seeds again so that the tick gets the same
  // sequence. Another rand call ahead of the sparks would shift it and break the checks below.
  srand(4242);
  int r[16];
  for (int& v : r) v = rand();
  srand(4242);
  logic_tick();

  int sparks = 0;
  for (int slot = 0; slot < MAX_OBJECTS; slot++) {
    const GameObject& o = objects[slot];
    if (o.active && o.type == OBJ_SPARK) sparks++;
  }
  EXPECT_EQ(sparks, 4);
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE(k);
    // The player holds slot 0, so the sparks land in slots 1 to 4 in the order they were made.
    const GameObject& s = objects[1 + k];
    ASSERT_EQ(s.type, OBJ_SPARK);
    const int* rk = &r[4 * k];
    // The remainder gives -200 to 199, and the division by 25 turns that into -8 to just under 8
    // px per tick in 16.16 fixed point, added to the player's velocity.
    int32_t vx = pvx + ((rk[2] % 400 - 200) * 65536) / 25;
    int32_t vy = pvy + ((rk[3] % 400 - 200) * 65536) / 25 + GRAVITY;
    EXPECT_EQ(s.vx, vx);
    EXPECT_EQ(s.vy, vy);
    // The velocity is already added once, gravity included for vy, since sparks move in the tick
    // that makes them.
    EXPECT_EQ(s.x, px + (rk[0] % 20 - 10) * 65536 + vx);
    EXPECT_EQ(s.y, py + (rk[1] % 20 - 10) * 65536 + vy);
    EXPECT_EQ(s.lifetime, 239);
  }
}

TEST_F(LogicTick, SparksThatFindTheTableFullAreSkipped) {
  ASSERT_NE(spawn_test_player(1000, 500), nullptr) << "the object table must spawn the player";
  // Slots 0..4094 can be used; leave two of them free.
  while (count_objects() < MAX_OBJECTS - 3) spawn_object(OBJ_BLOB, fix_from_px(1000), fix_from_px(500));
  game_state = GAME_RUNNING;
  control_state[CONTROL_SPRAY] = CONTROL_STATE_HELD;
  logic_tick();
  int sprayed = 0;
  for (const GameObject& o : objects) {
    if (o.active && o.type == OBJ_SPARK && o.lifetime == 239) sprayed++;
  }
  EXPECT_EQ(sprayed, 2);
}

TEST_F(LogicTick, HeldRPutsThePlayerBackEveryRunningTick) {
  GameObject* p = spawn_test_player(50, 60);
  ASSERT_NE(p, nullptr) << "the object table must spawn the player";
  p->vx = 0x50000;
  p->vy = 0x30000;
  game_state = GAME_RUNNING;
  key[KEY_R] = 1;
  for (int tick = 0; tick < 3; tick++) {
    SCOPED_TRACE(tick);
    logic_tick();
    // The reset comes before the object update, so each tick ends one gravity step past the reset
    // point: vy is 0x8000 and y is 700 px plus half a pixel. Nothing adds up over the three ticks.
    EXPECT_EQ(p->x, 200 * 65536);
    EXPECT_EQ(p->vx, 0);
    EXPECT_EQ(p->vy, GRAVITY);
    EXPECT_EQ(p->y, 700 * 65536 + GRAVITY);
  }
}

TEST_F(LogicTick, NoGameplayWhilePausedOrOnTheTickEscPauses) {
  GameObject* p = spawn_test_player(1000, 500);
  ASSERT_NE(p, nullptr) << "the object table must spawn the player";
  p->vx = 0x30000;
  key[KEY_R] = 1;
  control_state[CONTROL_SPRAY] = CONTROL_STATE_HELD;

  game_state = GAME_RUNNING;
  queue_buffered_key(KEY_ESC);
  logic_tick();
  // Set by hand, since the Esc tick ends at the pause request and not at the paused state.
  game_state = GAME_PAUSED;
  logic_tick();

  EXPECT_EQ(p->x, 1000 * 65536);
  EXPECT_EQ(p->y, 500 * 65536);
  EXPECT_EQ(p->vx, 0x30000);
  EXPECT_EQ(count_objects(), 1);
  EXPECT_EQ(water_level, WATER_LEVEL_INITIAL);
}

}  // namespace
