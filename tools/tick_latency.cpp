// How promptly the main loop starts the logic phase after a 60 Hz tick.
//
// Runs the engine's own run_main_loop, capped (limit_fps = 1) with
// wait_for_tick as its wait stage, for a number of seconds. The 60 Hz timer
// callback stamps the steady clock and then calls the engine's tick_60hz;
// the first controls read of each pass stamps the start of the logic phase.
// Prints, in microseconds, the delay from the latest tick to the start of the
// logic phase, and the timer's own jitter (interval between callbacks minus
// 16,667 us), since that is the floor of any such delay.
//
// usage: tick_latency [SECONDS]   (default 10; needs an X display: Xvfb)
#include <allegro.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/config.h"
#include "core/engine_state.h"
#include "core/timing.h"

constexpr int LATENCY_SECONDS_DEFAULT = 10;
constexpr int LATENCY_SECONDS_MAX = 600;
constexpr int LATENCY_SAMPLES_MAX = LATENCY_SECONDS_MAX * 61;
constexpr int64_t LATENCY_TICK_US = 16667;

static int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Written by the timer thread, read by the main thread.
static int64_t tick_stamps[LATENCY_SAMPLES_MAX];
static std::atomic<int> tick_count{0};
static std::atomic<int64_t> latest_tick_us{0};

static int64_t phase_delays[LATENCY_SAMPLES_MAX];
static int phase_count = 0;
static bool phase_started = false;
static int64_t end_us = 0;

static void stamp_tick() {
  int64_t t = now_us();
  int k = tick_count.load();
  if (k < LATENCY_SAMPLES_MAX) {
    tick_stamps[k] = t;
    tick_count.store(k + 1);
  }
  latest_tick_us.store(t);
  tick_60hz();
}
END_OF_FUNCTION(stamp_tick)

static void stamp_phase_start() {
  if (phase_started) return;
  phase_started = true;
  int64_t delay = now_us() - latest_tick_us.load();
  if (phase_count < LATENCY_SAMPLES_MAX) phase_delays[phase_count++] = delay;
}

static void end_phase() {
  phase_started = false;
  if (now_us() >= end_us) quit_requested = 1;
}

static void no_logic() {}
static void rest_between_passes(int ms) { rest(ms); }

struct Figures {
  int64_t median;
  int64_t p99;
  int64_t max;
};

// Sorts the samples in place.
static Figures figures_of(int64_t* samples, int count) {
  std::sort(samples, samples + count);
  if (count == 0) return {0, 0, 0};
  return {samples[count / 2], samples[std::min(count - 1, count * 99 / 100)], samples[count - 1]};
}

// |interval - 16,667 us| of each pair of consecutive callbacks, into out.
static int timer_jitter(int64_t* out) {
  int n = tick_count.load();
  int k = 0;
  for (int i = 1; i < n; i++) out[k++] = std::llabs(tick_stamps[i] - tick_stamps[i - 1] - LATENCY_TICK_US);
  return k;
}

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : LATENCY_SECONDS_DEFAULT;
  if (seconds < 1 || seconds > LATENCY_SECONDS_MAX) {
    std::fprintf(stderr, "usage: tick_latency [SECONDS 1..%d]\n", LATENCY_SECONDS_MAX);
    return 2;
  }
  if (allegro_init() != 0 || install_timer() != 0) {
    std::fprintf(stderr, "tick_latency: Allegro needs an X display ($DISPLAY; Xvfb will do)\n");
    return 1;
  }
  limit_fps = 1;
  game_state = GAME_RUNNING;
  LOCK_FUNCTION(stamp_tick);
  end_us = now_us() + static_cast<int64_t>(seconds) * 1000000;
  install_int_ex(stamp_tick, BPS_TO_TIMER(60));
  const LoopStages stages = {stamp_phase_start, no_logic, end_phase, rest_between_passes, wait_for_tick};
  run_main_loop(stages);
  remove_int(stamp_tick);

  static int64_t jitter[LATENCY_SAMPLES_MAX];
  int jitter_count = timer_jitter(jitter);
  int passes = phase_count;
  Figures delay = figures_of(phase_delays, phase_count);
  Figures timer = figures_of(jitter, jitter_count);
  std::printf("tick_latency: %d s, %d ticks, %d logic phases\n", seconds, tick_count.load(), passes);
  std::printf("tick to logic phase start: median %lld us, p99 %lld us, max %lld us\n",
              static_cast<long long>(delay.median), static_cast<long long>(delay.p99),
              static_cast<long long>(delay.max));
  std::printf("timer jitter |interval - 16667 us|: median %lld us, p99 %lld us, max %lld us\n",
              static_cast<long long>(timer.median), static_cast<long long>(timer.p99),
              static_cast<long long>(timer.max));
  return 0;
}
END_OF_MAIN()
