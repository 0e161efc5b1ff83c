// Diagnostic text over the frame: key hint, counters, player position and the
// phase timings of the last main-loop pass.
#include <allegro.h>

#include "core/boot.h"
#include "core/fixmath.h"
#include "core/timing.h"
#include "input/input.h"
#include "objects/objects.h"
#include "render/render.h"

static void draw_top_block(int white, int black) {
  int px = player ? player->x : 0;
  int py = player ? player->y : 0;
  textprintf_ex(draw_buffer, font, 0, 0, white, black,
                "Arrow Keys to move, Space to jump. Try: Z, X, C, V, B, N, R, P, Tilde (`)");
  textprintf_ex(draw_buffer, font, 0, 10, white, black, "Tics: %d  Runtics: %d", tics.load(), runtics.load());
  textprintf_ex(draw_buffer, font, 0, 18, white, black, "FPS: %d", fps);
  textprintf_ex(draw_buffer, font, 0, 26, white, black, "Objects: %i", count_objects());
  textprintf_ex(draw_buffer, font, 0, 34, white, black, "Player Pos: %i, %i", px / FIX_ONE, py / FIX_ONE);
  textprintf_ex(draw_buffer, font, 0, 42, white, black, "World Pos: %i, %i", px / FIX_CELL, py / FIX_CELL);
  textprintf_ex(draw_buffer, font, 0, 52, white, black, "Debug: %i", static_cast<int8_t>(key_hold_ticks));
}

static void draw_timing_block(int white, int black) {
  textprintf_ex(draw_buffer, font, 0, 440, white, black, "Usage:");
  textprintf_ex(draw_buffer, font, 0, 448, makecol(100, 100, 255), black, "Game Logic: %ims", logic_ms);
  textprintf_ex(draw_buffer, font, 0, 456, makecol(255, 100, 100), black, "Render: %ims", render_ms);
  textprintf_ex(draw_buffer, font, 0, 464, makecol(255, 255, 100), black, "Screen Update: %ims", present_ms);
  textprintf_ex(draw_buffer, font, 0, 472, makecol(100, 255, 100), black, "Rest: %ims", rest_ms_measured);
}

void draw_debug_overlay() {
  int white = makecol(255, 255, 255);
  int black = makecol(0, 0, 0);
  draw_top_block(white, black);
  draw_timing_block(white, black);
}
