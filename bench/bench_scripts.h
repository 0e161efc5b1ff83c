// The scripted patrol scene (bench_scripts.cpp).
#pragma once

#include <cstdint>

constexpr int PATROL_OBJECTS = 256;

// The zone of 256 patrol objects, loaded as F5 loads a zone file.
bool load_patrol_zone();
// The scripted objects awake.
int awake_scripted();
// --patrol-ticks: ticks the scene under callgrind's instrumentation (start it
// with --instr-atstart=no). 0 when every patrol was awake.
int run_patrol_ticks(int ticks);
// --patrol-floor: the patrol's tick in Lua alone, without the engine
// (kind "plain" or "guarded"; bench_lua_floor.cpp), under callgrind's
// instrumentation as --patrol-ticks.
int run_patrol_floor(int ticks, const char* kind);
// The engine's own allocations over the ticks (the scripts' are printed).
int64_t check_patrol_allocations(int ticks);
void register_script_benchmarks();
