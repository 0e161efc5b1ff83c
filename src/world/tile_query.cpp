// Box-against-tiles collision queries and the push out of tiles at spawn.
//
// Boxes are 16.16 world coordinates. The arithmetic of a query is done in 64
// bits so that boxes far outside the world cannot overflow; for every box that
// fits the world it gives the same values as 32-bit arithmetic would.
#include "core/fixmath.h"
#include "world/zone.h"

// The diagonal of a slope spans one cell: 128 pixels.
constexpr int64_t SLOPE_SPAN = FIX_CELL;

// One unit less than a whole cell, the rise of a slope-1 floor at its left edge.
constexpr int64_t SLOPE_RISE = FIX_CELL - 1;

struct TileRect {
  int64_t top;
  int64_t bottom;
  int64_t left;
  int64_t right;
};

struct CellRange {
  int first_column;
  int last_column;
  int first_row;
  int last_row;
};

// Truncates a 64-bit intermediate to the 32-bit result a query returns.
static int32_t to_fixed32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Half a box's extent, truncated toward zero: the way from its centre to an
// edge. Only the queries that find a tile need it.
static int64_t half_span(int64_t low_edge, int64_t high_edge) { return (high_edge - low_edge) / 2; }

static int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
static int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }
static bool is_rising(uint8_t slope) { return slope == 1 || slope == 3; }
static bool is_falling(uint8_t slope) { return slope == 2 || slope == 4; }
static bool is_floor_slope(uint8_t slope) { return slope == 1 || slope == 2; }
static bool is_ceiling_slope(uint8_t slope) { return slope == 3 || slope == 4; }

// The cells under a box. The right and bottom edges count only with the
// last whole pixel before them, so an edge on a cell boundary stays out of
// the next cell.
static CellRange cells_under_box(int32_t top, int32_t bottom, int32_t left, int32_t right) {
  CellRange range;
  range.first_column = left / FIX_CELL;
  range.last_column = (right / FIX_ONE - 1) / TILE_SIZE;
  range.first_row = top / FIX_CELL;
  range.last_row = (bottom / FIX_ONE - 1) / TILE_SIZE;
  return range;
}

// The collision rectangle of a tile placed in a cell, one pixel right of and
// below the cell-relative box.
static TileRect tile_rect(const TileDef& tile, int column, int row) {
  TileRect rect;
  rect.top = static_cast<int64_t>(TILE_SIZE * row + tile.coll_top + 1) * FIX_ONE;
  rect.bottom = static_cast<int64_t>(TILE_SIZE * row + tile.coll_bottom + 1) * FIX_ONE;
  rect.left = static_cast<int64_t>(TILE_SIZE * column + tile.coll_left + 1) * FIX_ONE;
  rect.right = static_cast<int64_t>(TILE_SIZE * column + tile.coll_right + 1) * FIX_ONE;
  return rect;
}

// Replaces the floor or ceiling edge of a slope tile by its diagonal, taken at
// the box's horizontal centre u (measured from the tile's left edge). The
// surface stays level beyond the full-height side of the slope.
static void apply_slope_surface(TileRect& rect, uint8_t slope, int64_t u) {
  switch (slope) {
    case 1: rect.top = rect.top + SLOPE_RISE - min64(u, SLOPE_SPAN); break;
    case 2: rect.top = rect.top + max64(u, 0) - 1; break;
    case 3: rect.bottom = rect.bottom + min64(u, SLOPE_SPAN) - SLOPE_SPAN - 1; break;
    case 4: rect.bottom = rect.bottom - max64(u, 0) - 1; break;
    default: break;
  }
}

// The box's horizontal centre measured from the tile's left edge.
static int64_t box_centre_in(const TileRect& rect, int64_t box_left, int64_t box_right) {
  return (2 * (box_left - rect.left) + (box_right - box_left)) / 2;
}

// The block that continues the full-height side of a slope is no wall, floor
// or ceiling while the box also reaches into the slope's cell. The range is
// the box's own, not clipped to the map.
static bool hidden_by_neighbour_slope(int column, int row, const CellRange& range) {
  if (column + 1 <= range.last_column && is_falling(cell_tile(column + 1, row).slope)) return true;
  if (column - 1 >= range.first_column && is_rising(cell_tile(column - 1, row).slope)) return true;
  return false;
}

static bool rects_touch(const TileRect& rect, int64_t top, int64_t bottom, int64_t left, int64_t right) {
  return rect.top <= bottom && rect.bottom >= top && rect.left <= right && rect.right >= left;
}

// The way out of all touched tiles along one axis: past the far edge (other)
// when that is strictly nearer, else before the near edge (result).
static int64_t nearer_way_out(int64_t result, int64_t other, int64_t low_edge, int64_t high_edge) {
  int64_t half = half_span(low_edge, high_edge);
  if (other != 0 && abs64(other - low_edge) < abs64(result - high_edge)) return other + half + 1;
  if (result != 0) return result - half - 1;
  return result;
}

fixed32 tile_query(fixed32 top, fixed32 bottom, fixed32 left, fixed32 right, uint8_t mode) {
  if (mode > QUERY_PUSH_X) return 0;
  const int64_t box_top = top, box_bottom = bottom, box_left = left, box_right = right;
  const CellRange range = cells_under_box(top, bottom, left, right);
  // Cells outside the map are empty, so only the part of the range inside it
  // needs visiting.
  const int first_row = range.first_row > 0 ? range.first_row : 0;
  const int last_row = range.last_row < zone_rows - 1 ? range.last_row : zone_rows - 1;
  const int first_column = range.first_column > 0 ? range.first_column : 0;
  const int last_column = range.last_column < zone_columns - 1 ? range.last_column : zone_columns - 1;

  int64_t result = 0;
  int64_t other = 0;
  for (int row = first_row; row <= last_row; row++) {
    for (int column = first_column; column <= last_column; column++) {
      // The cell lies inside the map; a negative id names no tile (empty).
      const int8_t id = zone_map[cell_index(column, row)];
      if (id < 0) continue;
      const TileDef& tile = tiles[id];
      if (!tile.solid) continue;
      TileRect rect = tile_rect(tile, column, row);
      if (tile.slope != 0) {
        // Moving right climbs a rising floor and slides under a rising
        // ceiling instead of stopping at them; moving left likewise for the
        // falling shapes.
        if (mode == QUERY_RIGHT && is_rising(tile.slope)) continue;
        if (mode == QUERY_LEFT && is_falling(tile.slope)) continue;
        // A box above a floor slope's bottom that moved up is resting on the
        // floor, and a box below a ceiling slope's top that moved down is
        // hanging under the ceiling: resolve each against its surface.
        if (mode == QUERY_UP && box_bottom < rect.bottom && is_floor_slope(tile.slope)) {
          mode = QUERY_DOWN;
        } else if (mode == QUERY_DOWN && box_top > rect.top && is_ceiling_slope(tile.slope)) {
          mode = QUERY_UP;
        }
        apply_slope_surface(rect, tile.slope, box_centre_in(rect, box_left, box_right));
      }
      // Both tests only skip the tile; the cheap one goes first.
      if (!rects_touch(rect, box_top, box_bottom, box_left, box_right)) continue;
      if (hidden_by_neighbour_slope(column, row, range)) continue;
      int64_t candidate;
      switch (mode) {
        case QUERY_OVERLAP:
          result = 1;
          break;
        case QUERY_UP:
          candidate = rect.bottom + half_span(box_top, box_bottom) + 1;
          if (candidate > result) result = candidate;
          break;
        case QUERY_DOWN:
          candidate = rect.top - half_span(box_top, box_bottom) - 1;
          if (result == 0 || candidate < result) result = candidate;
          break;
        case QUERY_LEFT:
          candidate = rect.right + half_span(box_left, box_right) + 1;
          if (candidate > result) result = candidate;
          break;
        case QUERY_RIGHT:
          candidate = rect.left - half_span(box_left, box_right) - 1;
          if (result == 0 || candidate < result) result = candidate;
          break;
        case QUERY_PUSH_Y:
          if (result == 0 || rect.top < result) result = rect.top;
          if (rect.bottom > other) other = rect.bottom;
          break;
        case QUERY_PUSH_X:
          if (result == 0 || rect.left < result) result = rect.left;
          if (rect.right > other) other = rect.right;
          break;
      }
    }
  }
  if (mode == QUERY_PUSH_Y) return to_fixed32(nearer_way_out(result, other, box_top, box_bottom));
  if (mode == QUERY_PUSH_X) return to_fixed32(nearer_way_out(result, other, box_left, box_right));
  return to_fixed32(result);
}

bool find_touched_cell(fixed32 top, fixed32 bottom, fixed32 left, fixed32 right, int* column, int* row) {
  const CellRange range = cells_under_box(top, bottom, left, right);
  for (int r = range.first_row > 0 ? range.first_row : 0; r <= range.last_row && r < zone_rows; r++) {
    for (int c = range.first_column > 0 ? range.first_column : 0; c <= range.last_column && c < zone_columns; c++) {
      const int8_t id = zone_map[cell_index(c, r)];
      if (id < 0 || !tiles[id].solid) continue;
      TileRect rect = tile_rect(tiles[id], c, r);
      if (tiles[id].slope != 0) apply_slope_surface(rect, tiles[id].slope, box_centre_in(rect, left, right));
      if (!rects_touch(rect, top, bottom, left, right) || hidden_by_neighbour_slope(c, r, range)) continue;
      *column = c;
      *row = r;
      return true;
    }
  }
  return false;
}
