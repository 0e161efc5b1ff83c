// The main loop, its timers and the counters it shares with the rest of the
// engine. Counters written by Allegro's timer and window threads are atomics.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int LOOP_MAX_TICKS_PER_PASS = 9;
constexpr int LOOP_HITCH_MS = 50;
// pending_ticks saturates here instead of overflowing its signed byte.
constexpr int PENDING_TICKS_MAX = 127;

// 1 once the close button, Alt+F4 or QUIT asked to end the game; never cleared.
extern std::atomic<int> quit_requested;
// 60 Hz ticks not yet run by the logic (0 to PENDING_TICKS_MAX).
extern std::atomic<int> pending_ticks;
// Every 60 Hz tick since the zone loaded (the logo fade, the overlay).
extern std::atomic<int> tics;
// The 60 Hz ticks on which the game was running (the animation clock).
extern std::atomic<int> runtics;
// The running ticks as the 60 Hz timer counts them, whoever drives runtics.
extern std::atomic<int> timer_runtics;
// 1: the timer adds to runtics itself. 0: it leaves runtics alone and the
// caller sets it once per tick (recorded and replayed games).
extern std::atomic<int> timer_drives_runtics;
// Seconds since the logic tick last sampled the frame rate.
extern std::atomic<int> seconds_elapsed;
// Milliseconds rested after each pass: 0, or 5 while in the background.
extern std::atomic<uint8_t> rest_ms;
// 1 while the program is in the background (a running game pauses).
extern std::atomic<uint8_t> switched_out;

// Frames presented since the last frame-rate sample, and that sample.
extern int frames_this_second;
extern int fps;
// Phase durations of the last pass, in milliseconds, for the debug overlay.
extern int rest_ms_measured;
extern int logic_ms;
extern int render_ms;
extern int present_ms;

// Timer and window callbacks (installed by the boot).
void tick_60hz();
void tick_second();
void on_close_button();
void on_switch_in();
void on_switch_out();

// Every counter and flag above back to 0, the program start state (tests,
// benchmarks).
void reset_timing();

// Milliseconds of the monotonic clock from an arbitrary start: it never
// jumps with the wall clock and needs no timer of its own (a 1 kHz timer
// woke a thread a thousand times a second only to count).
int64_t monotonic_ms();
// The clock the phase timings read: monotonic_ms in the game. Tests install
// a clock they drive with set_ms_clock.
void set_ms_clock(int64_t (*clock)());
// The milliseconds since the previous phase boundary, and a new boundary now
// (the millisecond counter of the loop's phase timings).
int take_ms_counter();
// A phase boundary now, the milliseconds before it dropped.
void restart_ms_counter();
// Drops the pending ticks beyond LOOP_MAX_TICKS_PER_PASS (they are lost, not
// carried over): the main loop and the zone transition catch up at most 9.
void clamp_pending_ticks();

// Longest single wait of wait_for_tick, in milliseconds: a little over one
// tick, so that a caller without a running timer (tests, tools) never hangs.
constexpr int TICK_WAIT_LIMIT_MS = 20;
// Sleeps until the 60 Hz timer posts its next tick, at most
// TICK_WAIT_LIMIT_MS; returns at once when a tick is already pending.
// Callers re-check pending_ticks afterwards.
void wait_for_tick();
// wait_for_tick with another limit, in milliseconds.
void wait_for_tick_within(int limit_ms);

// The stages a main-loop pass drives. The game uses the real ones; tests swap
// in their own to drive the counters.
struct LoopStages {
  void (*read_controls)();
  void (*logic_tick)();
  void (*render_frame)();
  void (*rest)(int ms);
  // Called instead of a pass when the frame rate is capped and no tick is
  // pending: the game sleeps until the next tick.
  void (*wait_for_tick)();
};

// One iteration of the main loop; returns 1 when a pass (logic, frame, rest)
// ran, 0 when the frame rate is capped and no tick was pending (it then
// waited through stages.wait_for_tick).
int run_loop_iteration(const LoopStages& stages);
// Iterates until quit_requested is set (at least once).
void run_main_loop(const LoopStages& stages);
