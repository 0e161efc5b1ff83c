// The engine table a script calls: one luaL_Reg table of short functions,
// each reading its arguments, asking the engine and returning. math.random
// is the engine's generator too, so that a recording replays it.
#include <cstdlib>

#include "log/log.h"
#include "objects/objects.h"
#include "scripting/script_bridge.h"
#include "world/zone.h"

// luaL_checkinteger with the common case (an integer) first: the same
// value and the same error, without a second look at the argument.
static lua_Integer integer_argument(lua_State* L, int index) {
  int is_integer = 0;
  const lua_Integer v = lua_tointegerx(L, index, &is_integer);
  return is_integer ? v : luaL_checkinteger(L, index);
}

static int32_t check_int32(lua_State* L, int index) {
  const lua_Integer v = luaL_checkinteger(L, index);
  luaL_argcheck(L, v >= INT32_MIN && v <= INT32_MAX, index, "out of the 32-bit range");
  return static_cast<int32_t>(v);
}

// The names of self's fields are the upvalues of engine.move.
constexpr FieldKeys MOVE_KEYS = {false, {lua_upvalueindex(1), lua_upvalueindex(2), lua_upvalueindex(3), lua_upvalueindex(4),
                                  lua_upvalueindex(5)}};

// engine.move(self): the engine's movement and tile collision for the
// object's box; returns the sides it hit (engine.LEFT, RIGHT, TOP, BOTTOM).
static int api_move(lua_State* L) {
  GameObject* obj = object_of_self(L, 1);
  if (!obj) luaL_argerror(L, 1, "an object's table that is still in the zone");
  self_to_object(L, 1, MOVE_KEYS, obj);
  move_object(obj);
  if (obj->active == SLOT_FREE) {
    lua_pushinteger(L, 0);
    return 1;
  }
  object_to_self(L, 1, MOVE_KEYS, obj);
  lua_pushinteger(L, obj->contacts);
  return 1;
}

// engine.spawn(type, x, y, props): x, y in pixels; the new object's table.
static int api_spawn(lua_State* L) {
  const char* type = luaL_checkstring(L, 1);
  const int32_t x = check_int32(L, 2);
  const int32_t y = check_int32(L, 3);
  luaL_argcheck(L, x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767, 2, "outside -32768 .. 32767 pixels");
  if (!lua_isnoneornil(L, 4)) luaL_checktype(L, 4, LUA_TTABLE);
  push_spawned(L, type, x * 65536, y * 65536, lua_isnoneornil(L, 4) ? 0 : 4);
  return 1;
}

// engine.remove(obj): an object that is already gone is left alone.
static int api_remove(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  GameObject* obj = object_of_self(L, 1);
  if (obj) despawn_object(obj);
  return 0;
}

// engine.tile(x, y): the tile id at a place in pixels, 0 outside the map.
static int api_tile(lua_State* L) {
  const lua_Integer x = integer_argument(L, 1);
  const lua_Integer y = integer_argument(L, 2);
  if (x < 0 || y < 0 || x >= zone_width_px() || y >= zone_height_px()) {
    lua_pushinteger(L, 0);
    return 1;
  }
  lua_pushinteger(L, zone_cell(static_cast<int>(x / TILE_SIZE), static_cast<int>(y / TILE_SIZE)));
  return 1;
}

// engine.player(): x, y, vx, vy of the player (16.16), or nothing.
static int api_player(lua_State* L) {
  if (!player) return 0;
  lua_pushinteger(L, player->x);
  lua_pushinteger(L, player->y);
  lua_pushinteger(L, player->vx);
  lua_pushinteger(L, player->vy);
  return 4;
}

// A draw of the engine's generator (the C runtime's, seeded at boot and
// replayed by recordings), 0 .. 2^31 - 1 on every platform.
static uint32_t engine_draw() { return static_cast<uint32_t>(std::rand()) & 0x7FFFFFFF; }

// engine.random(n): 0 .. n - 1.
static int api_random(lua_State* L) {
  const lua_Integer n = luaL_checkinteger(L, 1);
  luaL_argcheck(L, n >= 1 && n <= 0x7FFFFFFF, 1, "must be from 1 to 2147483647");
  lua_pushinteger(L, static_cast<lua_Integer>(engine_draw() % static_cast<uint32_t>(n)));
  return 1;
}

// engine.sound(name): a sound file listed in a type's 'sounds'.
static int api_sound(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  if (!play_script_sound(name)) return luaL_error(L, "no sound '%s' was loaded (list it in the type's 'sounds')", name);
  return 0;
}

// engine.count(kind, n): adds n (default 1; 0 reads) to an item counter and
// returns its value.
static int api_count(lua_State* L) {
  const char* kind = luaL_checkstring(L, 1);
  const int32_t n = lua_isnoneornil(L, 2) ? 1 : check_int32(L, 2);
  lua_pushinteger(L, add_to_counter(L, kind, n));
  return 1;
}

// engine.log(text): one line in the log and the console.
static int api_log(lua_State* L) {
  lua_Debug ar;
  const char* text = luaL_checkstring(L, 1);
  if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar)) {
    log_message("\n%s:%d: %s", ar.short_src, ar.currentline, text);
  } else {
    log_message("\n%s", text);
  }
  return 0;
}

// engine.px(v): 16.16 to whole pixels (floored, as >> 16).
static int api_px(lua_State* L) {
  lua_pushinteger(L, integer_argument(L, 1) >> 16);
  return 1;
}

// engine.fx(px): pixels to 16.16, truncated toward zero.
static int api_fx(lua_State* L) {
  int is_number = 0;
  lua_Number px = lua_tonumberx(L, 1, &is_number);
  if (!is_number) px = luaL_checknumber(L, 1);
  luaL_argcheck(L, px >= -32768.0 && px < 32768.0, 1, "outside -32768 .. 32767 pixels");
  lua_pushinteger(L, static_cast<lua_Integer>(px * 65536.0));
  return 1;
}

static const luaL_Reg ENGINE_FUNCTIONS[] = {
    {"spawn", api_spawn}, {"remove", api_remove}, {"tile", api_tile},
    {"player", api_player}, {"random", api_random}, {"sound", api_sound}, {"count", api_count},
    {"log", api_log},       {"px", api_px},       {"fx", api_fx},         {nullptr, nullptr},
};

// math.random as Lua defines it, drawing from the engine's generator: a
// float in [0, 1), 1 .. m, or m .. n.
static int engine_math_random(lua_State* L) {
  const uint64_t draw = (static_cast<uint64_t>(engine_draw()) << 31) | engine_draw();
  if (lua_gettop(L) == 0) {
    lua_pushnumber(L, static_cast<lua_Number>(draw >> 9) / static_cast<lua_Number>(1ull << 53));
    return 1;
  }
  lua_Integer low = 1, high;
  if (lua_gettop(L) == 1) {
    high = luaL_checkinteger(L, 1);
  } else {
    low = luaL_checkinteger(L, 1);
    high = luaL_checkinteger(L, 2);
  }
  luaL_argcheck(L, low <= high, lua_gettop(L), "interval is empty");
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
  const uint64_t pick = span == 0 ? draw : draw % span;
  lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint64_t>(low) + pick));
  return 1;
}

void open_engine_api(lua_State* L) {
  luaL_newlib(L, ENGINE_FUNCTIONS);
  static const struct {
    const char* name;
    int bit;
  } SIDES[] = {{"LEFT", MOVE_HIT_LEFT}, {"RIGHT", MOVE_HIT_RIGHT}, {"TOP", MOVE_HIT_TOP}, {"BOTTOM", MOVE_HIT_BOTTOM}};
  for (const auto& side : SIDES) {
    lua_pushinteger(L, side.bit);
    lua_setfield(L, -2, side.name);
  }
  push_field_names(L);
  push_engine_closure(L, api_move, SELF_FIELD_COUNT);
  lua_setfield(L, -2, "move");
  lua_setglobal(L, "engine");
  lua_getglobal(L, LUA_MATHLIBNAME);
  lua_pushcfunction(L, engine_math_random);
  lua_setfield(L, -2, "random");
  lua_pushnil(L);
  lua_setfield(L, -2, "randomseed");
  lua_pop(L, 1);
}
