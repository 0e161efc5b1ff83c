// The world as the camera sees it: the half-speed background, the tile layer
// with its debug view, then objects, water and the blend effect.
#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/datafiles.h"
#include "core/engine_state.h"
#include "display/present.h"
#include "render/render.h"
#include "world/zone.h"

constexpr int GRID_CELL = TILE_SIZE;
constexpr int GRID_HALF_CELL = TILE_SIZE / 2;

// The grid reaches one cell past the target on every side, so that every
// scroll offset leaves the target fully covered.
static int grid_columns(const BITMAP* target) { return target->w / GRID_CELL + 3; }
static int grid_rows(const BITMAP* target) { return target->h / GRID_CELL + 3; }

// Top-left corner of grid square index on the target, for a scroll offset
// within a cell. Square 0 lies one whole cell before the target's edge.
static int grid_square_origin(int index, int offset) { return index * GRID_CELL - offset - GRID_CELL; }

// Tile id of a map cell; cells outside the map are empty, and so are the ids
// that read negative as signed bytes (there is no tile record for them).
static int map_tile_id(int column, int row) {
  int id = zone_cell(column, row);
  return id > 0 ? id : 0;
}

void draw_background_cell(BITMAP* target, BITMAP* source, int source_x, int source_y, int dest_x,
                          int dest_y) {
  blit(source, target, source_x, source_y, dest_x, dest_y, GRID_HALF_CELL, GRID_HALF_CELL);
  blit(source, target, source_x + GRID_HALF_CELL, source_y, dest_x + GRID_HALF_CELL, dest_y,
       GRID_HALF_CELL, GRID_HALF_CELL);
  blit(source, target, source_x, source_y + GRID_HALF_CELL, dest_x, dest_y + GRID_HALF_CELL,
       GRID_HALF_CELL, GRID_HALF_CELL);
  blit(source, target, source_x + GRID_HALF_CELL, source_y + GRID_HALF_CELL, dest_x + GRID_HALF_CELL,
       dest_y + GRID_HALF_CELL, GRID_HALF_CELL, GRID_HALF_CELL);
}

// The background scrolls at half the camera's speed.
// The grid of background cells, each laid by four quarter-cell blits.
static void blit_background_grid(BITMAP* target, BITMAP* background, int offset_x, int offset_y) {
  for (int r = 0; r < grid_rows(target); r++) {
    for (int c = 0; c < grid_columns(target); c++) {
      draw_background_cell(target, background, 0, 0, grid_square_origin(c, offset_x),
                           grid_square_origin(r, offset_y));
    }
  }
}

// The grid covers the whole target with the background's top-left cell,
// repeated from offset pixels up and left of the target's corner, inside
// the clipping rectangle (which blit keeps to, clipping on or off). Row by
// row that is a few copies from the cell's row, and from one cell down, a
// copy of the row a cell above.
static void copy_background_rows(BITMAP* target, BITMAP* background, int offset_x, int offset_y) {
  int bytes = (bitmap_color_depth(target) + 7) / 8;
  int left = target->cl, right = target->cr;
  size_t row_bytes = static_cast<size_t>(right - left) * bytes;
  for (int y = target->ct; y < target->cb; y++) {
    uint8_t* d = target->line[y];
    if (y - target->ct >= GRID_CELL) {
      std::memcpy(d + left * bytes, target->line[y - GRID_CELL] + left * bytes, row_bytes);
      continue;
    }
    const uint8_t* s = background->line[(y + offset_y + GRID_CELL) % GRID_CELL];
    for (int x = left; x < right;) {
      int source_x = (x + offset_x + GRID_CELL) % GRID_CELL;
      int run = std::min(GRID_CELL - source_x, right - x);
      std::memcpy(d + x * bytes, s + source_x * bytes, static_cast<size_t>(run) * bytes);
      x += run;
    }
  }
}

void draw_background_layer(BITMAP* target, fixed32 camera_x, fixed32 camera_y) {
  BITMAP* background = static_cast<BITMAP*>(world_data[WORLD_BACKGROUND].dat);
  int offset_x = ((camera_x / 2) >> 16) % GRID_CELL;
  int offset_y = ((camera_y / 2) >> 16) % GRID_CELL;
  bool plain_copies = is_memory_bitmap(target) && is_memory_bitmap(background) &&
                      bitmap_color_depth(target) == bitmap_color_depth(background) &&
                      background->w >= GRID_CELL && background->h >= GRID_CELL;
  if (plain_copies) copy_background_rows(target, background, offset_x, offset_y);
  else blit_background_grid(target, background, offset_x, offset_y);
}

static void draw_tile_debug(BITMAP* target, int cell_x, int cell_y, int id) {
  const TileDef& t = tiles[id];
  rect(target, cell_x + t.coll_left, cell_y + t.coll_top, cell_x + t.coll_right, cell_y + t.coll_bottom,
       makecol(255, 0, 0));
  int label_blue = t.solid ? 255 : 0;  // white for solid tiles, yellow for the others
  // Formatted here rather than by textprintf_centre_ex, whose formatter
  // allocates on every call.
  char label[16];
  std::snprintf(label, sizeof label, "ID: %i", id);
  textout_centre_ex(target, font, label, cell_x + GRID_HALF_CELL, cell_y + GRID_HALF_CELL,
                    makecol(255, 255, label_blue), makecol(0, 0, 0));
}

void draw_tile(BITMAP* target, BITMAP* strip, int source_x, int source_y, int dest_x, int dest_y,
               int width, int height, int draw_mode, int id) {
  if (draw_mode == 1) {
    blit(strip, target, source_x, source_y, dest_x, dest_y, width, height);
  } else if (draw_mode == 2) {
    masked_blit(strip, target, source_x, source_y, dest_x, dest_y, width, height);
  }
  if (view_flags & VIEW_DEBUG_WORLD) {
    draw_tile_debug(target, dest_x - tiles[id].gfx_left, dest_y - tiles[id].gfx_top, id);
  }
}

static void draw_tile_layer(BITMAP* target, int32_t camera_x, int32_t camera_y) {
  BITMAP* strip = zone_tile_strip();
  int cam_px = camera_x >> 16;
  int cam_py = camera_y >> 16;
  int first_col = cam_px / GRID_CELL;
  int first_row = cam_py / GRID_CELL;
  int offset_x = cam_px % GRID_CELL;
  int offset_y = cam_py % GRID_CELL;
  for (int r = 0; r < grid_rows(target); r++) {
    for (int c = 0; c < grid_columns(target); c++) {
      int id = map_tile_id(first_col + c - 1, first_row + r - 1);
      if (id == 0) continue;
      const TileDef& t = tiles[id];
      int cell_x = grid_square_origin(c, offset_x);
      int cell_y = grid_square_origin(r, offset_y);
      draw_tile(target, strip, id * TILE_SIZE + t.gfx_left, t.gfx_top, cell_x + t.gfx_left,
                cell_y + t.gfx_top, t.gfx_right - t.gfx_left + 1, t.gfx_bottom - t.gfx_top + 1,
                t.draw_mode, id);
    }
  }
}

void render_world(BITMAP* target, fixed32 camera_x, fixed32 camera_y, int effect_mode,
                  BITMAP* effect_target) {
  // 8-bit screens have no blend effects: the plain world goes straight to
  // the effect target instead.
  BITMAP* canvas = (effect_mode != EFFECT_NONE && screen_color_depth() == 8) ? effect_target : target;
  draw_background_layer(canvas, camera_x, camera_y);
  draw_tile_layer(canvas, camera_x, camera_y);
  render_objects(canvas, camera_x, camera_y);
  draw_water(canvas, camera_y);
  apply_blend_effect(canvas, effect_mode, effect_target);
}
