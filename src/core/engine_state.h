// The state that several subsystems share: what the frame shows, whether the
// game runs, and the held game controls. Each variable is defined by the
// module named beside it; the rest of a module's state stays in its own file.
#pragma once

#include <atomic>
#include <cstdint>

// What the frame shows, a set of VIEW_ bits; starts at VIEW_FLAGS_INITIAL.
// A plain int: the menu's toggles change it through an int pointer. Written
// by frame composition (pause, live world), the logic tick's hot keys (debug
// world view, console) and the menus. Defined in core/engine_state.cpp.
extern int view_flags;
constexpr int VIEW_LIVE_WORLD = 0x01;
constexpr int VIEW_LOGO = 0x02;
constexpr int VIEW_DEBUG_HUD = 0x04;
constexpr int VIEW_PAUSE_OVERLAY = 0x08;
constexpr int VIEW_CONSOLE = 0x10;
constexpr int VIEW_DEBUG_WORLD = 0x20;
constexpr int VIEW_FLAGS_INITIAL = 5;

// GAME_RUNNING, GAME_PAUSE_REQUESTED or GAME_PAUSED; 0 until the zone is
// loaded. Zone loading and resuming set it running, the logic tick requests
// a pause, frame composition makes the request a pause. Atomic: the 60 Hz
// timer thread reads it to count runtics. Defined in core/engine_state.cpp.
extern std::atomic<int8_t> game_state;
constexpr int8_t GAME_RUNNING = 1;
constexpr int8_t GAME_PAUSE_REQUESTED = 0;
constexpr int8_t GAME_PAUSED = -1;

// Set by the F5 key in play (logic tick); the game loop reloads the zone file
// after the frame and clears it. Defined in core/engine_state.cpp.
extern bool zone_reload_requested;

// Set by a tick of a game of several zones when play moves to another zone
// (a door, a map's edge, a reset point in another zone, the finish). The
// logic phase runs no further tick in that pass, and the game loop changes
// the zone before the next one, so recordings replay the change at the same
// tick. Defined in core/engine_state.cpp.
extern bool zone_change_requested;

// The seven game controls, one CONTROL_STATE_ value each, indexed by the
// CONTROL_ numbers of input/input.h. Written once per tick by read_controls
// (defined in input/controls.cpp); the objects copy the held ones into the
// player's control bits.
constexpr int CONTROL_COUNT = 7;
constexpr uint8_t CONTROL_STATE_UP = 0;
constexpr uint8_t CONTROL_STATE_HELD = 1;
constexpr uint8_t CONTROL_STATE_CONSUMED = 2;  // held, but its press was used up
extern uint8_t control_state[CONTROL_COUNT];

// view_flags and game_state back to their program start values.
void reset_shared_flags();
