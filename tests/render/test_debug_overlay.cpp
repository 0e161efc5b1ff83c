// The debug overlay: its twelve lines, compared with the same texts drawn in
// the default font at the expected rows and colours.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>

#include "core/boot.h"
#include "core/timing.h"
#include "input/input.h"
#include "objects/objects.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/test_support.h"

namespace {

// Sets every value the debug overlay shows to a known number, draws the overlay into draw_buffer
// and compares it pixel by pixel with a reference picture built by textout_ex. Both pictures start
// from the same grey, so a stray pixel outside the text counts as a difference too.
struct Line {
  int y;
  const char* text;
  int r, g, b;
};

struct OverlayCase {
  int32_t player_x, player_y;
  const char* player_pos;
  const char* world_pos;
};

class DebugOverlay : public TrueColourRendering {};

TEST_F(DebugOverlay, ShowsTwelveLinesOfCountersAndTimings) {
  // Positions are 16.16 fixed point: 0xC8 is 200 and 0x8000 is half a pixel. The second case pins
  // the rounding, as -0x8000 must show as 0 and not -1.
  const OverlayCase cases[] = {
      {0xC88000, 760 << 16, "Player Pos: 200, 760", "World Pos: 1, 5"},       // x 200.5 pixels
      {-0xC88000, -0x8000, "Player Pos: -200, 0", "World Pos: -1, 0"},       // truncated toward zero
  };
  // Three awake slots and one dormant slot give the expected "Objects: 4", so dormant objects
  // count as well.
  for (int slot = 0; slot < 3; slot++) objects[slot].active = SLOT_AWAKE;
  objects[5].active = SLOT_DORMANT;
  recount_object_slots();
  player = &objects[0];
  tics = 1234;
  runtics = 567;
  fps = 59;
  // 200 - 256 = -56, the number expected on the "Debug:" line.
  key_hold_ticks = 200;  // shown as a signed byte
  // Four different values, so that two swapped timing rows cannot pass.
  logic_ms = 3, render_ms = 4, present_ms = 5, rest_ms_measured = 6;
  BITMAP* expected = make_frame(0);
  for (const OverlayCase& c : cases) {
    SCOPED_TRACE(c.player_pos);
    player->x = c.player_x;
    player->y = c.player_y;
    const Line lines[] = {
        {0, "Arrow Keys to move, Space to jump. Try: Z, X, C, V, B, N, R, P, Tilde (`)", 255, 255, 255},
        {10, "Tics: 1234  Runtics: 567", 255, 255, 255},
        {18, "FPS: 59", 255, 255, 255},
        {26, "Objects: 4", 255, 255, 255},
        {34, c.player_pos, 255, 255, 255},
        {42, c.world_pos, 255, 255, 255},
        {52, "Debug: -56", 255, 255, 255},
        {440, "Usage:", 255, 255, 255},
        {448, "Game Logic: 3ms", 100, 100, 255},
        {456, "Render: 4ms", 255, 100, 100},
        {464, "Screen Update: 5ms", 255, 255, 100},
        {472, "Rest: 6ms", 100, 255, 100},
    };
    // Grey rather than black, so that the black box behind each text is compared too.
    clear_to_color(expected, makecol(60, 60, 60));
    for (const Line& line : lines) {
      textout_ex(expected, font, line.text, 0, line.y, makecol(line.r, line.g, line.b), makecol(0, 0, 0));
    }
    clear_to_color(draw_buffer, makecol(60, 60, 60));
    draw_debug_overlay();
    EXPECT_EQ(differing_pixels(draw_buffer, expected), 0);
  }
}

}  // namespace
