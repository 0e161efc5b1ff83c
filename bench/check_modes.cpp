#include "check_modes.h"
#include "bench_scripts.h"
#include "bench_layers.h"
#include "bench_music.h"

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
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "display/present.h"
#include "input/input.h"
#include "objects/objects.h"
#include "render/render.h"
#include "world/zone.h"

constexpr int CHECK_TICKS = 10000;
constexpr int CHECK_TICKS_PER_FRAME = 10;  // 1,000 frames
constexpr int SCRIPT_ROUND = 1000;         // the key script repeats every 1,000 ticks
constexpr int ONE_STEP_WARMUP_FRAMES = 3;
constexpr int TILE_QUERY_DIGEST_BOXES = 200000;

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

// A fingerprint of the state play goes through, so that a change meant to
// make the engine faster can be shown to leave every object, the camera and
// every picture exactly as they were. FNV-1a, taken a 64-bit word at a time.
constexpr uint64_t DIGEST_START = 14695981039346656037ull;
constexpr uint64_t DIGEST_PRIME = 1099511628211ull;

static uint64_t digest_bytes(uint64_t digest, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    digest = (digest ^ word) * DIGEST_PRIME;
  }
  for (; i < size; i++) digest = (digest ^ bytes[i]) * DIGEST_PRIME;
  return digest;
}

static uint64_t digest_bitmap(uint64_t digest, BITMAP* bmp) {
  int row_bytes = bmp->w * ((bitmap_color_depth(bmp) + 7) / 8);
  for (int y = 0; y < bmp->h; y++) digest = digest_bytes(digest, bmp->line[y], row_bytes);
  return digest;
}

// The simulation alone: the objects and the camera.
static uint64_t digest_play_state(uint64_t digest) {
  digest = digest_bytes(digest, objects, sizeof objects);
  int32_t camera[] = {camera_x, camera_y, camera_lead};
  return digest_bytes(digest, camera, sizeof camera);
}

// The objects, the camera and the frame just presented.
static uint64_t digest_frame_state(uint64_t digest) {
  digest = digest_bytes(digest, objects, sizeof objects);
  int32_t camera[] = {camera_x, camera_y, camera_lead, blur_residue_x, blur_residue_y};
  digest = digest_bytes(digest, camera, sizeof camera);
  digest = digest_bitmap(digest, draw_buffer);
  return digest_bitmap(digest, memory_screen);
}

// What the script did, so that the output shows the paths it went through.
struct PlayCounts {
  int64_t tick_allocations;
  int64_t frame_allocations;
  int most_objects;
  int paused_frames;
  int effect_frames;
  int debug_world_frames;
  uint64_t digest;
  uint64_t state_digest;
};

static bool effect_key_held() { return key[KEY_C] || key[KEY_V] || key[KEY_B] || key[KEY_N]; }

static void note_frame(PlayCounts& counts) {
  if (game_state < 0) counts.paused_frames++;
  if (game_state > 0 && effect_key_held()) counts.effect_frames++;
  if (game_state > 0 && (view_flags & VIEW_DEBUG_WORLD)) counts.debug_world_frames++;
}

// The game's own tick (controls, hot keys, spray, reset, the object passes
// or the menu) and a frame every tenth tick.
static PlayCounts play_script() {
  PlayCounts counts = {0, 0, 0, 0, 0, 0, DIGEST_START, DIGEST_START};
  buffered_key_source = take_scripted_key;
  for (int tick = 0; tick < CHECK_TICKS; tick++) {
    press_script_keys(tick);
    start_counting_allocations();
    read_controls();
    logic_tick();
    counts.tick_allocations += stop_counting_allocations();
    int objects_now = count_objects();
    if (objects_now > counts.most_objects) counts.most_objects = objects_now;
    if (tick % CHECK_TICKS_PER_FRAME == 0) {
      start_counting_allocations();
      play_frame(tick / CHECK_TICKS_PER_FRAME);
      counts.frame_allocations += stop_counting_allocations();
      note_frame(counts);
      counts.digest = digest_frame_state(counts.digest);
      counts.state_digest = digest_play_state(counts.state_digest);
    }
  }
  release_script_keys();
  reset_controls();
  stretch_mode = STRETCH_CENTER;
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
  std::printf("  %2d-bit, %4d objects at start, up to %4d: %d ticks %lld allocations, %d frames %lld allocations"
               " (%d paused, %d with an effect key, %d debug world view), digest %016llx, state %016llx\n",
              depth, objects_at_start, counts.most_objects, CHECK_TICKS,
              static_cast<long long>(counts.tick_allocations), CHECK_TICKS / CHECK_TICKS_PER_FRAME,
              static_cast<long long>(counts.frame_allocations), counts.paused_frames, counts.effect_frames,
              counts.debug_world_frames, static_cast<unsigned long long>(counts.digest),
              static_cast<unsigned long long>(counts.state_digest));
  return counts.tick_allocations + counts.frame_allocations;
}

// Every query mode over boxes of every size from well outside the map to
// inside it, edges on and beside cell boundaries included.
static uint64_t digest_tile_queries() {
  use_bench_media(32);
  load_bench_zone();
  uint64_t digest = DIGEST_START;
  for (int i = 0; i < TILE_QUERY_DIGEST_BOXES; i++) {
    int32_t left = fix_from_px(bench_random(4600) - 250) + bench_random(3) - 1;
    int32_t top = fix_from_px(bench_random(2600) - 250) + bench_random(3) - 1;
    int32_t width = fix_from_px(bench_random(300)) + bench_random(FIX_ONE);
    int32_t height = fix_from_px(bench_random(300)) + bench_random(FIX_ONE);
    int32_t result[QUERY_PUSH_X + 2];
    for (uint8_t mode = 0; mode <= QUERY_PUSH_X + 1; mode++) {
      result[mode] = tile_query(top, top + height, left, left + width, mode);
    }
    digest = digest_bytes(digest, result, sizeof result);
  }
  return digest;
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
  // The digest is taken over the built-in zone the play checks leave in place,
  // before the patrol scene installs a zone of its own.
  std::printf("tile_query digest over %d boxes in every mode: %016llx\n", TILE_QUERY_DIGEST_BOXES,
              static_cast<unsigned long long>(digest_tile_queries()));
  total += check_patrol_allocations(600);
  total += check_layers_allocations(2000);
  total += check_music_allocations();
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
