// The music's decoding in the allocation check (bench_music.cpp).
#pragma once

#include <cstdint>

// Allocations while the generated Ogg music plays on past its loop points
// (a module's, made by DUMB, are printed).
int64_t check_music_allocations();
