// The floor under the patrol scene's cost: the patrol's tick run by Lua
// alone, with nothing of the engine. Its engine functions are C functions
// of the same names that do nothing (move hits nothing, tile is always
// solid), and 251 self tables hold the fields the engine gives them. What
// callgrind counts here is Lua's own price for the script, which no bridge
// can go below:
//   plain    one Lua loop calls every tick: no hook, no protected call;
//   guarded  each tick is a protected call from C under a call hook that
//            charges every call, as the engine's budget does in a zone
//            whose code has no loops.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <lua.hpp>

#include "bench_scripts.h"

static const char* const FLOOR_SCRIPT = PELLIX_BENCH_SOURCE_DIR "/tests/data/scripted/objects/patrol.lua";
constexpr int FLOOR_OBJECTS = 251;  // the patrols awake in the scene
constexpr lua_Integer FLOOR_ONE_PX = 65536;

static int floor_move(lua_State* L) {
  lua_pushinteger(L, 0);
  return 1;
}
static int floor_px(lua_State* L) {
  lua_pushinteger(L, lua_tointeger(L, 1) >> 16);
  return 1;
}
static int floor_fx(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(lua_tonumber(L, 1) * 65536.0));
  return 1;
}
static int floor_tile(lua_State* L) {
  lua_pushinteger(L, 1);
  return 1;
}

static int64_t floor_charged = 0;
static void floor_hook(lua_State*, lua_Debug*) { floor_charged += 1; }

static void push_engine_stubs(lua_State* L) {
  static const luaL_Reg STUBS[] = {
      {"move", floor_move}, {"px", floor_px}, {"fx", floor_fx}, {"tile", floor_tile}, {nullptr, nullptr}};
  luaL_newlib(L, STUBS);
  static const char* const SIDES[] = {"LEFT", "RIGHT", "TOP", "BOTTOM"};
  for (int i = 0; i < 4; i++) {
    lua_pushinteger(L, 1 << i);
    lua_setfield(L, -2, SIDES[i]);
  }
  lua_setglobal(L, "engine");
}

// A self table as the engine makes one: the nine fields, data.speed set as
// the patrol's spawn sets it.
static void push_floor_self(lua_State* L, int i) {
  lua_createtable(L, 0, 9);
  const lua_Integer fields[] = {(40 + 8 * i) * FLOOR_ONE_PX, 600 * FLOOR_ONE_PX, 0, 0, 1, 48, 64};
  static const char* const NAMES[] = {"x", "y", "vx", "vy", "facing", "w", "h"};
  for (int f = 0; f < 7; f++) {
    lua_pushinteger(L, fields[f]);
    lua_setfield(L, -2, NAMES[f]);
  }
  lua_pushliteral(L, "patrol");
  lua_setfield(L, -2, "type");
  lua_createtable(L, 0, 1);
  lua_pushinteger(L, 2 * FLOOR_ONE_PX);
  lua_setfield(L, -2, "speed");
  lua_setfield(L, -2, "data");
}

static const char FLOOR_LOOP[] = "local tick, selves, n = ...\nfor i = 1, n do tick(selves[i]) end\n";

int run_patrol_floor(int ticks, const char* kind) {
  const bool guarded = std::strcmp(kind, "guarded") == 0;
  if (!guarded && std::strcmp(kind, "plain") != 0) {
    std::fprintf(stderr, "--patrol-floor: plain or guarded\n");
    return 2;
  }
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  push_engine_stubs(L);
  if (luaL_dofile(L, FLOOR_SCRIPT) != LUA_OK || lua_getfield(L, -1, "tick") != LUA_TFUNCTION) {
    std::fprintf(stderr, "%s: no tick function\n", FLOOR_SCRIPT);
    lua_close(L);
    return 2;
  }
  const int tick = lua_gettop(L);
  lua_createtable(L, FLOOR_OBJECTS, 0);
  const int selves = lua_gettop(L);
  for (int i = 1; i <= FLOOR_OBJECTS; i++) {
    push_floor_self(L, i);
    lua_rawseti(L, selves, i);
  }
  luaL_loadstring(L, FLOOR_LOOP);
  const int loop = lua_gettop(L);
  int failures = 0;
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
  for (int t = 0; t < ticks; t++) {
    if (!guarded) {
      lua_pushvalue(L, loop);
      lua_pushvalue(L, tick);
      lua_pushvalue(L, selves);
      lua_pushinteger(L, FLOOR_OBJECTS);
      failures += lua_pcall(L, 3, 0, 0) != LUA_OK;
      continue;
    }
    for (int i = 1; i <= FLOOR_OBJECTS; i++) {
      lua_pushvalue(L, tick);
      lua_rawgeti(L, selves, i);
      lua_sethook(L, floor_hook, LUA_MASKCALL, 0);
      failures += lua_pcall(L, 1, 0, 0) != LUA_OK;
      lua_sethook(L, nullptr, 0, 0);
    }
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  std::printf("patrol floor (%s): %d ticks of %d objects, %d failed calls, %lld hooked calls\n", kind, ticks,
              FLOOR_OBJECTS, failures, static_cast<long long>(floor_charged));
  lua_close(L);
  return failures == 0 ? 0 : 1;
}
