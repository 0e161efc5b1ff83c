// The tick of a game of several zones: the player against the markers of
// the zone in use and against the edges of its map, the counters and the
// play time.
#include "progress/progress.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "core/datafiles.h"
#include "core/game_files.h"
#include "core/engine_state.h"
#include "log/log.h"
#include "objects/objects.h"
#include "world/zone.h"
#include "world/zone_file.h"

// Ticks a second, for the play time.
constexpr uint32_t PROGRESS_TICKS_PER_SECOND = 60;

// False leaves update_progress idle and makes progress_digest return 0. start_progress_game sets
// it and reset_progress clears it.
static bool game_running = false;
static ProgressMap maps[PROGRESS_MAX_MAPS];
static int map_count = 0;
static ProgressKind kinds[PROGRESS_MAX_KINDS];
static int kind_count = 0;
static GameProgress progress;
// Only the first marker_count entries are live; entering a map sets the count to zero and leaves
// the old entries to be overwritten.
static ActiveMarker markers[PROGRESS_MAX_MARKERS];
static int marker_count = 0;
// The player's Up control at the end of the last tick: a door is used by a
// new press, so arriving with Up held does not go straight back.
static bool up_was_held = false;
static bool save_requested = false;
// Kind, carry and zone_change_requested form one request: request_zone_change sets all three and
// clear_zone_change resets all three, so change them together.
static uint8_t change_kind = ZONE_CHANGE_NONE;
static ZoneCarry change_carry;

bool game_in_play() { return game_running; }

// The reset map must be set to -1 explicitly, because the zero that the initialiser gives would
// name the first map as holding a checkpoint.
static GameProgress fresh_progress(uint32_t best_ticks) {
  GameProgress fresh = {};
  fresh.reset_map = -1;
  fresh.best_ticks = best_ticks;
  return fresh;
}

// Entries beyond the table sizes are dropped. With no kinds the second copy is skipped, so the
// kind list may then be null.
static void keep_maps_and_kinds(const ProgressMap* map_list, int maps_given, const ProgressKind* kind_list,
                                int kinds_given) {
  map_count = maps_given < PROGRESS_MAX_MAPS ? maps_given : PROGRESS_MAX_MAPS;
  std::memcpy(maps, map_list, sizeof *maps * static_cast<size_t>(map_count));
  kind_count = kinds_given < PROGRESS_MAX_KINDS ? kinds_given : PROGRESS_MAX_KINDS;
  if (kind_count > 0) std::memcpy(kinds, kind_list, sizeof *kinds * static_cast<size_t>(kind_count));
}

void start_progress_game(const ProgressMap* map_list, int maps_given, const ProgressKind* kind_list,
                         int kinds_given) {
  // The reset comes first because it clears the running flag and both counts, which the next lines
  // set.
  reset_progress();
  game_running = true;
  keep_maps_and_kinds(map_list, maps_given, kind_list, kinds_given);
}

// Replaces the tables and the progress but not the active markers, which hold item and kind
// numbers of the old numbering until they are added again.
void renumber_progress_items(const ProgressMap* map_list, int maps_given, const ProgressKind* kind_list,
                             int kinds_given, const GameProgress& renumbered) {
  keep_maps_and_kinds(map_list, maps_given, kind_list, kinds_given);
  progress = renumbered;
}

void reset_progress() {
  game_running = false;
  map_count = 0;
  kind_count = 0;
  progress = fresh_progress(0);
  marker_count = 0;
  up_was_held = false;
  save_requested = false;
  clear_zone_change();
}

bool take_save_request() {
  const bool requested = save_requested;
  save_requested = false;
  return requested;
}

int progress_kind_count() { return kind_count; }
const ProgressKind& progress_kind(int kind) { return kinds[kind]; }
const ProgressMap& progress_map(int map) { return maps[map]; }
const GameProgress& game_progress() { return progress; }
// Call it after start_progress_game, which wipes the progress, and before the markers are added,
// since they read the collected bits.
void set_game_progress(const GameProgress& saved) { progress = saved; }
bool game_finished() { return game_running && progress.finished; }

int find_progress_kind(const char* name) {
  for (int i = 0; i < kind_count; i++)
    if (std::strcmp(kinds[i].name, name) == 0) return i;
  return -1;
}

int current_game_map() { return progress.map; }

void enter_game_map(int map) {
  progress.map = map;
  marker_count = 0;
}

// One bit per item, lowest bit first: item 11 is bit 3 of byte 1. A negative number counts as
// never collected; others must stay below PROGRESS_MAX_ITEMS.
static bool item_collected(int item) {
  return item >= 0 && (progress.collected[item / 8] & (1u << (item % 8))) != 0;
}

void add_active_marker(const ActiveMarker& marker) {
  // A full table drops the marker without a message.
  if (marker_count == PROGRESS_MAX_MARKERS) return;
  markers[marker_count] = marker;
  // A collected item stays collected when the player comes back.
  if (marker.type == MARKER_ITEM && item_collected(marker.item)) markers[marker_count].gone = true;
  marker_count++;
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

// A later request overwrites an earlier one, so callers within a tick test zone_change_requested
// before going on to something else that may request a change.
static void request_zone_change(uint8_t kind, const ZoneCarry& carry) {
  change_kind = kind;
  change_carry = carry;
  zone_change_requested = true;
}

// The player's collision box against a marker's box (a point marker is a
// box of no size), edges inclusive, compared in 64 bits.
static bool player_touches(const ActiveMarker& marker) {
  // A walker 30 pixels wide reaches 15 pixels to each side of x, so it still touches a marker
  // whose right edge is exactly 15 pixels to its left.
  const int64_t half_w = player->width / 2;
  const int64_t half_h = player->height / 2;
  const int64_t centre_y = static_cast<int64_t>(player->y) + player->box_offset_y;
  return static_cast<int64_t>(player->x) - half_w <= marker.right &&
         static_cast<int64_t>(player->x) + half_w >= marker.left && centre_y - half_h <= marker.bottom &&
         centre_y + half_h >= marker.top;
}

// Where R and falling off put the player: the last checkpoint if it lies in
// this zone, a zone change if it lies in another, else the zone's player.
static void apply_reset_point() {
  zone_settings.reset_requested = false;
  zone_settings.reset_elsewhere = progress.reset_map >= 0 && progress.reset_map != progress.map;
  // Without a checkpoint the reset map is -1 and never equals the map in play, so the zone's own
  // reset point stays in place.
  if (progress.reset_map != progress.map) return;
  zone_settings.player_reset_x = progress.reset_x;
  zone_settings.player_reset_y = progress.reset_y;
}

// Needs the new zone's markers added and the player already placed, because it tests the one
// against the other.
void settle_player_arrival() {
  up_was_held = true;
  apply_reset_point();
  if (!player) return;
  for (int i = 0; i < marker_count; i++) markers[i].touching = player_touches(markers[i]);
}


// 3725 ticks are 62 seconds and 5 ticks; 5 * 100 / 60 truncates to 8, giving "1:02.08".
void format_play_time(uint32_t ticks, char* out, size_t out_size) {
  const uint32_t seconds = ticks / PROGRESS_TICKS_PER_SECOND;
  const uint32_t hundredths = ticks % PROGRESS_TICKS_PER_SECOND * 100 / PROGRESS_TICKS_PER_SECOND;
  std::snprintf(out, out_size, "%u:%02u.%02u", seconds / 60, seconds % 60, hundredths);
}

void format_counters(char* out, size_t out_size) {
  size_t used = 0;
  out[0] = '\0';
  // snprintf returns the length the full text needs, so a cut-off entry pushes used to out_size or
  // beyond. The loop test then stops before out_size - used can wrap around.
  for (int i = 0; i < kind_count && used < out_size; i++) {
    const int written = std::snprintf(out + used, out_size - used, "%s%s %d/%d", i ? "   " : "", kinds[i].name,
                                      progress.counters[i], kinds[i].total);
    if (written < 0) return;
    used += static_cast<size_t>(written);
  }
}

int32_t add_to_item_counter(int kind, int32_t n) {
  if (kind < 0 || kind >= kind_count) return 0;
  int32_t& counter = progress.counters[kind];
  // Added as unsigned so that overflow wraps instead of being undefined. The result is not limited
  // to the range from 0 to the kind's total.
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
  return counter;
}

static void collect_item(ActiveMarker* item) {
  item->gone = true;
  // The bit is set before the kind is looked at, so a numbered item without a kind is also
  // remembered when the player comes back.
  if (item->item >= 0) progress.collected[item->item / 8] |= static_cast<uint8_t>(1u << (item->item % 8));
  play_ui_sound(UI_SAMPLE_CURSOR);
  if (item->kind < 0) return;
  progress.counters[item->kind]++;
  log_message("\nCollected %s: %d of %d.", kinds[item->kind].name, progress.counters[item->kind],
              kinds[item->kind].total);
}

static void reach_checkpoint(const ActiveMarker& checkpoint) {
  // The midpoint is taken in 64 bits because the sum of two 16.16 edges can exceed 32 bits.
  const fixed32 x = static_cast<fixed32>((static_cast<int64_t>(checkpoint.left) + checkpoint.right) / 2);
  const fixed32 y = static_cast<fixed32>((static_cast<int64_t>(checkpoint.top) + checkpoint.bottom) / 2);
  // Touching the current checkpoint again neither saves nor sounds. Only the latest one is stored,
  // so going from one to another and back counts each time.
  if (progress.reset_map == progress.map && progress.reset_x == x && progress.reset_y == y) return;
  progress.reset_map = progress.map;
  progress.reset_x = x;
  progress.reset_y = y;
  apply_reset_point();
  save_requested = true;
  play_ui_sound(UI_SAMPLE_CONFIRM);
  log_message("\nCheckpoint %s reached.", checkpoint.name[0] ? checkpoint.name : "(unnamed)");
}

static void reach_finish() {
  progress.finished = 1;
  save_requested = true;
  // Zero means no finish yet, so a first finish always becomes the best. The play time is at least
  // 1 here, as update_progress counts the tick first.
  if (progress.best_ticks == 0 || progress.play_ticks < progress.best_ticks) progress.best_ticks = progress.play_ticks;
  char time[32];
  format_play_time(progress.play_ticks, time, sizeof time);
  play_ui_sound(UI_SAMPLE_CONFIRM);
  log_message("\nFinished in %s (%u ticks).", time, progress.play_ticks);
}

static void go_through_door(const ActiveMarker& door) {
  request_zone_change(ZONE_CHANGE_DOOR, ZoneCarry{door.target_map, door.arrive_x, door.arrive_y, 0, 0});
}

static void update_markers() {
  const bool up_held = (player->controls & CTL_UP) != 0;
  const bool up_pressed = up_held && !up_was_held;
  // Stored before the loop, which may end early, so a held Up is never taken for a new press on
  // the next tick.
  up_was_held = up_held;
  // Markers act in the order they were added, and the first door used or finish reached ends the
  // pass; those after it keep their old touching state.
  for (int i = 0; i < marker_count && !zone_change_requested && !progress.finished; i++) {
    ActiveMarker& marker = markers[i];
    if (marker.gone) continue;
    const bool touching = player_touches(marker);
    const bool new_touch = touching && !marker.touching;
    marker.touching = touching;
    // Items go by touching rather than new touch, so one lying where the player arrives is still
    // collected although settle_player_arrival marked it as touched.
    if (marker.type == MARKER_ITEM && touching) collect_item(&marker);
    if (marker.type == MARKER_CHECKPOINT && new_touch) reach_checkpoint(marker);
    if (marker.type == MARKER_FINISH && new_touch) reach_finish();
    // Up works on touch doors as well, so a player who arrived standing on one can use it without
    // stepping off first.
    if (marker.type == MARKER_DOOR && ((marker.touch && new_touch) || (touching && up_pressed)))
      go_through_door(marker);
  }
}

// The map of the world (other than the one in use) whose area holds the
// world point, or -1.
static int map_at(int64_t x_px, int64_t y_px) {
  for (int i = 0; i < map_count; i++) {
    const ProgressMap& map = maps[i];
    if (i == progress.map || !map.in_world) continue;
    // The far edges are exclusive: a map at 0 that is 640 wide holds 0 to 639, and 640 belongs to
    // its neighbour. Where areas overlap, the lower index wins.
    if (x_px >= map.x_px && x_px < static_cast<int64_t>(map.x_px) + map.width_px && y_px >= map.y_px &&
        y_px < static_cast<int64_t>(map.y_px) + map.height_px)
      return i;
  }
  return -1;
}

// A player whose centre has left its map where a neighbour lies goes on in
// the neighbour, at the same place of the world and at the same speed.
static void cross_map_edge() {
  const ProgressMap& here = maps[progress.map];
  if (!here.in_world) return;
  // The shift rounds down, so half a pixel left of the map gives -1 and counts as outside; a
  // division would truncate it to 0.
  const int64_t x_px = player->x >> 16;
  const int64_t y_px = player->y >> 16;
  if (x_px >= 0 && x_px < here.width_px && y_px >= 0 && y_px < here.height_px) return;
  const int next = map_at(here.x_px + x_px, here.y_px + y_px);
  // With no neighbour there the player simply stays outside, and no change is requested.
  if (next < 0) return;
  // Moved by whole pixels: the fraction of the position stays as it was.
  const int64_t dx_px = static_cast<int64_t>(here.x_px) - maps[next].x_px;
  const int64_t dy_px = static_cast<int64_t>(here.y_px) - maps[next].y_px;
  // From a map at 0 into one at 640, the offset is -640 pixels, so x = 640.5 becomes 0.5.
  const ZoneCarry carry = {next, static_cast<fixed32>(player->x + dx_px * FIX_ONE),
                           static_cast<fixed32>(player->y + dy_px * FIX_ONE), player->vx, player->vy};
  request_zone_change(ZONE_CHANGE_EDGE, carry);
}

void restart_game() {
  // This also sets the map to 0 and clears the finished flag and collected bits at once, before
  // the zone itself has been changed.
  progress = fresh_progress(progress.best_ticks);
  request_zone_change(ZONE_CHANGE_RESTART, ZoneCarry{0, maps[0].player_x, maps[0].player_y, 0, 0});
}

void update_progress() {
  if (!game_running || !player || progress.finished) return;
  // Counted before anything can return or finish, so the tick that reaches the finish is part of
  // the time.
  progress.play_ticks++;
  if (zone_settings.reset_requested) {
    zone_settings.reset_requested = false;
    request_zone_change(ZONE_CHANGE_RESET, ZoneCarry{progress.reset_map, progress.reset_x, progress.reset_y, 0, 0});
    // The player is about to leave for the checkpoint's zone, so this tick's markers and edges
    // must not act on its old position.
    return;
  }
  update_markers();
  // A door used in this tick takes precedence; an edge crossing would otherwise replace its
  // request.
  if (!zone_change_requested && !progress.finished) cross_map_edge();
}

uint64_t progress_digest() {
  if (!game_running) return 0;
  uint64_t d = digest_bytes(&progress, sizeof progress);
  for (int i = 0; i < marker_count; i++) {
    // Only the flags that play changes are digested, not the boxes and targets, which stay as they
    // were added.
    const uint8_t state[] = {markers[i].gone, markers[i].touching};
    d = digest_more(d, state, sizeof state);
  }
  // Part of the state because it decides whether Up opens a door on the next tick.
  const uint8_t latch = up_was_held;
  return digest_more(d, &latch, 1);
}
