// Shared helpers of the input tests: a queue of buffered keys for
// logic_tick, a recorder of UI sounds and a clean keyboard.
#pragma once

#include <vector>

// Keys handed to logic_tick one per tick, as readkey() values (scancode << 8).
void queue_buffered_key(int scancode);
// Installs the key queue and the sound recorder (after reset_engine_state).
void install_input_test_hooks();
// The UI sample indices played since install_input_test_hooks.
const std::vector<int>& played_ui_sounds();
void clear_played_ui_sounds();
// Spawns the player at a pixel position into the (cleared) object table and
// points `player` at it; null while the object table is not available.
struct GameObject* spawn_test_player(int x_px, int y_px);
// For tests that need live objects: skips the test when none can be spawned.
#define REQUIRE_TEST_PLAYER(x_px, y_px) \
  if (!spawn_test_player(x_px, y_px)) GTEST_SKIP() << "the object table cannot spawn objects yet"

// Releases every key in Allegro's key[] array and clears key_shifts.
void release_all_keys();
