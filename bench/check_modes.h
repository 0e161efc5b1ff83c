// The modes of the benchmark binary besides the timed benchmarks.
#pragma once

// Plays the zone headless with scripted keys (10,000 ticks, 1,000 frames) at
// each colour depth, with the player and blob and with the full object table,
// and counts the heap allocations after the zone has loaded. Returns 1 when
// any happened.
int run_allocation_check();

// One tick with the full table, or one frame of a scene, after the set-up and
// a warm-up, with callgrind's instrumentation on for exactly that work (run
// under valgrind --tool=callgrind --instr-atstart=no).
int run_one_tick();
int run_one_frame(const char* scene_name, int depth);

// The process's peak resident memory in kB (VmHWM), or -1.
long peak_resident_kb();
