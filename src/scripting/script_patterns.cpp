// Lua's pattern matching (string.find, match, gmatch and gsub) with every
// matching step charged to the call's budget. The count hook never runs
// inside a C function, and a pattern such as "a*a*a*a*a*a*b" backtracks
// through a polynomial number of steps on a few dozen characters: without a
// charge it would hold the game. The matcher follows the reference
// implementation of Lua 5.4 (lstrlib.c, MIT licence, Copyright (C)
// 1994-2022 Lua.org, PUC-Rio), so patterns mean exactly what they mean in
// Lua; only the step charge is added.
#include <cctype>
#include <cstring>

#include "scripting/script_vm.h"

constexpr int PATTERN_MAX_CAPTURES = 32;
constexpr int PATTERN_MAX_DEPTH = 200;
constexpr char PATTERN_ESCAPE = '%';
constexpr const char* PATTERN_SPECIALS = "^$*+?.([%-";
constexpr ptrdiff_t CAPTURE_UNFINISHED = -1;
constexpr ptrdiff_t CAPTURE_POSITION = -2;
// Steps are charged in batches of this many.
constexpr int PATTERN_CHARGE_BATCH = 64;

struct MatchState {
  const char* src_init;
  const char* src_end;
  const char* p_end;
  lua_State* L;
  int matchdepth;
  unsigned char level;
  int steps;
  struct {
    const char* init;
    ptrdiff_t len;
  } capture[PATTERN_MAX_CAPTURES];
};

static void charge_step(MatchState* ms) {
  if (++ms->steps < PATTERN_CHARGE_BATCH) return;
  ms->steps = 0;
  script_charge(ms->L, PATTERN_CHARGE_BATCH);
}

static const char* match(MatchState* ms, const char* s, const char* p);

static int check_capture(MatchState* ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == CAPTURE_UNFINISHED)
    return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
  return l;
}

static int capture_to_close(MatchState* ms) {
  int level = ms->level;
  for (level--; level >= 0; level--)
    if (ms->capture[level].len == CAPTURE_UNFINISHED) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

static const char* class_end(MatchState* ms, const char* p) {
  switch (*p++) {
    case PATTERN_ESCAPE:
      if (p == ms->p_end) luaL_error(ms->L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      do {
        if (p == ms->p_end) luaL_error(ms->L, "malformed pattern (missing ']')");
        if (*(p++) == PATTERN_ESCAPE && p < ms->p_end) p++;
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

static int match_class(int c, int cl) {
  int res;
  switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'g': res = std::isgraph(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    default: return cl == c;
  }
  if (std::isupper(cl)) res = !res;
  return res;
}

static int match_bracket_class(int c, const char* p, const char* ec) {
  int sig = 1;
  if (*(p + 1) == '^') {
    sig = 0;
    p++;
  }
  while (++p < ec) {
    if (*p == PATTERN_ESCAPE) {
      p++;
      if (match_class(c, static_cast<unsigned char>(*p))) return sig;
    } else if (*(p + 1) == '-' && (p + 2 < ec)) {
      p += 2;
      if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return sig;
    } else if (static_cast<unsigned char>(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

static int single_match(MatchState* ms, const char* s, const char* p, const char* ep) {
  if (s >= ms->src_end) return 0;
  const int c = static_cast<unsigned char>(*s);
  switch (*p) {
    case '.': return 1;
    case PATTERN_ESCAPE: return match_class(c, static_cast<unsigned char>(*(p + 1)));
    case '[': return match_bracket_class(c, p, ep - 1);
    default: return static_cast<unsigned char>(*p) == c;
  }
}

static const char* match_balance(MatchState* ms, const char* s, const char* p) {
  if (p >= ms->p_end - 1) luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
  if (*s != *p) return nullptr;
  const int b = *p;
  const int e = *(p + 1);
  int cont = 1;
  while (++s < ms->src_end) {
    charge_step(ms);
    if (*s == e) {
      if (--cont == 0) return s + 1;
    } else if (*s == b) {
      cont++;
    }
  }
  return nullptr;
}

static const char* max_expand(MatchState* ms, const char* s, const char* p, const char* ep) {
  ptrdiff_t i = 0;
  while (single_match(ms, s + i, p, ep)) {
    charge_step(ms);
    i++;
  }
  while (i >= 0) {
    const char* res = match(ms, (s + i), ep + 1);
    if (res) return res;
    i--;
  }
  return nullptr;
}

static const char* min_expand(MatchState* ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    const char* res = match(ms, s, ep + 1);
    if (res != nullptr) return res;
    if (single_match(ms, s, p, ep)) {
      s++;
    } else {
      return nullptr;
    }
  }
}

static const char* start_capture(MatchState* ms, const char* s, const char* p, ptrdiff_t what) {
  int level = ms->level;
  if (level >= PATTERN_MAX_CAPTURES) luaL_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  ms->level = static_cast<unsigned char>(level + 1);
  const char* res = match(ms, s, p);
  if (res == nullptr) ms->level--;
  return res;
}

static const char* end_capture(MatchState* ms, const char* s, const char* p) {
  const int l = capture_to_close(ms);
  ms->capture[l].len = s - ms->capture[l].init;
  const char* res = match(ms, s, p);
  if (res == nullptr) ms->capture[l].len = CAPTURE_UNFINISHED;
  return res;
}

static const char* match_capture(MatchState* ms, const char* s, int l) {
  l = check_capture(ms, l);
  const size_t len = static_cast<size_t>(ms->capture[l].len);
  if (static_cast<size_t>(ms->src_end - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) return s + len;
  return nullptr;
}

// The default case of match: a single character class with an optional
// repetition suffix. Returns the new s, or null; *goon tells match to go on
// at *p_next with s.
static const char* match_default(MatchState* ms, const char* s, const char* p, const char** p_next, bool* goon) {
  const char* ep = class_end(ms, p);
  *goon = false;
  if (!single_match(ms, s, p, ep)) {
    if (*ep == '*' || *ep == '?' || *ep == '-') {
      *p_next = ep + 1;
      *goon = true;
      return s;
    }
    return nullptr;
  }
  switch (*ep) {
    case '?': {
      const char* res = match(ms, s + 1, ep + 1);
      if (res != nullptr) return res;
      *p_next = ep + 1;
      *goon = true;
      return s;
    }
    case '+': return max_expand(ms, s + 1, p, ep);
    case '*': return max_expand(ms, s, p, ep);
    case '-': return min_expand(ms, s, p, ep);
    default:
      *p_next = ep;
      *goon = true;
      return s + 1;
  }
}

static const char* match(MatchState* ms, const char* s, const char* p) {
  if (ms->matchdepth-- == 0) luaL_error(ms->L, "pattern too complex");
  while (p != ms->p_end) {
    charge_step(ms);
    if (*p == '(') {
      s = *(p + 1) == ')' ? start_capture(ms, s, p + 2, CAPTURE_POSITION) : start_capture(ms, s, p + 1, CAPTURE_UNFINISHED);
      break;
    }
    if (*p == ')') {
      s = end_capture(ms, s, p + 1);
      break;
    }
    if (*p == '$' && p + 1 == ms->p_end) {
      if (s != ms->src_end) s = nullptr;
      break;
    }
    if (*p == PATTERN_ESCAPE && *(p + 1) == 'b') {
      s = match_balance(ms, s, p + 2);
      if (s == nullptr) break;
      p += 4;
      continue;
    }
    if (*p == PATTERN_ESCAPE && *(p + 1) == 'f') {
      p += 2;
      if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
      const char* ep = class_end(ms, p);
      const int previous = (s == ms->src_init) ? '\0' : static_cast<unsigned char>(*(s - 1));
      const int current = (s < ms->src_end) ? static_cast<unsigned char>(*s) : '\0';
      if (!match_bracket_class(previous, p, ep - 1) && match_bracket_class(current, p, ep - 1)) {
        p = ep;
        continue;
      }
      s = nullptr;
      break;
    }
    if (*p == PATTERN_ESCAPE && std::isdigit(static_cast<unsigned char>(*(p + 1)))) {
      s = match_capture(ms, s, static_cast<unsigned char>(*(p + 1)));
      if (s == nullptr) break;
      p += 2;
      continue;
    }
    const char* p_next = p;
    bool goon = false;
    s = match_default(ms, s, p, &p_next, &goon);
    if (!goon) break;
    p = p_next;
  }
  ms->matchdepth++;
  return s;
}

static size_t get_one_capture(MatchState* ms, int i, const char* s, const char* e, const char** cap) {
  if (i >= ms->level) {
    if (i != 0) luaL_error(ms->L, "invalid capture index %%%d", i + 1);
    *cap = s;
    return static_cast<size_t>(e - s);
  }
  const ptrdiff_t capl = ms->capture[i].len;
  *cap = ms->capture[i].init;
  if (capl == CAPTURE_UNFINISHED) luaL_error(ms->L, "unfinished capture");
  if (capl == CAPTURE_POSITION) lua_pushinteger(ms->L, (ms->capture[i].init - ms->src_init) + 1);
  return static_cast<size_t>(capl);
}

static void push_one_capture(MatchState* ms, int i, const char* s, const char* e) {
  const char* cap;
  const ptrdiff_t l = static_cast<ptrdiff_t>(get_one_capture(ms, i, s, e, &cap));
  if (l != CAPTURE_POSITION) lua_pushlstring(ms->L, cap, static_cast<size_t>(l));
}

static int push_captures(MatchState* ms, const char* s, const char* e) {
  const int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
  luaL_checkstack(ms->L, nlevels, "too many captures");
  for (int i = 0; i < nlevels; i++) push_one_capture(ms, i, s, e);
  return nlevels;
}

static bool no_specials(const char* p, size_t l) {
  size_t upto = 0;
  do {
    if (std::strpbrk(p + upto, PATTERN_SPECIALS)) return false;
    upto += std::strlen(p + upto) + 1;
  } while (upto <= l);
  return true;
}

static void prepare_state(MatchState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp) {
  ms->L = L;
  ms->matchdepth = PATTERN_MAX_DEPTH;
  ms->src_init = s;
  ms->src_end = s + ls;
  ms->p_end = p + lp;
  ms->steps = 0;
}

static void reprep_state(MatchState* ms) {
  ms->level = 0;
  ms->matchdepth = PATTERN_MAX_DEPTH;
}

static size_t relative_start(lua_Integer pos, size_t len) {
  if (pos > 0) return static_cast<size_t>(pos);
  if (pos == 0) return 1;
  if (pos < -static_cast<lua_Integer>(len)) return 1;
  return len + static_cast<size_t>(pos) + 1;
}

static const char* find_plain(const char* s1, size_t l1, const char* s2, size_t l2) {
  if (l2 == 0) return s1;
  if (l2 > l1) return nullptr;
  l2--;
  l1 = l1 - l2;
  while (l1 > 0) {
    const char* init = static_cast<const char*>(std::memchr(s1, *s2, l1));
    if (!init) return nullptr;
    init++;
    if (std::memcmp(init, s2 + 1, l2) == 0) return init - 1;
    l1 -= static_cast<size_t>(init - s1);
    s1 = init;
  }
  return nullptr;
}

static int find_aux(lua_State* L, bool find) {
  size_t ls, lp;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  const size_t init = relative_start(luaL_optinteger(L, 3, 1), ls) - 1;
  if (init > ls) {
    lua_pushnil(L);
    return 1;
  }
  if (find && (lua_toboolean(L, 4) || no_specials(p, lp))) {
    script_charge(L, static_cast<int64_t>(ls / 16));
    const char* s2 = find_plain(s + init, ls - init, p, lp);
    if (s2) {
      lua_pushinteger(L, (s2 - s) + 1);
      lua_pushinteger(L, static_cast<lua_Integer>((s2 - s) + lp));
      return 2;
    }
    lua_pushnil(L);
    return 1;
  }
  MatchState ms;
  const char* s1 = s + init;
  const bool anchor = (*p == '^');
  if (anchor) {
    p++;
    lp--;
  }
  prepare_state(&ms, L, s, ls, p, lp);
  do {
    reprep_state(&ms);
    const char* res = match(&ms, s1, p);
    if (res != nullptr) {
      if (find) {
        lua_pushinteger(L, (s1 - s) + 1);
        lua_pushinteger(L, res - s);
        return push_captures(&ms, nullptr, nullptr) + 2;
      }
      return push_captures(&ms, s1, res);
    }
  } while (s1++ < ms.src_end && !anchor);
  lua_pushnil(L);
  return 1;
}

static int str_find(lua_State* L) { return find_aux(L, true); }
static int str_match(lua_State* L) { return find_aux(L, false); }

struct GMatchState {
  const char* src;
  const char* p;
  const char* lastmatch;
  MatchState ms;
};

static int gmatch_aux(lua_State* L) {
  GMatchState* gm = static_cast<GMatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
  gm->ms.L = L;
  for (const char* src = gm->src; src <= gm->ms.src_end; src++) {
    reprep_state(&gm->ms);
    const char* e = match(&gm->ms, src, gm->p);
    if (e != nullptr && e != gm->lastmatch) {
      gm->src = gm->lastmatch = e;
      return push_captures(&gm->ms, src, e);
    }
  }
  return 0;
}

static int str_gmatch(lua_State* L) {
  size_t ls, lp;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  size_t init = relative_start(luaL_optinteger(L, 3, 1), ls) - 1;
  lua_settop(L, 2);
  GMatchState* gm = static_cast<GMatchState*>(lua_newuserdatauv(L, sizeof(GMatchState), 0));
  if (init > ls) init = ls + 1;
  prepare_state(&gm->ms, L, s, ls, p, lp);
  gm->src = s + init;
  gm->p = p;
  gm->lastmatch = nullptr;
  lua_pushcclosure(L, gmatch_aux, 3);
  return 1;
}

static void add_s(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  size_t l;
  lua_State* L = ms->L;
  const char* news = lua_tolstring(L, 3, &l);
  const char* p;
  while ((p = static_cast<const char*>(std::memchr(news, PATTERN_ESCAPE, l))) != nullptr) {
    luaL_addlstring(b, news, static_cast<size_t>(p - news));
    p++;
    if (*p == PATTERN_ESCAPE) {
      luaL_addchar(b, *p);
    } else if (*p == '0') {
      luaL_addlstring(b, s, static_cast<size_t>(e - s));
    } else if (std::isdigit(static_cast<unsigned char>(*p))) {
      const char* cap;
      const ptrdiff_t resl = static_cast<ptrdiff_t>(get_one_capture(ms, *p - '1', s, e, &cap));
      if (resl == CAPTURE_POSITION) {
        luaL_addvalue(b);
      } else {
        luaL_addlstring(b, cap, static_cast<size_t>(resl));
      }
    } else {
      luaL_error(L, "invalid use of '%c' in replacement string", PATTERN_ESCAPE);
    }
    l -= static_cast<size_t>(p + 1 - news);
    news = p + 1;
  }
  luaL_addlstring(b, news, l);
}

static bool add_value(MatchState* ms, luaL_Buffer* b, const char* s, const char* e, int tr) {
  lua_State* L = ms->L;
  switch (tr) {
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int n = push_captures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      push_one_capture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      add_s(ms, b, s, e);
      return true;
  }
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    luaL_addlstring(b, s, static_cast<size_t>(e - s));
    return false;
  }
  if (!lua_isstring(L, -1)) return luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  luaL_addvalue(b);
  return true;
}

static int str_gsub(lua_State* L) {
  size_t srcl, lp;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checklstring(L, 2, &lp);
  const char* lastmatch = nullptr;
  const int tr = lua_type(L, 3);
  const lua_Integer max_s = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
  const bool anchor = (*p == '^');
  lua_Integer n = 0;
  bool changed = false;
  MatchState ms;
  luaL_Buffer b;
  luaL_argexpected(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                   "string/function/table");
  luaL_buffinit(L, &b);
  if (anchor) {
    p++;
    lp--;
  }
  prepare_state(&ms, L, src, srcl, p, lp);
  while (n < max_s) {
    reprep_state(&ms);
    const char* e = match(&ms, src, p);
    if (e != nullptr && e != lastmatch) {
      n++;
      changed = add_value(&ms, &b, src, e, tr) || changed;
      src = lastmatch = e;
    } else if (src < ms.src_end) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) break;
  }
  if (!changed) {
    lua_pushvalue(L, 1);
  } else {
    luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
    luaL_pushresult(&b);
  }
  lua_pushinteger(L, n);
  return 2;
}

void open_bounded_patterns(lua_State* L, int string_table) {
  static const luaL_Reg FUNCTIONS[] = {
      {"find", str_find}, {"match", str_match}, {"gmatch", str_gmatch}, {"gsub", str_gsub}, {nullptr, nullptr}};
  for (const luaL_Reg* f = FUNCTIONS; f->name; f++) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, string_table, f->name);
  }
}
