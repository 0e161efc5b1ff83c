// The player's own keys: binding and its refusals, the translation from
// physical keys to the engine's, the settings file's [controls], and the
// Controls menu driven through logic_tick.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/config.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "core/settings_file.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/input_source.h"
#include "input/input_test_hooks.h"
#include "log/log.h"
#include "support/test_support.h"

namespace {

constexpr int LEFT = 0, JUMP = 4, FIRE = 5, SPRAY = 6, RESET = 7, DEBUG_VIEW = 12;
constexpr int START = 7;  // the pad's pause button

struct BindCase {
  int action, value, result, holder;
};
int default_key(int action) { return ACTIONS[action].engine_key; }
int default_button(int action) { return ACTIONS[action].default_button; }

// From the defaults, BIND (a key's or a button's) gives the case's result
// and names its holder; the action then has the value, or its default when
// refused.
void expect_binding(const BindCase& c, int (*bind)(int, int, int*), const int* bound, int (*default_of)(int)) {
  SCOPED_TRACE(::testing::Message() << c.action << " to " << c.value);
  reset_bindings();
  int holder = ACTION_NONE;
  EXPECT_EQ(bind(c.action, c.value, &holder), c.result);
  EXPECT_EQ(holder, c.holder);
  if (c.action < ACTION_COUNT) {
    EXPECT_EQ(bound[c.action], c.result == BIND_DONE ? c.value : default_of(c.action));
  }
}

class Bindings : public ::testing::Test {
 protected:
  void SetUp() override {
    begin_input_test();
  }
  void TearDown() override {
    input_mode = INPUT_LIVE;
    remove_settings();
    end_input_test();
  }
  // Loads [controls] from a settings file holding TEXT, logging into an
  // empty console.
  void load_controls(const std::string& text) {
    std::ofstream(settings_path()) << text;
    reset_console();
    load_config_from(settings_path().c_str());
    load_bindings();
  }
  std::string settings_path() {
    if (dir.empty()) dir = make_temp_dir("bindings");
    return dir + "/pellixwin.ini";
  }
  std::string settings_text() {
    std::ifstream in(settings_path());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void remove_settings() {
    if (dir.empty()) return;
    std::remove(settings_path().c_str());
    std::remove(dir.c_str());
    reset_config();
  }
  std::string dir;

  // The paused game in OPTIONS > CONTROLS, the cursor on ACTION.
  static void show_controls_menu_at(int action) {
    game_state = GAME_PAUSED;
    menu_stack[0] = root_menu;
    menu_stack[1] = options_menu;
    menu_stack[2] = controls_menu;
    menu_depth = 2;
    current_menu = controls_menu;
    menu_cursor = action;
  }

  static bool console_has(const std::string& text) {
    for (int i = 0; i < CONSOLE_LINES; i++) {
      if (std::string(console_lines[i]).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(Bindings, RefusesTakenFixedAndUnknownKeys) {
  const BindCase cases[] = {
      {JUMP, KEY_G, BIND_DONE, ACTION_NONE},   {JUMP, KEY_SPACE, BIND_DONE, ACTION_NONE},
      {JUMP, KEY_X, BIND_TAKEN, FIRE},         {FIRE, KEY_LEFT, BIND_TAKEN, 0},
      {JUMP, KEY_ESC, BIND_FIXED, ACTION_NONE}, {JUMP, KEY_ENTER, BIND_FIXED, ACTION_NONE},
      {JUMP, KEY_F4, BIND_FIXED, ACTION_NONE},  {JUMP, KEY_F5, BIND_FIXED, ACTION_NONE},
      {JUMP, KEY_F12, BIND_FIXED, ACTION_NONE}, {JUMP, KEY_TILDE, BIND_FIXED, ACTION_NONE},
      {JUMP, 0, BIND_UNKNOWN, ACTION_NONE},     {JUMP, KEY_LSHIFT, BIND_UNKNOWN, ACTION_NONE},
      {ACTION_COUNT, KEY_G, BIND_UNKNOWN, ACTION_NONE},
  };
  for (const auto& c : cases) expect_binding(c, bind_action, action_keys, default_key);
}

// Jump moved to G and the reset to Space: the engine still reads Space for
// the jump and R for the reset, and the keys' own meanings are gone.
TEST_F(Bindings, PhysicalKeysBecomeTheEngineKeysOfTheirActions) {
  ASSERT_EQ(bind_action(JUMP, KEY_G, nullptr), BIND_DONE);
  ASSERT_EQ(bind_action(RESET, KEY_SPACE, nullptr), BIND_DONE);
  struct {
    int physical;
    int engine_down;  // the engine key that must read down
    int engine_up;    // one that must not
  } cases[] = {
      {KEY_G, KEY_SPACE, KEY_G},      {KEY_SPACE, KEY_R, KEY_SPACE}, {KEY_R, 0, KEY_SPACE},
      {KEY_ESC, KEY_ESC, KEY_SPACE}, {KEY_LEFT, KEY_LEFT, KEY_RIGHT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.physical);
    release_all_keys();
    key[c.physical] = 1;
    if (c.physical == KEY_R) {
      // R has no action any more: it stands for nothing.
      EXPECT_FALSE(input_key(KEY_R));
      EXPECT_EQ(engine_key_of(KEY_R), 0);
      continue;
    }
    EXPECT_TRUE(input_key(c.engine_down));
    EXPECT_FALSE(input_key(c.engine_up));
    EXPECT_EQ(engine_key_of(c.physical), c.engine_down);
  }
}

// A recorded tick holds engine keys, whatever the player pressed.
TEST_F(Bindings, ACapturedTickHoldsTheEngineKeys) {
  ASSERT_EQ(bind_action(JUMP, KEY_G, nullptr), BIND_DONE);
  key[KEY_G] = 1;
  input_mode = INPUT_CAPTURE;
  input_capture_tick();
  EXPECT_TRUE(tick_key_down(input_tick, KEY_SPACE));
  EXPECT_FALSE(tick_key_down(input_tick, KEY_G));
}

TEST_F(Bindings, AFreshlyBoundKeyActsOnlyAfterItWasLetGo) {
  ASSERT_EQ(bind_action(JUMP, KEY_G, nullptr), BIND_DONE);
  key[KEY_G] = 1;
  hold_off_until_released(JUMP);
  EXPECT_FALSE(engine_key_down(KEY_SPACE));
  key[KEY_G] = 0;
  EXPECT_FALSE(engine_key_down(KEY_SPACE));
  key[KEY_G] = 1;
  EXPECT_TRUE(engine_key_down(KEY_SPACE));
}

TEST_F(Bindings, KeyNamesGoBothWays) {
  for (int scancode : {KEY_A, KEY_Z, KEY_0, KEY_9_PAD, KEY_F1, KEY_SPACE, KEY_LEFT, KEY_SEMICOLON}) {
    ASSERT_NE(key_name(scancode), nullptr) << scancode;
    EXPECT_EQ(key_of_name(key_name(scancode)), scancode);
  }
  EXPECT_EQ(key_of_name("space"), KEY_SPACE);
  EXPECT_EQ(key_of_name("NOSUCHKEY"), 0);
  EXPECT_EQ(key_name(KEY_LSHIFT), nullptr);
}

// [controls] of a settings file: a swap of two actions' keys loads; a
// duplicate, a fixed key and a bad name are refused with a log line and leave
// the action on its engine key when that is free.
TEST_F(Bindings, LoadedFromTheSettingsFile) {
  std::string dir = make_temp_dir("bindings");
  std::string path = dir + "/pellixwin.ini";
  std::ofstream(path) << "[controls]\njump = X\nfire = space\nspray = X\nreset = F5\nblur = ???\ndebug = NONE\n";
  load_config_from(path.c_str());
  load_bindings();
  EXPECT_EQ(action_keys[JUMP], KEY_X);
  EXPECT_EQ(action_keys[FIRE], KEY_SPACE);
  EXPECT_EQ(action_keys[6], KEY_Z);
  EXPECT_EQ(action_keys[RESET], KEY_R);
  EXPECT_EQ(action_keys[9], KEY_V);
  EXPECT_EQ(action_keys[DEBUG_VIEW], 0);
  EXPECT_TRUE(console_has("WARNING: Key X for spray ignored: jump"));
  EXPECT_TRUE(console_has("WARNING: Key F5 for reset ignored: a fixed key"));
  EXPECT_TRUE(console_has("WARNING: Key ??? for blur ignored: not a key name"));
  // Written back, the bindings read the same again.
  SettingValue values[BINDING_SETTINGS_MAX];
  EXPECT_TRUE(save_settings(values, binding_setting_values(values)));
  reset_bindings();
  load_config_from(path.c_str());
  load_bindings();
  EXPECT_EQ(action_keys[JUMP], KEY_X);
  EXPECT_EQ(action_keys[FIRE], KEY_SPACE);
  EXPECT_EQ(action_keys[DEBUG_VIEW], 0);
  std::remove(path.c_str());
  std::remove(dir.c_str());
  reset_config();
}

// Through the paused game's ticks: activate JUMP, the next key binds it; a
// taken key is refused with its message; Esc gives up; the hot keys wait.
TEST_F(Bindings, TheControlsMenuBindsTheNextKey) {
  show_controls_menu_at(JUMP);
  take_binding_key(0);
  active_control = CONTROL_JUMP;
  key_hold_ticks = 1;
  menu_input();
  ASSERT_EQ(binding_action, JUMP);
  active_control = CONTROL_NONE;
  key_hold_ticks = 0;
  struct {
    int scancode;
    int jump_key;
    const char* message;
    bool saved;
  } steps[] = {{KEY_X, KEY_SPACE, "X IS TAKEN BY FIRE", false},
               {KEY_ESC, KEY_SPACE, "", false},
               {KEY_TILDE, KEY_SPACE, "TILDE CANNOT BE CHANGED", false},
               {KEY_G, KEY_G, "", true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.scancode);
    binding_action = JUMP;
    binding_message[0] = '\0';
    settings_save_requested = false;
    int view_before = view_flags;
    queue_buffered_key(s.scancode);
    logic_tick();
    EXPECT_EQ(binding_action, ACTION_NONE);
    EXPECT_EQ(action_keys[JUMP], s.jump_key);
    EXPECT_STREQ(binding_message, s.message);
    EXPECT_EQ(settings_save_requested, s.saved);
    // Neither Esc nor the console key did their usual work.
    EXPECT_EQ(view_flags, view_before);
    EXPECT_EQ(current_menu, controls_menu);
    EXPECT_EQ(game_state, GAME_PAUSED);
  }
}


TEST_F(Bindings, ButtonsRefuseTakenFixedAndUnknownButtons) {
  const BindCase cases[] = {
      {JUMP, 8, BIND_DONE, ACTION_NONE},      {JUMP, 0, BIND_DONE, ACTION_NONE},
      {LEFT, 31, BIND_DONE, ACTION_NONE},     {JUMP, 3, BIND_TAKEN, RESET},
      {SPRAY, 0, BIND_TAKEN, JUMP},           {JUMP, START, BIND_FIXED, ACTION_NONE},
      {JUMP, 32, BIND_UNKNOWN, ACTION_NONE},  {JUMP, BUTTON_NONE, BIND_UNKNOWN, ACTION_NONE},
      {ACTION_COUNT, 8, BIND_UNKNOWN, ACTION_NONE},
  };
  for (const auto& c : cases) {
    expect_binding(c, bind_button, action_buttons, default_button);
    // A button never moves a key.
    if (c.action < ACTION_COUNT) {
      EXPECT_EQ(action_keys[c.action], ACTIONS[c.action].engine_key);
    }
  }
}

// [controls] button lines: each case's file, one action's button after
// loading and the warning logged ("" for none). The other actions keep
// their defaults unless the case names them.
TEST_F(Bindings, ButtonsLoadedFromTheSettingsFile) {
  struct {
    const char* text;
    int action, button;
    const char* warning;
  } cases[] = {
      {"jump_button = 8\n", JUMP, 8, ""},
      {"JUMP_BUTTON = 08\n", JUMP, 8, ""},
      {"left_button = 11\n", LEFT, 11, ""},
      {"debug_button = none\n", DEBUG_VIEW, BUTTON_NONE, ""},
      // A swap loads: the file's buttons are taken before the defaults.
      {"jump_button = 1\nfire_button = 0\n", FIRE, 0, ""},
      {"jump_button = 1\nfire_button = 0\n", JUMP, 1, ""},
      {"jump_button = 32\n", JUMP, 0, "WARNING: Button 32 for jump ignored: not a button number"},
      {"jump_button = -1\n", JUMP, 0, "WARNING: Button -1 for jump ignored: not a button number"},
      {"jump_button = 3x\n", JUMP, 0, "WARNING: Button 3x for jump ignored: not a button number"},
      {"jump_button = A\n", JUMP, 0, "WARNING: Button A for jump ignored: not a button number"},
      {"jump_button = 7\n", JUMP, 0, "WARNING: Button 7 for jump ignored: a fixed button"},
      {"spray_button = 1\n", SPRAY, 2, "WARNING: Button 1 for spray ignored: fire"},
      // Refused, and its default is taken by then: no button.
      {"jump_button = 2\nspray_button = 2\n", SPRAY, BUTTON_NONE, "WARNING: Button 2 for spray ignored: jump"},
      {"jump_button = 2\nspray_button = 2\n", JUMP, 2, "WARNING: Button 2 for spray ignored: jump"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    load_controls(std::string("[controls]\njump = G\n") + c.text);
    EXPECT_EQ(action_buttons[c.action], c.button);
    EXPECT_EQ(action_keys[JUMP], KEY_G) << "the key lines load beside the buttons";
    if (c.warning[0]) {
      EXPECT_TRUE(console_has(c.warning));
    } else {
      EXPECT_FALSE(console_has("WARNING"));
    }
    for (int a = 0; a < ACTION_COUNT; a++) {
      if (!std::strstr(c.text, ACTIONS[a].button_setting) && a != c.action) {
        EXPECT_EQ(action_buttons[a], ACTIONS[a].default_button) << ACTIONS[a].setting;
      }
    }
  }
}

// Buttons are written back once they matter: a file without button lines
// gains none while every button is on its default; a bound button, or a
// file that named one, writes every action's button. Loaded again, the
// buttons are the same.
TEST_F(Bindings, ButtonsAreWrittenBackOnceTheyMatter) {
  struct {
    const char* text;
    int action, button;  // bound after loading (BUTTON_LIMIT: nothing)
    bool written;
  } cases[] = {
      {"[controls]\njump = G\n", JUMP, BUTTON_LIMIT, false},
      {"[controls]\njump = G\n", JUMP, 8, true},
      {"; mine\n[controls]\nfire_button = 1\n", JUMP, BUTTON_LIMIT, true},
      {"[controls]\ndebug_button = NONE\nfire_button = 6\n", LEFT, 31, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    load_controls(c.text);
    if (c.button != BUTTON_LIMIT) {
      ASSERT_EQ(bind_button(c.action, c.button, nullptr), BIND_DONE);
    }
    int before[ACTION_COUNT];
    std::copy(action_buttons, action_buttons + ACTION_COUNT, before);
    SettingValue values[BINDING_SETTINGS_MAX];
    ASSERT_TRUE(save_settings(values, binding_setting_values(values)));
    const std::string text = settings_text();
    EXPECT_EQ(text.find("_button") != std::string::npos, c.written) << text;
    if (c.written) {
      for (int a = 0; a < ACTION_COUNT; a++) {
        std::string line = std::string(ACTIONS[a].button_setting) + " = " +
                           (before[a] == BUTTON_NONE ? "NONE" : std::to_string(before[a])) + "\n";
        EXPECT_NE(text.find(line), std::string::npos) << line;
      }
    }
    EXPECT_EQ(text.find("; mine") != std::string::npos, c.text[0] == ';');
    reset_bindings();
    load_config_from(settings_path().c_str());
    load_bindings();
    for (int a = 0; a < ACTION_COUNT; a++) EXPECT_EQ(action_buttons[a], before[a]) << ACTIONS[a].setting;
    EXPECT_EQ(action_keys[JUMP], std::strstr(c.text, "jump = G") ? KEY_G : KEY_SPACE);
  }
}

// A pad button reaches the waiting Controls menu as a buffered key past the
// scancodes: it binds the action's button, with the refusals of keys, and
// never its key.
TEST_F(Bindings, TheControlsMenuBindsAPadButton) {
  show_controls_menu_at(JUMP);
  struct {
    int scancode;
    int jump_button;
    const char* message;
    bool saved;
  } steps[] = {{BUTTON_SCANCODE_BASE + 3, 0, "BUTTON 3 IS TAKEN BY BACK TO START", false},
               {BUTTON_SCANCODE_BASE + START, 0, "BUTTON 7 CANNOT BE CHANGED", false},
               {BUTTON_SCANCODE_BASE + BUTTON_LIMIT, 0, "THAT BUTTON CANNOT BE USED", false},
               {KEY_ESC, 0, "", false},
               {BUTTON_SCANCODE_BASE + 8, 8, "", true},
               {BUTTON_SCANCODE_BASE + 0, 0, "", true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.scancode);
    binding_action = JUMP;
    binding_message[0] = '\0';
    settings_save_requested = false;
    queue_buffered_key(s.scancode);
    logic_tick();
    EXPECT_EQ(binding_action, ACTION_NONE);
    EXPECT_EQ(action_buttons[JUMP], s.jump_button);
    EXPECT_EQ(action_buttons[RESET], 3);
    EXPECT_EQ(action_keys[JUMP], KEY_SPACE);
    EXPECT_STREQ(binding_message, s.message);
    EXPECT_EQ(settings_save_requested, s.saved);
    EXPECT_EQ(current_menu, controls_menu);
    EXPECT_EQ(game_state, GAME_PAUSED);
  }
  // Outside the wait a button's key stands for nothing.
  EXPECT_EQ(engine_key_of(BUTTON_SCANCODE_BASE + 8), 0);
  EXPECT_EQ(engine_key_of(BUTTON_SCANCODE_BASE), 0);
}

}  // namespace
