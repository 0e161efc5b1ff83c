// The benchmarks of the binary, registered in the order they run: the logic
// first, then everything that draws, one colour depth after another (so the
// media are converted once per depth).
#pragma once

#include <benchmark/benchmark.h>

void register_logic_benchmarks();
void register_drawing_benchmarks();
// Zone preparation at one depth (the tile trim reads the converted pictures).
void register_zone_benchmark(int depth);
// Going through a door into a map of 255 x 255 cells (32-bit pictures).
void register_door_benchmark();

// Reports the heap allocations of a timed loop as the counter "allocs".
class AllocationWindow {
 public:
  AllocationWindow();
  void report(benchmark::State& state);
};
