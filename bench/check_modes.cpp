#include "check_modes.h"

#include <allegro.h>
#include <fcntl.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>

#include "alloc_counter.h"
#include "bench_support.h"
#include "core/boot.h"
#include "core/config.h"
#include "core/timing.h"
#include "display/present.h"
#include "input/input.h"
#include "objects/objects.h"
#include "render/render.h"

constexpr int CHECK_TICKS = 10000;
constexpr int CHECK_TICKS_PER_FRAME = 10;  // 1,000 frames
constexpr int SCRIPT_ROUND = 1000;         // the key script repeats every 1,000 ticks
constexpr int ONE_STEP_WARMUP_FRAMES = 3;

// Keys held during ticks [from, until) of every round of the script.
struct KeyHold {
  int key;
  int from;
  int until;
};

static const KeyHold HELD_KEYS[] = {
    {KEY_RIGHT, 0, 300}, {KEY_SPACE, 100, 104}, {KEY_X, 150, 153}, {KEY_Z, 200, 260},
    {KEY_LEFT, 300, 520}, {KEY_SPACE, 400, 404}, {KEY_X, 450, 453}, {KEY_UP, 520, 540},
    {KEY_C, 600, 650}, {KEY_V, 650, 700}, {KEY_B, 700, 750}, {KEY_N, 750, 800},
    {KEY_DOWN, 890, 893}, {KEY_R, 990, 992},
};

// Hot keys that arrive through the keyboard buffer at one tick of each round:
// the debug world view on and off, a pause with a step through the menu, the
// console open and shut.
struct KeyTap {
  int key;
  int at;
};

static const KeyTap TAPPED_KEYS[] = {
    {KEY_D, 800}, {KEY_D, 850}, {KEY_ESC, 880}, {KEY_ESC, 920}, {KEY_TILDE, 940}, {KEY_TILDE, 970},
};

static int scripted_hot_key = 0;

static int take_scripted_key() {
  int scancode = scripted_hot_key;
  scripted_hot_key = 0;
  return scancode << 8;
}

static void press_script_keys(int tick) {
  int t = tick % SCRIPT_ROUND;
  for (const KeyHold& hold : HELD_KEYS) key[hold.key] = 0;
  for (const KeyHold& hold : HELD_KEYS) {
    if (t >= hold.from && t < hold.until) key[hold.key] = 1;
  }
  for (const KeyTap& tap : TAPPED_KEYS) {
    if (t == tap.at) scripted_hot_key = tap.key;
  }
}

static void release_script_keys() {
  for (const KeyHold& hold : HELD_KEYS) key[hold.key] = 0;
  scripted_hot_key = 0;
}

static void play_frame(int frame) {
  compose_frame();
  // Every presentation style takes its turn.
  stretch_mode = (frame / 100) % 3;
  present_double_buffer(memory_screen, FRAME_W, FRAME_H);
}

struct PlayCounts {
  int64_t tick_allocations;
  int64_t frame_allocations;
  int objects_at_end;
};

// The game's own tick (controls, hot keys, spray, reset, the object passes
// or the menu) and a frame every tenth tick.
static PlayCounts play_script() {
  PlayCounts counts = {0, 0, 0};
  buffered_key_source = take_scripted_key;
  for (int tick = 0; tick < CHECK_TICKS; tick++) {
    press_script_keys(tick);
    start_counting_allocations();
    read_controls();
    logic_tick();
    counts.tick_allocations += stop_counting_allocations();
    if (tick % CHECK_TICKS_PER_FRAME == 0) {
      start_counting_allocations();
      play_frame(tick / CHECK_TICKS_PER_FRAME);
      counts.frame_allocations += stop_counting_allocations();
    }
  }
  release_script_keys();
  reset_controls();
  stretch_mode = STRETCH_CENTER;
  counts.objects_at_end = count_objects();
  return counts;
}

// A full table makes every spray and shot log "Reached object limit!"; those
// lines go nowhere while the script plays.
static int silence_stdout() {
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  close(null_fd);
  return saved;
}

static void restore_stdout(int saved) {
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
}

static int64_t check_play(int depth, bool full_table) {
  use_bench_media(depth);
  load_bench_zone();
  if (full_table) spread_sparks_over_zone(SPARKS_TO_FILL);
  int objects_at_start = count_objects();
  int saved = silence_stdout();
  PlayCounts counts = play_script();
  restore_stdout(saved);
  std::printf("  %2d-bit, %4d objects at start (%4d at end): %d ticks %lld allocations, %d frames %lld allocations\n",
              depth, objects_at_start, counts.objects_at_end, CHECK_TICKS,
              static_cast<long long>(counts.tick_allocations), CHECK_TICKS / CHECK_TICKS_PER_FRAME,
              static_cast<long long>(counts.frame_allocations));
  return counts.tick_allocations + counts.frame_allocations;
}

long peak_resident_kb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

int run_allocation_check() {
  std::printf("Heap allocations after the zone has loaded (scripted play, keys and hot keys):\n");
  int64_t total = 0;
  for (int depth : BENCH_DEPTHS) {
    total += check_play(depth, false);
    total += check_play(depth, true);
  }
  std::printf("Total allocations during play: %lld (%s)\n", static_cast<long long>(total),
              total == 0 ? "none, as required" : "FAILED: play must not allocate");
  std::printf("Peak resident memory of this process: %ld kB\n", peak_resident_kb());
  return total == 0 ? 0 : 1;
}

int run_one_tick() {
  use_bench_media(32);
  load_bench_zone();
  spread_sparks_over_zone(SPARKS_TO_FILL);
  run_bench_ticks(BENCH_WARMUP_TICKS);
  int awake = awake_objects();
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
  bench_tick();
  CALLGRIND_STOP_INSTRUMENTATION;
  std::printf("one tick: %d objects, %d awake before the tick\n", count_objects(), awake);
  return 0;
}

int run_one_frame(const char* scene_name, int depth) {
  const FrameScene* scene = nullptr;
  for (int i = 0; i < FRAME_SCENE_COUNT; i++) {
    if (std::strcmp(FRAME_SCENES[i].name, scene_name) == 0) scene = &FRAME_SCENES[i];
  }
  if (!scene || (depth != 8 && depth != 16 && depth != 32)) {
    std::fprintf(stderr, "unknown scene or depth: %s %d\n", scene_name, depth);
    return 2;
  }
  use_bench_media(depth);
  begin_frame_scene(*scene);
  for (int i = 0; i < ONE_STEP_WARMUP_FRAMES; i++) compose_frame();
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
  compose_frame();
  CALLGRIND_STOP_INSTRUMENTATION;
  end_frame_scene(*scene);
  std::printf("one frame: %s at %d bits, %d objects\n", scene->name, depth, count_objects());
  return 0;
}
