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

static void floor_benchmark_bytes(benchmark::State& state, int bytes) {
  std::vector<unsigned char> source(bytes, 0x5A);
  std::vector<unsigned char> target(bytes, 0);
  AllocationWindow window;
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  window.report(state);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

// The least any frame costs: writing its bytes once.
static void floor_benchmark(benchmark::State& state, int depth) { floor_benchmark_bytes(state, frame_bytes(depth)); }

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

// Screen sizes the presentation is measured on: the frame's own and two
// that a resized or temporal presentation really scales to.
struct ScreenSize {
  const char* suffix;  // of the benchmark name; empty for 640 x 480
  int w;
  int h;
};
static const ScreenSize SCREEN_SIZES[] = {{"", FRAME_W, FRAME_H},
                                         {"_1280x960", 1280, 960},
                                         {"_1920x1440", 1920, 1440},
                                         {"_1920x1080", 1920, 1080},
                                         {"_1280x1024", 1280, 1024}};

// The least a presentation onto a screen of that size costs: writing its bytes.
static void screen_floor_benchmark(benchmark::State& state, int depth, const ScreenSize* size) {
  floor_benchmark_bytes(state, size->w * size->h * ((depth + 7) / 8));
}

static void present_benchmark(benchmark::State& state, int depth, int mode, const ScreenSize* size) {
  use_bench_media(depth);
  load_bench_zone();
  compose_frame();
  stretch_mode = mode;
  // The game presents from its own double buffer, with the spare row and
  // column that the temporal mode's odd frames read.
  BITMAP* composed = draw_buffer;
  draw_buffer = create_frame_buffer();
  blit(composed, draw_buffer, 0, 0, 0, 0, FRAME_W, FRAME_H);
  BITMAP* screen_bitmap = size->w == FRAME_W && size->h == FRAME_H ? memory_screen : create_bitmap(size->w, size->h);
  AllocationWindow window;
  for (auto _ : state) present_double_buffer(screen_bitmap, size->w, size->h);
  window.report(state);
  if (screen_bitmap != memory_screen) destroy_bitmap(screen_bitmap);
  destroy_bitmap(draw_buffer);
  draw_buffer = composed;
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
  } PRESENT_MODES[] = {{"centre", STRETCH_CENTER},
                       {"stretch", STRETCH_RESIZE},
                       {"temporal", STRETCH_TEMPORAL},
                       {"aspect", STRETCH_ASPECT},
                       {"whole", STRETCH_WHOLE}};
  for (const ScreenSize& size : SCREEN_SIZES) {
    if (size.suffix[0]) {
      std::snprintf(name, sizeof name, "floor_memcpy/%d/%dx%d", depth, size.w, size.h);
      benchmark::RegisterBenchmark(name, screen_floor_benchmark, depth, &size)->Unit(benchmark::kMicrosecond);
    }
    for (const auto& present : PRESENT_MODES) {
      // Centring onto a larger screen copies the frame only.
      if (size.suffix[0] && present.mode == STRETCH_CENTER) continue;
      std::snprintf(name, sizeof name, "present/%d/%s%s", depth, present.name, size.suffix);
      benchmark::RegisterBenchmark(name, present_benchmark, depth, present.mode, &size)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  register_zone_benchmark(depth);
}

void register_drawing_benchmarks() {
  for (int depth : BENCH_DEPTHS) register_depth(depth);
}
