// The seven game controls, read once per logic tick, and the key-repeat
// rhythm of the most recently pressed one: key_hold_ticks is 1 one tick after
// the press, again 20 ticks later and then every 4 ticks while it stays down.
#include <allegro.h>

#include "core/timing.h"
#include "input/bindings.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "input/input_source.h"

constexpr uint8_t REPEAT_FIRST_DELAY = 20;
constexpr uint8_t REPEAT_NEXT_DELAY = 4;

static const int DEFAULT_CONTROL_KEYS[CONTROL_COUNT] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN,
                                                        KEY_SPACE, KEY_Z, KEY_X};

int control_keys[CONTROL_COUNT] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_Z, KEY_X};
uint8_t control_state[CONTROL_COUNT];
// All zero at program start, as the rest of the state; the first read with no
// key down settles them to no active control and the first-repeat delay.
int8_t active_control = 0;
uint8_t key_hold_ticks;
uint8_t key_repeat_delay = 0;

static void start_repeat(int8_t control) {
  active_control = control;
  key_hold_ticks = 0;
  key_repeat_delay = REPEAT_FIRST_DELAY;
}

// Both counters are 8-bit registers compared as signed bytes.
static void advance_repeat() {
  key_hold_ticks = static_cast<uint8_t>(key_hold_ticks + 1);
  if (static_cast<int8_t>(key_hold_ticks) > static_cast<int8_t>(key_repeat_delay)) {
    key_hold_ticks = static_cast<uint8_t>(key_hold_ticks - key_repeat_delay);
    key_repeat_delay = REPEAT_NEXT_DELAY;
  }
}

// Updates one control; returns 1 when it counts as released (up, and for the
// jump control Enter not held either). Sets *active_let_go when the active
// control has no key down any more.
static int read_control(int index, bool* active_let_go) {
  bool down = input_key(control_keys[index]);
  // Enter works as a second jump key for pressing and repeating only, so it
  // drives the menu without making the player jump.
  // Alt+Enter switches the screen and means nothing to the menu.
  bool enter = index == CONTROL_JUMP && input_key(KEY_ENTER) && !(input_key_shifts() & KB_ALT_FLAG);
  if (index == active_control) {
    // A held control was let go. The jump control is also checked while its
    // state is up: made active by Enter alone, it must stop repeating when
    // Enter goes up, even if others stay down. Any other control that is up
    // was never pressed (control 0 is "active" at program start).
    bool was_held = control_state[index] != CONTROL_STATE_UP || index == CONTROL_JUMP;
    if (was_held && !down && !enter) *active_let_go = true;
  } else if (control_state[index] == CONTROL_STATE_UP && (down || enter)) {
    start_repeat(static_cast<int8_t>(index));
  }
  if (down) {
    if (control_state[index] != CONTROL_STATE_CONSUMED) control_state[index] = CONTROL_STATE_HELD;
    return 0;
  }
  control_state[index] = CONTROL_STATE_UP;
  return enter ? 0 : 1;
}

void read_controls() {
  poll_keyboard();
  if (input_mode != INPUT_PLAYBACK) poll_gamepad();
  advance_repeat();
  bool active_let_go = false;
  int released = 0;
  for (int i = 0; i < CONTROL_COUNT; i++) released += read_control(i, &active_let_go);
  if (active_let_go || released == CONTROL_COUNT) start_repeat(CONTROL_NONE);
  if (input_key(KEY_F4) && (input_key_shifts() & KB_ALT_FLAG)) quit_requested = 1;
}

void reset_controls() {
  for (int i = 0; i < CONTROL_COUNT; i++) {
    control_keys[i] = DEFAULT_CONTROL_KEYS[i];
    control_state[i] = CONTROL_STATE_UP;
  }
  start_repeat(CONTROL_NONE);
  buffered_key_source = take_buffered_key;
  reset_bindings();
}
