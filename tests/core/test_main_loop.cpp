// The main loop's pass: tick clamp, hitch threshold, frames with and without
// the frame-rate cap. Stages are replaced so the test drives the counters.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "log/log.h"
#include "support/test_support.h"

namespace {

int ticks_run, frames_drawn, rests, last_rest, ms_per_tick, ticks_arriving, waits;

void fake_controls() {}
void fake_logic() {
  ticks_run++;
  advance_test_clock(ms_per_tick);
  if (ticks_arriving > 0) {
    ticks_arriving--;
    pending_ticks++;
  }
}
void fake_frame() { frames_drawn++; }
void fake_rest(int ms) {
  rests++;
  last_rest = ms;
}

void fake_wait() { waits++; }

const LoopStages FAKE_STAGES = {fake_controls, fake_logic, fake_frame, fake_rest, fake_wait};

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    install_test_clock();
    ticks_run = frames_drawn = rests = last_rest = ms_per_tick = ticks_arriving = waits = 0;
    limit_fps = 1;
  }
  bool console_mentions_hitch() {
    for (int i = 0; i < CONSOLE_LINES; i++) {
      if (std::string(console_lines[i]).find("WARNING: Hitch detected") != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(MainLoop, FifteenPendingTicksRunNine) {
  pending_ticks = 15;
  EXPECT_EQ(run_loop_iteration(FAKE_STAGES), 1);
  EXPECT_EQ(ticks_run, 9);
  EXPECT_EQ(pending_ticks.load(), 0);
  EXPECT_EQ(frames_drawn, 1);
  EXPECT_EQ(rests, 1);
}

TEST_F(MainLoop, TicksArrivingDuringTheLogicPhaseRunInTheSamePhase) {
  pending_ticks = 15;
  ticks_arriving = 2;
  run_loop_iteration(FAKE_STAGES);
  EXPECT_EQ(ticks_run, 11);
}

TEST_F(MainLoop, CappedWithoutATickDrawsNothingAndWaitsInsteadOfResting) {
  EXPECT_EQ(run_loop_iteration(FAKE_STAGES), 0);
  EXPECT_EQ(frames_drawn, 0);
  EXPECT_EQ(rests, 0);
  EXPECT_EQ(waits, 1);
}

TEST_F(MainLoop, APassNeverWaits) {
  for (int capped : {0, 1}) {
    limit_fps = capped;
    pending_ticks = 1;
    EXPECT_EQ(run_loop_iteration(FAKE_STAGES), 1);
  }
  limit_fps = 0;
  EXPECT_EQ(run_loop_iteration(FAKE_STAGES), 1);  // uncapped, no tick pending
  EXPECT_EQ(waits, 0);
}

TEST_F(MainLoop, UncappedWithoutATickStillDrawsAFrame) {
  limit_fps = 0;
  EXPECT_EQ(run_loop_iteration(FAKE_STAGES), 1);
  EXPECT_EQ(ticks_run, 0);
  EXPECT_EQ(frames_drawn, 1);
}

TEST_F(MainLoop, HitchThreshold) {
  struct {
    int logic_time;
    bool warns;
  } cases[] = {{49, false}, {50, true}};
  for (auto c : cases) {
    reset_engine_state();
    install_test_clock();
    limit_fps = 1;
    pending_ticks = 1;
    ms_per_tick = c.logic_time;
    run_loop_iteration(FAKE_STAGES);
    EXPECT_EQ(logic_ms, c.logic_time);
    EXPECT_EQ(console_mentions_hitch(), c.warns) << c.logic_time;
    if (c.warns) {
      EXPECT_EQ(std::string(console_lines[0]),
                "WARNING: Hitch detected in game logic! Check your code! Hitch lasted: 50 ms");
    }
  }
}

TEST_F(MainLoop, RestsAsTheSwitchCallbacksSay) {
  pending_ticks = 1;
  on_switch_out();
  run_loop_iteration(FAKE_STAGES);
  EXPECT_EQ(last_rest, 5);
  EXPECT_EQ(switched_out.load(), 1);
  pending_ticks = 1;
  on_switch_in();
  run_loop_iteration(FAKE_STAGES);
  EXPECT_EQ(last_rest, 0);
  EXPECT_EQ(std::string(console_lines[0]), "Switched out of program...");
  EXPECT_EQ(std::string(console_lines[1]), "Switched into program...");
}

TEST_F(MainLoop, RunsUntilQuitAndFinishesThePass) {
  limit_fps = 0;
  quit_requested = 1;
  run_main_loop(FAKE_STAGES);
  EXPECT_EQ(frames_drawn, 1);  // at least one iteration, and it completes
}

TEST(TimerCallbacks, RuntimeCountsOnlyWhileRunningAndPendingSaturates) {
  reset_engine_state();
  game_state = -1;
  for (int i = 0; i < 300; i++) tick_60hz();
  EXPECT_EQ(tics.load(), 300);
  EXPECT_EQ(runtics.load(), 0);
  EXPECT_EQ(pending_ticks.load(), PENDING_TICKS_MAX);
  game_state = 1;
  tick_60hz();
  EXPECT_EQ(runtics.load(), 1);
  tick_second();
  EXPECT_EQ(seconds_elapsed.load(), 1);
  on_close_button();
  EXPECT_EQ(quit_requested.load(), 1);
}

// The waiting main thread wakes on the tick that another thread posts, long
// before the wait's limit, and a pending tick ends the wait at once. The
// limits are generous so that a loaded machine cannot fake either outcome.
// Limits of a second and more always take the deadline across a second
// boundary. Whether the tick ended the wait is read the moment it returns,
// before the tick could have arrived any other way: a wait that gave up at
// once (a deadline the clock refuses, or one already past) finds no tick.
TEST(TimerCallbacks, WaitForTickWakesOnTheNextTick) {
  reset_engine_state();
  pending_ticks = 1;
  auto start = std::chrono::steady_clock::now();
  wait_for_tick_within(5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));

  constexpr auto TICK_AFTER = std::chrono::milliseconds(50);
  struct Case {
    int limit_ms;
    int consumed_posts;  // ticks posted and consumed before the wait
  };
  for (const Case& c : {Case{5000, 0}, Case{1000, 0}, Case{1999, 3}, Case{5000, 5}}) {
    SCOPED_TRACE(testing::Message() << c.limit_ms << " ms, " << c.consumed_posts << " consumed posts");
    for (int i = 0; i < c.consumed_posts; i++) tick_60hz();
    pending_ticks = 0;
    start = std::chrono::steady_clock::now();
    std::thread timer([&] {
      std::this_thread::sleep_for(TICK_AFTER);
      tick_60hz();
    });
    wait_for_tick_within(c.limit_ms);
    const int pending_at_return = pending_ticks.load();
    auto waited = std::chrono::steady_clock::now() - start;
    timer.join();
    EXPECT_EQ(pending_at_return, 1) << "the wait returned before the tick";
    EXPECT_GE(waited, TICK_AFTER);
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
  }
}

// Posts of ticks consumed earlier do not cut a later wait short: with no new
// tick the wait lasts its whole limit, and no longer.
TEST(TimerCallbacks, WaitForTickIgnoresTicksAlreadyConsumed) {
  reset_engine_state();
  for (int i = 0; i < 5; i++) tick_60hz();
  pending_ticks = 0;
  auto start = std::chrono::steady_clock::now();
  wait_for_tick_within(60);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(59));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  EXPECT_EQ(pending_ticks.load(), 0);
}

}  // namespace

namespace {

// The timer thread increments while the main thread consumes and clears, as
// the game does; no tick may be lost or invented beyond the saturation.
TEST(TimerCallbacks, CountersStayConsistentAcrossThreads) {
  reset_engine_state();
  game_state = 1;
  const int TICKS = 20000;
  std::thread timer([&] {
    for (int i = 0; i < TICKS; i++) {
      tick_60hz();
    }
  });
  std::thread window([] {
    for (int i = 0; i < 50; i++) {
      on_switch_out();
      on_switch_in();
    }
  });
  int consumed = 0;
  while (tics.load() < TICKS) {
    while (pending_ticks.load() > 0) {
      pending_ticks.fetch_sub(1);
      consumed++;
    }
  }
  timer.join();
  window.join();
  consumed += pending_ticks.exchange(0);
  EXPECT_EQ(tics.load(), TICKS);
  EXPECT_EQ(runtics.load(), TICKS);
  EXPECT_LE(consumed, TICKS);
  EXPECT_GT(consumed, 0);
  EXPECT_EQ(switched_out.load(), 0);
}

}  // namespace

namespace {

// The phase timings read the monotonic clock: a boundary after a sleep sees
// at least the sleep, the next one at once sees nearly nothing, and the
// readings between boundaries add up to the whole span (no millisecond is
// lost or counted twice at a boundary).
TEST(MillisecondCounter, ReadsTheMonotonicClockBetweenBoundaries) {
  reset_engine_state();
  int64_t start = monotonic_ms();
  restart_ms_counter();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  int slept = take_ms_counter();
  EXPECT_GE(slept, 29);
  EXPECT_LT(slept, 2500);
  int sum = slept;
  for (int i = 0; i < 1000; i++) sum += take_ms_counter();
  int64_t end = monotonic_ms();
  EXPECT_LE(sum, end - start);
  EXPECT_GE(sum, end - start - 1);
  EXPECT_LT(take_ms_counter(), 1000);
}

TEST(MillisecondCounter, PhaseTimingsFollowTheInstalledClock) {
  reset_engine_state();
  install_test_clock();
  advance_test_clock(12);
  EXPECT_EQ(take_ms_counter(), 12);
  EXPECT_EQ(take_ms_counter(), 0);
  advance_test_clock(5);
  restart_ms_counter();
  advance_test_clock(3);
  EXPECT_EQ(take_ms_counter(), 3);
}

}  // namespace
