// The main loop and the counters its timers drive.
#include "core/timing.h"

#include <allegro.h>
#include <semaphore.h>

#include <cerrno>
#include <ctime>

#include "core/boot.h"
#include "core/config.h"
#include "core/engine_state.h"
#include "core/datafiles.h"
#include "core/sound_effects.h"
#include "log/log.h"


std::atomic<int> quit_requested{0};
std::atomic<int> pending_ticks{0};
std::atomic<int> tics{0};
std::atomic<int> runtics{0};
std::atomic<int> timer_runtics{0};
std::atomic<int> timer_drives_runtics{1};
std::atomic<int> seconds_elapsed{0};
std::atomic<uint8_t> rest_ms{0};
std::atomic<uint8_t> switched_out{0};

int frames_this_second = 0;
int fps = 0;
int rest_ms_measured = 0;
int logic_ms = 0;
int render_ms = 0;
int present_ms = 0;

// Posted by every 60 Hz tick so that a waiting main thread wakes at once.
// A semaphore keeps a post that comes between the check and the wait.
static sem_t tick_signal;
static const bool TICK_SIGNAL_READY = sem_init(&tick_signal, 0, 0) == 0;

void tick_60hz() {
  // Saturate instead of overflowing when the main thread stalls for seconds.
  int pending = pending_ticks.load();
  while (pending < PENDING_TICKS_MAX && !pending_ticks.compare_exchange_weak(pending, pending + 1)) {
  }
  tics.fetch_add(1);
  if (game_state.load() > 0) {
    timer_runtics.fetch_add(1);
    if (timer_drives_runtics.load()) runtics.fetch_add(1);
  }
  if (TICK_SIGNAL_READY) sem_post(&tick_signal);
}
END_OF_FUNCTION(tick_60hz)

void tick_second() { seconds_elapsed.fetch_add(1); }
END_OF_FUNCTION(tick_second)

int64_t monotonic_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

static int64_t (*ms_clock)() = monotonic_ms;
static int64_t phase_start_ms = monotonic_ms();

void set_ms_clock(int64_t (*clock)()) {
  ms_clock = clock;
  restart_ms_counter();
}

int take_ms_counter() {
  int64_t now = ms_clock();
  int64_t elapsed = now - phase_start_ms;
  phase_start_ms = now;
  return static_cast<int>(elapsed);
}

void restart_ms_counter() { phase_start_ms = ms_clock(); }

void on_close_button() { quit_requested = 1; }

void on_switch_in() {
  rest_ms = 0;
  switched_out = 0;
  log_message("\nSwitched into program...");
}

void on_switch_out() {
  rest_ms = 5;
  switched_out = 1;
  log_message("\nSwitched out of program...");
}


void clamp_pending_ticks() {
  if (pending_ticks.load() > LOOP_MAX_TICKS_PER_PASS) pending_ticks = LOOP_MAX_TICKS_PER_PASS;
}

static timespec deadline_after_ms(int ms) {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_nsec += static_cast<long>(ms) * 1000000L;
  t.tv_sec += t.tv_nsec / 1000000000L;
  t.tv_nsec %= 1000000000L;
  return t;
}

void wait_for_tick() { wait_for_tick_within(TICK_WAIT_LIMIT_MS); }

void wait_for_tick_within(int limit_ms) {
  if (!TICK_SIGNAL_READY) return;
  // Posts left from ticks already consumed must not end this wait early.
  while (sem_trywait(&tick_signal) == 0) {
  }
  if (pending_ticks.load() > 0) return;
  timespec deadline = deadline_after_ms(limit_ms);
  while (sem_timedwait(&tick_signal, &deadline) != 0 && errno == EINTR) {
  }
}

// Runs the pending ticks. A tick that asks for a zone reload (F5) or a zone
// change (a door, an edge of a game's map) ends the phase: the frame stage replaces the zone before any further tick runs, so
// the reload lands right after that tick however the ticks were grouped
// into passes (a slow frame in play, one tick a pass in the timedemo). The
// ticks still pending then are dropped with the reload's own wait.
static void run_logic_phase(const LoopStages& stages) {
  while (pending_ticks.load() > 0) {
    stages.read_controls();
    stages.logic_tick();
    pending_ticks.fetch_sub(1);
    if (zone_reload_requested || zone_change_requested) break;
  }
}

static void warn_of_hitch() {
  if (logic_ms < LOOP_HITCH_MS) return;
  if (ui_data) play_effect(static_cast<SAMPLE*>(ui_data[UI_SAMPLE_HITCH].dat), 255);
  log_message("\nWARNING: Hitch detected in game logic! Check your code! Hitch lasted: %i ms", logic_ms);
}

int run_loop_iteration(const LoopStages& stages) {
  if (pending_ticks.load() <= 0 && limit_fps != 0) {
    stages.wait_for_tick();
    return 0;
  }
  clamp_pending_ticks();
  rest_ms_measured = take_ms_counter();
  run_logic_phase(stages);
  logic_ms = take_ms_counter();
  warn_of_hitch();
  stages.render_frame();
  present_ms = take_ms_counter();
  stages.rest(rest_ms.load());
  return 1;
}

void run_main_loop(const LoopStages& stages) {
  do {
    run_loop_iteration(stages);
  } while (!quit_requested.load());
}

void reset_timing() {
  quit_requested = 0;
  pending_ticks = 0;
  tics = 0;
  runtics = 0;
  timer_runtics = 0;
  timer_drives_runtics = 1;
  seconds_elapsed = 0;
  set_ms_clock(monotonic_ms);
  rest_ms = 0;
  switched_out = 0;
  frames_this_second = fps = 0;
  logic_ms = render_ms = present_ms = rest_ms_measured = 0;
}
