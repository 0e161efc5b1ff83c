// Counts the heap allocations the process makes while a counting window is
// open. The benchmark binary replaces malloc and its relatives (operator new
// ends in malloc too), so Allegro's C code is counted as well as C++.
#pragma once

#include <cstdint>

// Starts counting from zero.
void start_counting_allocations();
// Stops counting and returns the allocations seen since the start.
int64_t stop_counting_allocations();
// Allocations seen so far in the open window.
int64_t counted_allocations();
