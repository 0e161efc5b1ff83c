// What the scripting files share among themselves: the sandboxed Lua state,
// the instruction budget and memory cap, protected calls and error lines.
// Nothing outside src/scripting includes this header.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

// Instructions one call of a script may run (the count hook's steps plus the
// work charged by the library functions that loop in C).
constexpr int64_t SCRIPT_CALL_BUDGET = 2000000;
// The memory all of a zone's scripts may hold together.
constexpr size_t SCRIPT_MEMORY_CAP = 64u << 20;
constexpr size_t SCRIPT_ERROR_SIZE = 320;

// A new state with the sandboxed libraries and the engine table, its memory
// capped; null when even that does not fit.
lua_State* new_script_state();
void close_script_state(lua_State* L);

// Runs the function under the arguments on top of the stack (lua_pcall
// shape) within a fresh budget. On failure returns false with one line
// ("file:line: what") in error, the stack as before the function.
bool call_script(lua_State* L, int nargs, int nresults, char* error, size_t error_size);
// Notes what the Lua function at index is like (how long its functions
// are, whether any loops): every chunk the scripts compile passes here
// before it runs, and the budget is kept by the way that suits the code.
// called_once: a type script's chunk, which the engine runs once at load
// and no script can reach, so that its own length (a long table of data,
// say) does not make every later call dearer.
void note_script_code(lua_State* L, int index, bool called_once);
// Whether some code of the state loops (then the budget counts
// instructions with a count hook; otherwise a call hook bounds them).
bool script_code_loops(lua_State* L);
// Adds work done in C to the running call's budget; raises the budget error
// once it is spent.
void script_charge(lua_State* L, int64_t units);
// The bytes the state's scripts hold, and the allocations the scripts have
// made since the state was made (the engine's own code makes none in play).
size_t script_memory_in_use(lua_State* L);
int64_t script_allocation_count();
// The number the allocator gave the object at p (a table, function or
// thread) when it was made: a stand-in for its address that is the same in
// every run.
uint64_t script_object_serial(lua_State* L, int index);

// Lets the next serial number go unused.
void skip_script_serial(lua_State* L);
// Pushes a C closure of the engine's own over the upvalues on top of the
// stack. It takes no serial number, so that the scripts' own values are
// numbered as they would be without it.
void push_engine_closure(lua_State* L, lua_CFunction function, int upvalues);

// Writes one line to the log and the console: "Script error: TEXT".
void log_script_error(const char* text);

// Library pieces made in their own files.
// string.find, match, gmatch and gsub that charge the budget for each
// matching step (script_patterns.cpp).
void open_bounded_patterns(lua_State* L, int string_table);
// next, pairs, tostring and string.format without addresses or hash order,
// and a table.sort that gives the same order in every run
// (script_order.cpp).
void open_fixed_order(lua_State* L, int string_table);
// Pushes the keys of the table at index in the fixed order, as a sequence
// (a new table); charges the budget for the sort.
void push_ordered_keys(lua_State* L, int index);
// The engine table (script_api.cpp).
void open_engine_api(lua_State* L);
