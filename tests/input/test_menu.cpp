// The pause menus: navigation, number steps, toggles, submenus, the two
// actions and their sounds, driven through the controls and menu_input.
#include <allegro.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "input/input.h"
#include "input/input_test_hooks.h"
#include "objects/objects.h"
#include "support/test_support.h"

namespace {

// Checks the pause menus in two ways: act sets the active control and the hold counter by hand and
// calls menu_input, while tick runs read_controls and logic_tick so that key presses go all the
// way through. The position is held in current_menu, menu_cursor, menu_depth and menu_stack, which
// show sets directly. These globals, the values behind the items and the recorded sounds are
// shared, so table tests set up again what the case before has changed. Items are addressed mostly
// by index, so reordering a menu changes what many cases test.
const std::vector<int> NO_SOUND;
const std::vector<int> CURSOR_SOUND = {UI_SAMPLE_CURSOR};
const std::vector<int> CONFIRM_SOUND = {UI_SAMPLE_CONFIRM};
const std::vector<int> BACK_SOUND = {UI_SAMPLE_BACK};

class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    begin_input_test();
    game_state = GAME_PAUSED;
  }
  void TearDown() override {
    end_input_test();
  }

  // The menu's view of a control acting on this tick.
  static void act(int8_t control) {
    // 1 is the one counter value at which the menu acts, so each call is one step without waiting
    // for the repeat.
    active_control = control;
    key_hold_ticks = 1;
    menu_input();
  }

  // The stack gets the usual chain whatever menu is given: with another_submenu at depth 1,
  // menu_stack[1] is still options_menu. That is enough for tests that stay inside one menu; the
  // submenu test walks from the root instead.
  static void show(MenuItem* menu, int depth, int cursor) {
    MenuItem* menus[] = {root_menu, options_menu, another_submenu};
    for (int d = 0; d <= depth; d++) menu_stack[d] = menus[d];
    current_menu = menu;
    menu_depth = depth;
    menu_cursor = cursor;
  }

  // Runs read_controls then logic_tick, as the main loop does.
  static void tick() {
    read_controls();
    logic_tick();
  }
};

TEST_F(Menu, StartsAtTheRootWithTheDemoNumber42) {
  EXPECT_EQ(current_menu, root_menu);
  EXPECT_EQ(menu_cursor, 0);
  EXPECT_EQ(menu_depth, 0);
  EXPECT_EQ(menu_stack[0], root_menu);
  EXPECT_EQ(demo_number, 42);
}

TEST_F(Menu, UpAndDownWrapAndSkipStaticItems) {
  struct Case {
    MenuItem* menu;
    int from;
    int8_t control;
    int to;
  };
  // The root has items 0 to 2, so Up from 0 wraps to 2. In the options the static lines are items
  // 5 to 7, which Down from 4 passes to reach 8 and Up from 8 passes to reach 4.
  const Case cases[] = {
      {root_menu, 0, CONTROL_UP, 2},       {root_menu, 2, CONTROL_DOWN, 0},
      {root_menu, 0, CONTROL_DOWN, 1},     {root_menu, 2, CONTROL_UP, 1},
      // CONTROLS (item 8) comes after the static lines.
      {options_menu, 4, CONTROL_DOWN, 8},  {options_menu, 8, CONTROL_DOWN, 0},
      {options_menu, 0, CONTROL_UP, 8},    {options_menu, 8, CONTROL_UP, 4},
      {options_menu, 3, CONTROL_DOWN, 4},  {another_submenu, 3, CONTROL_DOWN, 0},
      {another_submenu, 0, CONTROL_UP, 3}, {another_submenu, 1, CONTROL_DOWN, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.menu[0].label << " from " << c.from << " control "
                                      << int(c.control));
    show(c.menu, 1, c.from);
    clear_played_ui_sounds();
    act(c.control);
    EXPECT_EQ(menu_cursor, c.to);
    EXPECT_EQ(played_ui_sounds(), CURSOR_SOUND);
  }
}

TEST_F(Menu, NothingHappensUnlessTheHoldCounterIsExactlyOne) {
  // 0 is the tick of the press, 4 and 20 are the repeat delays at which the counter folds back,
  // and 255 is the largest value it can hold.
  for (int hold : {0, 2, 4, 20, 255}) {
    SCOPED_TRACE(hold);
    active_control = CONTROL_DOWN;
    key_hold_ticks = static_cast<uint8_t>(hold);
    menu_input();
    EXPECT_EQ(menu_cursor, 0);
    EXPECT_EQ(played_ui_sounds(), NO_SOUND);
  }
}

TEST_F(Menu, ACursorSearchInAMenuWithoutSelectableItemsEnds) {
  MenuItem only_static[] = {
      {10, 10, "A", MENU_STATIC, nullptr, nullptr, nullptr, 0},
      {10, 20, "B", MENU_STATIC, nullptr, nullptr, nullptr, 0},
      {0, 0, nullptr, MENU_STATIC, nullptr, nullptr, nullptr, 0},
  };
  // Just the end marker, an item with a null label: the cursor at 0 stands on the marker itself.
  MenuItem empty[] = {{0, 0, nullptr, MENU_STATIC, nullptr, nullptr, nullptr, 0}};
  show(only_static, 0, 1);
  act(CONTROL_UP);
  act(CONTROL_DOWN);
  EXPECT_EQ(menu_cursor, 1);
  show(empty, 0, 0);
  act(CONTROL_DOWN);
  act(CONTROL_JUMP);
  EXPECT_EQ(menu_cursor, 0);
  // The two menus above are local arrays, so current_menu must stop pointing at them before the
  // test returns and TearDown runs.
  show(root_menu, 0, 0);
}

TEST_F(Menu, NumberStepsMultiplyWithSpaceZAndX) {
  struct Case {
    bool space, z, x;
    int32_t step;
  };
  // Space counts 5, Z 10 and X 50, and keys held together multiply: all three give 5 * 10 * 50 =
  // 2500.
  const Case cases[] = {{false, false, false, 1}, {true, false, false, 5},  {false, true, false, 10},
                        {false, false, true, 50}, {true, true, false, 50},  {true, false, true, 250},
                        {false, true, true, 500}, {true, true, true, 2500}};
  for (MenuItem* menu : {options_menu, another_submenu}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << menu[0].label << " step " << c.step);
      show(menu, 1, 2);
      control_state[CONTROL_JUMP] = c.space ? CONTROL_STATE_HELD : CONTROL_STATE_UP;
      control_state[CONTROL_SPRAY] = c.z ? CONTROL_STATE_HELD : CONTROL_STATE_UP;
      control_state[CONTROL_FIRE] = c.x ? CONTROL_STATE_HELD : CONTROL_STATE_UP;
      demo_number = 42;
      clear_played_ui_sounds();
      act(CONTROL_RIGHT);
      EXPECT_EQ(demo_number, 42 + c.step);
      act(CONTROL_LEFT);
      act(CONTROL_LEFT);
      EXPECT_EQ(demo_number, 42 - c.step);
      EXPECT_EQ(played_ui_sounds(), (std::vector<int>(3, UI_SAMPLE_CONFIRM)));
    }
  }
}

TEST_F(Menu, AConsumedSpaceStillMultipliesTheStep) {
  show(options_menu, 1, 2);
  // A consumed key is still down, so it counts like a held one here: 42 + 5 = 47.
  control_state[CONTROL_JUMP] = CONTROL_STATE_CONSUMED;
  act(CONTROL_RIGHT);
  EXPECT_EQ(demo_number, 47);
}

TEST_F(Menu, TheNumberWrapsLikeA32BitRegister) {
  show(options_menu, 1, 2);
  control_state[CONTROL_JUMP] = control_state[CONTROL_SPRAY] = control_state[CONTROL_FIRE] =
      CONTROL_STATE_HELD;
  // The step is 2500. INT32_MAX - 1000 + 2500 is 1500 past the maximum, and the first of those
  // lands on INT32_MIN, which leaves INT32_MIN + 1499. Stepping left from INT32_MIN + 10 goes 2490
  // below the minimum and in the same way ends at INT32_MAX - 2489.
  demo_number = INT32_MAX - 1000;
  act(CONTROL_RIGHT);
  EXPECT_EQ(demo_number, INT32_MIN + 1499);
  act(CONTROL_LEFT);
  EXPECT_EQ(demo_number, INT32_MAX - 1000);
  demo_number = INT32_MIN + 10;
  act(CONTROL_LEFT);
  EXPECT_EQ(demo_number, INT32_MAX - 2489);
}

// A zone file's options: the built-in ones, then "Music volume" and
// "Effects volume" in percent, kept within 0 .. 100 whatever the step. The
// built-in zone's options end before them.
TEST_F(Menu, AZoneFilesOptionsHoldTheVolumesWithinZeroToAHundred) {
  // Counts up to the null label that ends the list. It is called again after each switch, since
  // use_game_menus and reset_menus change the length of the options.
  auto items = [] {
    int n = 0;
    while (options_menu[n].label) n++;
    return n;
  };
  const int builtin_items = items();
  // The built-in zone's options end with CONTROLS, after the static lines.
  EXPECT_STREQ(options_menu[builtin_items - 1].label, "CONTROLS");
  use_game_menus(false);
  EXPECT_EQ(menu_stack[0], root_menu);
  EXPECT_EQ(root_menu[3].label, nullptr) << "a single zone file has no New game";
  ASSERT_EQ(items(), builtin_items + 2);
  const int music = builtin_items, effects = builtin_items + 1;
  EXPECT_STREQ(options_menu[music].label, "Music volume             ");
  EXPECT_STREQ(options_menu[effects].label, "Effects volume           ");
  // Down from "/BACK" passes CONTROLS to the volumes.
  show(options_menu, 1, 4);
  act(CONTROL_DOWN);
  while (options_menu[menu_cursor].value != &music_volume) act(CONTROL_DOWN);
  EXPECT_GE(menu_cursor, music);
  struct Case {
    int item;
    bool x;  // X held: steps of 50
    int8_t control;
    int32_t before, after;
  };
  // Steps that would pass a bound stop on it: 30 - 50 gives 0 and 60 + 50 gives 100.
  const Case cases[] = {
      {music, false, CONTROL_LEFT, 100, 99}, {music, false, CONTROL_RIGHT, 100, 100},
      {music, true, CONTROL_LEFT, 30, 0},    {music, true, CONTROL_RIGHT, 60, 100},
      {effects, false, CONTROL_RIGHT, 0, 1}, {effects, true, CONTROL_LEFT, 50, 0},
      {effects, false, CONTROL_LEFT, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << options_menu[c.item].label << c.before);
    int32_t* value = c.item == music ? &music_volume : &effects_volume;
    menu_cursor = c.item;
    *value = c.before;
    control_state[CONTROL_FIRE] = c.x ? CONTROL_STATE_HELD : CONTROL_STATE_UP;
    // Cleared so that each case has to ask for its own save, which it does even when the value
    // cannot move, as with Right at 100.
    settings_save_requested = false;
    act(c.control);
    EXPECT_EQ(*value, c.after);
    EXPECT_TRUE(settings_save_requested);  // written back after the frame
  }
  // FOOBAR keeps no bounds.
  show(options_menu, 1, 2);
  control_state[CONTROL_FIRE] = CONTROL_STATE_HELD;
  demo_number = 10;
  act(CONTROL_LEFT);
  EXPECT_EQ(demo_number, -40);
  // Puts back the built-in lists, which are shared with other tests.
  reset_menus();
  EXPECT_EQ(items(), builtin_items);
}

TEST_F(Menu, HoldingRightOnFoobarFollowsTheRepeatRhythm) {
  struct Case {
    std::vector<int> held_before;  // pressed at tick 1, Right at tick 2
    int32_t step;
  };
  const Case cases[] = {{{}, 1}, {{KEY_X}, 50}, {{KEY_SPACE, KEY_Z, KEY_X}, 2500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    reset_engine_state();
    install_input_test_hooks();
    release_all_keys();
    game_state = GAME_PAUSED;
    show(options_menu, 1, 2);
    std::vector<int> changes;
    for (int t = 1; t <= 40; t++) {
      // The multiplier keys go down one read before Right. Pressed in the same read, Space, Z or X
      // would become the active control instead, as they have higher indices. Pressed alone at
      // tick 2, Right takes over and the others just multiply the step.
      if (t == 1) {
        for (int k : c.held_before) key[k] = 1;
      }
      if (t == 2) key[KEY_RIGHT] = 1;
      int32_t before = demo_number;
      tick();
      if (demo_number != before) {
        EXPECT_EQ(demo_number - before, c.step) << "tick " << t;
        changes.push_back(t);
      }
    }
    EXPECT_EQ(changes, (std::vector<int>{3, 23, 27, 31, 35, 39}));
    EXPECT_EQ(game_state.load(), GAME_PAUSED);
  }
  release_all_keys();
}

TEST_F(Menu, TogglesFlipTheirBitWithLeftRightAndActivate) {
  struct Case {
    MenuItem* menu;
    int cursor;
    int* target;
    int mask;
    bool saved;  // kept in the settings file: a change asks for a save
  };
  const Case cases[] = {{options_menu, 0, &view_flags, VIEW_DEBUG_HUD, false},
                        {options_menu, 1, &view_flags, VIEW_DEBUG_WORLD, false},
                        {another_submenu, 0, &limit_fps, 1, true},
                        {another_submenu, 1, &use_vsync, 1, true}};
  for (const Case& c : cases) {
    for (int8_t control : {CONTROL_LEFT, CONTROL_RIGHT, CONTROL_JUMP}) {
      SCOPED_TRACE(::testing::Message() << c.menu[c.cursor].label << " control " << int(control));
      // The extra bit 0x40 belongs to none of these items. It must survive both changes, which
      // shows that an item flips just its mask and does not overwrite the whole value.
      show(c.menu, 1, c.cursor);
      *c.target = 0x40 | c.mask;
      clear_played_ui_sounds();
      settings_save_requested = false;
      act(control);
      EXPECT_EQ(*c.target, 0x40);
      EXPECT_EQ(settings_save_requested, c.saved);
      act(control);
      EXPECT_EQ(*c.target, 0x40 | c.mask);
      EXPECT_EQ(played_ui_sounds(), (std::vector<int>(2, UI_SAMPLE_CONFIRM)));
    }
  }
}

TEST_F(Menu, ActivatingDebugModeClearsTheDebugHudFromTheStartValue) {
  ASSERT_EQ(view_flags, 5);
  show(options_menu, 1, 0);
  act(CONTROL_JUMP);
  EXPECT_EQ(view_flags, 1);
}

TEST_F(Menu, LeftAndRightIgnoreItemsWithoutAValue) {
  struct Case {
    MenuItem* menu;
    int cursor;
  };
  // These are the resume, submenu, quit and back items, which Left and Right must not activate.
  const Case cases[] = {{root_menu, 0}, {root_menu, 1}, {root_menu, 2}, {options_menu, 3}, {options_menu, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu[c.cursor].label);
    show(c.menu, c.menu == root_menu ? 0 : 1, c.cursor);
    act(CONTROL_LEFT);
    act(CONTROL_RIGHT);
    EXPECT_EQ(current_menu, c.menu);
    EXPECT_EQ(menu_cursor, c.cursor);
    EXPECT_EQ(game_state.load(), GAME_PAUSED);
    EXPECT_EQ(quit_requested.load(), 0);
    EXPECT_EQ(played_ui_sounds(), NO_SOUND);
  }
}

TEST_F(Menu, ActivatingDoesNothingOnANumberItem) {
  show(options_menu, 1, 2);
  act(CONTROL_JUMP);
  EXPECT_EQ(demo_number, 42);
  EXPECT_EQ(current_menu, options_menu);
  EXPECT_EQ(played_ui_sounds(), NO_SOUND);
}

TEST_F(Menu, SubmenusOpenAtTheirFirstItemAndBackReturnsOneLevel) {
  menu_cursor = 1;
  act(CONTROL_JUMP);
  EXPECT_EQ(current_menu, options_menu);
  EXPECT_EQ(menu_cursor, 0);
  EXPECT_EQ(menu_depth, 1);
  EXPECT_EQ(menu_stack[1], options_menu);
  EXPECT_EQ(played_ui_sounds(), CONFIRM_SOUND);

  menu_cursor = 3;
  act(CONTROL_JUMP);
  EXPECT_EQ(current_menu, another_submenu);
  EXPECT_EQ(menu_depth, 2);
  EXPECT_EQ(menu_stack[2], another_submenu);

  clear_played_ui_sounds();
  // Item 3 is the way back here. It returns to the options with the cursor at 0, not at the item 3
  // that opened this menu.
  menu_cursor = 3;
  act(CONTROL_JUMP);
  EXPECT_EQ(current_menu, options_menu);
  EXPECT_EQ(menu_cursor, 0);
  EXPECT_EQ(menu_depth, 1);
  EXPECT_EQ(played_ui_sounds(), BACK_SOUND);

  menu_cursor = 4;
  act(CONTROL_JUMP);
  EXPECT_EQ(current_menu, root_menu);
  EXPECT_EQ(menu_cursor, 0);
  EXPECT_EQ(menu_depth, 0);
}

TEST_F(Menu, QuitAsksTheLoopToEndWithoutASound) {
  menu_cursor = 2;
  act(CONTROL_JUMP);
  EXPECT_EQ(quit_requested.load(), 1);
  EXPECT_EQ(game_state.load(), GAME_PAUSED);
  EXPECT_EQ(played_ui_sounds(), NO_SOUND);
}

TEST_F(Menu, ResumeWithSpaceConsumesThePressAndConfirms) {
  key[KEY_SPACE] = 1;
  tick();  // the press: the hold counter is 0
  EXPECT_EQ(game_state.load(), GAME_PAUSED);
  tick();  // one tick later the menu acts
  EXPECT_EQ(game_state.load(), GAME_RUNNING);
  // The key is still down when the game resumes, so the press is marked as used up and gameplay
  // does not take it for a jump.
  EXPECT_EQ(control_state[CONTROL_JUMP], CONTROL_STATE_CONSUMED);
  EXPECT_EQ(played_ui_sounds(), CONFIRM_SOUND);
}

TEST_F(Menu, ResumeWithEnterLeavesTheJumpControlUp) {
  key[KEY_ENTER] = 1;
  menu_cursor = 0;
  tick();
  tick();
  EXPECT_EQ(game_state.load(), GAME_RUNNING);
  EXPECT_EQ(played_ui_sounds(), CONFIRM_SOUND);
}

TEST_F(Menu, ThePlayerDoesNotJumpWithTheSpaceThatResumedTheGame) {
  GameObject* p = spawn_test_player(1000, 500);
  ASSERT_NE(p, nullptr) << "the object table must spawn the player";
  key[KEY_SPACE] = 1;
  tick();
  tick();
  ASSERT_EQ(game_state.load(), GAME_RUNNING);
  // Space stays down through these ticks, but its state is consumed, so gravity alone works on vy.
  for (int t = 0; t < 5; t++) {
    tick();
    EXPECT_GT(p->vy, 0) << "running tick " << t;  // only falling, no jump
    EXPECT_EQ(p->jump_latch, 0);
  }
  // One whole tick with the key up turns the consumed state back to up; without it the next press
  // would look like the old hold and no jump would follow.
  key[KEY_SPACE] = 0;
  tick();
  key[KEY_SPACE] = 1;
  tick();
  // A jump sets vy to the jump speed (-14.5 px) before this tick's gravity.
  EXPECT_EQ(p->vy, -0xE8000 + 0x8000);
  EXPECT_EQ(p->jump_latch, 1);
}

}  // namespace
