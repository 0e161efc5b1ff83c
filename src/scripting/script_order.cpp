// What a script sees of tables and values must be the same in every run:
// Lua seeds its string hashes per state (the order of next and pairs over
// string keys changes from process to process) and prints addresses
// (tostring of a table, string.format's %p). Here next and pairs walk a
// table in a fixed order of its keys, and tostring and string.format name
// tables and functions by the allocator's serial number instead, and
// table.sort gives the same order in every run.
#include <cstdint>
#include <cstring>

#include "scripting/script_vm.h"

// The order of keys: numbers by value, then strings by their bytes, then
// false before true, then tables, functions and threads by serial number.
static int type_rank(int type) {
  switch (type) {
    case LUA_TNUMBER: return 0;
    case LUA_TSTRING: return 1;
    case LUA_TBOOLEAN: return 2;
    default: return 3;
  }
}

static int compare_strings(lua_State* L, int a, int b) {
  size_t la, lb;
  const char* sa = lua_tolstring(L, a, &la);
  const char* sb = lua_tolstring(L, b, &lb);
  const int c = std::memcmp(sa, sb, la < lb ? la : lb);
  if (c != 0) return c;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

// -1, 0 or 1 as the key at a comes before, with or after the key at b.
static int compare_keys(lua_State* L, int a, int b) {
  const int ta = lua_type(L, a), tb = lua_type(L, b);
  const int ra = type_rank(ta), rb = type_rank(tb);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ta) {
    case LUA_TNUMBER:
      if (lua_rawequal(L, a, b)) return 0;
      return lua_compare(L, a, b, LUA_OPLT) ? -1 : 1;
    case LUA_TSTRING: return compare_strings(L, a, b);
    case LUA_TBOOLEAN: return lua_toboolean(L, a) - lua_toboolean(L, b);
    default: {
      if (lua_rawequal(L, a, b)) return 0;
      const uint64_t sa = script_object_serial(L, a), sb = script_object_serial(L, b);
      if (sa != sb) return sa < sb ? -1 : 1;
      return ta < tb ? -1 : (ta > tb ? 1 : 0);
    }
  }
}

// Sorts keys[1..n] of the sequence at index (heap sort: no recursion, no
// extra memory, the same result for the same keys).
static bool key_less(lua_State* L, int keys, lua_Integer i, lua_Integer j) {
  lua_rawgeti(L, keys, i);
  lua_rawgeti(L, keys, j);
  const bool less = compare_keys(L, -2, -1) < 0;
  lua_pop(L, 2);
  return less;
}

static void swap_keys(lua_State* L, int keys, lua_Integer i, lua_Integer j) {
  lua_rawgeti(L, keys, i);
  lua_rawgeti(L, keys, j);
  lua_rawseti(L, keys, i);
  lua_rawseti(L, keys, j);
}

static void sift_down(lua_State* L, int keys, lua_Integer root, lua_Integer n) {
  for (;;) {
    lua_Integer child = root * 2;
    if (child > n) return;
    if (child < n && key_less(L, keys, child, child + 1)) child++;
    if (!key_less(L, keys, root, child)) return;
    swap_keys(L, keys, root, child);
    root = child;
  }
}

static void sort_keys(lua_State* L, int keys, lua_Integer n) {
  for (lua_Integer i = n / 2; i >= 1; i--) sift_down(L, keys, i, n);
  for (lua_Integer end = n; end > 1; end--) {
    swap_keys(L, keys, 1, end);
    sift_down(L, keys, 1, end - 1);
  }
}

static int log2_ceil(lua_Integer n) {
  int bits = 1;
  while ((static_cast<lua_Integer>(1) << bits) < n && bits < 62) bits++;
  return bits;
}

void push_ordered_keys(lua_State* L, int index) {
  index = lua_absindex(L, index);
  lua_newtable(L);
  const int keys = lua_gettop(L);
  lua_Integer n = 0;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_rawseti(L, keys, ++n);
  }
  script_charge(L, n * log2_ceil(n) * 4 + 1);
  sort_keys(L, keys, n);
}

// ---------------------------------------------------------------------------
// next and pairs

// The registry's table of key orders: table -> {keys..., cursor = i}. Weak
// keys: a table's order goes with the table.
static const char ORDER_CACHE_KEY = 0;

static int order_cache(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &ORDER_CACHE_KEY) == LUA_TTABLE) return lua_gettop(L);
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &ORDER_CACHE_KEY);
  return lua_gettop(L);
}

// The position of the key at index in keys[1..n] (0 if absent), trying the
// cursor (the last key handed out) before a binary search.
static lua_Integer find_key(lua_State* L, int keys, lua_Integer n, int key) {
  lua_getfield(L, keys, "cursor");
  const lua_Integer cursor = lua_tointeger(L, -1);
  lua_pop(L, 1);
  if (cursor >= 1 && cursor <= n) {
    lua_rawgeti(L, keys, cursor);
    const bool same = lua_rawequal(L, -1, key);
    lua_pop(L, 1);
    if (same) return cursor;
  }
  lua_Integer low = 1, high = n;
  while (low <= high) {
    const lua_Integer mid = low + (high - low) / 2;
    lua_rawgeti(L, keys, mid);
    const int c = compare_keys(L, -1, key);
    lua_pop(L, 1);
    if (c == 0) return mid;
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return 0;
}

// next(t, k): a new walk (k nil) takes the table's keys in order afresh;
// keys removed since are skipped, keys added are not seen (Lua leaves
// adding keys during a walk undefined).
static int ordered_next(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);
  const int cache = order_cache(L);
  lua_pushvalue(L, 1);
  if (lua_isnil(L, 2) || lua_rawget(L, cache) != LUA_TTABLE) {
    if (!lua_isnil(L, 2)) lua_pop(L, 1);
    push_ordered_keys(L, 1);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -2);
    lua_rawset(L, cache);
  }
  const int keys = lua_gettop(L);
  const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, keys));
  lua_Integer position = 0;
  if (!lua_isnil(L, 2)) {
    position = find_key(L, keys, n, 2);
    if (position == 0) return luaL_error(L, "invalid key to 'next'");
  }
  for (lua_Integer i = position + 1; i <= n; i++) {
    lua_rawgeti(L, keys, i);
    lua_pushvalue(L, -1);
    if (lua_rawget(L, 1) == LUA_TNIL) {
      lua_pop(L, 2);
      continue;
    }
    lua_pushinteger(L, i);
    lua_setfield(L, keys, "cursor");
    return 2;
  }
  lua_pushnil(L);
  return 1;
}

static int ordered_pairs(lua_State* L) {
  luaL_checkany(L, 1);
  if (luaL_getmetafield(L, 1, "__pairs") != LUA_TNIL) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 3);
    return 3;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// ---------------------------------------------------------------------------
// tostring and string.format

// Pushes the text of the value at index: what Lua's tostring gives, with a
// serial number where Lua gives an address.
static const char* push_text(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (luaL_callmeta(L, index, "__tostring")) {
    if (!lua_isstring(L, -1)) luaL_error(L, "'__tostring' must return a string");
    return lua_tostring(L, -1);
  }
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      lua_pushvalue(L, index);
      return lua_tostring(L, -1);
    case LUA_TBOOLEAN: return lua_pushstring(L, lua_toboolean(L, index) ? "true" : "false");
    case LUA_TNIL: return lua_pushliteral(L, "nil");
    default: {
      const int name_type = luaL_getmetafield(L, index, "__name");
      const char* kind = name_type == LUA_TSTRING ? lua_tostring(L, -1) : luaL_typename(L, index);
      lua_pushfstring(L, "%s: #%I", kind, static_cast<lua_Integer>(script_object_serial(L, index)));
      if (name_type != LUA_TNIL) lua_remove(L, -2);
      return lua_tostring(L, -1);
    }
  }
}

static int fixed_tostring(lua_State* L) {
  luaL_checkany(L, 1);
  push_text(L, 1);
  return 1;
}

// The conversion letter of the directive starting at format[i] ('%'), and
// the index just past it.
static char directive(const char* format, size_t length, size_t* i) {
  size_t j = *i + 1;
  while (j < length && std::strchr("-+ #0123456789.", format[j])) j++;
  *i = j;
  return j < length ? format[j] : '\0';
}

// string.format without %p, and %s of a value that is neither a string nor
// a number in the words of tostring above.
static int fixed_format(lua_State* L) {
  size_t length;
  const char* format = luaL_checklstring(L, 1, &length);
  int argument = 1;
  for (size_t i = 0; i < length; i++) {
    if (format[i] != '%') continue;
    if (i + 1 < length && format[i + 1] == '%') {
      i++;
      continue;
    }
    const char conversion = directive(format, length, &i);
    argument++;
    if (conversion == 'p') return luaL_error(L, "string.format: '%%p' is not available");
    if (conversion == 's' && argument <= lua_gettop(L) && !lua_isstring(L, argument)) {
      push_text(L, argument);
      lua_replace(L, argument);
    }
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// ---------------------------------------------------------------------------
// table.sort: Lua's own picks a random pivot for large arrays (from the
// clock), so elements its comparator calls equal could end in a different
// order in every run. This one is a merge sort: the same order every time,
// and elements that compare equal keep the order they had. Every element
// moved is charged to the budget; the comparator's calls are scripts' calls
// and charged as such.

struct SortRun {
  int comparator;  // index of the comparison function, 0 for '<'
  int from;        // scratch table read
  int to;          // scratch table written
};

// Whether from[b] sorts before from[a] (taken strictly, so that equal
// elements keep their order).
static bool sorts_before(lua_State* L, const SortRun& run, lua_Integer b, lua_Integer a) {
  if (run.comparator) lua_pushvalue(L, run.comparator);
  lua_rawgeti(L, run.from, b);
  lua_rawgeti(L, run.from, a);
  if (!run.comparator) {
    const bool less = lua_compare(L, -2, -1, LUA_OPLT) != 0;
    lua_pop(L, 2);
    return less;
  }
  lua_call(L, 2, 1);
  const bool less = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return less;
}

static void move_element(lua_State* L, const SortRun& run, lua_Integer from_index, lua_Integer to_index) {
  lua_rawgeti(L, run.from, from_index);
  lua_rawseti(L, run.to, to_index);
}

// from[lo .. mid - 1] and from[mid .. hi - 1], each sorted, into to[lo .. hi - 1].
static void merge_runs(lua_State* L, const SortRun& run, lua_Integer lo, lua_Integer mid, lua_Integer hi) {
  lua_Integer left = lo, right = mid;
  for (lua_Integer out = lo; out < hi; out++) {
    const bool take_right = left >= mid || (right < hi && sorts_before(L, run, right, left));
    move_element(L, run, take_right ? right++ : left++, out);
  }
  script_charge(L, hi - lo);
}

static int fixed_sort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const lua_Integer n = luaL_len(L, 1);
  luaL_argcheck(L, n < INT32_MAX, 1, "array too big");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  luaL_checkstack(L, 8, "sort");
  script_charge(L, n);
  lua_createtable(L, static_cast<int>(n), 0);
  lua_createtable(L, static_cast<int>(n), 0);
  SortRun run = {lua_isnil(L, 2) ? 0 : 2, 3, 4};
  for (lua_Integer i = 1; i <= n; i++) {
    lua_geti(L, 1, i);
    lua_rawseti(L, run.from, i);
  }
  for (lua_Integer width = 1; width < n; width *= 2) {
    for (lua_Integer lo = 1; lo <= n; lo += 2 * width) {
      const lua_Integer mid = lo + width < n + 1 ? lo + width : n + 1;
      const lua_Integer hi = lo + 2 * width < n + 1 ? lo + 2 * width : n + 1;
      merge_runs(L, run, lo, mid, hi);
    }
    const int swap = run.from;
    run.from = run.to;
    run.to = swap;
  }
  for (lua_Integer i = 1; i <= n; i++) {
    lua_rawgeti(L, run.from, i);
    lua_seti(L, 1, i);
  }
  return 0;
}

void open_fixed_order(lua_State* L, int string_table) {
  lua_pushglobaltable(L);
  lua_pushcfunction(L, ordered_next);
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "next");
  lua_pushcclosure(L, ordered_pairs, 1);
  lua_setfield(L, -2, "pairs");
  lua_pushcfunction(L, fixed_tostring);
  lua_setfield(L, -2, "tostring");
  lua_pop(L, 1);
  lua_getfield(L, string_table, "format");
  lua_pushcclosure(L, fixed_format, 1);
  lua_setfield(L, string_table, "format");
  lua_getglobal(L, LUA_TABLIBNAME);
  lua_pushcfunction(L, fixed_sort);
  lua_setfield(L, -2, "sort");
  lua_pop(L, 1);
}
