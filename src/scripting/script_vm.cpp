// The Lua state that runs a zone's object types: its sandbox (which
// libraries a script sees), the instruction budget of each call (a count
// hook), the memory cap (the allocator refuses past it) and the one-line
// error reports with the script's file and line.
#include "scripting/script_vm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log/log.h"

// ---------------------------------------------------------------------------
// Memory

// Every block carries a header with a serial number: tables and functions
// are told apart by it where Lua would use their address (which differs from
// run to run). 16 bytes keep the block aligned as malloc's.
struct BlockHeader {
  uint64_t serial;
  uint64_t size;
};
static_assert(sizeof(BlockHeader) == 16, "block header keeps 16-byte alignment");

struct ScriptMemory {
  size_t in_use;
  size_t cap;
  uint64_t next_serial;
  lua_State* main;
  bool unnumbered;  // the engine is making functions of its own
  // What the state's code is like (note_script_code): the longest function
  // in instructions, and whether any code loops.
  int64_t longest_function;
  bool has_loops;
  char refused_where[96];  // the script position of the last refusal
};

static int64_t allocation_count = 0;

static BlockHeader* header_of(void* block) { return static_cast<BlockHeader*>(block) - 1; }

static void note_refusal(ScriptMemory* memory);

// Only the blocks of values a script can hold (tables, functions, threads,
// userdata: Lua passes a new block's kind in osize) are numbered. The
// interpreter's own blocks (stacks, call frames, arrays) are not, so that
// how deep the engine's calls go does not shift the numbers.
static bool takes_serial(size_t kind) {
  return kind == LUA_TTABLE || kind == LUA_TFUNCTION || kind == LUA_TTHREAD || kind == LUA_TUSERDATA;
}

static void* capped_alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  ScriptMemory* memory = static_cast<ScriptMemory*>(ud);
  const size_t old_size = ptr ? osize : 0;
  if (nsize == 0) {
    if (ptr) std::free(header_of(ptr));
    memory->in_use -= old_size;
    return nullptr;
  }
  if (nsize > old_size && memory->in_use - old_size + nsize > memory->cap) {
    note_refusal(memory);
    return nullptr;
  }
  BlockHeader* block = ptr ? header_of(ptr) : nullptr;
  BlockHeader* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + nsize));
  if (!grown) return nullptr;
  allocation_count++;
  if (!ptr) grown->serial = takes_serial(osize) && !memory->unnumbered ? ++memory->next_serial : 0;
  grown->size = nsize;
  memory->in_use = memory->in_use - old_size + nsize;
  return grown + 1;
}

static ScriptMemory* memory_of(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return static_cast<ScriptMemory*>(ud);
}

size_t script_memory_in_use(lua_State* L) { return memory_of(L)->in_use; }
int64_t script_allocation_count() { return allocation_count; }

uint64_t script_object_serial(lua_State* L, int index) {
  const void* p = lua_topointer(L, index);
  if (!p) return 0;
  // A thread's state sits one pointer into its block (LUA_EXTRASPACE).
  if (lua_type(L, index) == LUA_TTHREAD) p = static_cast<const char*>(p) - LUA_EXTRASPACE;
  if (lua_iscfunction(L, index) && !lua_getupvalue(L, index, 1)) return 0;  // a light C function: no block
  if (lua_iscfunction(L, index)) lua_pop(L, 1);
  return header_of(const_cast<void*>(p))->serial;
}

void skip_script_serial(lua_State* L) { memory_of(L)->next_serial++; }

// ---------------------------------------------------------------------------
// Where a script is: "file:line" of the innermost script function running.

static bool script_position(lua_State* L, char* out, size_t out_size) {
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); level++) {
    if (!lua_getinfo(L, "Sl", &ar)) continue;
    if (ar.currentline > 0) {
      std::snprintf(out, out_size, "%s:%d:", ar.short_src, ar.currentline);
      return true;
    }
  }
  return false;
}

// A memory error carries no position: the allocator notes where the script
// was when it refused.
static void note_refusal(ScriptMemory* memory) {
  memory->refused_where[0] = '\0';
  if (memory->main) script_position(memory->main, memory->refused_where, sizeof memory->refused_where);
}

// ---------------------------------------------------------------------------
// Budget
//
// A call's budget is kept in one of two ways, chosen by what the state's
// code is like:
// - Some function in the state loops (a backward jump): a count hook runs
//   every SCRIPT_HOOK_STEP instructions and charges them.
// - No function loops: then a Lua function runs each of its instructions
//   at most once per call, so a call hook charges every call the length of
//   the state's longest function, a bound from above of what the call can
//   run. A count hook makes Lua stop at every instruction (to count it down);
//   a call hook stops it only at calls, which costs far less per tick.
// Both depend only on the scripts' text and what they do, never on time.
// Once a budget is spent, the count hook runs after every instruction of
// every thread the error reaches, so that a script catching the error with
// pcall cannot run on.
constexpr int SCRIPT_HOOK_STEP = 1000;

static int64_t budget_used = 0;
static lua_State* budget_main = nullptr;
static ScriptMemory* budget_memory = nullptr;

static void budget_hook(lua_State* L, lua_Debug* ar);

static void raise_budget_error(lua_State* L) {
  lua_sethook(L, budget_hook, LUA_MASKCOUNT, 1);
  if (budget_main && budget_main != L) lua_sethook(budget_main, budget_hook, LUA_MASKCOUNT, 1);
  // Where the script is running (level 0 inside a hook), not its caller.
  luaL_where(L, 0);
  lua_pushfstring(L, "ran over its budget of %d instructions", static_cast<int>(SCRIPT_CALL_BUDGET));
  lua_concat(L, 2);
  lua_error(L);
}

static void set_budget_hook(lua_State* L, const ScriptMemory* memory) {
  if (memory->has_loops) {
    lua_sethook(L, budget_hook, LUA_MASKCOUNT, SCRIPT_HOOK_STEP);
  } else {
    lua_sethook(L, budget_hook, LUA_MASKCALL, 0);
  }
}

static void budget_hook(lua_State* L, lua_Debug* ar) {
  if (ar->event == LUA_HOOKCOUNT) {
    budget_used += SCRIPT_HOOK_STEP;
  } else if (budget_memory && budget_memory->has_loops) {
    // Code that loops came in with load during this call (or this thread
    // was made before): count instructions from here on.
    lua_sethook(L, budget_hook, LUA_MASKCOUNT, SCRIPT_HOOK_STEP);
  } else if (budget_memory) {
    budget_used += budget_memory->longest_function;
  }
  if (budget_used > SCRIPT_CALL_BUDGET) raise_budget_error(L);
}

void script_charge(lua_State* L, int64_t units) {
  budget_used += units;
  if (budget_used > SCRIPT_CALL_BUDGET) raise_budget_error(L);
}

// ---------------------------------------------------------------------------
// What the code is like: the function's binary chunk (stripped) is read for
// the length of each function and for backward jumps. Instructions are
// 32 bits, the opcode in the low 7; a jump's offset is the upper 25 bits,
// excess 2^24 - 1.

constexpr unsigned OPCODE_JMP = 56;
constexpr unsigned OPCODE_FORLOOP = 73;
constexpr unsigned OPCODE_TFORLOOP = 77;
constexpr int64_t JUMP_OFFSET_EXCESS = (1 << 24) - 1;
constexpr size_t CHUNK_HEADER_BYTES = 31;  // signature, version, format, check data, sizes, test numbers
constexpr int CHUNK_NESTING_LIMIT = 250;
constexpr size_t CHUNK_BUFFER_BYTES = 2u << 20;

struct ChunkReader {
  const unsigned char* at;
  const unsigned char* end;
  bool ok;
};

struct CodeFacts {
  int64_t longest_function;
  bool has_loops;
  bool count_top;  // the chunk's own body counts among the functions
};

static unsigned char chunk_buffer[CHUNK_BUFFER_BYTES];
static size_t chunk_used = 0;

// Into a fixed buffer (this runs during play, which must not allocate); a
// longer chunk stops the dump and counts as code that loops.
static int buffer_chunk(lua_State*, const void* bytes, size_t size, void*) {
  if (size > CHUNK_BUFFER_BYTES - chunk_used) return 1;
  std::memcpy(chunk_buffer + chunk_used, bytes, size);
  chunk_used += size;
  return 0;
}

static bool chunk_skip(ChunkReader& r, size_t n) {
  if (!r.ok || static_cast<size_t>(r.end - r.at) < n) return r.ok = false;
  r.at += n;
  return true;
}

// A size: 7 bits a byte, most significant first, the last byte marked.
static size_t chunk_size(ChunkReader& r) {
  size_t x = 0;
  for (int i = 0; r.ok && i < 10; i++) {
    if (r.at == r.end) break;
    const unsigned char b = *r.at++;
    x = (x << 7) | (b & 0x7F);
    if (b & 0x80) return x;
  }
  r.ok = false;
  return 0;
}

static void chunk_skip_string(ChunkReader& r) {
  const size_t n = chunk_size(r);
  if (n > 0) chunk_skip(r, n - 1);
}

static bool jumps_back(uint32_t instruction) {
  const unsigned op = instruction & 0x7F;
  if (op == OPCODE_FORLOOP || op == OPCODE_TFORLOOP) return true;
  return op == OPCODE_JMP && static_cast<int64_t>(instruction >> 7) - JUMP_OFFSET_EXCESS < 0;
}

static void scan_code(ChunkReader& r, CodeFacts* facts, bool counts) {
  const size_t n = chunk_size(r);
  if (!r.ok || n > static_cast<size_t>(r.end - r.at) / 4) {
    r.ok = false;
    return;
  }
  for (size_t i = 0; i < n; i++) {
    uint32_t instruction;
    std::memcpy(&instruction, r.at + 4 * i, 4);
    if (jumps_back(instruction)) facts->has_loops = true;
  }
  r.at += 4 * n;
  if (counts && static_cast<int64_t>(n) > facts->longest_function) facts->longest_function = static_cast<int64_t>(n);
}

static void skip_constants(ChunkReader& r) {
  const size_t n = chunk_size(r);
  for (size_t i = 0; r.ok && i < n; i++) {
    if (!chunk_skip(r, 1)) return;
    const unsigned char tag = r.at[-1];
    if (tag == LUA_TNUMBER || tag == (LUA_TNUMBER | 1 << 4)) {
      chunk_skip(r, 8);
    } else if (tag == LUA_TSTRING || tag == (LUA_TSTRING | 1 << 4)) {
      chunk_skip_string(r);
    } else if (tag != LUA_TNIL && tag != LUA_TBOOLEAN && tag != (LUA_TBOOLEAN | 1 << 4)) {
      r.ok = false;
    }
  }
}

static void skip_debug(ChunkReader& r) {
  chunk_skip(r, chunk_size(r));  // line steps
  for (size_t i = 0, n = chunk_size(r); r.ok && i < n; i++) {
    chunk_size(r);
    chunk_size(r);
  }
  for (size_t i = 0, n = chunk_size(r); r.ok && i < n; i++) {
    chunk_skip_string(r);
    chunk_size(r);
    chunk_size(r);
  }
  for (size_t i = 0, n = chunk_size(r); r.ok && i < n; i++) chunk_skip_string(r);
}

static void scan_function(ChunkReader& r, CodeFacts* facts, int depth) {
  if (depth > CHUNK_NESTING_LIMIT) {
    r.ok = false;
    return;
  }
  chunk_skip_string(r);  // source
  chunk_size(r);         // first line
  chunk_size(r);         // last line
  chunk_skip(r, 3);      // parameters, vararg, stack size
  scan_code(r, facts, depth > 0 || facts->count_top);
  skip_constants(r);
  chunk_skip(r, 3 * chunk_size(r));  // upvalues
  for (size_t i = 0, n = chunk_size(r); r.ok && i < n; i++) scan_function(r, facts, depth + 1);
  skip_debug(r);
}

void note_script_code(lua_State* L, int index, bool called_once) {
  ScriptMemory* memory = memory_of(L);
  CodeFacts facts = {0, false, !called_once};
  lua_pushvalue(L, index);
  chunk_used = 0;
  const bool dumped = lua_type(L, -1) == LUA_TFUNCTION && !lua_iscfunction(L, -1) &&
                      lua_dump(L, buffer_chunk, nullptr, 1) == 0;
  lua_pop(L, 1);
  ChunkReader r = {chunk_buffer, chunk_buffer + chunk_used, dumped};
  if (chunk_skip(r, CHUNK_HEADER_BYTES) && chunk_buffer[12] == 4 && chunk_skip(r, 1)) scan_function(r, &facts, 0);
  // Code that cannot be read is treated as code that loops.
  if (!r.ok || r.at != r.end) facts.has_loops = true;
  if (facts.has_loops) memory->has_loops = true;
  if (facts.longest_function > memory->longest_function) memory->longest_function = facts.longest_function;
}

bool script_code_loops(lua_State* L) { return memory_of(L)->has_loops; }

// ---------------------------------------------------------------------------
// Errors

void log_script_error(const char* text) { log_message("\nScript error: %s", text); }

// One line: control characters become spaces, and the text is cut to fit.
static void one_line(const char* text, char* out, size_t out_size) {
  size_t n = 0;
  for (; text[n] && n + 1 < out_size; n++) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    out[n] = c < 32 || c == 127 ? ' ' : static_cast<char>(c);
  }
  out[n] = '\0';
}

// The message handler: runs where the error was raised, so it can add the
// position that errors raised without one lack (error(x, 0), error(table)).
static int add_position(lua_State* L) {
  char where[96] = "";
  const char* message = lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER ? lua_tostring(L, 1) : nullptr;
  char text[SCRIPT_ERROR_SIZE];
  if (!message) {
    std::snprintf(text, sizeof text, "error object is a %s value", luaL_typename(L, 1));
    message = text;
  }
  const bool has_where = script_position(L, where, sizeof where);
  const char* colon = std::strchr(where, ':');
  const size_t source_length = colon ? static_cast<size_t>(colon - where) : 0;
  // Lua's own errors already start with the script's name.
  const bool has_position = source_length > 0 && std::strncmp(message, where, source_length + 1) == 0;
  if (!has_position && has_where) {
    lua_pushfstring(L, "%s %s", where, message);
  } else {
    lua_pushstring(L, message);
  }
  return 1;
}

// "f:1: f:1: text" (coroutine.wrap passes an error on with its own
// position in front) becomes "f:1: text".
static const char* without_repeated_position(const char* message) {
  for (;;) {
    const char* first = std::strstr(message, ": ");
    if (!first) return message;
    const size_t n = static_cast<size_t>(first - message) + 2;
    if (std::strncmp(message, message + n, n) != 0) return message;
    message += n;
  }
}

static void describe_failure(lua_State* L, int status, char* error, size_t error_size) {
  char text[SCRIPT_ERROR_SIZE];
  if (status == LUA_ERRMEM) {
    ScriptMemory* memory = memory_of(L);
    std::snprintf(text, sizeof text, "%s out of memory (the zone's scripts may hold %d MB)",
                  memory->refused_where[0] ? memory->refused_where : "?:0:", static_cast<int>(memory->cap >> 20));
  } else if (status == LUA_ERRERR) {
    std::snprintf(text, sizeof text, "%s error while handling an error", lua_tostring(L, -1));
  } else {
    const char* message = lua_tostring(L, -1);
    std::snprintf(text, sizeof text, "%s", message ? without_repeated_position(message) : "error object is not a string");
  }
  one_line(text, error, error_size);
}

// The budget of the call running when another starts inside it (a spawn
// callback run by engine.spawn): put back when the inner call ends, so the
// outer call goes on under its own hook and budget.
struct OuterCall {
  bool nested;
  int64_t used;
  lua_State* main;
  ScriptMemory* memory;
  lua_Hook hook;
  int mask;
  int count;
};

static OuterCall save_outer_call(lua_State* L) {
  if (!budget_main) return {false, 0, nullptr, nullptr, nullptr, 0, 0};
  return {true, budget_used, budget_main, budget_memory, lua_gethook(L), lua_gethookmask(L), lua_gethookcount(L)};
}

static void restore_outer_call(lua_State* L, const OuterCall& outer) {
  lua_sethook(L, outer.hook, outer.mask, outer.count);
  budget_used = outer.used;
  budget_main = outer.main;
  budget_memory = outer.memory;
}

// call_script, with the budget starting at -credit: the charges of the
// engine's own calls in front of the script's are not the script's.
static bool protected_call(lua_State* L, int nargs, int nresults, int64_t credit, char* error, size_t error_size) {
  const int function = lua_gettop(L) - nargs;
  // The message handler waits at the bottom of the state's stack (put there
  // when the state was made), so no call has to slide it under its
  // arguments.
  const bool handler_below = function > 1 && lua_tocfunction(L, 1) == add_position;
  if (!handler_below) {
    lua_pushcfunction(L, add_position);
    lua_insert(L, function);
  }
  const OuterCall outer = save_outer_call(L);
  budget_used = -credit;
  budget_main = L;
  budget_memory = memory_of(L);
  set_budget_hook(L, budget_memory);
  const int status = lua_pcall(L, nargs, nresults, handler_below ? 1 : function);
  if (outer.nested) {
    restore_outer_call(L, outer);
  } else {
    lua_sethook(L, nullptr, 0, 0);
    budget_main = nullptr;
    budget_memory = nullptr;
  }
  if (status != LUA_OK) {
    describe_failure(L, status, error, error_size);
    lua_settop(L, function - 1);
    return false;
  }
  if (!handler_below) lua_remove(L, function);
  return true;
}

bool call_script(lua_State* L, int nargs, int nresults, char* error, size_t error_size) {
  return protected_call(L, nargs, nresults, 0, error, error_size);
}

// ---------------------------------------------------------------------------
// The engine's own functions

void push_engine_closure(lua_State* L, lua_CFunction function, int upvalues) {
  ScriptMemory* memory = memory_of(L);
  memory->unnumbered = true;
  lua_pushcclosure(L, function, upvalues);
  memory->unnumbered = false;
}

// ---------------------------------------------------------------------------
// Sandbox

// load with text chunks only: a binary chunk can break the interpreter.
static int load_text_only(lua_State* L) {
  lua_settop(L, 4);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 4, LUA_MULTRET);
  // New code: the call hook must know of its loops before it can run. The
  // running thread counts instructions from here on if it loops.
  if (lua_type(L, 1) == LUA_TFUNCTION) {
    note_script_code(L, 1, false);
    if (budget_memory && budget_memory->has_loops) lua_sethook(L, budget_hook, LUA_MASKCOUNT, SCRIPT_HOOK_STEP);
  }
  return lua_gettop(L);
}

// collectgarbage("count") only: the others would let a script steer when
// memory is collected.
static int collect_count_only(lua_State* L) {
  const char* option = luaL_optstring(L, 1, "collect");
  if (std::strcmp(option, "count") != 0) return luaL_error(L, "collectgarbage: only \"count\" is available");
  lua_pushnumber(L, static_cast<lua_Number>(memory_of(L)->in_use) / 1024);
  return 1;
}

// string.rep charges its length: a rep of the empty string a trillion times
// is a loop in C that no hook would stop.
static int rep_charged(lua_State* L) {
  size_t length = 0, separator = 0;
  luaL_checklstring(L, 1, &length);
  const lua_Integer n = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &separator);
  if (n > 0) {
    const double total = static_cast<double>(n) * (static_cast<double>(length) + separator);
    script_charge(L, total > 1e12 ? static_cast<int64_t>(1e12) : static_cast<int64_t>(total / 16) + 1);
    if (length + separator == 0) {
      lua_pushliteral(L, "");
      return 1;
    }
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// table.insert, remove and move shift elements in C: charged by the count.
static int table_charged(lua_State* L) {
  int64_t units = 1;
  if (lua_type(L, 1) == LUA_TTABLE) units += static_cast<int64_t>(lua_rawlen(L, 1));
  if (lua_gettop(L) >= 3 && lua_isinteger(L, 2) && lua_isinteger(L, 3)) {
    const double span = static_cast<double>(lua_tointeger(L, 3)) - static_cast<double>(lua_tointeger(L, 2));
    if (span > 0) units += span > 1e12 ? static_cast<int64_t>(1e12) : static_cast<int64_t>(span);
  }
  script_charge(L, units);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// setmetatable without finalizers: Lua runs __gc with every hook off, so
// neither budget could stop one, and when it runs depends on the collector.
static int setmetatable_without_gc(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
    lua_pop(L, 1);
    if (finalizer) return luaL_error(L, "setmetatable: __gc (finalizers) is not available to scripts");
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

static void wrap_field(lua_State* L, int table, const char* name, lua_CFunction wrapper) {
  lua_getfield(L, table, name);
  lua_pushcclosure(L, wrapper, 1);
  lua_setfield(L, table, name);
}

static void remove_fields(lua_State* L, int table, const char* const* names) {
  for (; *names; names++) {
    lua_pushnil(L);
    lua_setfield(L, table, *names);
  }
}

static void open_library(lua_State* L, const char* name, lua_CFunction open) {
  luaL_requiref(L, name, open, 1);
  lua_pop(L, 1);
}

// The libraries a script sees: the base (without files, modules, printing
// or control of the collector), coroutine, string (without dump), table,
// math (with the engine's generator) and utf8. io, os, package and debug are
// never opened.
static void open_sandbox(lua_State* L) {
  open_library(L, LUA_GNAME, luaopen_base);
  open_library(L, LUA_COLIBNAME, luaopen_coroutine);
  open_library(L, LUA_STRLIBNAME, luaopen_string);
  open_library(L, LUA_TABLIBNAME, luaopen_table);
  open_library(L, LUA_MATHLIBNAME, luaopen_math);
  open_library(L, LUA_UTF8LIBNAME, luaopen_utf8);
  lua_pushglobaltable(L);
  const int globals = lua_gettop(L);
  static const char* const BASE_REMOVED[] = {"dofile", "loadfile", "print", "warn", nullptr};
  remove_fields(L, globals, BASE_REMOVED);
  wrap_field(L, globals, "load", load_text_only);
  // Made without a serial number, as the engine's later additions are, so
  // that the scripts' own values keep their numbers.
  memory_of(L)->unnumbered = true;
  wrap_field(L, globals, "setmetatable", setmetatable_without_gc);
  memory_of(L)->unnumbered = false;
  lua_pushcfunction(L, collect_count_only);
  lua_setfield(L, globals, "collectgarbage");

  lua_getfield(L, globals, LUA_STRLIBNAME);
  const int strings = lua_gettop(L);
  lua_pushnil(L);
  lua_setfield(L, strings, "dump");
  wrap_field(L, strings, "rep", rep_charged);
  open_bounded_patterns(L, strings);
  open_fixed_order(L, strings);

  lua_getfield(L, globals, LUA_TABLIBNAME);
  const int tables = lua_gettop(L);
  wrap_field(L, tables, "insert", table_charged);
  wrap_field(L, tables, "remove", table_charged);
  wrap_field(L, tables, "move", table_charged);
  lua_settop(L, globals - 1);
  open_engine_api(L);
}

static int open_everything(lua_State* L) {
  open_sandbox(L);
  return 0;
}

lua_State* new_script_state() {
  ScriptMemory* memory = static_cast<ScriptMemory*>(std::calloc(1, sizeof(ScriptMemory)));
  if (!memory) return nullptr;
  memory->cap = SCRIPT_MEMORY_CAP;
  lua_State* L = lua_newstate(capped_alloc, memory);
  if (!L) {
    std::free(memory);
    return nullptr;
  }
  memory->main = L;
  lua_pushcfunction(L, open_everything);
  if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
    close_script_state(L);
    return nullptr;
  }
  lua_pushcfunction(L, add_position);
  return L;
}

void close_script_state(lua_State* L) {
  if (!L) return;
  ScriptMemory* memory = memory_of(L);
  lua_close(L);
  std::free(memory);
}
