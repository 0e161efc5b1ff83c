/*
 * Routes a logic tick's outside reads by input_mode: live reads go to Allegro, the others to the
 * shared input_tick. That snapshot must be filled, by capture or playback, before the tick reads
 * it. Key states are packed as bits, 64 to a word.
 */
#include "input/input_source.h"

#include <allegro.h>

#include <cstring>

#include "core/timing.h"
#include "input/bindings.h"

int input_mode = INPUT_LIVE;
TickInput input_tick;

bool tick_key_down(const TickInput& tick, int scancode) {
  if (scancode < 0 || scancode >= INPUT_KEY_COUNT) return false;
  // Scancode 75 is bit 11 of keys[1].
  return (tick.keys[scancode / 64] >> (scancode % 64)) & 1;
}

void set_tick_key(TickInput* tick, int scancode, bool down) {
  if (scancode < 0 || scancode >= INPUT_KEY_COUNT) return;
  uint64_t bit = uint64_t{1} << (scancode % 64);
  if (down) {
    tick->keys[scancode / 64] |= bit;
  } else {
    tick->keys[scancode / 64] &= ~bit;
  }
}

bool input_key(int scancode) {
  if (input_mode == INPUT_LIVE) return scancode >= 0 && scancode < KEY_MAX && engine_key_down(scancode);
  return tick_key_down(input_tick, scancode);
}

int input_key_shifts() { return input_mode == INPUT_LIVE ? key_shifts : input_tick.key_shifts; }

int input_switched_out() { return input_mode == INPUT_LIVE ? switched_out.load() : input_tick.switched_out; }

int input_take_buffered_key() {
  if (input_mode == INPUT_PLAYBACK) {
    int k = input_tick.buffered_key;
    input_tick.buffered_key = 0;
    return k;
  }
  int k = keypressed() ? readkey() : 0;
  // The player's keys become the engine's, except the one the Controls menu
  // is waiting for.
  if (k && binding_action == ACTION_NONE) {
    int engine_key = engine_key_of(k >> 8);
    // An engine key of zero drops the whole press, character included.
    k = engine_key ? (engine_key << 8) | (k & 0xFF) : 0;
  }
  // Stored after translation, so playback returns it without consulting the bindings.
  if (input_mode == INPUT_CAPTURE) input_tick.buffered_key = k;
  return k;
}

void input_capture_tick() {
  poll_keyboard();
  std::memset(input_tick.keys, 0, sizeof input_tick.keys);
  for (int k = 0; k < KEY_MAX; k++) set_tick_key(&input_tick, k, engine_key_down(k));
  input_tick.key_shifts = key_shifts;
  // Otherwise a tick that takes no key would keep the previous tick's.
  input_tick.buffered_key = 0;
  input_tick.switched_out = switched_out.load();
  input_tick.runtics = runtics.load();
}

void input_play_tick(const TickInput& tick) {
  input_tick = tick;
  // Sets the clock itself, so code reading runtics directly sees the recorded time.
  runtics = tick.runtics;
}
