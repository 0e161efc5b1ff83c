// The layered zone scene (bench_layers.cpp): three scenery layers, a
// parallax image layer and forty animated tiles in view.
#pragma once

#include <cstdint>

// Cells of animated tiles in the view at the scene's camera spot.
constexpr int LAYERS_ANIMATED_IN_VIEW = 40;

// Loads the layered zone file (written once to a temporary folder) at the
// current depth, as F5 loads a zone file, and places the camera. False when
// it does not load.
bool load_layers_zone();
// The engine's allocations over that many ticks with a frame every tenth,
// the animation clock running.
int64_t check_layers_allocations(int ticks);
// --layers-frames: the frame time of the scene against the built-in zone's
// live frame at 32 and 16 bits, measured in one run; prints both and their
// ratio. 0 when every ratio is at most 2.
int run_layers_comparison(int frames);
void register_layers_benchmarks();
