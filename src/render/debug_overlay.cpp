// Diagnostic text over the frame: key hint, counters, player position and the
// phase timings of the last main-loop pass.
#include <allegro.h>

#include <cstdarg>
#include <cstdio>

#include "core/boot.h"
#include "core/fixmath.h"
#include "core/timing.h"
#include "input/input.h"
#include "objects/objects.h"
#include "render/glyph_text.h"
#include "render/render.h"

// The size of textprintf_ex's own line buffer.
constexpr int OVERLAY_LINE_SIZE = 512;

// textprintf_ex without the heap: Allegro's formatter allocates on every
// call, and a frame must not.
__attribute__((format(printf, 4, 5))) static void print_line(int y, int colour, int background,
                                                             const char* format, ...) {
  char line[OVERLAY_LINE_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  draw_text(draw_buffer, font, line, 0, y, colour, background);
}

static void draw_top_block(int white, int black) {
  int px = player ? player->x : 0;
  int py = player ? player->y : 0;
  print_line(0, white, black, "Arrow Keys to move, Space to jump. Try: Z, X, C, V, B, N, R, P, Tilde (`)");
  print_line(10, white, black, "Tics: %d  Runtics: %d", tics.load(), runtics.load());
  print_line(18, white, black, "FPS: %d", fps);
  print_line(26, white, black, "Objects: %i", count_objects());
  print_line(34, white, black, "Player Pos: %i, %i", px / FIX_ONE, py / FIX_ONE);
  print_line(42, white, black, "World Pos: %i, %i", px / FIX_CELL, py / FIX_CELL);
  print_line(52, white, black, "Debug: %i", static_cast<int8_t>(key_hold_ticks));
}

static void draw_timing_block(int white, int black) {
  print_line(440, white, black, "Usage:");
  print_line(448, makecol(100, 100, 255), black, "Game Logic: %ims", logic_ms);
  print_line(456, makecol(255, 100, 100), black, "Render: %ims", render_ms);
  print_line(464, makecol(255, 255, 100), black, "Screen Update: %ims", present_ms);
  print_line(472, makecol(100, 255, 100), black, "Rest: %ims", rest_ms_measured);
}

void draw_debug_overlay() {
  int white = makecol(255, 255, 255);
  int black = makecol(0, 0, 0);
  draw_top_block(white, black);
  draw_timing_block(white, black);
}
