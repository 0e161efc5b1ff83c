// The benchmark binary: Allegro without a display, the generated datafiles,
// memory bitmaps as the screen.
//
//   pellix_bench [google benchmark options]   the timed benchmarks and a summary
//   pellix_bench --check-allocations          scripted play; exit 1 on any allocation
//   pellix_bench --one-tick                   one full-table tick for callgrind
//   pellix_bench --patrol-ticks [N]           N ticks (10) of 256 scripted patrols for callgrind
//   pellix_bench --patrol-floor N plain|guarded  the patrol's Lua alone, for callgrind
//   pellix_bench --one-frame [SCENE [DEPTH]]  one frame for callgrind (default
//                                             live/player_blob at 32 bits)
//   pellix_bench --layers-frames [N]          the layered zone's frame against the
//                                             built-in live frame (N frames, 300)
//
// PELLIX_BLEND_VECTORS=plain|sse2|avx2|avx512 caps the vectors of the fused blend
// passes (default: the widest the processor runs), to compare the paths.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_layers.h"
#include "bench_registry.h"
#include "bench_scripts.h"
#include "bench_support.h"
#include "check_modes.h"
#include "render/blend_passes.h"
#include "summary_reporter.h"

static int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  register_logic_benchmarks();
  register_script_benchmarks();
  register_door_benchmark();
  register_drawing_benchmarks();
  register_layers_benchmarks();
  SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("Peak resident memory of this process: %ld kB\n", peak_resident_kb());
  return 0;
}

// Returns false for a value it does not know.
static bool cap_blend_vectors_from_environment() {
  const char* cap = std::getenv("PELLIX_BLEND_VECTORS");
  if (!cap) return true;
  if (std::strcmp(cap, "plain") == 0) cap_blend_vectors(BLEND_VECTORS_PLAIN);
  else if (std::strcmp(cap, "sse2") == 0) cap_blend_vectors(BLEND_VECTORS_SSE2);
  else if (std::strcmp(cap, "avx2") == 0) cap_blend_vectors(BLEND_VECTORS_AVX2);
  else if (std::strcmp(cap, "avx512") == 0) cap_blend_vectors(BLEND_VECTORS_AVX512);
  else return false;
  return true;
}

int main(int argc, char** argv) {
  if (!cap_blend_vectors_from_environment()) {
    std::fprintf(stderr, "PELLIX_BLEND_VECTORS: plain, sse2, avx2 or avx512\n");
    return 2;
  }
  if (!start_headless_allegro()) {
    std::fprintf(stderr, "headless Allegro did not start\n");
    return 2;
  }
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "--check-allocations") == 0) return run_allocation_check();
  if (std::strcmp(mode, "--one-tick") == 0) return run_one_tick();
  if (std::strcmp(mode, "--layers-frames") == 0) return run_layers_comparison(argc > 2 ? std::atoi(argv[2]) : 300);
  if (std::strcmp(mode, "--patrol-ticks") == 0) return run_patrol_ticks(argc > 2 ? std::atoi(argv[2]) : 10);
  if (std::strcmp(mode, "--patrol-floor") == 0) {
    return run_patrol_floor(argc > 2 ? std::atoi(argv[2]) : 10, argc > 3 ? argv[3] : "guarded");
  }
  if (std::strcmp(mode, "--one-frame") == 0) {
    return run_one_frame(argc > 2 ? argv[2] : FRAME_SCENES[0].name, argc > 3 ? std::atoi(argv[3]) : 32);
  }
  return run_benchmarks(argc, argv);
}
