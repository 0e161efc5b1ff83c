/*
 * Keeps one time and one allocation total per benchmark name while Google Benchmark reports its
 * runs, then adds a summary below the library's own console output. ReportRuns fills the two maps
 * and Finalize prints from them, so the summary reflects only what was reported before it. Times
 * are stored in nanoseconds whatever unit a benchmark reports in. The summary finds its figures by
 * benchmark name, and a comparison whose figure or floor was not run is left out, not shown as
 * missed.
 */
#include "summary_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "bench_support.h"

// Limits are in nanoseconds or in multiples of the memcpy floor. The labels in print_targets and
// print_effect_floor_targets repeat these numbers as text, so a changed limit needs its label
// changed too.
constexpr double TARGET_TICK_FULL_TABLE_NS = 0.5e6;
constexpr double TARGET_LIVE_FRAME_FLOORS = 4.0;
constexpr double TARGET_EFFECT_FRAME_NS = 6e6;
constexpr double TARGET_EFFECT_FRAME_FLOORS = 8.0;
constexpr double TARGET_FULL_SPARKS_FRAME_NS = 8e6;
constexpr double TARGET_ZONE_PREPARE_NS = 20e6;
constexpr double TARGET_DOOR_LOAD_NS = 50e6;

// The four blend effects' frame scenes.
const char* const EFFECT_SCENES[] = {"effect_C_dissolve_trail", "effect_V_trans_trail", "effect_B_add_self",
                                     "effect_N_add_grey"};

// Brings figures of different units onto one scale: 2.5 in milliseconds becomes 2.5e6. The default
// case is nanoseconds, which need no scaling.
static double to_ns(double value, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kSecond: return value * 1e9;
    case benchmark::kMillisecond: return value * 1e6;
    case benchmark::kMicrosecond: return value * 1e3;
    default: return value;
  }
}

// A benchmark that sets no such counter counts as 0.
static double counter_or_zero(const benchmark::UserCounters& counters, const char* name) {
  auto it = counters.find(name);
  return it == counters.end() ? 0.0 : static_cast<double>(it->second);
}

// With repetitions the median stands for the benchmark; otherwise its one
// run. Allocations add up over every run.
void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  benchmark::ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // A run that ended in an error has no usable time, so neither its time nor its allocations are
    // taken.
    if (run.error_occurred) continue;
    const std::string& name = run.run_name.function_name;
    if (run.run_type == Run::RT_Iteration) {
      allocs_[name] += counter_or_zero(run.counters, "allocs");
      auto known = figures_.find(name);
      // The allocations above are already added, so this skips only the time: a single run never
      // replaces a stored median. Before a median arrives, each repetition overwrites the one
      // before.
      if (known != figures_.end() && known->second.from_median) continue;
      figures_[name] = Figure{to_ns(run.GetAdjustedRealTime(), run.time_unit), false};
    } else if (run.aggregate_name == "median") {
      // Other aggregates, such as the mean and the standard deviation, match neither branch and
      // are dropped.
      figures_[name] = Figure{to_ns(run.GetAdjustedRealTime(), run.time_unit), true};
    }
  }
}

// Returns null for a benchmark without a figure; callers test for that before using it.
const SummaryReporter::Figure* SummaryReporter::find(const std::string& name) const {
  auto it = figures_.find(name);
  return it == figures_.end() ? nullptr : &it->second;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
static bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "compose/32/live/player_blob" -> 32.
static int depth_of(const std::string& name) {
  // atoi stops at the first character that is no digit, here the second slash. A name without a
  // slash gives 0.
  size_t slash = name.find('/');
  return slash == std::string::npos ? 0 : std::atoi(name.c_str() + slash + 1);
}

void SummaryReporter::print_ratios(std::ostream& out) const {
  char line[256];
  out << "\nFrame figures against the floor (memcpy of one 640 x 480 frame at the same depth):\n";
  for (int depth : BENCH_DEPTHS) {
    const Figure* floor = find("floor_memcpy/" + std::to_string(depth));
    if (!floor) continue;
    std::snprintf(line, sizeof line, "  floor %2d-bit: %d bytes in %.1f us\n", depth, frame_bytes(depth),
                  floor->ns / 1e3);
    out << line;
  }
  for (const auto& entry : figures_) {
    const std::string& name = entry.first;
    if (!starts_with(name, "compose/") && !starts_with(name, "render_world/") && !starts_with(name, "present/"))
      continue;
    // A presentation onto a larger screen is held to the memcpy of that screen.
    std::string floor_name = "floor_memcpy/" + std::to_string(depth_of(name));
    // The part after the last underscore names the screen: a name like "present/32/a_1280x960" is
    // compared with "floor_memcpy/32/1280x960". Without an underscore the plain floor of the depth
    // is used.
    size_t size_mark = name.rfind('_');
    if (starts_with(name, "present/") && size_mark != std::string::npos) floor_name += "/" + name.substr(size_mark + 1);
    const Figure* floor = find(floor_name);
    if (!floor) continue;
    std::snprintf(line, sizeof line, "  %-40s %10.1f us %8.1fx floor\n", name.c_str(), entry.second.ns / 1e3,
                  entry.second.ns / floor->ns);
    out << line;
  }
}

static void print_target(std::ostream& out, const char* what, const char* figure, bool met) {
  char line[256];
  std::snprintf(line, sizeof line, "  %-64s %-16s %s\n", what, figure, met ? "met" : "MISSED");
  out << line;
}

static void print_time_target(std::ostream& out, const char* what, double ns, double limit_ns) {
  char figure[64];
  std::snprintf(figure, sizeof figure, "%.3f ms", ns / 1e6);
  print_target(out, what, figure, ns <= limit_ns);
}

// A frame against the floor of its depth.
static void print_floor_target(std::ostream& out, const char* what, double frame_ns, double floor_ns,
                               double limit_floors) {
  char figure[64];
  std::snprintf(figure, sizeof figure, "%.2fx floor", frame_ns / floor_ns);
  print_target(out, what, figure, frame_ns <= limit_floors * floor_ns);
}

// The four effect frames against the floor of their depth, at 32 and 16 bits.
void SummaryReporter::print_effect_floor_targets(std::ostream& out) const {
  for (int depth : {32, 16}) {
    const Figure* floor = find("floor_memcpy/" + std::to_string(depth));
    if (!floor) continue;
    for (const char* effect : EFFECT_SCENES) {
      const Figure* f = find("compose/" + std::to_string(depth) + "/" + effect);
      if (!f) continue;
      char what[128];
      std::snprintf(what, sizeof what, "%d-bit frame, %s <= 8x floor", depth, effect);
      print_floor_target(out, what, f->ns, floor->ns, TARGET_EFFECT_FRAME_FLOORS);
    }
  }
}

// The names looked up here must match the registered benchmark names exactly; after a renaming,
// the target's line disappears without a message.
void SummaryReporter::print_targets(std::ostream& out) const {
  out << "\nTargets (figures from this run):\n";
  if (const Figure* tick = find("tick/full_table")) {
    print_time_target(out, "one tick, full table (4,095 objects) <= 0.5 ms", tick->ns, TARGET_TICK_FULL_TABLE_NS);
  }
  // The zone as loaded (player and blob, no sparks) at every camera spot.
  if (const Figure* floor = find("floor_memcpy/32")) {
    for (const CameraSpot& spot : CAMERA_SPOTS) {
      const Figure* live = find(std::string("compose/32/live/") + spot.name);
      if (!live) continue;
      char what[128];
      std::snprintf(what, sizeof what, "live 32-bit frame, player and blob, %s <= 4x floor", spot.name);
      print_floor_target(out, what, live->ns, floor->ns, TARGET_LIVE_FRAME_FLOORS);
    }
  }
  for (const char* effect : EFFECT_SCENES) {
    if (const Figure* f = find(std::string("compose/32/") + effect)) {
      std::string what = std::string("32-bit frame, ") + effect + " <= 6 ms";
      print_time_target(out, what.c_str(), f->ns, TARGET_EFFECT_FRAME_NS);
    }
  }
  print_effect_floor_targets(out);
  if (const Figure* f = find("compose/32/sparks_full_table")) {
    print_time_target(out, "32-bit frame, 4,095 objects (sparks) on screen <= 8 ms", f->ns,
                      TARGET_FULL_SPARKS_FRAME_NS);
  }
  for (int depth : BENCH_DEPTHS) {
    if (const Figure* f = find("zone_prepare/" + std::to_string(depth))) {
      std::string what = "zone preparation, " + std::to_string(depth) + "-bit media <= 20 ms";
      print_time_target(out, what.c_str(), f->ns, TARGET_ZONE_PREPARE_NS);
    }
  }
  if (const Figure* f = find("door_load/255x255"))
    print_time_target(out, "a door into a 255 x 255 map, 32-bit pictures <= 50 ms", f->ns, TARGET_DOOR_LOAD_NS);
  double allocs = 0;
  for (const auto& entry : allocs_) allocs += entry.second;
  char figure[64];
  std::snprintf(figure, sizeof figure, "%.0f", allocs);
  // The test is on the exact sum, so a fractional total such as 0.25 prints as 0 and still misses.
  print_target(out, "heap allocations inside all timed loops = 0", figure, allocs == 0);
  for (const auto& entry : allocs_) {
    if (entry.second != 0) out << "    allocating: " << entry.first << " (" << entry.second << ")\n";
  }
}

void SummaryReporter::Finalize() {
  benchmark::ConsoleReporter::Finalize();
  std::ostream& out = GetOutputStream();
  print_ratios(out);
  print_targets(out);
  out.flush();
}
