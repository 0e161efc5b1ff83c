// What a game of several zones shows over the world: the line of item
// counters, and the summary screen at the finish. Neither is drawn for the
// built-in zone or a single zone file.
#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "core/boot.h"
#include "objects/objects.h"
#include "world/zone_file.h"
#include "progress/progress.h"
#include "render/glyph_text.h"
#include "render/render.h"

// The counters line sits at the bottom right, clear of the debug overlay's
// lines at the top and the bottom left.
constexpr int COUNTERS_MARGIN = 8;
constexpr int COUNTERS_Y = FRAME_H - 16;
constexpr int GLYPH_WIDTH = 8;
constexpr int SUMMARY_LINE_HEIGHT = 16;
constexpr int SUMMARY_WIDTH = 400;
constexpr int SUMMARY_LINES_MAX = PROGRESS_MAX_KINDS + 6;
constexpr int SUMMARY_LINE_SIZE = 128;

static void draw_counters_line() {
  static char line[PROGRESS_MAX_KINDS * (PROGRESS_KIND_NAME_SIZE + 32)];
  format_counters(line, sizeof line);
  if (!line[0]) return;
  const int x = FRAME_W - COUNTERS_MARGIN - static_cast<int>(std::strlen(line)) * GLYPH_WIDTH;
  draw_text(draw_buffer, font, line, x, COUNTERS_Y, makecol(255, 255, 255), makecol(0, 0, 0));
}

// The summary's lines: the time, each counter against its total, the best
// time, and what the keys do.
static int summary_lines(char lines[][SUMMARY_LINE_SIZE]) {
  const GameProgress& progress = game_progress();
  char time[32];
  int n = 0;
  std::snprintf(lines[n++], SUMMARY_LINE_SIZE, "Finished!");
  format_play_time(progress.play_ticks, time, sizeof time);
  std::snprintf(lines[n++], SUMMARY_LINE_SIZE, "Time: %s", time);
  for (int i = 0; i < progress_kind_count(); i++)
    std::snprintf(lines[n++], SUMMARY_LINE_SIZE, "%s: %d of %d", progress_kind(i).name, progress.counters[i],
                  progress_kind(i).total);
  format_play_time(progress.best_ticks, time, sizeof time);
  std::snprintf(lines[n++], SUMMARY_LINE_SIZE, "Best time: %s", time);
  std::snprintf(lines[n++], SUMMARY_LINE_SIZE, " ");
  std::snprintf(lines[n++], SUMMARY_LINE_SIZE, "Any key: play again   Esc: quit");
  return n;
}

static void draw_summary() {
  static char lines[SUMMARY_LINES_MAX][SUMMARY_LINE_SIZE];
  const int count = summary_lines(lines);
  const int height = (count + 2) * SUMMARY_LINE_HEIGHT;
  const int left = (FRAME_W - SUMMARY_WIDTH) / 2;
  const int top = (FRAME_H - height) / 2;
  rectfill(draw_buffer, left, top, left + SUMMARY_WIDTH - 1, top + height - 1, makecol(0, 0, 0));
  rect(draw_buffer, left, top, left + SUMMARY_WIDTH - 1, top + height - 1, makecol(255, 255, 255));
  for (int i = 0; i < count; i++) {
    const int width = static_cast<int>(std::strlen(lines[i])) * GLYPH_WIDTH;
    draw_text(draw_buffer, font, lines[i], (FRAME_W - width) / 2, top + (i + 1) * SUMMARY_LINE_HEIGHT,
              makecol(255, 255, 255), -1);
  }
}

// Item colours by kind: gold, cyan, magenta, green, then round again.
static int kind_colour(int kind) {
  static const int RGB[][3] = {{255, 210, 40}, {60, 220, 255}, {255, 80, 220}, {90, 230, 90}};
  const int* c = RGB[(kind < 0 ? 0 : kind) % 4];
  return makecol(c[0], c[1], c[2]);
}

// The markers of the zone in play, over the world as the camera sees it:
// items as discs in their kind's colour, doors and the finish as frames,
// checkpoints as a pole with a flag (green once it is the reset point).
static void draw_markers() {
  const GameProgress& progress = game_progress();
  for (int i = 0; i < active_marker_count(); i++) {
    const ActiveMarker& m = active_marker(i);
    if (m.gone) continue;
    const int left = static_cast<int>((static_cast<int64_t>(m.left) - camera_x) >> 16);
    const int top = static_cast<int>((static_cast<int64_t>(m.top) - camera_y) >> 16);
    const int right = static_cast<int>((static_cast<int64_t>(m.right) - camera_x) >> 16);
    const int bottom = static_cast<int>((static_cast<int64_t>(m.bottom) - camera_y) >> 16);
    if (right < 0 || bottom < 0 || left >= FRAME_W || top >= FRAME_H) continue;
    if (m.type == MARKER_ITEM) {
      const int radius = (right - left) / 2 > 4 ? (right - left) / 2 : 4;
      circlefill(draw_buffer, (left + right) / 2, (top + bottom) / 2, radius, kind_colour(m.kind));
    } else if (m.type == MARKER_DOOR) {
      rect(draw_buffer, left, top, right, bottom, makecol(200, 140, 60));
      rect(draw_buffer, left + 1, top + 1, right - 1, bottom - 1, makecol(120, 70, 20));
    } else if (m.type == MARKER_FINISH) {
      rect(draw_buffer, left, top, right, bottom, makecol(255, 255, 255));
    } else if (m.type == MARKER_CHECKPOINT) {
      const int x = (left + right) / 2;
      const bool reached = progress.reset_map == progress.map &&
                           progress.reset_x == static_cast<fixed32>((static_cast<int64_t>(m.left) + m.right) / 2);
      vline(draw_buffer, x, top, bottom, makecol(230, 230, 230));
      triangle(draw_buffer, x, top, x + 20, top + 8, x, top + 16, reached ? makecol(60, 220, 60) : makecol(220, 60, 60));
    }
  }
}

void draw_game_overlay() {
  if (!game_in_play()) return;
  draw_markers();
  draw_counters_line();
  if (game_finished()) draw_summary();
}
