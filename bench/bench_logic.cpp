// Logic benchmarks: one tick at three table loads, tile queries, spawning
// into a nearly full table, and the zone preparation that follows the file
// reads.
#include <allegro.h>

#include <cstdio>

#include "alloc_counter.h"
#include "bench_registry.h"
#include "bench_support.h"
#include "core/fixmath.h"
#include "objects/objects.h"
#include "game/zone_load.h"
#include "world/zone.h"

AllocationWindow::AllocationWindow() { start_counting_allocations(); }

void AllocationWindow::report(benchmark::State& state) {
  state.counters["allocs"] = static_cast<double>(stop_counting_allocations());
}

// ---------------------------------------------------------------------------
// One tick

static void tick_benchmark(benchmark::State& state, int sparks) {
  use_bench_media(32);
  load_bench_zone();
  spread_sparks_over_zone(sparks);
  run_bench_ticks(BENCH_WARMUP_TICKS);
  AllocationWindow window;
  for (auto _ : state) bench_tick();
  window.report(state);
  state.counters["objects"] = count_objects();
  state.counters["awake"] = awake_objects();
}

// ---------------------------------------------------------------------------
// tile_query

struct QueryCase {
  int32_t top, bottom, left, right;
  uint8_t mode;
};

constexpr int QUERY_CASES = 4096;  // a power of two: the index wraps with a mask
static QueryCase query_cases[QUERY_CASES];

// Boxes the size of the engine's objects (spark, walker, shot, blob) at
// random spots of the world, in random modes.
static void make_query_cases() {
  static const int SIZES[][2] = {{4, 4}, {30, 60}, {60, 64}, {256, 256}};
  for (QueryCase& q : query_cases) {
    const int* size = SIZES[bench_random(4)];
    int32_t centre_x = bench_random(ZONE_COLUMNS * TILE_SIZE * FIX_ONE);
    int32_t centre_y = bench_random(ZONE_ROWS * TILE_SIZE * FIX_ONE);
    int32_t half_w = fix_from_px(size[0]) / 2;
    int32_t half_h = fix_from_px(size[1]) / 2;
    q.top = centre_y - half_h;
    q.bottom = centre_y + half_h;
    q.left = centre_x - half_w;
    q.right = centre_x + half_w;
    q.mode = static_cast<uint8_t>(bench_random(QUERY_PUSH_X + 1));
  }
}

static void tile_query_benchmark(benchmark::State& state) {
  use_bench_media(32);
  load_bench_zone();
  make_query_cases();
  unsigned i = 0;
  AllocationWindow window;
  for (auto _ : state) {
    const QueryCase& q = query_cases[i++ & (QUERY_CASES - 1)];
    benchmark::DoNotOptimize(tile_query(q.top, q.bottom, q.left, q.right, q.mode));
  }
  window.report(state);
}

// ---------------------------------------------------------------------------
// spawn_object

// Slots 0 to 4093 taken: each spawn searches to slot 4094, the last one it
// may hand out, and is despawned again for the next round.
static void spawn_benchmark(benchmark::State& state) {
  use_bench_media(32);
  load_bench_zone();
  spread_sparks_over_zone(MAX_OBJECTS - 2 - count_objects());
  // An empty cell: the spawn is not pushed anywhere.
  const int32_t x = fix_from_px(302), y = fix_from_px(302);
  AllocationWindow window;
  for (auto _ : state) {
    GameObject* spark = spawn_object(OBJ_SPARK, x, y);
    benchmark::DoNotOptimize(spark);
    despawn_object(spark);
  }
  window.report(state);
}

// ---------------------------------------------------------------------------
// Zone preparation: tile definitions, trim, spawns, camera

static void zone_prepare_benchmark(benchmark::State& state, int depth) {
  use_bench_media(depth);
  load_bench_zone();
  AllocationWindow window;
  for (auto _ : state) {
    state.PauseTiming();
    reset_object_table();
    reset_tiles();
    reset_camera();
    state.ResumeTiming();
    prepare_zone_gameplay();
  }
  window.report(state);
}

void register_logic_benchmarks() {
  benchmark::RegisterBenchmark("tick/player_blob", tick_benchmark, 0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("tick/sparks_1000", tick_benchmark, 1000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("tick/full_table", tick_benchmark, SPARKS_TO_FILL)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("tile_query/mixed", tile_query_benchmark);
  benchmark::RegisterBenchmark("spawn/nearly_full", spawn_benchmark);
}

void register_zone_benchmark(int depth) {
  char name[64];
  std::snprintf(name, sizeof name, "zone_prepare/%d", depth);
  benchmark::RegisterBenchmark(name, zone_prepare_benchmark, depth)->Unit(benchmark::kMillisecond);
}
