// Table-driven stretching. stretch_blit walks its source with an error
// counter for every destination pixel; the walk depends only on the two
// sizes along an axis, so it is recorded once per size into a map of source
// offsets, and each destination row becomes a gather through the column map
// (or a copy of the row above when both sample the same source row).
#include "display/stretch.h"

#include <cstdint>
#include <cstring>

constexpr int STRETCH_MAX_SIZE = 32767;  // the largest bitmap side Allegro draws
constexpr int STRETCH_MAP_SLOTS = 2;     // both phases of the temporal mode stay built

// The source offsets, from the start of the source rectangle, of the
// destination pixels along one axis.
struct StretchMap {
  int source_size;
  int dest_size;
  uint16_t offset[STRETCH_MAX_SIZE];
};

static StretchMap column_maps[STRETCH_MAP_SLOTS];
static StretchMap row_maps[STRETCH_MAP_SLOTS];
static int next_column_slot = 0;
static int next_row_slot = 0;

// stretch_blit's walk: whole steps of source_size / dest_size, and one more
// step whenever the counter, which starts at dest_size minus the remainder,
// has run down to 0.
static void record_walk(StretchMap* map, int source_size, int dest_size) {
  int step = source_size / dest_size;
  int counter_down = source_size - step * dest_size;
  int counter_up = dest_size - counter_down;
  int counter = counter_up;
  int position = 0;
  for (int i = 0; i < dest_size; i++) {
    map->offset[i] = static_cast<uint16_t>(position);
    position += step;
    if (counter <= 0) {
      position++;
      counter += counter_up;
    } else {
      counter -= counter_down;
    }
  }
  map->source_size = source_size;
  map->dest_size = dest_size;
}

static const uint16_t* walk_for(StretchMap* maps, int* next_slot, int source_size, int dest_size) {
  for (int i = 0; i < STRETCH_MAP_SLOTS; i++) {
    if (maps[i].source_size == source_size && maps[i].dest_size == dest_size) return maps[i].offset;
  }
  StretchMap* map = &maps[*next_slot];
  *next_slot = (*next_slot + 1) % STRETCH_MAP_SLOTS;
  record_walk(map, source_size, dest_size);
  return map->offset;
}

template <typename Pixel>
static void gather_row(uint8_t* dst, const uint8_t* src, const uint16_t* columns, int count) {
  Pixel* d = reinterpret_cast<Pixel*>(dst);
  const Pixel* s = reinterpret_cast<const Pixel*>(src);
  for (int i = 0; i < count; i++) d[i] = s[columns[i]];
}

static void gather_row24(uint8_t* dst, const uint8_t* src, const uint16_t* columns, int count) {
  for (int i = 0; i < count; i++) std::memcpy(dst + i * 3, src + columns[i] * 3, 3);
}

static void gather_row_at(int bytes, uint8_t* dst, const uint8_t* src, const uint16_t* columns, int count) {
  if (bytes == 4) gather_row<uint32_t>(dst, src, columns, count);
  else if (bytes == 2) gather_row<uint16_t>(dst, src, columns, count);
  else gather_row24(dst, src, columns, count);
}

static bool inside(int start, int size, int limit) { return start >= 0 && size > 0 && start + size <= limit; }

static bool maps_serve(BITMAP* source, BITMAP* target, int sx, int sy, int sw, int sh, int dw, int dh) {
  int depth = bitmap_color_depth(target);
  if (depth == 8 || bitmap_color_depth(source) != depth || !is_memory_bitmap(source)) return false;
  if (!inside(sx, sw, source->w) || !inside(sy, sh, source->h)) return false;
  return dw > 0 && dh > 0 && dw <= STRETCH_MAX_SIZE && dh <= STRETCH_MAX_SIZE && sw <= 0xFFFF && sh <= 0xFFFF;
}

void stretch_frame(BITMAP* source, BITMAP* target, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (!maps_serve(source, target, sx, sy, sw, sh, dw, dh)) {
    stretch_blit(source, target, sx, sy, sw, sh, dx, dy, dw, dh);
    return;
  }
  // The part of the destination inside its clipping rectangle.
  int x_begin = dx, x_end = dx + dw, y_begin = dy, y_end = dy + dh;
  if (target->clip) {
    if (x_begin < target->cl) x_begin = target->cl;
    if (x_end > target->cr) x_end = target->cr;
    if (y_begin < target->ct) y_begin = target->ct;
    if (y_end > target->cb) y_end = target->cb;
  }
  if (x_begin >= x_end || y_begin >= y_end) return;
  const uint16_t* columns = walk_for(column_maps, &next_column_slot, sw, dw) + (x_begin - dx);
  const uint16_t* rows = walk_for(row_maps, &next_row_slot, sh, dh);
  int bytes = (bitmap_color_depth(target) + 7) / 8;
  int count = x_end - x_begin;
  bool memory = is_memory_bitmap(target);
  for (int y = y_begin; y < y_end; y++) {
    int source_row = sy + rows[y - dy];
    uint8_t* dst = memory ? target->line[y] : reinterpret_cast<uint8_t*>(bmp_write_line(target, y));
    dst += x_begin * bytes;
    if (memory && y > y_begin && rows[y - dy] == rows[y - 1 - dy]) {
      std::memcpy(dst, target->line[y - 1] + x_begin * bytes, static_cast<size_t>(count) * bytes);
    } else {
      gather_row_at(bytes, dst, source->line[source_row] + sx * bytes, columns, count);
    }
  }
  if (!memory) bmp_unwrite_line(target);
}
