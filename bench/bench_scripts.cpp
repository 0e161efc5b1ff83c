// The scripted patrol scene: 256 objects of the patrol type (walk, turn at
// walls and ledges) awake around the player, in a zone file written to a
// temporary folder. A tick's cost per scripted object, the engine's own
// allocations (none) and the scripts' (through their capped allocator) are
// measured apart.
#include <sys/stat.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "alloc_counter.h"
#include "bench_registry.h"
#include "bench_scripts.h"
#include "bench_support.h"
#include "core/config.h"
#include "game/zone_load.h"
#include "input/recording.h"
#include "objects/objects.h"
#include "scripting/scripting.h"

constexpr int PATROL_COLUMNS = 12;
constexpr int PATROL_ROWS = 10;
constexpr int PATROL_FLOORS[] = {3, 5, 7, 9};  // rows of floor, walls at both ends
constexpr int PATROL_WARMUP_TICKS = 60;

// The patrol of the README (a fixture of the tests): about fifteen lines.
static const char* const PATROL_SCRIPT = PELLIX_BENCH_SOURCE_DIR "/tests/data/scripted/objects/patrol.lua";

static bool solid_cell(int column, int row) {
  if (column == 0 || column == PATROL_COLUMNS - 1) return true;
  for (int floor : PATROL_FLOORS) {
    // Each floor has a gap (a ledge on each side) in a different place.
    if (row == floor && column != 2 + floor % 7) return true;
  }
  return false;
}

static std::string patrol_map() {
  std::ostringstream map;
  map << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" width=\""
      << PATROL_COLUMNS << "\" height=\"" << PATROL_ROWS
      << "\" tilewidth=\"128\" tileheight=\"128\" infinite=\"0\">\n"
         " <tileset firstgid=\"1\" name=\"plain\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"2\" columns=\"0\"/>\n"
         " <layer id=\"1\" name=\"tiles\" width=\""
      << PATROL_COLUMNS << "\" height=\"" << PATROL_ROWS << "\">\n  <data encoding=\"csv\">\n";
  for (int row = 0; row < PATROL_ROWS; row++) {
    for (int column = 0; column < PATROL_COLUMNS; column++) {
      const bool last = row == PATROL_ROWS - 1 && column == PATROL_COLUMNS - 1;
      map << (solid_cell(column, row) ? 2 : 0) << (last ? "" : ",");
    }
    map << "\n";
  }
  map << "</data>\n </layer>\n <objectgroup id=\"2\" name=\"objects\">\n"
         "  <object id=\"1\" name=\"player\" x=\"768\" y=\"600\"><point/></object>\n";
  int id = 2;
  for (int i = 0; i < PATROL_OBJECTS; i++) {
    const int floor = PATROL_FLOORS[i % 4];
    const int x = 160 + (i / 4) * 18;
    map << "  <object id=\"" << id++ << "\" type=\"patrol\" x=\"" << x << "\" y=\"" << floor * 128 - 33
        << "\"><point/></object>\n";
  }
  map << " </objectgroup>\n</map>\n";
  return map.str();
}

bool load_patrol_zone() {
  static std::string path;
  if (path.empty()) {
    char pattern[] = "/tmp/pellix-bench-patrol-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    const std::string folder = pattern;
    mkdir((folder + "/objects").c_str(), 0700);
    std::ifstream script(PATROL_SCRIPT, std::ios::binary);
    if (!script) return false;
    std::ofstream(folder + "/objects/patrol.lua") << script.rdbuf();
    path = folder + "/patrol.tmx";
    std::ofstream(path) << patrol_map();
  }
  use_bench_media(32);
  std::snprintf(zone_path, sizeof zone_path, "%s", path.c_str());
  load_bench_zone();
  const bool loaded = reload_zone();
  zone_path[0] = '\0';
  return loaded && script_type_count() == 1;
}

int awake_scripted() {
  int count = 0;
  for (const GameObject& obj : objects) count += obj.active == SLOT_AWAKE && object_is_scripted(&obj) ? 1 : 0;
  return count;
}

int run_patrol_ticks(int ticks) {
  if (!load_patrol_zone()) {
    std::fprintf(stderr, "the patrol scene did not load\n");
    return 2;
  }
  run_bench_ticks(PATROL_WARMUP_TICKS);
  const int awake = awake_scripted();
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
  run_bench_ticks(ticks);
  CALLGRIND_STOP_INSTRUMENTATION;
  std::printf("patrol: %d ticks, %d scripted objects awake before them, %d after\n", ticks, awake,
              awake_scripted());
  return awake == PATROL_OBJECTS ? 0 : 1;
}

int64_t check_patrol_allocations(int ticks) {
  if (!load_patrol_zone()) return 1;
  run_bench_ticks(PATROL_WARMUP_TICKS);
  const int64_t scripts_before = script_allocations();
  start_counting_allocations();
  run_bench_ticks(ticks);
  const int64_t all = stop_counting_allocations();
  const int64_t scripts = script_allocations() - scripts_before;
  const size_t held_kb = script_memory_used() >> 10;
  // The simulation's digest (the scripts' tables included): a change made for
  // speed must leave it as it was.
  const unsigned long long state = simulation_digest();
  std::printf("patrol scene, %d scripted objects: %d ticks, %lld allocations by the engine, %lld by the scripts "
              "(their capped allocator, %zu kB held), state %016llx\n",
              awake_scripted(), ticks, static_cast<long long>(all - scripts), static_cast<long long>(scripts),
              held_kb, state);
  return all - scripts;
}

static void patrol_benchmark(benchmark::State& state) {
  if (!load_patrol_zone()) {
    state.SkipWithError("the patrol scene did not load");
    return;
  }
  run_bench_ticks(PATROL_WARMUP_TICKS);
  for (auto _ : state) bench_tick();
  state.counters["scripted"] = awake_scripted();
}

void register_script_benchmarks() {
  benchmark::RegisterBenchmark("tick/patrol_256", patrol_benchmark)->Unit(benchmark::kMicrosecond);
}
