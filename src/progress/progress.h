// A game of several zones in play: the doors, checkpoints, items and finish
// of the zone in use, where the game's maps lie, the item counters, and the
// small records of what crosses from one zone to the next. The built-in
// zone and a single zone file have no game: nothing here runs for them.
#pragma once

#include <cstddef>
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
  // Its player object (where a new game starts in the first map).
  fixed32 player_x;
  fixed32 player_y;
  // Its items are the game's items first_item .. first_item + item_count - 1,
  // in file order.
  int32_t first_item;
  int32_t item_count;
};

// A kind of item and how many the whole game holds.
struct ProgressKind {
  char name[PROGRESS_KIND_NAME_SIZE];
  int32_t total;
};

// A game's progress: what stays from zone to zone, what a save keeps.
struct GameProgress {
  int32_t map;        // the zone in play
  int32_t reset_map;  // the last checkpoint's map; -1: none yet (the zone's player object)
  fixed32 reset_x;
  fixed32 reset_y;
  uint32_t play_ticks;  // ticks played in this game, to the finish
  uint32_t best_ticks;  // the best finish so far; 0: none
  int32_t finished;     // 1 once the finish is reached (no padding: digested whole)
  int32_t counters[PROGRESS_MAX_KINDS];
  uint8_t collected[PROGRESS_MAX_ITEMS / 8];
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
constexpr uint8_t ZONE_CHANGE_RESTART = 4;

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
  // An item's number in the game (-1: one the game did not count at the
  // start, never remembered) and its kind (-1: none counted).
  int32_t item;
  int32_t kind;
  char name[PROGRESS_KIND_NAME_SIZE];
};

// Whether a game of several zones is being played.
bool game_in_play();
// Starts a game over the given maps (map 0 first) and kinds of items, with
// fresh progress: no markers yet.
void start_progress_game(const ProgressMap* maps, int map_count, const ProgressKind* kinds, int kind_count);
// The game's maps and kinds of items numbered and counted again (a map's
// items changed in play), with the progress in the new numbering; the
// markers of the zone in use follow.
void renumber_progress_items(const ProgressMap* maps, int map_count, const ProgressKind* kinds, int kind_count,
                             const GameProgress& progress);
int progress_kind_count();
const ProgressKind& progress_kind(int kind);
// The kind's number, or -1.
int find_progress_kind(const char* name);
const ProgressMap& progress_map(int map);
const GameProgress& game_progress();
// Continues from saved progress (checked by the caller against the game).
void set_game_progress(const GameProgress& progress);
// Whether the game reached its finish (the summary screen shows).
bool game_finished();
// From the summary screen: a new game in the first map (the best time stays);
// requests the zone change.
void restart_game();
// Ticks as the summary shows them: "M:SS.hh".
void format_play_time(uint32_t ticks, char* out, size_t out_size);
// Adds n to the counter of the kind (an object type's engine.count, which
// may also take away): the counter the items line shows and saves keep.
// Returns its new value.
int32_t add_to_item_counter(int kind, int32_t n);
// The counters line of a game: each kind, collected of total.
void format_counters(char* out, size_t out_size);
// A digest of the game's progress and markers (0 without a game), for the
// recordings' state digests.
uint64_t progress_digest();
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

// One tick of a game, after the objects moved: the play time, items,
// checkpoints, the finish, doors, edges and a reset in another zone. Requests a
// zone change (zone_change_requested) when play leaves the zone.
void update_progress();
// Whether a tick passed a point where the game is saved (a checkpoint, the
// finish) since the last call.
bool take_save_request();
// The requested change: how, and what crosses over.
uint8_t pending_zone_change();
const ZoneCarry& pending_zone_carry();
void clear_zone_change();
