// The bridge between the object table and the scripts: loading a zone's
// type scripts, each scripted object's self table (its fields exchanged
// with the slot around every call), the hooks the simulation calls, the item
// counters and the state digest.
#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/game_files.h"
#include "log/log.h"
#include "objects/objects.h"
#include "progress/progress.h"
#include "scripting/script_bridge.h"
#include "scripting/script_sounds.h"
#include "scripting/scripting.h"
#include "world/zone.h"

enum ScriptHook { SCRIPT_SPAWN, SCRIPT_TICK, SCRIPT_TOUCH, SCRIPT_SHOT, SCRIPT_HOOK_COUNT };
static const char* const HOOK_NAMES[SCRIPT_HOOK_COUNT] = {"spawn", "tick", "touch", "shot"};

constexpr size_t SCRIPT_NAME_SIZE = ZONE_FILE_NAME_SIZE;
constexpr size_t SCRIPT_PATH_SIZE = ZONE_FILE_PATH_SIZE;
constexpr int SCRIPT_COUNTER_LIMIT = 32;
constexpr int32_t DEFAULT_BOX_PX = 32;
constexpr int SCRIPT_SPAWNS_LIMIT = 8;
constexpr uint16_t NO_PICTURE = 0xFFFF;
constexpr int TICKS_PER_SECOND = 60;

struct ScriptType {
  char name[SCRIPT_NAME_SIZE];
  char path[SCRIPT_PATH_SIZE];
  char folder[SCRIPT_PATH_SIZE];
  int hooks[SCRIPT_HOOK_COUNT];  // registry references, LUA_NOREF when absent
  ObjectType row;
  uint64_t source_digest;
  int tile;  // its picture: a tile of the zone's tileset, -1 none
  char spawns[SCRIPT_SPAWNS_LIMIT][SCRIPT_NAME_SIZE];
  int spawn_count;
  int failures;
  bool off;
};

struct ItemCounter {
  char kind[SCRIPT_NAME_SIZE];
  int32_t value;
};

// One zone's scripts: the state and its types. A reload prepares a second
// set beside the one playing and swaps them only when it succeeded.
struct ScriptSet {
  lua_State* L;
  int type_count;
  ScriptType types[SCRIPT_TYPE_LIMIT];
  // Each slot's self table, as a registry reference of its own (0: none),
  // so that a hook reaches it with one lookup in the registry's array.
  int self_refs[MAX_OBJECTS];
  int slot_of;  // registry reference: self table -> slot
  int player;   // registry reference: the player's table for touch
  FieldKeys keys;  // the interned field names
  int counter_count;
  ItemCounter counters[SCRIPT_COUNTER_LIMIT];
  ScriptSounds sounds;
  // The zone's tile pictures (sub-bitmaps of its strip, made when the set
  // is installed) and their animations.
  BITMAP* pictures[ZONE_FILE_MAX_TILE_IDS];
  ZoneFileAnimation animations[ZONE_FILE_MAX_TILE_IDS];
  int tile_count;  // the zone's tile ids
  int frame_total;
  uint8_t frame_tile[ZONE_FILE_MAX_FRAMES];
  int frame_ms[ZONE_FILE_MAX_FRAMES];
};

static ScriptSet sets[2];
static ScriptSet* current = &sets[0];
static ScriptSet* pending = &sets[1];

// The fields of each object as last exchanged with its self table.
struct SlotMirror {
  int32_t x;
  int32_t y;
  int32_t vx;
  int32_t vy;
  int32_t facing;
};
static SlotMirror mirrors[MAX_OBJECTS];

static int slot_index(const GameObject* obj) { return static_cast<int>(obj - objects); }

static ScriptType* type_of(const GameObject* obj) {
  const int index = obj->type - OBJ_BUILTIN_COUNT;
  if (index < 0 || index >= current->type_count) return nullptr;
  return &current->types[index];
}

// ---------------------------------------------------------------------------
// Fields of self

static const char* const FIELD_NAMES[] = {"x", "y", "vx", "vy", "facing"};
constexpr int FIELD_COUNT = SELF_FIELD_COUNT;

static int32_t facing_of(const GameObject* obj) { return (obj->facing & 1) ? 1 : -1; }

static void object_fields(const GameObject* obj, int32_t out[FIELD_COUNT]) {
  out[0] = obj->x;
  out[1] = obj->y;
  out[2] = obj->vx;
  out[3] = obj->vy;
  out[4] = facing_of(obj);
}

static int32_t* mirror_fields(SlotMirror* m) { return &m->x; }

// Checks the value at index as a 16.16 field; false (with the problem
// pushed as a string) for anything else.
static bool field_value(lua_State* L, int index, const char* name, int32_t* value) {
  int is_integer = 0;
  const lua_Integer v = lua_tointegerx(L, index, &is_integer);
  if (!is_integer || v < INT32_MIN || v > INT32_MAX) {
    const char* what = is_integer ? "a larger one" : luaL_typename(L, index);
    lua_pushfstring(L, "%s must be an integer from -2147483648 to 2147483647, not %s", name, what);
    return false;
  }
  *value = static_cast<int32_t>(v);
  return true;
}

// Reads the field of the table at index without metamethods (this runs
// outside any protected call); false with the problem pushed.
static bool read_field(lua_State* L, int table, const char* name, int32_t* value) {
  table = lua_absindex(L, table);
  lua_pushstring(L, name);
  lua_rawget(L, table);
  const bool ok = field_value(L, -1, name, value);
  lua_remove(L, ok ? -1 : -2);
  return ok;
}

// The values become the object's, and the mirror holds them as exchanged.
static void store_fields(GameObject* obj, const int32_t values[FIELD_COUNT]) {
  obj->x = values[0];
  obj->y = values[1];
  obj->vx = values[2];
  obj->vy = values[3];
  if (values[4] != facing_of(obj)) obj->facing = values[4] < 0 ? 0 : 1;
  SlotMirror& m = mirrors[slot_index(obj)];
  m = {values[0], values[1], values[2], values[3], values[4]};
}

static void push_field_key(lua_State* L, const FieldKeys& keys, int i) {
  if (keys.in_registry) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, keys.at[i]);
  } else {
    lua_pushvalue(L, keys.at[i]);
  }
}

void push_field_names(lua_State* L) {
  for (const char* name : FIELD_NAMES) lua_pushstring(L, name);
}

// Self's fields into the object, read raw with the interned names: no
// metamethod runs (this may run outside a protected call) and no name is
// hashed again. Each value is checked as it arrives and left on the stack
// until all five are in, so that one settop clears them. False with the
// problem pushed.
static bool try_self_to_object(lua_State* L, int self, const FieldKeys& keys, GameObject* obj) {
  self = lua_absindex(L, self);
  int32_t values[FIELD_COUNT];
  for (int i = 0; i < FIELD_COUNT; i++) {
    push_field_key(L, keys, i);
    lua_rawget(L, self);
    int is_integer = 0;
    const lua_Integer v = lua_tointegerx(L, -1, &is_integer);
    if (!is_integer || v < INT32_MIN || v > INT32_MAX) {
      field_value(L, -1, FIELD_NAMES[i], &values[i]);
      lua_insert(L, -(i + 2));
      lua_pop(L, i + 1);
      return false;
    }
    values[i] = static_cast<int32_t>(v);
  }
  lua_pop(L, FIELD_COUNT);
  store_fields(obj, values);
  return true;
}

void self_to_object(lua_State* L, int self, const FieldKeys& keys, GameObject* obj) {
  if (!try_self_to_object(L, self, keys, obj)) lua_error(L);
}

void object_to_self(lua_State* L, int self, const FieldKeys& keys, GameObject* obj) {
  self = lua_absindex(L, self);
  int32_t now[FIELD_COUNT];
  object_fields(obj, now);
  int32_t* last = mirror_fields(&mirrors[slot_index(obj)]);
  for (int i = 0; i < FIELD_COUNT; i++) {
    if (now[i] == last[i]) continue;
    push_field_key(L, keys, i);
    lua_pushinteger(L, now[i]);
    lua_rawset(L, self);
    last[i] = now[i];
  }
}

static bool still_there(const GameObject* obj, uint32_t serial) {
  return obj->active != SLOT_FREE && object_serial(obj) == serial;
}

static void push_self(lua_State* L, const GameObject* obj) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, current->self_refs[slot_index(obj)]);
}

// The object whose hook is running, and its table: an engine call on self
// (the common case) finds the object without the lookup. The table's
// address is only compared, never shown to a script.
struct RunningObject {
  const void* table;
  GameObject* obj;
  uint32_t serial;
};
static RunningObject running = {nullptr, nullptr, 0};

GameObject* object_of_self(lua_State* L, int index) {
  if (!current->L || lua_type(L, index) != LUA_TTABLE) return nullptr;
  if (running.obj && lua_topointer(L, index) == running.table) {
    return still_there(running.obj, running.serial) ? running.obj : nullptr;
  }
  index = lua_absindex(L, index);
  lua_rawgeti(L, LUA_REGISTRYINDEX, current->slot_of);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  int is_integer = 0;
  const lua_Integer slot = lua_tointegerx(L, -1, &is_integer);
  lua_pop(L, 2);
  if (!is_integer || slot < 0 || slot >= MAX_OBJECTS || objects[slot].active == SLOT_FREE) return nullptr;
  return &objects[slot];
}

// ---------------------------------------------------------------------------
// Errors and switching types off

static void remove_type_objects(const ScriptType* type) {
  const int32_t id = static_cast<int32_t>(OBJ_BUILTIN_COUNT + (type - current->types));
  for (GameObject& obj : objects) {
    if (obj.active != SLOT_FREE && obj.type == id) despawn_object(&obj);
  }
}

// One error line; the object is removed, and after the type's last allowed
// failure the type is switched off with a second line.
static void object_failed(ScriptType* type, GameObject* obj, uint32_t serial, const char* error) {
  log_script_error(error);
  if (obj && obj->active != SLOT_FREE && object_serial(obj) == serial) despawn_object(obj);
  // What the failed call left behind is freed now, not when the collector
  // gets to it: the others' memory is not the failed script's garbage.
  lua_gc(current->L, LUA_GCCOLLECT);
  if (type->off || ++type->failures < SCRIPT_TYPE_FAILURE_LIMIT) return;
  type->off = true;
  log_message("\nObject type '%s' switched off after %d errors.", type->name, type->failures);
  remove_type_objects(type);
}

// "file:line:" of the function held at the registry reference.
static void describe_where(lua_State* L, int function_ref, char* out, size_t out_size) {
  lua_Debug ar;
  lua_rawgeti(L, LUA_REGISTRYINDEX, function_ref);
  if (lua_getinfo(L, ">S", &ar)) {
    std::snprintf(out, out_size, "%s:%d:", ar.short_src, ar.linedefined);
  } else {
    std::snprintf(out, out_size, "?:0:");
  }
}

// ---------------------------------------------------------------------------
// Calling a hook


// A bad field value (the problem on top of the stack) fails the object
// whose table holds it, naming the function that ran.
static void field_failed(lua_State* L, ScriptType* type, int function_ref, GameObject* obj, uint32_t serial) {
  char where[96], text[SCRIPT_ERROR_SIZE];
  describe_where(L, function_ref, where, sizeof where);
  std::snprintf(text, sizeof text, "%s self.%s", where, lua_tostring(L, -1));
  lua_pop(L, 1);
  object_failed(type, obj, serial, text);
}

// After a touch: the other object's table back into its object.
static void take_back(lua_State* L, ScriptType* type, int function_ref, GameObject* obj, uint32_t serial) {
  if (!still_there(obj, serial)) return;
  push_self(L, obj);
  const bool ok = try_self_to_object(L, -1, current->keys, obj);
  lua_remove(L, ok ? -1 : -2);
  if (!ok) field_failed(L, type, function_ref, obj, serial);
}

static void set_raw_integer(lua_State* L, int table, const char* name, lua_Integer value) {
  lua_pushstring(L, name);
  lua_pushinteger(L, value);
  lua_rawset(L, table);
}

// Pushes what a hook gets as other: the player's table (its fields fresh)
// or another object's self table.
static void push_other(lua_State* L, GameObject* other) {
  if (other != player) {
    push_self(L, other);
    object_to_self(L, -1, current->keys, other);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, current->player);
  const int table = lua_gettop(L);
  set_raw_integer(L, table, "w", other->width >> 16);
  set_raw_integer(L, table, "h", other->height >> 16);
  int32_t fields[FIELD_COUNT];
  object_fields(other, fields);
  for (int i = 0; i < FIELD_COUNT; i++) set_raw_integer(L, table, FIELD_NAMES[i], fields[i]);
}

// The player's table back into the player: position and velocity only.
static void take_back_player(lua_State* L) {
  if (!player) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, current->player);
  int32_t values[4];
  for (int i = 0; i < 4; i++) {
    if (!read_field(L, -1, FIELD_NAMES[i], &values[i])) {
      lua_pop(L, 2);
      return;
    }
  }
  player->x = values[0];
  player->y = values[1];
  player->vx = values[2];
  player->vy = values[3];
  lua_pop(L, 1);
}

// Calls the hook: self's fields that changed since the last exchange go
// into its table first, and all five come back after the call. arg is the
// index of the hook's second argument (0: none). False when the call failed
// (the object is removed).
static bool exchange_call(lua_State* L, ScriptType* type, ScriptHook hook, GameObject* obj, int arg) {
  const uint32_t serial = object_serial(obj);
  const int base = lua_gettop(L);
  push_self(L, obj);
  const int self = base + 1;
  object_to_self(L, self, current->keys, obj);
  lua_rawgeti(L, LUA_REGISTRYINDEX, type->hooks[hook]);
  lua_pushvalue(L, self);
  if (arg) lua_pushvalue(L, arg);
  const RunningObject outer = running;
  running = {lua_topointer(L, self), obj, serial};
  char error[SCRIPT_ERROR_SIZE];
  const bool called = call_script(L, arg ? 2 : 1, 0, error, sizeof error);
  running = outer;
  if (!called) {
    lua_settop(L, base);
    object_failed(type, obj, serial, error);
    return false;
  }
  if (still_there(obj, serial) && !try_self_to_object(L, self, current->keys, obj))
    field_failed(L, type, type->hooks[hook], obj, serial);
  lua_settop(L, base);
  return true;
}

static void call_hook(ScriptHook hook, GameObject* obj, GameObject* other) {
  lua_State* L = current->L;
  ScriptType* type = type_of(obj);
  if (!L || !type || type->off || type->hooks[hook] == LUA_NOREF) return;
  const uint32_t other_serial = other ? object_serial(other) : 0;
  const int base = lua_gettop(L);
  if (other) push_other(L, other);
  if (exchange_call(L, type, hook, obj, other ? base + 1 : 0)) {
    if (other == player) {
      take_back_player(L);
    } else if (other && still_there(other, other_serial) && type_of(other)) {
      take_back(L, type_of(other), type->hooks[hook], other, other_serial);
    }
  }
  lua_settop(L, base);
}

static void tick_hook(GameObject* obj) { call_hook(SCRIPT_TICK, obj, nullptr); }
static void touch_hook(GameObject* obj, GameObject* other) { call_hook(SCRIPT_TOUCH, obj, other); }
static void shot_hook(GameObject* obj, GameObject* shot) { call_hook(SCRIPT_SHOT, obj, nullptr); }

static void removed_hook(GameObject* obj) {
  lua_State* L = current->L;
  if (!L) return;
  lua_checkstack(L, 4);
  lua_rawgeti(L, LUA_REGISTRYINDEX, current->slot_of);
  push_self(L, obj);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  int& ref = current->self_refs[slot_index(obj)];
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  ref = 0;
}

// ---------------------------------------------------------------------------
// Spawning

static ScriptType* find_type(ScriptSet* set, const char* name) {
  for (int i = 0; i < set->type_count; i++) {
    if (std::strcmp(set->types[i].name, name) == 0) return &set->types[i];
  }
  return nullptr;
}

// A new self table for the object, registered both ways.
static void make_self(lua_State* L, GameObject* obj, const ScriptType* type) {
  lua_createtable(L, 0, 9);
  int32_t fields[FIELD_COUNT];
  object_fields(obj, fields);
  for (int i = 0; i < FIELD_COUNT; i++) {
    lua_pushinteger(L, fields[i]);
    lua_setfield(L, -2, FIELD_NAMES[i]);
  }
  SlotMirror& m = mirrors[slot_index(obj)];
  m = {fields[0], fields[1], fields[2], fields[3], fields[4]};
  lua_pushinteger(L, obj->width >> 16);
  lua_setfield(L, -2, "w");
  lua_pushinteger(L, obj->height >> 16);
  lua_setfield(L, -2, "h");
  lua_pushstring(L, type->name);
  lua_setfield(L, -2, "type");
  lua_newtable(L);
  lua_setfield(L, -2, "data");
  lua_pushvalue(L, -1);
  int& ref = current->self_refs[slot_index(obj)];
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_rawgeti(L, LUA_REGISTRYINDEX, current->slot_of);
  lua_pushvalue(L, -2);
  lua_pushinteger(L, slot_index(obj));
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Spawns an object of a scripted type (with a box of width x height pixels,
// 0 for the type's own); pushes its self table and returns the object, or
// pushes nothing and returns null. Its spawn callback gets the table at
// props_index (or an empty one).
static GameObject* spawn_scripted(lua_State* L, ScriptType* type, int32_t x, int32_t y, int props_index,
                                  int32_t width_px = 0, int32_t height_px = 0, int tile = -1) {
  if (type->off) return nullptr;
  const int32_t id = static_cast<int32_t>(OBJ_BUILTIN_COUNT + (type - current->types));
  GameObject* obj = spawn_object(id, x, y);
  if (!obj) return nullptr;
  if (width_px > 0 || height_px > 0) {
    if (width_px > 0) obj->width = width_px << 16;
    if (height_px > 0) obj->height = height_px << 16;
    obj->x = x;
    obj->y = y;
    resolve_spawn_overlap(obj);
  }
  if (tile >= 0) obj->sprite = static_cast<uint16_t>(tile);
  const uint32_t serial = object_serial(obj);
  make_self(L, obj, type);
  const int self = lua_gettop(L);
  if (type->hooks[SCRIPT_SPAWN] == LUA_NOREF) return obj;
  if (!props_index) {
    lua_newtable(L);
    props_index = lua_gettop(L);
  }
  exchange_call(L, type, SCRIPT_SPAWN, obj, props_index);
  lua_settop(L, self);
  if (still_there(obj, serial)) return obj;
  lua_pop(L, 1);
  return nullptr;
}

static int32_t builtin_type(const char* name) {
  static const char* const NAMES[OBJ_BUILTIN_COUNT] = {"walker", "spark", "shot", "droplet", "blob"};
  for (int32_t i = 0; i < OBJ_BUILTIN_COUNT; i++) {
    if (std::strcmp(NAMES[i], name) == 0) return i;
  }
  return -1;
}

void push_spawned(lua_State* L, const char* type_name, int32_t x, int32_t y, int props_index) {
  ScriptType* type = find_type(current, type_name);
  if (type) {
    if (!spawn_scripted(L, type, x, y, props_index)) lua_pushnil(L);
    return;
  }
  const int32_t builtin = builtin_type(type_name);
  if (builtin < 0) {
    luaL_error(L, "no object type '%s' (a built-in one, or one the zone's scripts load)", type_name);
    return;
  }
  lua_pushboolean(L, spawn_object(builtin, x, y) != nullptr);
}

static void push_property(lua_State* L, const ZoneFileProperty& property) {
  switch (property.kind) {
    case PROPERTY_INT: lua_pushinteger(L, static_cast<lua_Integer>(std::strtoll(property.value, nullptr, 10))); break;
    case PROPERTY_FLOAT: lua_pushnumber(L, std::strtod(property.value, nullptr)); break;
    case PROPERTY_BOOL: lua_pushboolean(L, std::strcmp(property.value, "true") == 0); break;
    default: lua_pushstring(L, property.value); break;
  }
}

static void push_properties(lua_State* L, const ZoneFileTypedObject& typed) {
  lua_createtable(L, 0, typed.property_count);
  for (int i = 0; i < typed.property_count; i++) {
    push_property(L, typed.properties[i]);
    lua_setfield(L, -2, typed.properties[i].name);
  }
}

void spawn_typed_objects(const ZoneFile& zone) {
  lua_State* L = current->L;
  if (!L) return;
  for (int i = 0; i < zone.typed_count; i++) {
    const ZoneFileTypedObject& typed = zone.typed[i];
    ScriptType* type = find_type(current, typed.type);
    if (!type || type->off) continue;
    const int base = lua_gettop(L);
    push_properties(L, typed);
    spawn_scripted(L, type, typed.x, typed.y, lua_gettop(L), typed.width_px, typed.height_px, typed.tile);
    lua_settop(L, base);
  }
}

// ---------------------------------------------------------------------------
// Item counters

// A kind of item the game's maps hold (in a game of several zones) is
// counted by the game itself: the items line shows it and saves keep it.
// Other kinds are the zone's own counters, gone with the zone.
static int game_kind(const char* kind) { return game_in_play() ? find_progress_kind(kind) : -1; }

int32_t add_to_counter(lua_State* L, const char* kind, int32_t n) {
  const int in_game = game_kind(kind);
  if (in_game >= 0) return add_to_item_counter(in_game, n);
  for (int i = 0; i < current->counter_count; i++) {
    ItemCounter& counter = current->counters[i];
    if (std::strcmp(counter.kind, kind) != 0) continue;
    counter.value = static_cast<int32_t>(static_cast<uint32_t>(counter.value) + static_cast<uint32_t>(n));
    return counter.value;
  }
  if (std::strlen(kind) >= SCRIPT_NAME_SIZE) luaL_error(L, "counter kind '%s' is longer than %d characters", kind, static_cast<int>(SCRIPT_NAME_SIZE - 1));
  if (current->counter_count == SCRIPT_COUNTER_LIMIT) luaL_error(L, "more than %d kinds of counter", SCRIPT_COUNTER_LIMIT);
  ItemCounter& counter = current->counters[current->counter_count++];
  std::snprintf(counter.kind, sizeof counter.kind, "%s", kind);
  counter.value = n;
  return n;
}

int32_t script_counter(const char* kind) {
  const int in_game = game_kind(kind);
  if (in_game >= 0) return game_progress().counters[in_game];
  for (int i = 0; i < current->counter_count; i++) {
    if (std::strcmp(current->counters[i].kind, kind) == 0) return current->counters[i].value;
  }
  return 0;
}

bool play_script_sound(const char* name) { return play_sound_by_name(&current->sounds, name); }

// ---------------------------------------------------------------------------
// Loading the types

// Type names become file names: letters, digits, '_' and '-' only.
static bool type_name_usable(const char* name) {
  if (!name[0]) return false;
  for (const char* c = name; *c; c++) {
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' ||
                    *c == '-';
    if (!ok) return false;
  }
  return true;
}

static bool script_exists(const char* path) { return file_exists(path, FA_ALL, nullptr) != 0; }

// The script of the type: objects/NAME.lua beside the map, then beside the
// world file. Fills looked_for with both paths tried.
static bool find_script(const char* name, const char* map_path, const char* world_path, char* found,
                        char* looked_for, size_t size) {
  const char* bases[] = {map_path, world_path};
  looked_for[0] = '\0';
  for (const char* base : bases) {
    if (!base || !base[0]) continue;
    char folder[SCRIPT_PATH_SIZE];
    folder_of(base, folder, sizeof folder);
    char file[SCRIPT_NAME_SIZE + 16], path[SCRIPT_PATH_SIZE];
    std::snprintf(file, sizeof file, "objects/%s.lua", name);
    if (!join_path(folder, file, path, sizeof path)) continue;
    const size_t used = std::strlen(looked_for);
    std::snprintf(looked_for + used, size - used, "%s%s", used ? " and " : "", path);
    if (script_exists(path)) {
      std::snprintf(found, size, "%s", path);
      return true;
    }
  }
  return false;
}

// The script's text, read as every game file is (its digest goes into
// recordings).
static bool read_script_file(const char* path, std::vector<char>* text, char* error, size_t error_size) {
  return read_game_file(path, SCRIPT_FILE_MAX_BYTES, text, error, error_size);
}

static uint64_t fnv(uint64_t digest, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; i++) digest = (digest ^ bytes[i]) * 1099511628211ull;
  return digest;
}

static bool read_integer_field(lua_State* L, int table, const char* name, int32_t low, int32_t high, int32_t* value,
                               char* error, size_t error_size, const char* path) {
  const int kind = lua_getfield(L, table, name);
  if (kind == LUA_TNIL) {
    lua_pop(L, 1);
    return true;
  }
  int is_integer = 0;
  const lua_Integer v = lua_tointegerx(L, -1, &is_integer);
  lua_pop(L, 1);
  if (!is_integer || v < low || v > high) {
    std::snprintf(error, error_size, "%s:0: the type's '%s' must be an integer from %d to %d", path, name, low, high);
    return false;
  }
  *value = static_cast<int32_t>(v);
  return true;
}

static uint8_t move_kind_named(const char* name) {
  static const struct {
    const char* name;
    uint8_t kind;
  } KINDS[] = {{"stop", MOVE_STOP}, {"ghost", MOVE_GHOST}, {"bounce", MOVE_BOUNCE}, {"bounce_half", MOVE_BOUNCE_HALF},
               {"halt", MOVE_HALT}, {"stick", MOVE_STICK}};
  for (const auto& k : KINDS) {
    if (std::strcmp(k.name, name) == 0) return k.kind;
  }
  return 0xFF;
}

// The row a type's objects spawn with, from the fields of its table.
static bool read_type_row(lua_State* L, int table, ScriptType* type, char* error, size_t error_size) {
  int32_t w = DEFAULT_BOX_PX, h = DEFAULT_BOX_PX, gravity = 0;
  if (!read_integer_field(L, table, "w", 1, 4096, &w, error, error_size, type->path) ||
      !read_integer_field(L, table, "h", 1, 4096, &h, error, error_size, type->path) ||
      !read_integer_field(L, table, "gravity", -0x100000, 0x100000, &gravity, error, error_size, type->path))
    return false;
  ObjectType& row = type->row;
  row = ObjectType{};
  row.width = w << 16;
  row.height = h << 16;
  row.gravity = gravity;
  row.move_kind = MOVE_STOP;
  row.activation = ACTIVATE_NEAR;
  row.render_kind = 0;
  lua_getfield(L, table, "move");
  if (lua_isstring(L, -1)) row.move_kind = move_kind_named(lua_tostring(L, -1));
  const bool bad_move = !lua_isnil(L, -1) && row.move_kind == 0xFF;
  lua_pop(L, 1);
  if (bad_move) {
    std::snprintf(error, error_size, "%s:0: the type's 'move' must be stop, ghost, bounce, bounce_half, halt or stick",
                  type->path);
    return false;
  }
  int32_t tile = -1;
  if (!read_integer_field(L, table, "tile", 0, ZONE_FILE_MAX_TILE_IDS - 1, &tile, error, error_size, type->path))
    return false;
  type->tile = tile;
  row.render_kind = RENDER_KIND_TILE;
  row.sprite = static_cast<uint16_t>(tile < 0 ? NO_PICTURE : tile);
  lua_getfield(L, table, "always_active");
  if (lua_toboolean(L, -1)) row.activation = ACTIVATE_ALWAYS;
  lua_pop(L, 1);
  return true;
}

// The callbacks of the type's table, kept in the registry.
static bool read_type_hooks(lua_State* L, int table, ScriptType* type, char* error, size_t error_size) {
  for (int hook = 0; hook < SCRIPT_HOOK_COUNT; hook++) {
    type->hooks[hook] = LUA_NOREF;
    const int kind = lua_getfield(L, table, HOOK_NAMES[hook]);
    if (kind == LUA_TNIL) {
      lua_pop(L, 1);
      continue;
    }
    if (kind != LUA_TFUNCTION) {
      lua_pop(L, 1);
      std::snprintf(error, error_size, "%s:0: the type's '%s' must be a function", type->path, HOOK_NAMES[hook]);
      return false;
    }
    type->hooks[hook] = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  uint8_t& bits = type->row.hooks;
  bits = 0;
  if (type->hooks[SCRIPT_TICK] != LUA_NOREF) bits |= HOOK_TICK;
  if (type->hooks[SCRIPT_TOUCH] != LUA_NOREF) bits |= HOOK_TOUCH;
  if (type->hooks[SCRIPT_SHOT] != LUA_NOREF) bits |= HOOK_SHOT;
  return true;
}

// Compiles and runs the script (text only), which must return a table.
// Leaves the table on the stack.
static bool run_type_script(lua_State* L, ScriptType* type, char* error, size_t error_size) {
  std::vector<char> text;
  if (!read_script_file(type->path, &text, error, error_size)) return false;
  type->source_digest = digest_bytes(text.data(), text.size());
  char chunk_name[SCRIPT_PATH_SIZE + 1];
  std::snprintf(chunk_name, sizeof chunk_name, "@%s", type->path);
  const int status = luaL_loadbufferx(L, text.data(), text.size(), chunk_name, "t");
  if (status != LUA_OK) {
    std::snprintf(error, error_size, "%s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "cannot be compiled");
    lua_pop(L, 1);
    return false;
  }
  note_script_code(L, -1, true);
  if (!call_script(L, 0, 1, error, error_size)) return false;
  if (!lua_istable(L, -1)) {
    std::snprintf(error, error_size, "%s:0: the script must return a table of callbacks, not %s", type->path,
                  luaL_typename(L, -1));
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Types the script says its objects may spawn: its 'spawns' list of names.
static bool read_spawn_list(lua_State* L, int table, ScriptType* type, char* error, size_t error_size) {
  const int kind = lua_getfield(L, table, "spawns");
  bool ok = kind == LUA_TNIL || kind == LUA_TTABLE;
  for (lua_Integer i = 1; ok && kind == LUA_TTABLE; i++) {
    const int item = lua_rawgeti(L, -1, i);
    if (item == LUA_TNIL) {
      lua_pop(L, 1);
      break;
    }
    ok = item == LUA_TSTRING && type->spawn_count < SCRIPT_SPAWNS_LIMIT &&
         std::strlen(lua_tostring(L, -1)) < SCRIPT_NAME_SIZE;
    if (ok) std::snprintf(type->spawns[type->spawn_count++], SCRIPT_NAME_SIZE, "%s", lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  if (!ok)
    std::snprintf(error, error_size, "%s:0: the type's 'spawns' must be a list of at most %d type names", type->path,
                  SCRIPT_SPAWNS_LIMIT);
  return ok;
}

static bool add_type(ScriptSet* set, const char* name, const char* path) {
  if (set->type_count == SCRIPT_TYPE_LIMIT) return false;
  ScriptType* type = &set->types[set->type_count++];
  *type = ScriptType{};
  std::snprintf(type->name, sizeof type->name, "%s", name);
  std::snprintf(type->path, sizeof type->path, "%s", path);
  folder_of(path, type->folder, sizeof type->folder);
  for (int& hook : type->hooks) hook = LUA_NOREF;
  return true;
}

// What reading a type's table needs, passed to read_type_fields.
struct TypeReading {
  ScriptSet* set;
  ScriptType* type;
  char* problem;
  size_t problem_size;
  bool ok;
};

// The type's table (argument 1) read for its row, callbacks, spawn list and
// sounds; the reading (argument 2) takes the outcome.
static int read_type_fields(lua_State* L) {
  TypeReading* r = static_cast<TypeReading*>(lua_touserdata(L, 2));
  r->ok = read_type_row(L, 1, r->type, r->problem, r->problem_size) &&
          read_type_hooks(L, 1, r->type, r->problem, r->problem_size) &&
          read_spawn_list(L, 1, r->type, r->problem, r->problem_size) &&
          load_type_sounds(L, 1, r->type->folder, &r->set->sounds, r->problem, r->problem_size);
  return 0;
}

// Reads the type's table as a script call: the table may have a metatable
// whose __index is the script's code (inheritance from a table of
// callbacks works as in Lua), and that code runs under the budget, its
// errors the script's errors, instead of unprotected where a failing one
// would end the program.
static bool read_type_table(lua_State* L, int table, ScriptSet* set, ScriptType* type, char* problem,
                            size_t problem_size) {
  TypeReading reading = {set, type, problem, problem_size, false};
  lua_pushcfunction(L, read_type_fields);
  lua_pushvalue(L, table);
  lua_pushlightuserdata(L, &reading);
  return call_script(L, 2, 0, problem, problem_size) && reading.ok;
}

// Loads one type: on a script error, strict fails; otherwise the type is
// switched off with the error line.
static bool load_type(ScriptSet* set, ScriptType* type, bool strict, char* error, size_t error_size) {
  lua_State* L = set->L;
  char problem[SCRIPT_ERROR_SIZE];
  const int base = lua_gettop(L);
  bool ok = run_type_script(L, type, problem, sizeof problem);
  if (ok) ok = read_type_table(L, base + 1, set, type, problem, sizeof problem);
  lua_settop(L, base);
  if (ok) return true;
  if (strict) {
    std::snprintf(error, error_size, "%s", problem);
    return false;
  }
  log_script_error(problem);
  log_message("\nObject type '%s' switched off.", type->name);
  type->off = true;
  return true;
}

static void reset_set(ScriptSet* set) {
  for (BITMAP* picture : set->pictures) {
    if (picture) destroy_bitmap(picture);
  }
  close_script_state(set->L);
  free_script_sounds(&set->sounds);
  *set = ScriptSet{};
}

// A sub-bitmap of the zone's strip for each of its tiles: made with the
// zone, so that drawing a scripted object allocates nothing.
static void make_pictures(ScriptSet* set) {
  const int count = set->tile_count < ZONE_FILE_MAX_TILE_IDS ? set->tile_count : ZONE_FILE_MAX_TILE_IDS;
  for (int id = 0; id < count; id++) {
    BITMAP* strip = tile_picture_strip(id);
    const int x = tile_picture_x(id);
    if (!strip || x < 0 || x + TILE_SIZE > strip->w) continue;
    set->pictures[id] = create_sub_bitmap(strip, x, 0, TILE_SIZE, TILE_SIZE < strip->h ? TILE_SIZE : strip->h);
  }
}

static bool make_registry_tables(ScriptSet* set) {
  lua_State* L = set->L;
  // The first number went to a table of self tables by slot, which the
  // registry references replaced: the scripts' values keep their numbers,
  // and with them the state digests of recordings made before.
  skip_script_serial(L);
  lua_newtable(L);
  set->slot_of = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_createtable(L, 0, 8);
  lua_pushliteral(L, "player");
  lua_setfield(L, -2, "type");
  lua_newtable(L);
  lua_setfield(L, -2, "data");
  set->player = luaL_ref(L, LUA_REGISTRYINDEX);
  // The field names, interned once, in the registry's array. (Not on the
  // stack: a hook can run inside an engine function, where stack indices
  // count from that function's arguments.)
  set->keys.in_registry = true;
  push_field_names(L);
  for (int i = FIELD_COUNT - 1; i >= 0; i--) set->keys.at[i] = luaL_ref(L, LUA_REGISTRYINDEX);
  return true;
}

// A type the zone needs, found and loaded (once).
static bool need_type(ScriptSet* set, const char* name, const char* what, const char* map_path, const char* world_path,
                      bool strict, char* error, size_t error_size) {
  if (find_type(set, name)) return true;
  if (!type_name_usable(name)) {
    std::snprintf(error, error_size, "%s in %s: the type name '%s' may only use letters, digits, '_' and '-'", what,
                  map_path, name);
    return false;
  }
  char path[SCRIPT_PATH_SIZE], looked_for[2 * SCRIPT_PATH_SIZE + 8];
  if (!find_script(name, map_path, world_path, path, looked_for, sizeof looked_for)) {
    std::snprintf(error, error_size, "%s in %s has the type '%s', which has no script (looked for %s)", what, map_path,
                  name, looked_for);
    return false;
  }
  if (!add_type(set, name, path)) {
    std::snprintf(error, error_size, "%s: more than %d object types", map_path, SCRIPT_TYPE_LIMIT);
    return false;
  }
  ScriptType* type = &set->types[set->type_count - 1];
  if (!load_type(set, type, strict, error, error_size)) return false;
  if (type->off) return true;
  // The types its objects may spawn load now, with the zone.
  char what_spawns[SCRIPT_PATH_SIZE + 32];
  std::snprintf(what_spawns, sizeof what_spawns, "the 'spawns' list of %s", type->path);
  const int type_index = set->type_count - 1;
  for (int i = 0; i < set->types[type_index].spawn_count; i++) {
    char name[SCRIPT_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", set->types[type_index].spawns[i]);
    if (!need_type(set, name, what_spawns, map_path, world_path, strict, error, error_size)) return false;
  }
  return true;
}

bool prepare_object_types(const ZoneFile& zone, const char* map_path, const char* world_path, bool strict,
                          char* error, size_t error_size) {
  reset_set(pending);
  if (zone.typed_count == 0) return true;
  pending->L = new_script_state();
  if (!pending->L) {
    std::snprintf(error, error_size, "%s: no memory for the scripts", map_path);
    return false;
  }
  if (!make_registry_tables(pending)) {
    std::snprintf(error, error_size, "%s: no memory for the scripts", map_path);
    reset_set(pending);
    return false;
  }
  std::memcpy(pending->animations, zone.animations, sizeof pending->animations);
  std::memcpy(pending->frame_tile, zone.frame_tile, sizeof pending->frame_tile);
  std::memcpy(pending->frame_ms, zone.frame_ms, sizeof pending->frame_ms);
  pending->frame_total = zone.frame_total;
  pending->tile_count = zone.tile_count;
  for (int i = 0; i < zone.typed_count; i++) {
    const ZoneFileTypedObject& typed = zone.typed[i];
    char what[SCRIPT_NAME_SIZE * 2 + 32];
    std::snprintf(what, sizeof what, "object %d%s%s%s", typed.id, typed.name[0] ? " '" : "", typed.name,
                  typed.name[0] ? "'" : "");
    if (!need_type(pending, typed.type, what, map_path, world_path, strict, error, error_size)) {
      reset_set(pending);
      return false;
    }
  }
  return true;
}

void discard_object_types() { reset_set(pending); }

void install_object_types() {
  clear_objects();
  player = nullptr;
  reset_set(current);
  ScriptSet* swap = current;
  current = pending;
  pending = swap;
  reset_object_types();
  std::memset(mirrors, 0, sizeof mirrors);
  if (!current->L) return;
  make_pictures(current);
  for (int i = 0; i < current->type_count; i++) define_object_type(OBJ_BUILTIN_COUNT + i, current->types[i].row);
  object_hooks.tick = tick_hook;
  object_hooks.touch = touch_hook;
  object_hooks.shot = shot_hook;
  object_hooks.removed = removed_hook;
}

void reset_scripting() {
  reset_set(pending);
  reset_set(current);
  reset_object_types();
  std::memset(mirrors, 0, sizeof mirrors);
}

int script_type_count() { return current->type_count; }

BITMAP* script_object_picture(const GameObject* obj, int clock_ticks) {
  if (obj->sprite >= ZONE_FILE_MAX_TILE_IDS) return nullptr;
  const ZoneFileAnimation& animation = current->animations[obj->sprite];
  int tile = obj->sprite;
  const int first = animation.first_frame;
  if (animation.frame_count > 0 && first >= 0 && first + animation.frame_count <= current->frame_total) {
    int64_t total = 0;
    for (int i = first; i < first + animation.frame_count; i++) total += current->frame_ms[i];
    int64_t ms = static_cast<int64_t>(clock_ticks < 0 ? 0 : clock_ticks) * 1000 / TICKS_PER_SECOND % total;
    for (int i = first; i < first + animation.frame_count; i++) {
      if (ms < current->frame_ms[i]) {
        tile = current->frame_tile[i];
        break;
      }
      ms -= current->frame_ms[i];
    }
  }
  return current->pictures[tile];
}

const char* script_type_name(int32_t type) {
  const int index = type - OBJ_BUILTIN_COUNT;
  return index >= 0 && index < current->type_count ? current->types[index].name : nullptr;
}

int script_types_switched_off() {
  int off = 0;
  for (int i = 0; i < current->type_count; i++) off += current->types[i].off ? 1 : 0;
  return off;
}

size_t script_memory_used() { return current->L ? script_memory_in_use(current->L) : 0; }
int64_t script_allocations() { return script_allocation_count(); }

uint64_t script_sources_digest() {
  uint64_t d = 14695981039346656037ull;
  for (int i = 0; i < current->type_count; i++) {
    d = fnv(d, current->types[i].name, std::strlen(current->types[i].name));
    d = fnv(d, &current->types[i].source_digest, sizeof current->types[i].source_digest);
  }
  return d;
}

// ---------------------------------------------------------------------------
// State digest
//
// Every table reachable from a scripted object's self table counts once:
// its entries are summed (so the walk's order, which follows Lua's hash
// order, does not matter), and tables inside it count by serial number.

static uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

static uint64_t value_hash(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL: return 1;
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? 3 : 2;
    case LUA_TNUMBER: {
      if (lua_isinteger(L, index)) return mix(static_cast<uint64_t>(lua_tointeger(L, index)) ^ 0x10);
      const double v = lua_tonumber(L, index);
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      return mix(bits ^ 0x20);
    }
    case LUA_TSTRING: {
      size_t n;
      const char* text = lua_tolstring(L, index, &n);
      return mix(fnv(0x30, text, n));
    }
    default: return mix(script_object_serial(L, index) * 16 + static_cast<uint64_t>(lua_type(L, index)));
  }
}

// The walk's two tables: seen (table -> true) and the queue of tables to sum.
struct DigestWalk {
  int seen;
  int queue;
  lua_Integer queued;
};

static void enqueue(lua_State* L, DigestWalk* walk, int index) {
  index = lua_absindex(L, index);
  lua_pushvalue(L, index);
  if (lua_rawget(L, walk->seen) == LUA_TNIL) {
    lua_pushvalue(L, index);
    lua_pushboolean(L, 1);
    lua_rawset(L, walk->seen);
    lua_pushvalue(L, index);
    lua_rawseti(L, walk->queue, ++walk->queued);
  }
  lua_pop(L, 1);
}

// The sum of the entries of the table on top; tables among them are queued.
static uint64_t entries_sum(lua_State* L, DigestWalk* walk) {
  const int table = lua_gettop(L);
  uint64_t sum = 0;
  lua_pushnil(L);
  while (lua_next(L, table)) {
    sum += mix(value_hash(L, -2) * 31 + value_hash(L, -1));
    if (lua_type(L, -2) == LUA_TTABLE) enqueue(L, walk, -2);
    if (lua_type(L, -1) == LUA_TTABLE) enqueue(L, walk, -1);
    lua_pop(L, 1);
  }
  return sum;
}

static uint64_t reachable_sum(lua_State* L, DigestWalk* walk) {
  uint64_t sum = 0;
  for (lua_Integer next = 1; next <= walk->queued; next++) {
    lua_rawgeti(L, walk->queue, next);
    const uint64_t serial = script_object_serial(L, -1);
    sum += mix(serial * 0x9E3779B97F4A7C15ull + entries_sum(L, walk));
    lua_pop(L, 1);
  }
  return sum;
}

static uint64_t digest_int(uint64_t digest, int64_t value) { return fnv(digest, &value, sizeof value); }

uint64_t script_state_digest(uint64_t digest) {
  lua_State* L = current->L;
  if (!L) return digest;
  const int base = lua_gettop(L);
  lua_checkstack(L, 16);
  lua_newtable(L);
  lua_newtable(L);
  DigestWalk walk = {base + 1, base + 2, 0};
  for (const GameObject& obj : objects) {
    if (obj.active == SLOT_FREE || !object_is_scripted(&obj)) continue;
    push_self(L, &obj);
    digest = digest_int(digest, slot_index(&obj));
    digest = digest_int(digest, static_cast<int64_t>(script_object_serial(L, -1)));
    if (lua_istable(L, -1)) enqueue(L, &walk, -1);
    lua_pop(L, 1);
  }
  digest = digest_int(digest, static_cast<int64_t>(reachable_sum(L, &walk)));
  lua_settop(L, base);
  for (int i = 0; i < current->counter_count; i++) {
    digest = fnv(digest, current->counters[i].kind, std::strlen(current->counters[i].kind));
    digest = digest_int(digest, current->counters[i].value);
  }
  for (int i = 0; i < current->type_count; i++) {
    digest = digest_int(digest, current->types[i].failures * 2 + (current->types[i].off ? 1 : 0));
  }
  return digest;
}
