// The world as the camera sees it: the half-speed background, the tile layer
// with its debug view, then objects, water and the blend effect; for a zone
// file, its scenery and image layers in Tiled's order around them.
#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/boot.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "display/present.h"
#include "render/blend_passes.h"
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

// Masked drawing done faster with the same pixels (a zone file's tiles):
// an RLE sprite skips the transparent runs instead of testing each pixel.
constexpr int DRAW_MODE_RLE = 3;

static void draw_tile_picture(BITMAP* target, BITMAP* strip, int source_x, int source_y, int dest_x, int dest_y,
                              int width, int height, int draw_mode, int id = 0) {
  if (draw_mode == 1) {
    blit(strip, target, source_x, source_y, dest_x, dest_y, width, height);
  } else if (draw_mode == 2) {
    masked_blit(strip, target, source_x, source_y, dest_x, dest_y, width, height);
  } else if (draw_mode == DRAW_MODE_RLE) {
    draw_rle_sprite(target, tile_rle_sprite(id), dest_x, dest_y);
  }
}

// A masked tile of a zone file without a transparent pixel in its picture
// is copied; one with some is drawn from its RLE sprite. The built-in zone
// (no sprites made) keeps its masked blits.
static int fast_draw_mode(int id, int draw_mode) {
  if (draw_mode != 2) return draw_mode;
  if (tile_picture_opaque(id)) return 1;
  return tile_rle_sprite(id) ? DRAW_MODE_RLE : draw_mode;
}

void draw_tile(BITMAP* target, BITMAP* strip, int source_x, int source_y, int dest_x, int dest_y,
               int width, int height, int draw_mode, int id) {
  draw_tile_picture(target, strip, source_x, source_y, dest_x, dest_y, width, height, draw_mode);
  if (view_flags & VIEW_DEBUG_WORLD) {
    draw_tile_debug(target, dest_x - tiles[id].gfx_left, dest_y - tiles[id].gfx_top, id);
  }
}

// Pixels count toward minus infinity: the cell holding a pixel of any sign.
static int floor_cell(int px) { return px >= 0 ? px / GRID_CELL : -((GRID_CELL - 1 - px) / GRID_CELL); }

// The tile id of a cell of a layer: the collision map (cells null) or a
// scenery layer's cells; cells outside the map are empty.
static int layer_tile_id(const uint8_t* cells, int column, int row) {
  if (!cells) return map_tile_id(column, row);
  return cell_inside_map(column, row) ? cells[cell_index(column, row)] : 0;
}

// One tile layer as seen from (view_x, view_y), the layer's pixel at the
// target's top-left corner. Each cell shows its tile's current animation
// frame; opacity below 255 goes through the translucent blend, with the
// blender the caller set. Only the collision layer has the debug view.
static void draw_tile_cells(BITMAP* target, const uint8_t* cells, int view_x, int view_y, bool opaque) {
  int first_col = floor_cell(view_x);
  int first_row = floor_cell(view_y);
  int offset_x = view_x - first_col * GRID_CELL;
  int offset_y = view_y - first_row * GRID_CELL;
  bool debug = !cells && (view_flags & VIEW_DEBUG_WORLD);
  for (int r = 0; r < grid_rows(target); r++) {
    for (int c = 0; c < grid_columns(target); c++) {
      int id = layer_tile_id(cells, first_col + c - 1, first_row + r - 1);
      if (id == 0) continue;
      int shown = tile_shown[id];
      const TileDef& t = tiles[shown];
      int cell_x = grid_square_origin(c, offset_x);
      int cell_y = grid_square_origin(r, offset_y);
      if (opaque) {
        draw_tile_picture(target, tile_picture_strip(shown), tile_picture_x(shown) + t.gfx_left, t.gfx_top,
                          cell_x + t.gfx_left, cell_y + t.gfx_top, t.gfx_right - t.gfx_left + 1,
                          t.gfx_bottom - t.gfx_top + 1, fast_draw_mode(shown, t.draw_mode), shown);
      } else if (t.draw_mode != 0 && tile_sprite(shown)) {
        blend_sprite(target, tile_sprite(shown), cell_x + t.gfx_left, cell_y + t.gfx_top);
      }
      if (debug) draw_tile_debug(target, cell_x, cell_y, id);
    }
  }
}

static void draw_tile_layer(BITMAP* target, int32_t camera_x, int32_t camera_y) {
  draw_tile_cells(target, nullptr, camera_x >> 16, camera_y >> 16, true);
}

// How far parallax moves a layer from where its offset puts it, in whole
// pixels: (1 - factor) times the view centre's distance from the map's
// parallax origin, as Tiled places it.
int parallax_shift(double factor, fixed32 camera, int half_view, double origin) {
  if (factor == 1.0) return 0;
  return static_cast<int>((1.0 - factor) * (camera / 65536.0 + half_view - origin));
}

// Translucent layers blend through Allegro's trans blender (or, at 8 bits,
// the nearest of the palette's translucency tables).
static void set_layer_blend(uint8_t opacity) {
  set_trans_blender(0, 0, 0, opacity);
  int table = (opacity + 8) / 16 - 1;
  color_map = &trans_tables[table < 0 ? 0 : (table > 15 ? 15 : table)];
}

// An opaque layer's picture as a masked blit draws it: copied when it has
// no transparent pixel, else from its RLE sprite (the same pixels, faster).
static void draw_picture_copy(BITMAP* target, const ZoneLayer& layer, int x, int y, bool opaque) {
  BITMAP* picture = layer.picture;
  if (opaque && layer.picture_opaque) {
    blit(picture, target, 0, 0, x, y, picture->w, picture->h);
  } else if (opaque && layer.picture_rle) {
    draw_rle_sprite(target, layer.picture_rle, x, y);
  } else if (opaque) {
    masked_blit(picture, target, 0, 0, x, y, picture->w, picture->h);
  } else {
    blend_sprite(target, picture, x, y);
  }
}

// The first place a picture repeated every size pixels from start is drawn
// to cover the target from 0: start itself when not repeated.
static int first_copy(int start, int size, bool repeat) {
  if (!repeat) return start;
  int from = start % size;
  return from > 0 ? from - size : from;
}

static void draw_image_layer(BITMAP* target, const ZoneLayer& layer, int left, int top, bool opaque) {
  BITMAP* picture = layer.picture;
  if (!picture) return;
  int x0 = first_copy(left, picture->w, layer.repeat_x);
  int y0 = first_copy(top, picture->h, layer.repeat_y);
  for (int y = y0; y < target->h; y += picture->h) {
    for (int x = x0; x < target->w; x += picture->w) {
      draw_picture_copy(target, layer, x, y, opaque);
      if (!layer.repeat_x) break;
    }
    if (!layer.repeat_y) break;
  }
}

// Where a layer's picture or cells start on the target, from its offset and
// parallax.
static int layer_left(const ZoneLayer& layer, fixed32 camera_x, int view_w) {
  return layer.offset_x + parallax_shift(layer.parallax_x, camera_x, view_w / 2, zone_parallax_origin_x) -
         (camera_x >> 16);
}
static int layer_top(const ZoneLayer& layer, fixed32 camera_y, int view_h) {
  return layer.offset_y + parallax_shift(layer.parallax_y, camera_y, view_h / 2, zone_parallax_origin_y) -
         (camera_y >> 16);
}

// Whether one span of a picture (repeated or not) covers 0 .. size - 1.
static bool span_covers(int start, int length, bool repeat, int size) {
  return repeat || (start <= 0 && start + length >= size);
}

// Whether an image layer hides the whole target this frame: shown at full
// opacity, without a transparent pixel, and covering it. The black under
// the layers is then never seen, and not drawn.
static bool image_layer_covers(BITMAP* target, fixed32 camera_x, fixed32 camera_y) {
  for (int i = 0; i < zone_layer_count; i++) {
    const ZoneLayer& layer = zone_layers[i];
    if (layer.kind != ZONE_LAYER_IMAGE || !layer.visible || layer.opacity != 255 || !layer.picture ||
        !layer.picture_opaque)
      continue;
    if (span_covers(layer_left(layer, camera_x, target->w), layer.picture->w, layer.repeat_x, target->w) &&
        span_covers(layer_top(layer, camera_y, target->h), layer.picture->h, layer.repeat_y, target->h))
      return true;
  }
  return false;
}

// A zone file's layers in Tiled's order; the objects and the water where
// the player's object layer lies.
static void draw_zone_layers(BITMAP* target, fixed32 camera_x, fixed32 camera_y) {
  const int cam_px = camera_x >> 16;
  const int cam_py = camera_y >> 16;
  for (int i = 0; i < zone_layer_count; i++) {
    const ZoneLayer& layer = zone_layers[i];
    if (layer.kind == ZONE_LAYER_OBJECTS) {
      render_objects(target, camera_x, camera_y);
      draw_water(target, camera_y);
      continue;
    }
    if (!layer.visible || layer.opacity == 0) continue;
    bool opaque = layer.opacity == 255;
    if (!opaque) set_layer_blend(layer.opacity);
    int left = layer_left(layer, camera_x, target->w) + cam_px;
    int top = layer_top(layer, camera_y, target->h) + cam_py;
    if (layer.kind == ZONE_LAYER_IMAGE) {
      draw_image_layer(target, layer, left - cam_px, top - cam_py, opaque);
    } else {
      draw_tile_cells(target, layer.kind == ZONE_LAYER_SCENERY ? layer.cells : nullptr, cam_px - left, cam_py - top,
                      opaque);
    }
  }
}

void render_world(BITMAP* target, fixed32 camera_x, fixed32 camera_y, int effect_mode,
                  BITMAP* effect_target) {
  // 8-bit screens have no blend effects: the plain world goes straight to
  // the effect target instead.
  BITMAP* canvas = (effect_mode != EFFECT_NONE && screen_color_depth() == 8) ? effect_target : target;
  animate_tiles(runtics.load());
  if (zone_layer_count == 0) {
    draw_background_layer(canvas, camera_x, camera_y);
    draw_tile_layer(canvas, camera_x, camera_y);
    render_objects(canvas, camera_x, camera_y);
    draw_water(canvas, camera_y);
  } else {
    // An image layer is the zone's own sky.
    if (!zone_has_image_layer()) draw_background_layer(canvas, camera_x, camera_y);
    else if (!image_layer_covers(canvas, camera_x, camera_y)) clear_to_color(canvas, makecol(0, 0, 0));
    draw_zone_layers(canvas, camera_x, camera_y);
  }
  apply_blend_effect(canvas, effect_mode, effect_target);
}
