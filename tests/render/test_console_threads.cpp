// The display-switch callbacks log from Allegro's window thread while the main
// thread draws the console. The frame must show whole lines, and the thread
// sanitizer build (which runs every ConsoleRing test) must find no race
// between the drawing and the logging.
#include <allegro.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/boot.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/test_support.h"

namespace {

class ConsoleRingDrawing : public ::testing::Test, protected RenderFixture {
 protected:
  void SetUp() override {
    reset_engine_state();
    start_rendering(32);
    // Paused with the console open and nothing else shown.
    game_state = GAME_PAUSED;
    view_flags = VIEW_CONSOLE;
  }
  void TearDown() override {
    stop_rendering();
    reset_engine_state();
  }
};

TEST_F(ConsoleRingDrawing, IsDrawnWhileTheWindowThreadLogs) {
  const int SWITCHES = 300;
  std::atomic<bool> done{false};
  std::thread window([&] {
    for (int i = 0; i < SWITCHES; i++) {
      on_switch_out();
      on_switch_in();
    }
    done = true;
  });
  int frames = 0;
  while (!done.load() || frames == 0) {
    compose_frame();
    frames++;
  }
  window.join();

  // The newest line, at the bottom, is the last switch in, whole.
  clear_to_color(draw_buffer, makecol(0, 0, 0));
  compose_frame();
  BITMAP* expected = make_frame(makecol(0, 0, 0));
  textout_ex(expected, font, "Switched into program...", 0, FRAME_H - 8, makecol(255, 255, 255), makecol(0, 0, 0));
  EXPECT_TRUE(same_block(draw_buffer, 0, FRAME_H - 8, expected, 0, FRAME_H - 8, FRAME_W, 8));
}

}  // namespace
