// The tick of a game of several zones: the player against the markers of
// the zone in use and against the edges of its map.
#include "progress/progress.h"

#include <cstring>

#include "core/engine_state.h"
#include "objects/objects.h"
#include "world/zone.h"
#include "world/zone_file.h"

static bool game_running = false;
static ProgressMap maps[PROGRESS_MAX_MAPS];
static int map_count = 0;
static int current_map = 0;
static ActiveMarker markers[PROGRESS_MAX_MARKERS];
static int marker_count = 0;
// The player's Up control at the end of the last tick: a door is used by a
// new press, so arriving with Up held does not go straight back.
static bool up_was_held = false;
static uint8_t change_kind = ZONE_CHANGE_NONE;
static ZoneCarry change_carry;

bool game_in_play() { return game_running; }

void start_progress_game(const ProgressMap* list, int count) {
  reset_progress();
  game_running = true;
  map_count = count < PROGRESS_MAX_MAPS ? count : PROGRESS_MAX_MAPS;
  std::memcpy(maps, list, sizeof *maps * static_cast<size_t>(map_count));
}

void reset_progress() {
  game_running = false;
  map_count = 0;
  current_map = 0;
  marker_count = 0;
  up_was_held = false;
  clear_zone_change();
}

int current_game_map() { return current_map; }

void enter_game_map(int map) {
  current_map = map;
  marker_count = 0;
}

void add_active_marker(const ActiveMarker& marker) {
  if (marker_count < PROGRESS_MAX_MARKERS) markers[marker_count++] = marker;
}

int active_marker_count() { return marker_count; }
const ActiveMarker& active_marker(int index) { return markers[index]; }

uint8_t pending_zone_change() { return change_kind; }
const ZoneCarry& pending_zone_carry() { return change_carry; }

void clear_zone_change() {
  change_kind = ZONE_CHANGE_NONE;
  change_carry = ZoneCarry{};
  zone_change_requested = false;
}

static void request_zone_change(uint8_t kind, const ZoneCarry& carry) {
  change_kind = kind;
  change_carry = carry;
  zone_change_requested = true;
}

// The player's collision box against a marker's box (a point marker is a
// box of no size), edges inclusive, compared in 64 bits.
static bool player_touches(const ActiveMarker& marker) {
  const int64_t half_w = player->width / 2;
  const int64_t half_h = player->height / 2;
  const int64_t centre_y = static_cast<int64_t>(player->y) + player->box_offset_y;
  return static_cast<int64_t>(player->x) - half_w <= marker.right &&
         static_cast<int64_t>(player->x) + half_w >= marker.left && centre_y - half_h <= marker.bottom &&
         centre_y + half_h >= marker.top;
}

void settle_player_arrival() {
  up_was_held = true;
  if (!player) return;
  for (int i = 0; i < marker_count; i++) markers[i].touching = player_touches(markers[i]);
}

static void go_through_door(const ActiveMarker& door) {
  request_zone_change(ZONE_CHANGE_DOOR, ZoneCarry{door.target_map, door.arrive_x, door.arrive_y, 0, 0});
}

static void update_markers() {
  const bool up_held = (player->controls & CTL_UP) != 0;
  const bool up_pressed = up_held && !up_was_held;
  up_was_held = up_held;
  for (int i = 0; i < marker_count && !zone_change_requested; i++) {
    ActiveMarker& marker = markers[i];
    if (marker.gone) continue;
    const bool touching = player_touches(marker);
    const bool new_touch = touching && !marker.touching;
    marker.touching = touching;
    if (marker.type == MARKER_DOOR && ((marker.touch && new_touch) || (touching && up_pressed)))
      go_through_door(marker);
  }
}

// The map of the world (other than the one in use) whose area holds the
// world point, or -1.
static int map_at(int64_t x_px, int64_t y_px) {
  for (int i = 0; i < map_count; i++) {
    const ProgressMap& map = maps[i];
    if (i == current_map || !map.in_world) continue;
    if (x_px >= map.x_px && x_px < static_cast<int64_t>(map.x_px) + map.width_px && y_px >= map.y_px &&
        y_px < static_cast<int64_t>(map.y_px) + map.height_px)
      return i;
  }
  return -1;
}

// A player whose centre has left its map where a neighbour lies goes on in
// the neighbour, at the same place of the world and at the same speed.
static void cross_map_edge() {
  const ProgressMap& here = maps[current_map];
  if (!here.in_world) return;
  const int64_t x_px = player->x >> 16;
  const int64_t y_px = player->y >> 16;
  if (x_px >= 0 && x_px < here.width_px && y_px >= 0 && y_px < here.height_px) return;
  const int next = map_at(here.x_px + x_px, here.y_px + y_px);
  if (next < 0) return;
  // Moved by whole pixels: the fraction of the position stays as it was.
  const int64_t dx_px = static_cast<int64_t>(here.x_px) - maps[next].x_px;
  const int64_t dy_px = static_cast<int64_t>(here.y_px) - maps[next].y_px;
  const ZoneCarry carry = {next, static_cast<fixed32>(player->x + dx_px * FIX_ONE),
                           static_cast<fixed32>(player->y + dy_px * FIX_ONE), player->vx, player->vy};
  request_zone_change(ZONE_CHANGE_EDGE, carry);
}

void update_progress() {
  if (!game_running || !player) return;
  update_markers();
  if (!zone_change_requested) cross_map_edge();
}
