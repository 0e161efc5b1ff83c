// A game of several zones in play: the doors, checkpoints, items and finish
// of the zone in use, where the game's maps lie, the item counters, and the
// small records of what crosses from one zone to the next. The built-in
// zone and a single zone file have no game: nothing here runs for them.
#pragma once

#include <cstdint>

#include "core/fixmath.h"

constexpr int PROGRESS_MAX_MAPS = 64;
constexpr int PROGRESS_MAX_MARKERS = 256;
constexpr int PROGRESS_MAX_KINDS = 8;
constexpr int PROGRESS_MAX_ITEMS = 1024;
constexpr int PROGRESS_KIND_NAME_SIZE = 64;

// Where a map of the game lies: maps of the world file have a place; maps
// only doors lead to have none and no neighbours.
struct ProgressMap {
  bool in_world;
  int32_t x_px;
  int32_t y_px;
  int32_t width_px;
  int32_t height_px;
};

// What crosses into the next zone beside the game's progress: where the
// player appears, and how fast it moves (kept across an edge).
struct ZoneCarry {
  int32_t map;  // index in the game's map table
  fixed32 x;
  fixed32 y;
  fixed32 vx;
  fixed32 vy;
};

// How play came to leave the zone.
constexpr uint8_t ZONE_CHANGE_NONE = 0;
constexpr uint8_t ZONE_CHANGE_DOOR = 1;
constexpr uint8_t ZONE_CHANGE_EDGE = 2;
constexpr uint8_t ZONE_CHANGE_RESET = 3;

// A door, checkpoint, item or finish of the zone in use, as play sees it.
struct ActiveMarker {
  uint8_t type;   // MARKER_ of world/zone_file.h
  uint8_t touch;  // a door used on touch
  bool gone;      // a collected item
  bool touching;  // the player overlapped it at the end of the last tick
  // The box in 16.16, edges inclusive.
  fixed32 left;
  fixed32 top;
  fixed32 right;
  fixed32 bottom;
  // A door's target: map index and arrival point.
  int32_t target_map;
  fixed32 arrive_x;
  fixed32 arrive_y;
};

// Whether a game of several zones is being played.
bool game_in_play();
// Starts a game over the given maps (map 0 first): no markers yet.
void start_progress_game(const ProgressMap* maps, int map_count);
// No game: the program start state.
void reset_progress();

// The map of the zone in use.
int current_game_map();
// The zone in use is the given map: its markers follow (clear, then add).
void enter_game_map(int map);
void add_active_marker(const ActiveMarker& marker);
// After the player is placed in a new zone: the markers it stands on count
// as touched already and Up as held, so arriving is not using a door.
void settle_player_arrival();
int active_marker_count();
const ActiveMarker& active_marker(int index);

// One tick of a game, after the objects moved: doors, edges. Requests a
// zone change (zone_change_requested) when play leaves the zone.
void update_progress();
// The requested change: how, and what crosses over.
uint8_t pending_zone_change();
const ZoneCarry& pending_zone_carry();
void clear_zone_change();
