// An object's collision box against the tiles, and pushing a newly spawned
// object out of the tiles it overlaps.
#include <cstdint>

#include "core/fixmath.h"
#include "objects/objects.h"
#include "world/zone.h"

// Turns an object's size and centre into box edges and passes them to the tile lookups, for the
// object's present position or for one only being tried. Spawn resolution tries both axis orders
// on such trial centres and writes to the object only once the shorter push is known.
struct ObjectBox {
  int32_t top;
  int32_t bottom;
  int32_t left;
  int32_t right;
};

// A box with the object's size centred at (centre_x, centre_y).
static ObjectBox centred_box(const GameObject* obj, int32_t centre_x, int32_t centre_y) {
  const int32_t half_w = obj->width / 2;
  const int32_t half_h = obj->height / 2;
  return {wrap_add(centre_y, -half_h), wrap_add(centre_y, half_h), wrap_add(centre_x, -half_w),
          wrap_add(centre_x, half_w)};
}

static int32_t query_centred_box(const GameObject* obj, int32_t centre_x, int32_t centre_y, uint8_t mode) {
  const ObjectBox box = centred_box(obj, centre_x, centre_y);
  return tile_query(box.top, box.bottom, box.left, box.right, mode);
}

// Vertical answers are the box's centre, so callers subtract box_offset_y to get obj->y; 0 means
// nothing was hit.
fixed32 query_object_box(const GameObject* obj, uint8_t mode) {
  return query_centred_box(obj, obj->x, wrap_add(obj->y, obj->box_offset_y), mode);
}

bool find_object_touched_cell(const GameObject* obj, int* column, int* row) {
  const ObjectBox box = centred_box(obj, obj->x, wrap_add(obj->y, obj->box_offset_y));
  return find_touched_cell(box.top, box.bottom, box.left, box.right, column, row);
}

// Widened to 64 bits before subtracting, since two far-apart 32-bit positions can differ by more
// than 32 bits hold.
static int64_t manhattan(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return abs64(static_cast<int64_t>(x0) - x1) + abs64(static_cast<int64_t>(y0) - y1);
}

void resolve_spawn_overlap(GameObject* obj) {
  const int32_t x = obj->x;
  const int32_t y = obj->y;
  const int32_t box_y = wrap_add(y, obj->box_offset_y);

  // Horizontal first, then vertical from there.
  const int32_t hx = query_centred_box(obj, x, box_y, QUERY_PUSH_X);
  // Starts from the pushed x, so a sideways push that already clears the tiles needs no vertical
  // one.
  const int32_t ay = query_centred_box(obj, hx != 0 ? hx : x, box_y, QUERY_PUSH_Y);
  // Vertical first, then horizontal from there.
  const int32_t vy0 = query_centred_box(obj, x, box_y, QUERY_PUSH_Y);
  const int32_t bx = query_centred_box(obj, x, vy0 != 0 ? vy0 : box_y, QUERY_PUSH_X);

  const int32_t a_x = hx != 0 ? hx : x;
  const int32_t a_y = ay != 0 ? wrap_sub(ay, obj->box_offset_y) : y;
  const int32_t b_x = bx != 0 ? bx : x;
  const int32_t b_y = vy0 != 0 ? wrap_sub(vy0, obj->box_offset_y) : y;
  // Pushes of 10 and 4 take the 4. A tie goes to vertical first; with no push both candidates
  // equal the old position.
  if (manhattan(x, y, a_x, a_y) < manhattan(x, y, b_x, b_y)) {
    obj->x = a_x;
    obj->y = a_y;
  } else {
    obj->x = b_x;
    obj->y = b_y;
  }
}
