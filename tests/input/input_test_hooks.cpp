/*
 * Feeds the engine scripted keys and records the UI sounds it plays, through two function pointers
 * aimed at file-wide containers, which outlive a test and so are emptied at each install.
 */
#include "input/input_test_hooks.h"

#include <allegro.h>

#include <deque>

#include "core/fixmath.h"
#include "input/input.h"
#include "objects/objects.h"
#include "support/test_support.h"

static std::deque<int> key_queue;
static std::vector<int> sounds;

static int next_queued_key() {
  // An empty queue reads as 0, just like a queued scancode 0.
  if (key_queue.empty()) return 0;
  int k = key_queue.front();
  key_queue.pop_front();
  return k;
}

static void record_sound(int index) { sounds.push_back(index); }

// The low byte, the character, stays 0: scancode 3 is queued as 768.
void queue_buffered_key(int scancode) { key_queue.push_back(scancode << 8); }

void install_input_test_hooks() {
  key_queue.clear();
  sounds.clear();
  buffered_key_source = next_queued_key;
  ui_sound_player = record_sound;
}

const std::vector<int>& played_ui_sounds() { return sounds; }

void clear_played_ui_sounds() { sounds.clear(); }

void release_all_keys() {
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
  // Modifier state is held apart from key[], so the loop alone would leave it set.
  key_shifts = 0;
}

void begin_input_test() {
  reset_engine_state();
  release_all_keys();
  // Installed last, so the reset cannot undo the hooks.
  install_input_test_hooks();
}

void end_input_test() {
  release_all_keys();
  reset_engine_state();
}

GameObject* spawn_test_player(int x_px, int y_px) {
  // A failed spawn also overwrites the global with null.
  player = spawn_object(OBJ_WALKER, fix_from_px(x_px), fix_from_px(y_px));
  return player;
}
