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
// points `player` at it; null when the table cannot take it (the test then
// fails: it cannot set up its world).
struct GameObject* spawn_test_player(int x_px, int y_px);

// Releases every key in Allegro's key[] array and clears key_shifts.
void release_all_keys();

// An input test's start and end: a reset engine, no key held, and (at the
// start) the hooks above installed.
void begin_input_test();
void end_input_test();
