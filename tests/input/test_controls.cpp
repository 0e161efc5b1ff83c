// The seven controls read each tick: presses, releases, Enter, the repeat
// rhythm and Alt+F4. Keys are driven by writing Allegro's key[] array.
#include <allegro.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/engine_state.h"
#include "core/timing.h"
#include "input/input.h"
#include "input/input_test_hooks.h"
#include "support/test_support.h"

namespace {

// Scripts key presses and releases against read_controls and checks the globals it leaves behind,
// from the active control and its repeat counter to the quit flag. run_ticks plays a list of
// KeyEvents tick by tick and copies the active control, the hold counter and the control states
// into a TickState after each read, because the next read overwrites them. ticks_with_hold_one
// then picks the ticks on which a repeat fires. The globals are shared, so the fixture resets them
// and releases the keys before each test. Tests that need single steps write key[] and call
// read_controls directly.
struct KeyEvent {
  int tick;
  int scancode;
  bool down;
};

struct TickState {
  int8_t active;
  uint8_t hold;
  uint8_t state[CONTROL_COUNT];
};

// Runs read_controls for ticks 1..last_tick, applying each event just before
// the read of its tick. Element t of the result is the state after tick t.
std::vector<TickState> run_ticks(const std::vector<KeyEvent>& events, int last_tick) {
  // One extra element lets the tick number be the index; element 0 is never written and stays
  // zeroed.
  std::vector<TickState> states(last_tick + 1);
  for (int tick = 1; tick <= last_tick; tick++) {
    // Events apply in list order, and a key keeps its value until a later event changes it, so a
    // press without a release stays down to the last tick.
    for (const KeyEvent& e : events) {
      if (e.tick == tick) key[e.scancode] = e.down ? 1 : 0;
    }
    read_controls();
    TickState& s = states[tick];
    s.active = active_control;
    s.hold = key_hold_ticks;
    for (int i = 0; i < CONTROL_COUNT; i++) s.state[i] = control_state[i];
  }
  return states;
}

// A hold counter of 1 marks the tick on which a held control acts, at its first step and at each
// repeat. Element 0 is skipped because no read fills it.
std::vector<int> ticks_with_hold_one(const std::vector<TickState>& states) {
  std::vector<int> ticks;
  for (size_t t = 1; t < states.size(); t++) {
    if (states[t].hold == 1) ticks.push_back(static_cast<int>(t));
  }
  return ticks;
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    release_all_keys();
  }
  void TearDown() override { release_all_keys(); }
};

TEST_F(Controls, DefaultKeysAreArrowsSpaceZAndX) {
  const int expected[CONTROL_COUNT] = {82, 83, 84, 85, 75, 26, 24};
  for (int i = 0; i < CONTROL_COUNT; i++) EXPECT_EQ(control_keys[i], expected[i]) << "control " << i;
}

TEST_F(Controls, AReadWithNoKeyDownEndsWithNoActiveControl) {
  // These values differ from the expected ones, so the checks prove that an idle read rewrites all
  // three.
  active_control = CONTROL_DOWN;
  key_hold_ticks = 9;
  key_repeat_delay = 4;
  read_controls();
  EXPECT_EQ(active_control, CONTROL_NONE);
  EXPECT_EQ(key_hold_ticks, 0);
  EXPECT_EQ(key_repeat_delay, 20);
}

TEST_F(Controls, UpHeldFromTick2To60RepeatsOnTheDocumentedTicks) {
  std::vector<TickState> s = run_ticks({{2, KEY_UP, true}, {61, KEY_UP, false}}, 61);
  EXPECT_EQ(s[2].active, CONTROL_UP);
  EXPECT_EQ(s[2].hold, 0);
  // The press at tick 2 leaves the counter at 0, tick 3 makes it 1 and tick 22 makes it 20. It
  // folds back to 1 at tick 23 and then every 4 ticks: 23, 27 and so on up to 59 are ten ticks,
  // eleven with tick 3.
  std::vector<int> expected = {3};
  for (int t = 23; t <= 59; t += 4) expected.push_back(t);
  ASSERT_EQ(expected.size(), 11u);
  EXPECT_EQ(ticks_with_hold_one(s), expected);
  // The counter climbs to the delay before it folds back.
  EXPECT_EQ(s[22].hold, 20);
  EXPECT_EQ(s[26].hold, 4);
  for (int t = 2; t <= 60; t++) {
    EXPECT_EQ(s[t].active, CONTROL_UP) << "tick " << t;
    EXPECT_EQ(s[t].state[CONTROL_UP], CONTROL_STATE_HELD) << "tick " << t;
  }
  EXPECT_EQ(s[61].active, CONTROL_NONE);
  EXPECT_EQ(s[61].state[CONTROL_UP], CONTROL_STATE_UP);
}

TEST_F(Controls, ReleasingTheActiveControlEndsTheRepeatWhileOthersStayDown) {
  std::vector<TickState> s =
      run_ticks({{1, KEY_RIGHT, true}, {5, KEY_SPACE, true}, {11, KEY_SPACE, false}}, 60);
  EXPECT_EQ(s[4].active, CONTROL_RIGHT);
  for (int t = 5; t <= 10; t++) EXPECT_EQ(s[t].active, CONTROL_JUMP) << "tick " << t;
  EXPECT_EQ(s[6].hold, 1);
  // The hold counter goes on counting, but with no active control nothing repeats.
  for (int t = 11; t <= 60; t++) {
    // Right is still down, but it does not become active again when Space goes up.
    EXPECT_EQ(s[t].active, CONTROL_NONE) << "tick " << t;
    EXPECT_EQ(s[t].state[CONTROL_RIGHT], CONTROL_STATE_HELD) << "tick " << t;
  }
}

TEST_F(Controls, ControlsPressedInTheSameReadMakeTheHighestIndexActive) {
  std::vector<TickState> s = run_ticks({{1, KEY_LEFT, true}, {1, KEY_X, true}}, 2);
  EXPECT_EQ(s[1].active, CONTROL_FIRE);
  EXPECT_EQ(s[1].state[CONTROL_LEFT], CONTROL_STATE_HELD);
  EXPECT_EQ(s[1].state[CONTROL_FIRE], CONTROL_STATE_HELD);
  EXPECT_EQ(s[2].hold, 1);
}

TEST_F(Controls, EnterAloneActivatesAndRepeatsTheJumpControlWithoutHoldingIt) {
  std::vector<TickState> s = run_ticks({{1, KEY_ENTER, true}, {31, KEY_ENTER, false}}, 31);
  for (int t = 1; t <= 30; t++) {
    EXPECT_EQ(s[t].active, CONTROL_JUMP) << "tick " << t;
    EXPECT_EQ(s[t].state[CONTROL_JUMP], CONTROL_STATE_UP) << "tick " << t;
  }
  // Pressed at tick 1, so the counter is 1 at tick 2, again 20 ticks later at 22, and then every 4
  // ticks.
  EXPECT_EQ(ticks_with_hold_one(s), (std::vector<int>{2, 22, 26, 30}));
  EXPECT_EQ(s[31].active, CONTROL_NONE);
}

TEST_F(Controls, LettingGoOfEnterEndsItsRepeatEvenWithAnotherControlDown) {
  std::vector<TickState> s =
      run_ticks({{1, KEY_RIGHT, true}, {3, KEY_ENTER, true}, {6, KEY_ENTER, false}}, 50);
  EXPECT_EQ(s[5].active, CONTROL_JUMP);
  EXPECT_EQ(s[4].hold, 1);
  for (int t = 6; t <= 50; t++) EXPECT_EQ(s[t].active, CONTROL_NONE) << "tick " << t;
}

// At program start every control variable is 0, so control 0 counts as the
// active control without ever having been pressed. A key held at the very
// first read is a fresh press (Left excepted: it is already "active") and
// must not be thrown away as a release of control 0.
TEST_F(Controls, AKeyHeldAtTheFirstReadOfTheProgramBecomesActive) {
  struct {
    int scancode;
    int8_t active;
  } cases[] = {{KEY_RIGHT, 1}, {KEY_UP, 2},  {KEY_DOWN, 3}, {KEY_SPACE, 4},
               {KEY_ENTER, 4}, {KEY_Z, 5},   {KEY_X, 6},    {KEY_LEFT, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.scancode);
    release_all_keys();
    // Puts the control variables back to zero for each case, since the previous case left its own
    // values in them.
    for (int i = 0; i < CONTROL_COUNT; i++) control_state[i] = 0;
    active_control = 0;
    key_hold_ticks = 0;
    key_repeat_delay = 0;
    std::vector<TickState> states = run_ticks({{1, c.scancode, true}}, 2);
    EXPECT_EQ(states[1].active, c.active);
    EXPECT_EQ(states[2].active, c.active);
    if (c.active != 0) {
      EXPECT_EQ(states[2].hold, 1);
    }
  }
}

TEST_F(Controls, AConsumedSpaceStaysConsumedUntilReleased) {
  key[KEY_SPACE] = 1;
  read_controls();
  ASSERT_EQ(control_state[CONTROL_JUMP], CONTROL_STATE_HELD);
  control_state[CONTROL_JUMP] = CONTROL_STATE_CONSUMED;
  // Thirty reads go past the 20-tick repeat delay, so a repeat that turned the state back to held
  // would show up here.
  for (int t = 0; t < 30; t++) {
    read_controls();
    ASSERT_EQ(control_state[CONTROL_JUMP], CONTROL_STATE_CONSUMED) << "read " << t;
  }
  key[KEY_SPACE] = 0;
  read_controls();
  EXPECT_EQ(control_state[CONTROL_JUMP], CONTROL_STATE_UP);
  key[KEY_SPACE] = 1;
  read_controls();
  EXPECT_EQ(control_state[CONTROL_JUMP], CONTROL_STATE_HELD);
  EXPECT_EQ(active_control, CONTROL_JUMP);
}

TEST_F(Controls, OnlyAltWithF4AsksToQuitInEveryGameState) {
  struct Case {
    bool f4;
    int shifts;
    int quit;
  };
  const Case cases[] = {
      {true, 0, 0}, {false, KB_ALT_FLAG, 0}, {true, KB_CTRL_FLAG, 0}, {true, KB_ALT_FLAG, 1}};
  for (int8_t state : {GAME_RUNNING, GAME_PAUSE_REQUESTED, GAME_PAUSED}) {
    for (const Case& c : cases) {
      // Cleared for each case so that a request from an earlier case cannot pass for this one.
      quit_requested = 0;
      game_state = state;
      key[KEY_F4] = c.f4 ? 1 : 0;
      key_shifts = c.shifts;
      read_controls();
      EXPECT_EQ(quit_requested.load(), c.quit)
          << "state " << int(state) << " f4 " << c.f4 << " shifts " << c.shifts;
    }
  }
}

}  // namespace
