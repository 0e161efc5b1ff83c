// Starting a game of several zones: the world file, the maps, the doors.
//
// Every map the world names or a door leads to is read once at the start,
// so that a broken door is found before play rather than when a player
// walks through it. Each map's named objects are kept for the doors that
// arrive at them.
#include "game/world_game.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/game_files.h"
#include "game/zone_load.h"
#include "log/errors.h"
#include "log/log.h"
#include "objects/objects.h"
#include "progress/progress.h"
#include "progress/save_file.h"
#include "world/world_file.h"
#include "world/zone.h"

struct DoorCheck {
  char name[ZONE_FILE_NAME_SIZE];
  int map;  // the map that holds it
  int32_t x_px;
  int32_t y_px;
  int target;
  char at[ZONE_FILE_NAME_SIZE];
};

struct GameMap {
  char path[ZONE_FILE_PATH_SIZE];
  ProgressMap place;
  int32_t player_x;
  int32_t player_y;
  std::vector<ZoneNamedPoint> named;
  // The kind of each of its items, in file order, as the game last counted
  // them.
  std::vector<std::string> item_kinds;
  // The door that first led here, for messages; empty for a world's map.
  char via[ZONE_FILE_PATH_SIZE + 2 * ZONE_FILE_NAME_SIZE];
};

static std::vector<GameMap> game_maps;
static std::vector<DoorCheck> door_checks;
static std::vector<ProgressKind> game_kinds;
static int32_t game_item_count = 0;
// Large records: static rather than on the stack.
static WorldFile world_file;
static ZoneFile check_zone;

bool game_saves_enabled = true;
static char save_path[GAME_FILE_PATH_SIZE];
static bool continue_pending = false;
static int32_t continue_x = 0;
static int32_t continue_y = 0;
static SaveData save_data;
// The save the game continued from (empty: it started afresh), which a
// recording keeps; and the one a replay gives instead of the player's.
static std::vector<uint8_t> start_save;
static bool replay_save_given = false;
static std::vector<uint8_t> replay_save;

bool world_game_configured() { return !zone_path_too_long && is_world_path(zone_path); }
int game_map_count() { return static_cast<int>(game_maps.size()); }
const char* game_map_path(int map) { return game_maps[static_cast<size_t>(map)].path; }

// No game; a replay's starting progress stays given.
static void forget_game() {
  continue_pending = false;
  start_save.clear();
  save_path[0] = '\0';
  game_maps.clear();
  door_checks.clear();
  game_kinds.clear();
  game_item_count = 0;
  reset_progress();
}

void reset_world_game() {
  forget_game();
  replay_save_given = false;
  replay_save.clear();
}

static int find_game_map(const char* path) {
  for (size_t i = 0; i < game_maps.size(); i++)
    if (std::strcmp(game_maps[i].path, path) == 0) return static_cast<int>(i);
  return -1;
}

// "Door 'NAME' in MAP at X, Y": how messages name a door.
static void describe_door(const DoorCheck& door, char* out, size_t out_size) {
  std::snprintf(out, out_size, "Door '%s' in %s at %d, %d", door.name, game_maps[static_cast<size_t>(door.map)].path,
                door.x_px, door.y_px);
}

// The map at path (folded), added to the table when it is new.
static int game_map_for(const char* path, const char* via) {
  char folded[ZONE_FILE_PATH_SIZE];
  if (!normalise_path(path, folded, sizeof folded)) fatal_error("%s: the path %s is too long!", via, path);
  const int found = find_game_map(folded);
  if (found >= 0) return found;
  if (game_maps.size() == PROGRESS_MAX_MAPS)
    fatal_error("%s leads to %s: a game holds at most %d maps!", via, folded, PROGRESS_MAX_MAPS);
  game_maps.emplace_back();
  GameMap& map = game_maps.back();
  std::snprintf(map.path, sizeof map.path, "%s", folded);
  std::snprintf(map.via, sizeof map.via, "%s", via);
  map.place = ProgressMap{};
  return static_cast<int>(game_maps.size()) - 1;
}

static void remember_named(GameMap* map, const ZoneFile& zone) {
  map->player_x = zone.player_x;
  map->player_y = zone.player_y;
  map->place.player_x = zone.player_x;
  map->place.player_y = zone.player_y;
  map->named.assign(zone.named, zone.named + zone.named_count);
}

static void note_doors(int index, const ZoneFile& zone) {
  for (int i = 0; i < zone.marker_count; i++) {
    const ZoneMarker& marker = zone.markers[i];
    if (marker.type != MARKER_DOOR) continue;
    DoorCheck door = {};
    std::snprintf(door.name, sizeof door.name, "%s", marker.name);
    door.map = index;
    door.x_px = marker.left >> 16;
    door.y_px = marker.top >> 16;
    std::snprintf(door.at, sizeof door.at, "%s", marker.at);
    char description[sizeof GameMap::via];
    describe_door(door, description, sizeof description);
    door.target = marker.to[0] ? game_map_for(marker.to, description) : index;
    door_checks.push_back(door);
  }
}

static int find_game_kind(const char* name) {
  for (size_t i = 0; i < game_kinds.size(); i++)
    if (std::strcmp(game_kinds[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

static void note_item_kinds(GameMap* map, const ZoneFile& zone) {
  map->item_kinds.clear();
  for (int i = 0; i < zone.marker_count; i++)
    if (zone.markers[i].type == MARKER_ITEM) map->item_kinds.emplace_back(zone.markers[i].kind);
}

// Numbers the map's items after those of the maps before it and counts
// them by kind. False, with the reason, when the game would hold more items
// or kinds than it can.
static bool count_items(GameMap* map, char* error, size_t error_size) {
  map->place.first_item = game_item_count;
  for (const std::string& name : map->item_kinds) {
    if (game_item_count == PROGRESS_MAX_ITEMS)
      return fail_with_reason(error, error_size, "The game's maps hold more than %d items (%s)", PROGRESS_MAX_ITEMS,
                              map->path);
    int kind = find_game_kind(name.c_str());
    if (kind < 0) {
      if (game_kinds.size() == PROGRESS_MAX_KINDS)
        return fail_with_reason(error, error_size, "The game's maps hold more than %d kinds of items ('%s' in %s)",
                                PROGRESS_MAX_KINDS, name.c_str(), map->path);
      game_kinds.emplace_back();
      std::snprintf(game_kinds.back().name, sizeof game_kinds.back().name, "%s", name.c_str());
      kind = static_cast<int>(game_kinds.size()) - 1;
    }
    game_kinds[static_cast<size_t>(kind)].total++;
    game_item_count++;
  }
  map->place.item_count = game_item_count - map->place.first_item;
  return true;
}

// Numbers and counts every map's items in the table's order, as a start does.
static bool count_all_items(char* error, size_t error_size) {
  game_kinds.clear();
  game_item_count = 0;
  for (GameMap& map : game_maps)
    if (!count_items(&map, error, error_size)) return false;
  return true;
}

static bool item_collected_in(const GameProgress& progress, int item) {
  return (progress.collected[item / 8] & (1u << (item % 8))) != 0;
}

// The player's progress in the game's new numbering of its items, after the
// items of one map changed: an item there is the same as before when it has
// the same place in the file and the same kind; one collected that is gone
// (or of another kind now) is taken off its kind's counter, and a new one
// starts uncollected. Other maps' items stay as they were; counters follow
// their kind's name (a kind no map holds any more is gone with its counter).
static GameProgress progress_renumbered(const GameProgress& old, const std::vector<ProgressMap>& old_places,
                                        const std::vector<ProgressKind>& old_kinds, int changed_map,
                                        const std::vector<std::string>& old_item_kinds) {
  GameProgress now = old;
  int32_t old_counters[PROGRESS_MAX_KINDS];
  std::memcpy(old_counters, old.counters, sizeof old_counters);
  std::memset(now.collected, 0, sizeof now.collected);
  std::memset(now.counters, 0, sizeof now.counters);
  for (size_t i = 0; i < game_maps.size(); i++) {
    const GameMap& map = game_maps[i];
    for (int k = 0; k < old_places[i].item_count; k++) {
      if (!item_collected_in(old, old_places[i].first_item + k)) continue;
      const bool changed = static_cast<int>(i) == changed_map;
      const size_t at = static_cast<size_t>(k);
      if (changed && (at >= map.item_kinds.size() || map.item_kinds[at] != old_item_kinds[at])) {
        for (size_t kind = 0; kind < old_kinds.size(); kind++)
          if (old_item_kinds[at] == old_kinds[kind].name)
            old_counters[kind] = static_cast<int32_t>(static_cast<uint32_t>(old_counters[kind]) - 1u);
        continue;
      }
      const int to = map.place.first_item + k;
      now.collected[to / 8] |= static_cast<uint8_t>(1u << (to % 8));
    }
  }
  for (size_t kind = 0; kind < old_kinds.size(); kind++) {
    const int to = find_game_kind(old_kinds[kind].name);
    if (to >= 0) now.counters[to] = old_counters[kind];
  }
  return now;
}

// The items of the map now played differ from those the game counted (F5
// changed its file, or it changed on the disk): the game numbers and counts
// its items again as a start with these files would, and carries over what
// the player collected and counted, so that an item the map gained is
// remembered once collected, counted, and kept in the save. A game that
// would hold more items or kinds than it can keeps its old numbering (the
// new items are collected but not remembered), with a warning.
static void recount_items_if_changed(int map, const ZoneFile& zone) {
  GameMap& game_map = game_maps[static_cast<size_t>(map)];
  std::vector<std::string> old_item_kinds = game_map.item_kinds;
  note_item_kinds(&game_map, zone);
  if (game_map.item_kinds == old_item_kinds) return;
  std::vector<ProgressMap> old_places;
  for (const GameMap& m : game_maps) old_places.push_back(m.place);
  const std::vector<ProgressKind> old_kinds = game_kinds;
  const int32_t old_item_count = game_item_count;
  char error[ZONE_FILE_ERROR_SIZE];
  if (!count_all_items(error, sizeof error)) {
    log_message("\nWARNING: %s; the items %s gained are not counted.", error, game_map.path);
    game_map.item_kinds = old_item_kinds;
    for (size_t i = 0; i < game_maps.size(); i++) game_maps[i].place = old_places[i];
    game_kinds = old_kinds;
    game_item_count = old_item_count;
    return;
  }
  const GameProgress progress = progress_renumbered(game_progress(), old_places, old_kinds, map, old_item_kinds);
  std::vector<ProgressMap> places;
  for (const GameMap& m : game_maps) places.push_back(m.place);
  renumber_progress_items(places.data(), static_cast<int>(places.size()), game_kinds.data(),
                          static_cast<int>(game_kinds.size()), progress);
  char counters[256];
  format_counters(counters, sizeof counters);
  log_message("\nThe game counts the items of %s again: %s", game_map.path, counters);
}

// Checks one map of the game as a zone is checked before it plays (the
// file, its spawn points, its pictures); a map that fails ends the boot.
static void check_game_map(int index) {
  GameMap& map = game_maps[static_cast<size_t>(index)];
  log_message("\nChecking zone %s...", map.path);
  char error[ZONE_FILE_ERROR_SIZE];
  ZonePictures pictures;
  const bool usable = check_zone_file(map.path, &check_zone, &pictures, error, sizeof error);
  free_zone_pictures(&pictures);
  if (!usable) {
    if (map.via[0]) fatal_error("%s leads to %s, which cannot be loaded: %s!", map.via, map.path, error);
    fatal_error("Can't load the zone %s of the world %s: %s!", map.path, zone_path, error);
  }
  map.place.width_px = check_zone.columns * TILE_SIZE;
  map.place.height_px = check_zone.rows * TILE_SIZE;
  remember_named(&map, check_zone);
  note_item_kinds(&map, check_zone);
  if (!count_items(&map, error, sizeof error)) fatal_error("%s!", error);
  note_doors(index, check_zone);
}

static bool find_named(const GameMap& map, const char* name, int32_t* x, int32_t* y) {
  if (!name[0]) {
    *x = map.player_x;
    *y = map.player_y;
    return true;
  }
  for (const ZoneNamedPoint& point : map.named) {
    if (std::strcmp(point.name, name) != 0) continue;
    *x = point.x;
    *y = point.y;
    return true;
  }
  return false;
}

static void check_door_arrivals() {
  for (const DoorCheck& door : door_checks) {
    const GameMap& target = game_maps[static_cast<size_t>(door.target)];
    int32_t x, y;
    if (find_named(target, door.at, &x, &y)) continue;
    char description[sizeof GameMap::via];
    describe_door(door, description, sizeof description);
    fatal_error("%s arrives at '%s', but %s has no object of that name!", description, door.at, target.path);
  }
}

const char* game_save_path() { return save_path; }

// "trio.world" in any folder saves as "trio.save" in the working folder.
static void name_save_file() {
  const char* slash = std::strrchr(zone_path, '/');
  const char* name = slash ? slash + 1 : zone_path;
  const size_t stem = std::strlen(name) - std::strlen(".world");
  std::snprintf(save_path, sizeof save_path, "%.*s.save", static_cast<int>(stem), name);
}

bool take_continue_position(int32_t* x, int32_t* y) {
  if (!continue_pending) return false;
  continue_pending = false;
  *x = continue_x;
  *y = continue_y;
  return true;
}

// The world file's folder, folded ("" for the working folder): saves name
// maps relative to it.
static void world_folder(char* out, size_t out_size) {
  char folder[GAME_FILE_PATH_SIZE];
  folder_of(zone_path, folder, sizeof folder);
  if (!folder[0] || !normalise_path(folder, out, out_size)) out[0] = '\0';
}

// The map a save names: relative to the world's folder (format 2), or as
// the game named it (format 1); -1 when the game has no such map.
static int map_of_saved_path(const SaveData& save, const char* saved) {
  if (save.format_version < 2) return find_game_map(saved);
  char folder[GAME_FILE_PATH_SIZE], joined[2 * GAME_FILE_PATH_SIZE], folded[GAME_FILE_PATH_SIZE];
  world_folder(folder, sizeof folder);
  if (!join_path(folder, saved, joined, sizeof joined) || !normalise_path(joined, folded, sizeof folded)) return -1;
  return find_game_map(folded);
}

// How a save names a map: relative to the world's folder, so that the game
// folder may move; a map that cannot be named so keeps its path.
static void saved_path_of_map(const char* path, char* out, size_t out_size) {
  char folder[GAME_FILE_PATH_SIZE];
  world_folder(folder, sizeof folder);
  if (!relative_path(folder, path, out, out_size)) std::snprintf(out, out_size, "%s", path);
}

// The save's progress in this game's numbering, or false with the reason
// when the game changed (a map or kind it names is gone, a map's items differ).
static bool progress_of_save(const SaveData& save, GameProgress* progress, char* error, size_t error_size) {
  int map_of[PROGRESS_MAX_MAPS];
  *progress = GameProgress{};
  for (int i = 0; i < save.map_count; i++) {
    map_of[i] = map_of_saved_path(save, save.map_paths[i]);
    if (map_of[i] < 0) {
      std::snprintf(error, error_size, "the game has no map %s any more", save.map_paths[i]);
      return false;
    }
    const ProgressMap& place = game_maps[static_cast<size_t>(map_of[i])].place;
    if (place.item_count != save.item_counts[i]) {
      std::snprintf(error, error_size, "the map %s holds other items now", save.map_paths[i]);
      return false;
    }
    // Each map's collected bits move to where this game numbers its items.
    const int first_saved = [&] {
      int first = 0;
      for (int j = 0; j < i; j++) first += save.item_counts[j];
      return first;
    }();
    for (int k = 0; k < place.item_count; k++) {
      const int from = first_saved + k, to = place.first_item + k;
      if (save.progress.collected[from / 8] & (1u << (from % 8)))
        progress->collected[to / 8] |= static_cast<uint8_t>(1u << (to % 8));
    }
  }
  for (int i = 0; i < save.kind_count; i++) {
    const int kind = find_game_kind(save.kinds[i]);
    if (kind < 0) {
      std::snprintf(error, error_size, "the game has no items of kind '%s' any more", save.kinds[i]);
      return false;
    }
    progress->counters[kind] = save.progress.counters[i];
  }
  progress->map = map_of[save.progress.map];
  progress->reset_map = save.progress.reset_map < 0 ? -1 : map_of[save.progress.reset_map];
  progress->reset_x = save.progress.reset_x;
  progress->reset_y = save.progress.reset_y;
  progress->play_ticks = save.progress.play_ticks;
  progress->best_ticks = save.progress.best_ticks;
  progress->finished = save.progress.finished;
  return true;
}

// A save that cannot be used is kept beside as NAME.bad; the game starts afresh.
static void set_save_aside(const char* reason) {
  char bad[GAME_FILE_PATH_SIZE + 8];
  std::snprintf(bad, sizeof bad, "%s.bad", save_path);
  const bool kept = std::rename(save_path, bad) == 0;
  log_message("\nWARNING: The save %s cannot be used (%s); %s%s. The game starts afresh.", save_path, reason,
              kept ? "it is kept as " : "it could not be moved aside", kept ? bad : "");
}

// Continues from the bytes of a save; false with the reason when they are
// damaged or belong to a changed game.
static bool continue_from_bytes(const uint8_t* bytes, size_t size, const char* from, char* error,
                                size_t error_size) {
  GameProgress progress;
  if (!decode_save(bytes, size, &save_data, error, error_size) ||
      !progress_of_save(save_data, &progress, error, error_size))
    return false;
  // A finished game continues as a new one with its best time.
  if (progress.finished) {
    const uint32_t best = progress.best_ticks;
    progress = GameProgress{};
    progress.reset_map = -1;
    progress.best_ticks = best;
  } else {
    continue_pending = true;
    continue_x = save_data.player_x;
    continue_y = save_data.player_y;
  }
  set_game_progress(progress);
  start_save.assign(bytes, bytes + size);
  char time[32];
  format_play_time(progress.play_ticks, time, sizeof time);
  log_message("\nContinuing from %s: zone %s, %s played.", from, game_map_path(progress.map), time);
  return true;
}

static void continue_from_save() {
  std::vector<char> bytes;
  char error[SAVE_ERROR_SIZE + GAME_FILE_PATH_SIZE];
  if (access(save_path, F_OK) != 0) return;  // a first game
  if (!read_player_file(save_path, SAVE_MAX_BYTES, &bytes, error, sizeof error) ||
      !continue_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), save_path, error,
                           sizeof error))
    set_save_aside(error);
}

// A replay's game starts from the progress its recording started from.
static void continue_from_replayed_save() {
  if (replay_save.empty()) return;  // the recorded game started afresh
  char error[SAVE_ERROR_SIZE + GAME_FILE_PATH_SIZE];
  if (!continue_from_bytes(replay_save.data(), replay_save.size(), "the recording's progress", error, sizeof error))
    fatal_error("The recording's starting progress does not fit the game %s: %s!", zone_path, error);
}

void use_replayed_start_save(const uint8_t* bytes, size_t size) {
  replay_save_given = true;
  replay_save.assign(bytes, bytes + size);
}

const std::vector<uint8_t>& game_start_save() { return start_save; }

static void fill_save_data(SaveData* save) {
  std::memset(save, 0, sizeof *save);
  save->progress = game_progress();
  save->player_x = player ? player->x : 0;
  save->player_y = player ? player->y : 0;
  save->map_count = static_cast<int>(game_maps.size());
  for (size_t i = 0; i < game_maps.size(); i++) {
    saved_path_of_map(game_maps[i].path, save->map_paths[i], sizeof save->map_paths[i]);
    save->item_counts[i] = game_maps[i].place.item_count;
  }
  save->kind_count = static_cast<int>(game_kinds.size());
  for (size_t i = 0; i < game_kinds.size(); i++)
    std::snprintf(save->kinds[i], sizeof save->kinds[i], "%s", game_kinds[i].name);
}

// Writes bytes to path through path.tmp: flushed to the disk and renamed
// over the old file, so a game killed at any moment leaves one whole save.
static bool write_file_atomically(const char* path, const std::vector<uint8_t>& bytes) {
  char temporary[GAME_FILE_PATH_SIZE + 8];
  std::snprintf(temporary, sizeof temporary, "%s.tmp", path);
  FILE* file = std::fopen(temporary, "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary, path) == 0;
  if (!ok) std::remove(temporary);
  return ok;
}

void write_game_save() {
  if (!game_saves_enabled || !game_in_play() || !save_path[0]) return;
  fill_save_data(&save_data);
  std::vector<uint8_t> bytes;
  encode_save(save_data, &bytes);
  if (!write_file_atomically(save_path, bytes))
    log_message("\nWARNING: The game could not be saved to %s: %s", save_path, std::strerror(errno));
}

void start_world_game() {
  forget_game();
  log_message("\nReading world %s...", zone_path);
  char error[ZONE_FILE_ERROR_SIZE];
  if (!read_world_file(zone_path, &world_file, error, sizeof error))
    fatal_error("Can't load the world %s: %s!", zone_path, error);
  for (int i = 0; i < world_file.map_count; i++) {
    const int index = game_map_for(world_file.maps[i].path, "");
    GameMap& map = game_maps[static_cast<size_t>(index)];
    map.place.in_world = true;
    map.place.x_px = world_file.maps[i].x_px;
    map.place.y_px = world_file.maps[i].y_px;
  }
  // Doors may add maps as the table is walked.
  for (size_t i = 0; i < game_maps.size(); i++) check_game_map(static_cast<int>(i));
  check_door_arrivals();
  std::vector<ProgressMap> places;
  for (const GameMap& map : game_maps) places.push_back(map.place);
  start_progress_game(places.data(), static_cast<int>(places.size()), game_kinds.data(),
                      static_cast<int>(game_kinds.size()));
  name_save_file();
  if (replay_save_given) {
    continue_from_replayed_save();
  } else if (game_saves_enabled) {
    continue_from_save();
  }
}

// The active form of a door: the map and the place it leads to. A door that
// leads nowhere (its map changed since the start) stays shut.
static bool resolve_door(int map, const ZoneMarker& marker, const ZoneFile& zone, ActiveMarker* door) {
  char folded[ZONE_FILE_PATH_SIZE];
  door->target_map = map;
  if (marker.to[0]) {
    door->target_map = normalise_path(marker.to, folded, sizeof folded) ? find_game_map(folded) : -1;
    if (door->target_map < 0) return false;
  }
  if (door->target_map == map) return zone_point_named(zone, marker.at, &door->arrive_x, &door->arrive_y);
  return find_named(game_maps[static_cast<size_t>(door->target_map)], marker.at, &door->arrive_x, &door->arrive_y);
}

void install_game_markers(int map, const ZoneFile& zone) {
  enter_game_map(map);
  // The map as it is now (F5 may have changed it) is what doors arrive at.
  GameMap& game_map = game_maps[static_cast<size_t>(map)];
  remember_named(&game_map, zone);
  recount_items_if_changed(map, zone);
  int items = 0;
  for (int i = 0; i < zone.marker_count; i++) {
    const ZoneMarker& marker = zone.markers[i];
    ActiveMarker active = {};
    std::snprintf(active.name, sizeof active.name, "%s", marker.name);
    if (marker.type == MARKER_ITEM) {
      // Items past the map's count (a game full of items) are collected but not remembered.
      active.item = items < game_map.place.item_count ? game_map.place.first_item + items : -1;
      active.kind = find_progress_kind(marker.kind);
      items++;
    }
    active.type = marker.type;
    active.touch = marker.touch;
    active.left = marker.left;
    active.top = marker.top;
    active.right = static_cast<fixed32>(static_cast<int64_t>(marker.left) + marker.width);
    active.bottom = static_cast<fixed32>(static_cast<int64_t>(marker.top) + marker.height);
    if (marker.type == MARKER_DOOR && !resolve_door(map, marker, zone, &active)) {
      log_message("\nWARNING: Door '%s' in %s leads nowhere now; it stays shut.", marker.name, game_map_path(map));
      continue;
    }
    add_active_marker(active);
  }
}
