// The pad's state as actions: the first stick past its dead zone, the d-pad
// (the last stick, by Allegro's digital flags) and the buttons' table.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>

#include "input/bindings.h"
#include "input/gamepad.h"

namespace {

constexpr int PAD_LEFT = 0, PAD_RIGHT = 1, PAD_UP = 2, PAD_DOWN = 3, PAD_JUMP = 4, PAD_FIRE = 5, PAD_DEBUG = 12;

JOYSTICK_INFO pad_with(int sticks, int buttons) {
  JOYSTICK_INFO pad;
  std::memset(&pad, 0, sizeof pad);
  pad.num_sticks = sticks;
  pad.num_buttons = buttons;
  for (int s = 0; s < sticks; s++) pad.stick[s].num_axis = 2;
  return pad;
}

TEST(Gamepad, TheStickActsOnlyPastTheDeadZoneBothWays) {
  struct {
    int axis, pos, action;
    bool down;
  } cases[] = {
      {0, -GAMEPAD_DEAD_ZONE, PAD_LEFT, false},  {0, -GAMEPAD_DEAD_ZONE - 1, PAD_LEFT, true},
      {0, GAMEPAD_DEAD_ZONE, PAD_RIGHT, false},  {0, GAMEPAD_DEAD_ZONE + 1, PAD_RIGHT, true},
      {0, 127, PAD_LEFT, false},                 {0, -128, PAD_RIGHT, false},
      {1, -GAMEPAD_DEAD_ZONE - 1, PAD_UP, true}, {1, GAMEPAD_DEAD_ZONE + 1, PAD_DOWN, true},
      {1, GAMEPAD_DEAD_ZONE + 1, PAD_RIGHT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "axis " << c.axis << " at " << c.pos << " action " << c.action);
    JOYSTICK_INFO pad = pad_with(1, 11);
    pad.stick[0].axis[c.axis].pos = c.pos;
    EXPECT_EQ(pad_action_down(pad, c.action), c.down);
  }
}

// The d-pad is the last stick's digital flags; a pad with one stick has none,
// so its flags are not read twice.
TEST(Gamepad, TheDpadIsTheLastStick) {
  JOYSTICK_INFO pad = pad_with(4, 11);
  pad.stick[3].axis[0].d1 = 1;
  pad.stick[3].axis[1].d2 = 1;
  pad.stick[1].axis[0].d2 = 1;  // a trigger at rest on a middle stick
  EXPECT_TRUE(pad_action_down(pad, PAD_LEFT));
  EXPECT_TRUE(pad_action_down(pad, PAD_DOWN));
  EXPECT_FALSE(pad_action_down(pad, PAD_RIGHT));
  EXPECT_FALSE(pad_action_down(pad, PAD_UP));
  JOYSTICK_INFO single = pad_with(1, 11);
  single.stick[0].axis[0].d1 = 1;  // inside the dead zone: pos 0
  EXPECT_FALSE(pad_action_down(single, PAD_LEFT));
}

TEST(Gamepad, EachActionBeyondTheDirectionsHasItsOwnButton) {
  for (int action = PAD_JUMP; action < ACTION_COUNT; action++) {
    SCOPED_TRACE(action);
    int button = ACTIONS[action].default_button;
    ASSERT_GE(button, 0);
    ASSERT_LT(button, GAMEPAD_BUTTON_COUNT);
    EXPECT_NE(button, GAMEPAD_PAUSE_BUTTON);
    for (int other = PAD_JUMP; other < action; other++) EXPECT_NE(ACTIONS[other].default_button, button);
    JOYSTICK_INFO pad = pad_with(1, GAMEPAD_BUTTON_COUNT);
    pad.button[button].b = 1;
    for (int a = 0; a < ACTION_COUNT; a++) EXPECT_EQ(pad_action_down(pad, a), a == action) << a;
  }
  // A pad with fewer buttons never reads past them.
  JOYSTICK_INFO small = pad_with(1, 1);
  small.button[ACTIONS[PAD_FIRE].default_button].b = 1;
  EXPECT_FALSE(pad_action_down(small, PAD_FIRE));
}


// Bound buttons replace the defaults; a direction keeps its stick and
// d-pad beside a button of its own.
TEST(Gamepad, BoundButtonsStandForTheirActions) {
  reset_bindings();
  ASSERT_EQ(bind_button(PAD_JUMP, 8, nullptr), BIND_DONE);
  ASSERT_EQ(bind_button(PAD_LEFT, 0, nullptr), BIND_DONE);
  struct {
    int button, action;
  } cases[] = {{8, PAD_JUMP}, {0, PAD_LEFT}, {1, PAD_FIRE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    JOYSTICK_INFO pad = pad_with(1, GAMEPAD_BUTTON_COUNT);
    pad.button[c.button].b = 1;
    for (int a = 0; a < ACTION_COUNT; a++) EXPECT_EQ(pad_action_down(pad, a), a == c.action) << a;
  }
  JOYSTICK_INFO stick = pad_with(1, GAMEPAD_BUTTON_COUNT);
  stick.stick[0].axis[0].pos = -GAMEPAD_DEAD_ZONE - 1;
  EXPECT_TRUE(pad_action_down(stick, PAD_LEFT));
  reset_bindings();
}

// What a newly pressed button puts into the keyboard buffer: Start is Esc
// always; while the Controls menu waits every other button offers itself,
// Back included; otherwise only the debug view's button (wherever it is
// bound) gives that action's key.
TEST(Gamepad, NewPressesBecomeBufferedKeys) {
  struct {
    int waiting;      // the action the menu waits for
    int debug_button;  // bound before the press
    int debug_key;
    int button;
    int key;
  } cases[] = {
      {ACTION_NONE, 6, KEY_D, GAMEPAD_PAUSE_BUTTON, KEY_ESC << 8 | 27},
      {ACTION_NONE, 6, KEY_D, 6, KEY_D << 8},
      {ACTION_NONE, 6, KEY_D, 0, 0},
      {ACTION_NONE, 8, KEY_D, 8, KEY_D << 8},
      {ACTION_NONE, 8, KEY_D, 6, 0},
      {ACTION_NONE, 6, KEY_G, 6, KEY_G << 8},
      {ACTION_NONE, 6, 0, 6, 0},
      {PAD_JUMP, 6, KEY_D, GAMEPAD_PAUSE_BUTTON, KEY_ESC << 8 | 27},
      {PAD_JUMP, 6, KEY_D, 0, BUTTON_SCANCODE_BASE << 8},
      {PAD_JUMP, 6, KEY_D, 6, (BUTTON_SCANCODE_BASE + 6) << 8},
      {PAD_JUMP, 6, KEY_D, 31, (BUTTON_SCANCODE_BASE + 31) << 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "waiting " << c.waiting << ", button " << c.button);
    reset_bindings();
    ASSERT_EQ(bind_button(PAD_DEBUG, c.debug_button, nullptr), BIND_DONE);
    action_keys[PAD_DEBUG] = c.debug_key;
    binding_action = c.waiting;
    EXPECT_EQ(gamepad_press_key(c.button), c.key);
  }
  reset_bindings();
}

}  // namespace
