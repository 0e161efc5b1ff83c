// The first pad's stick, d-pad and buttons as the engine's actions.
#include "input/gamepad.h"

#include <allegro.h>

#include "core/timing.h"
#include "input/bindings.h"
#include "log/log.h"

// Indexes of ACTIONS.
constexpr int ACTION_LEFT = 0, ACTION_RIGHT = 1, ACTION_UP = 2, ACTION_DOWN = 3, ACTION_DEBUG = 12;
constexpr int NO_BUTTON = -1;

// Laid out as the common pads number their buttons: A jumps, B fires, X
// sprays, Y goes back to the start, the shoulders and stick presses work the
// effects, Back toggles the debug view, Start pauses. Directions come from
// the stick and the d-pad.
const int GAMEPAD_ACTION_BUTTONS[ACTION_COUNT] = {NO_BUTTON, NO_BUTTON, NO_BUTTON, NO_BUTTON, 0, 1, 2, 3, 4, 5,
                                                  9,         10,        6};
const int GAMEPAD_PAUSE_BUTTON = 7;

static bool driver_installed = false;
static int64_t next_look_ms = 0;
static bool pause_was_down = false;
static bool debug_was_down = false;

static bool pad_present() { return driver_installed && num_joysticks > 0; }

static void install_driver() {
  driver_installed = install_joystick(JOY_TYPE_AUTODETECT) == 0;
  if (pad_present()) {
    log_message("\nGamepad found: %d sticks, %d buttons.", joy[0].num_sticks, joy[0].num_buttons);
  }
}

void start_gamepads() {
  install_driver();
  next_look_ms = monotonic_ms() + GAMEPAD_LOOK_MS;
}

void look_for_gamepad() {
  if (pad_present() || monotonic_ms() < next_look_ms) return;
  next_look_ms = monotonic_ms() + GAMEPAD_LOOK_MS;
  if (driver_installed) remove_joystick();
  install_driver();
}

static bool pad_button_down(const JOYSTICK_INFO& pad, int button) {
  return button >= 0 && button < pad.num_buttons && pad.button[button].b != 0;
}

static bool button_down(int button) { return pad_button_down(joy[0], button); }

// The first stick past the dead zone, or the d-pad: the last stick when
// there are several (pads report their hat as the last pair of axes), read
// by Allegro's digital flags.
static bool direction_down(const JOYSTICK_INFO& pad, int action) {
  if (pad.num_sticks <= 0) return false;
  const int axis = action == ACTION_LEFT || action == ACTION_RIGHT ? 0 : 1;
  const bool negative = action == ACTION_LEFT || action == ACTION_UP;
  const JOYSTICK_STICK_INFO& stick = pad.stick[0];
  if (axis < stick.num_axis) {
    int pos = stick.axis[axis].pos;
    if (negative ? pos < -GAMEPAD_DEAD_ZONE : pos > GAMEPAD_DEAD_ZONE) return true;
  }
  if (pad.num_sticks < 2) return false;
  const JOYSTICK_STICK_INFO& hat = pad.stick[pad.num_sticks - 1];
  if (axis >= hat.num_axis) return false;
  return negative ? hat.axis[axis].d1 != 0 : hat.axis[axis].d2 != 0;
}

bool pad_action_down(const JOYSTICK_INFO& pad, int action) {
  if (action < 0 || action >= ACTION_COUNT) return false;
  if (action <= ACTION_DOWN) return direction_down(pad, action);
  return pad_button_down(pad, GAMEPAD_ACTION_BUTTONS[action]);
}

bool gamepad_action_down(int action) { return pad_present() && pad_action_down(joy[0], action); }

// A press (not a hold) of a button that stands for a buffered key.
static bool newly_pressed(int button, bool* was_down) {
  bool down = button_down(button);
  bool pressed = down && !*was_down;
  *was_down = down;
  return pressed;
}

void poll_gamepad() {
  if (!pad_present()) return;
  poll_joystick();
  if (newly_pressed(GAMEPAD_PAUSE_BUTTON, &pause_was_down)) simulate_keypress(KEY_ESC << 8 | 27);
  int debug_key = action_keys[ACTION_DEBUG];
  if (newly_pressed(GAMEPAD_ACTION_BUTTONS[ACTION_DEBUG], &debug_was_down) && debug_key) {
    simulate_keypress(debug_key << 8);
  }
}
