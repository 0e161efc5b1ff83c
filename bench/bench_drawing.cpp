// Drawing benchmarks, one colour depth after another: the memcpy floor of a
// frame, whole frame compositions of the scenes, render_world alone, the
// double-buffer presentation, and the zone preparation at that depth.
#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "alloc_counter.h"
#include "bench_registry.h"
#include "bench_support.h"
#include "core/boot.h"
#include "core/config.h"
#include "display/present.h"
#include "objects/objects.h"
#include "render/render.h"

// The least any frame costs: writing its bytes once.
static void floor_benchmark(benchmark::State& state, int depth) {
  std::vector<unsigned char> source(frame_bytes(depth), 0x5A);
  std::vector<unsigned char> target(frame_bytes(depth), 0);
  AllocationWindow window;
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  window.report(state);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

static void compose_benchmark(benchmark::State& state, int depth, const FrameScene* scene) {
  use_bench_media(depth);
  begin_frame_scene(*scene);
  AllocationWindow window;
  for (auto _ : state) compose_frame();
  window.report(state);
  end_frame_scene(*scene);
}

static void render_world_benchmark(benchmark::State& state, int depth, const CameraSpot* spot) {
  use_bench_media(depth);
  load_bench_zone();
  place_camera(*spot);
  AllocationWindow window;
  for (auto _ : state) render_world(draw_buffer, camera_x, camera_y, EFFECT_NONE, nullptr);
  window.report(state);
}

static void present_benchmark(benchmark::State& state, int depth, int mode) {
  use_bench_media(depth);
  load_bench_zone();
  compose_frame();
  stretch_mode = mode;
  AllocationWindow window;
  for (auto _ : state) present_double_buffer(memory_screen, FRAME_W, FRAME_H);
  window.report(state);
  stretch_mode = STRETCH_CENTER;
}

static void register_depth(int depth) {
  char name[128];
  std::snprintf(name, sizeof name, "floor_memcpy/%d", depth);
  benchmark::RegisterBenchmark(name, floor_benchmark, depth)->Unit(benchmark::kMicrosecond);
  for (int i = 0; i < FRAME_SCENE_COUNT; i++) {
    std::snprintf(name, sizeof name, "compose/%d/%s", depth, FRAME_SCENES[i].name);
    benchmark::RegisterBenchmark(name, compose_benchmark, depth, &FRAME_SCENES[i])->Unit(benchmark::kMicrosecond);
  }
  for (const CameraSpot& spot : CAMERA_SPOTS) {
    std::snprintf(name, sizeof name, "render_world/%d/%s", depth, spot.name);
    benchmark::RegisterBenchmark(name, render_world_benchmark, depth, &spot)->Unit(benchmark::kMicrosecond);
  }
  static const struct {
    const char* name;
    int mode;
  } PRESENT_MODES[] = {{"centre", STRETCH_CENTER}, {"stretch", STRETCH_RESIZE}, {"temporal", STRETCH_TEMPORAL}};
  for (const auto& present : PRESENT_MODES) {
    std::snprintf(name, sizeof name, "present/%d/%s", depth, present.name);
    benchmark::RegisterBenchmark(name, present_benchmark, depth, present.mode)->Unit(benchmark::kMicrosecond);
  }
  register_zone_benchmark(depth);
}

void register_drawing_benchmarks() {
  for (int depth : BENCH_DEPTHS) register_depth(depth);
}
