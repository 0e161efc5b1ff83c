// The first pad's stick, d-pad and buttons as the engine's actions.
#include "input/gamepad.h"

#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/timing.h"
#include "input/bindings.h"
#include "log/log.h"

// Indexes of ACTIONS.
constexpr int ACTION_LEFT = 0, ACTION_RIGHT = 1, ACTION_UP = 2, ACTION_DOWN = 3, ACTION_DEBUG = 12;

static bool driver_installed = false;
static int64_t next_look_ms = 0;
// Each button's state at the previous poll: a press is a button newly down.
static bool button_was_down[MAX_JOYSTICK_BUTTONS];

// The device file the pad was found at and which file it was then. Allegro's
// driver keeps the last state it read from a pad that has gone away (its
// reads fail and the state stays), so a held stick would walk on forever: a
// pad pulled out takes its device file away, and one plugged in again gets a
// new file.
static char pad_device[512];
static bool pad_device_known = false;
static struct stat pad_device_found;

static bool pad_present() { return driver_installed && num_joysticks > 0; }

bool gamepad_present() { return pad_present(); }

// The file Allegro's Linux driver opens for the first pad: the
// joystick_device_0 setting, else joystick_device, else the first of
// /dev/input/js0 and /dev/js0 that is there.
static const char* first_pad_device() {
  const char* named = get_config_string("joystick", "joystick_device_0", nullptr);
  if (!named || !*named) named = get_config_string("joystick", "joystick_device", nullptr);
  if (named && *named) return named;
  return access("/dev/input/js0", F_OK) == 0 ? "/dev/input/js0" : "/dev/js0";
}

static void note_pad_device() {
  std::snprintf(pad_device, sizeof pad_device, "%s", first_pad_device());
  pad_device_known = stat(pad_device, &pad_device_found) == 0;
}

// A pad whose device file could not be told stays.
static bool pad_device_gone() {
  if (!pad_device_known) return false;
  struct stat now;
  if (stat(pad_device, &now) != 0) return true;
  return now.st_dev != pad_device_found.st_dev || now.st_ino != pad_device_found.st_ino ||
         now.st_rdev != pad_device_found.st_rdev;
}

static void install_driver() {
  driver_installed = install_joystick(JOY_TYPE_AUTODETECT) == 0;
  if (pad_present()) {
    note_pad_device();
    log_message("\nGamepad found: %d sticks, %d buttons.", joy[0].num_sticks, joy[0].num_buttons);
  }
}

// Everything the pad held is let go with the driver: with no pad the
// actions read the keyboard alone.
static void lose_pad() {
  remove_joystick();
  driver_installed = false;
  for (bool& was_down : button_was_down) was_down = false;
  log_message("\nGamepad lost.");
}

void start_gamepads() {
  install_driver();
  next_look_ms = monotonic_ms() + GAMEPAD_LOOK_MS;
}

void look_for_gamepad() {
  if (monotonic_ms() < next_look_ms) return;
  if (pad_present() && !pad_device_gone()) {
    next_look_ms = monotonic_ms() + GAMEPAD_CHECK_MS;
    return;
  }
  next_look_ms = monotonic_ms() + GAMEPAD_LOOK_MS;
  if (pad_present()) {
    lose_pad();
    return;
  }
  if (driver_installed) remove_joystick();
  install_driver();
}

static bool pad_button_down(const JOYSTICK_INFO& pad, int button) {
  return button >= 0 && button < pad.num_buttons && pad.button[button].b != 0;
}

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
  if (action <= ACTION_DOWN && direction_down(pad, action)) return true;
  return pad_button_down(pad, action_buttons[action]);
}

bool gamepad_action_down(int action) { return pad_present() && pad_action_down(joy[0], action); }

int gamepad_press_key(int button) {
  if (button == GAMEPAD_PAUSE_BUTTON) return KEY_ESC << 8 | 27;
  if (binding_action != ACTION_NONE) return (BUTTON_SCANCODE_BASE + button) << 8;
  int debug_key = action_keys[ACTION_DEBUG];
  return button == action_buttons[ACTION_DEBUG] && debug_key ? debug_key << 8 : 0;
}

void poll_gamepad() {
  if (!pad_present()) return;
  poll_joystick();
  for (int b = 0; b < MAX_JOYSTICK_BUTTONS; b++) {
    bool down = pad_button_down(joy[0], b);
    int key = down && !button_was_down[b] ? gamepad_press_key(b) : 0;
    button_was_down[b] = down;
    if (key) simulate_keypress(key);
  }
}
