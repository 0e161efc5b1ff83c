// Table-driven stretching. stretch_blit walks its source with an error
// counter for every destination pixel; the walk depends only on the two
// sizes along an axis, so it is recorded once per size into a map of source
// offsets, and each destination row becomes a gather through the column map
// (or a copy of the row above when both sample the same source row).
// The common scales have rows of their own: the same size (a plain copy),
// twice the size (each source pixel twice) and, at 15 and 16 bits, three
// times; each is taken only when the recorded map says exactly that. Other
// enlargements (the aspect stretch's 2.25 on a 1080-line screen) make each
// 16 destination bytes with one byte shuffle of 16 source bytes at 15, 16
// and 32 bits, where the processor has SSSE3; without it, those up to four
// times write each source pixel's run of equal destination pixels with one
// store.
#include "display/stretch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

constexpr int STRETCH_MAX_SIZE = 32767;  // the largest bitmap side Allegro draws
constexpr int STRETCH_MAP_SLOTS = 2;     // both phases of the temporal mode stay built
constexpr int STRETCH_RUN_MAX = 4;       // destination pixels one store of a run writes
// 16-byte groups of destination pixels in the longest row at 15 to 32 bits.
constexpr int STRETCH_GROUPS_MAX = STRETCH_MAX_SIZE / 4 + 1;

// The source offsets, from the start of the source rectangle, of the
// destination pixels along one axis.
struct StretchMap {
  int source_size;
  int dest_size;
  int repeat;  // n in 1..3 when every offset[i] == i / n; 0 otherwise
  // When runs_fit: the walk takes every source pixel in turn, 1 to
  // STRETCH_RUN_MAX times each, source pixel k first at run_start[k].
  bool runs_fit;
  uint16_t run_start[STRETCH_MAX_SIZE];
  uint16_t offset[STRETCH_MAX_SIZE];
  // For the shuffle kernel, built on first use at a pixel size: each group
  // of 16 destination bytes as the places of its bytes among the 16 source
  // bytes from byte group_source[g] of the row on.
  int shuffle_bytes;   // the pixel size the groups are built for; 0: none
  int shuffle_groups;  // groups from the row's start that the kernel takes
  uint32_t group_source[STRETCH_GROUPS_MAX];
  alignas(16) uint8_t group_shuffle[STRETCH_GROUPS_MAX][16];
};

static StretchMap column_maps[STRETCH_MAP_SLOTS];
static StretchMap row_maps[STRETCH_MAP_SLOTS];
static int next_column_slot = 0;
static int next_row_slot = 0;

// stretch_blit's walk: whole steps of source_size / dest_size, and one more
// step whenever the counter, which starts at dest_size minus the remainder,
// has run down to 0.
static void record_walk(StretchMap* map, int source_size, int dest_size) {
  int step = source_size / dest_size;
  int counter_down = source_size - step * dest_size;
  int counter_up = dest_size - counter_down;
  int counter = counter_up;
  int position = 0;
  for (int i = 0; i < dest_size; i++) {
    map->offset[i] = static_cast<uint16_t>(position);
    position += step;
    if (counter <= 0) {
      position++;
      counter += counter_up;
    } else {
      counter -= counter_down;
    }
  }
  map->source_size = source_size;
  map->dest_size = dest_size;
}

// Whether every offset is i / times.
static bool map_repeats(const StretchMap* map, int times) {
  for (int i = 0; i < map->dest_size; i++) {
    if (map->offset[i] != i / times) return false;
  }
  return true;
}

// Whether the walk steps by 0 or 1 from source pixel 0 to the last, each
// pixel taken at most STRETCH_RUN_MAX times; records the runs if so.
static bool record_runs(StretchMap* map) {
  if (map->source_size > STRETCH_MAX_SIZE || map->offset[0] != 0) return false;
  if (map->offset[map->dest_size - 1] != map->source_size - 1) return false;
  int first = 0;  // where the current run began
  for (int i = 1; i <= map->dest_size; i++) {
    if (i < map->dest_size && map->offset[i] == map->offset[i - 1]) continue;
    if (i - first > STRETCH_RUN_MAX || (i < map->dest_size && map->offset[i] != map->offset[i - 1] + 1)) return false;
    map->run_start[map->offset[first]] = static_cast<uint16_t>(first);
    first = i;
  }
  return true;
}

static void classify_walk(StretchMap* map) {
  map->repeat = 0;
  for (int times = 1; times <= 3 && map->repeat == 0; times++) {
    if (map_repeats(map, times)) map->repeat = times;
  }
  map->runs_fit = map->repeat == 0 && record_runs(map);
  map->shuffle_bytes = 0;
  map->shuffle_groups = 0;
}

static StretchMap* walk_for(StretchMap* maps, int* next_slot, int source_size, int dest_size) {
  for (int i = 0; i < STRETCH_MAP_SLOTS; i++) {
    if (maps[i].source_size == source_size && maps[i].dest_size == dest_size) return &maps[i];
  }
  StretchMap* map = &maps[*next_slot];
  *next_slot = (*next_slot + 1) % STRETCH_MAP_SLOTS;
  record_walk(map, source_size, dest_size);
  classify_walk(map);
  return map;
}

template <typename Pixel>
static void gather_row(uint8_t* dst, const uint8_t* src, const uint16_t* columns, int count) {
  Pixel* d = reinterpret_cast<Pixel*>(dst);
  const Pixel* s = reinterpret_cast<const Pixel*>(src);
  for (int i = 0; i < count; i++) d[i] = s[columns[i]];
}

static void gather_row24(uint8_t* dst, const uint8_t* src, const uint16_t* columns, int count) {
  for (int i = 0; i < count; i++) std::memcpy(dst + i * 3, src + columns[i] * 3, 3);
}

static void gather_row_at(int bytes, uint8_t* dst, const uint8_t* src, const uint16_t* columns, int count) {
  if (bytes == 4) gather_row<uint32_t>(dst, src, columns, count);
  else if (bytes == 2) gather_row<uint16_t>(dst, src, columns, count);
  else gather_row24(dst, src, columns, count);
}

// Each of the first count / 2 source pixels twice, a vector at a time; the
// caller gathers what is left. Returns the destination pixels written.
static int double_row_vectors(int bytes, uint8_t* dst, const uint8_t* src, int count) {
#if defined(__SSE2__)
  const int per_vector = 16 / bytes;  // source pixels in one load
  int done = 0;
  for (; (done + per_vector) * 2 <= count; done += per_vector) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done * bytes));
    __m128i* out = reinterpret_cast<__m128i*>(dst + done * 2 * bytes);
    _mm_storeu_si128(out, bytes == 4 ? _mm_unpacklo_epi32(v, v) : _mm_unpacklo_epi16(v, v));
    _mm_storeu_si128(out + 1, bytes == 4 ? _mm_unpackhi_epi32(v, v) : _mm_unpackhi_epi16(v, v));
  }
  return done * 2;
#else
  (void)bytes, (void)dst, (void)src, (void)count;
  return 0;
#endif
}

// Each source pixel of a 15- or 16-bit row three times: eight pixels
// a b c d e f g h become aaabbbcc, cdddeeef and ffggghhh, each half of an
// output made by a word shuffle within one half of the input. Returns the
// pixels written; the caller gathers the rest.
static int triple_row_vectors(uint8_t* dst, const uint8_t* src, int count) {
#if defined(__SSE2__)
  int done = 0;
  for (int i = 0; done + 24 <= count; i += 8, done += 24) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 2));
    const __m128i aaab = _mm_shufflelo_epi16(v, _MM_SHUFFLE(1, 0, 0, 0));
    const __m128i bbcc = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 1, 1));
    const __m128i cddd = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 2));
    const __m128i eeef = _mm_shufflehi_epi16(v, _MM_SHUFFLE(1, 0, 0, 0));
    const __m128i ffgg = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 2, 1, 1));
    const __m128i ghhh = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 3, 3, 2));
    // The low half of cddd with the high half of eeef.
    const __m128i cdddeeef = _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(eeef), _mm_castsi128_pd(cddd)));
    __m128i* out = reinterpret_cast<__m128i*>(dst + done * 2);
    _mm_storeu_si128(out, _mm_unpacklo_epi64(aaab, bbcc));
    _mm_storeu_si128(out + 1, cdddeeef);
    _mm_storeu_si128(out + 2, _mm_unpackhi_epi64(ffgg, ghhh));
  }
  return done;
#else
  (void)dst, (void)src, (void)count;
  return 0;
#endif
}

// Each source pixel's run written as one store of STRETCH_RUN_MAX copies
// of it, in order: the next run's store starts where this run ends and
// overwrites what spilled over. The stores' places come from the map, so no
// store waits for the one before. Stops while a whole store still fits in
// the row and returns the destination pixels done; the caller gathers the
// rest.
static int run_row_stores(int bytes, uint8_t* dst, const uint8_t* src, const StretchMap* map, int count) {
  const uint16_t* starts = map->run_start;
  const int last = map->source_size;
  // The runs whose whole store fits in the row, known before the loop so
  // that the loop does nothing but load and store.
  int fit = last;
  while (fit > 0 && starts[fit - 1] + STRETCH_RUN_MAX > count) fit--;
  int k = 0;
  if (bytes == 2) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
    for (; k < fit; k++) {
      const uint64_t copies = s[k] * UINT64_C(0x0001000100010001);
      std::memcpy(dst + starts[k] * 2, &copies, sizeof copies);
    }
  }
#if defined(__SSE2__)
  if (bytes == 4) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src);
    for (; k < fit; k++) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + starts[k] * 4), _mm_set1_epi32(static_cast<int>(s[k])));
    }
  }
#endif
  return k == 0 ? 0 : k < last ? starts[k] : map->dest_size;
}

// Whether the processor has SSSE3's byte shuffle, asked once; a build for
// plain x86-64 keeps SSE2 everywhere else.
#if defined(__SSE2__) && defined(__GNUC__)
#define STRETCH_SHUFFLES 1
#include <tmmintrin.h>
static bool processor_shuffles() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
#else
#define STRETCH_SHUFFLES 0
static bool processor_shuffles() { return false; }
#endif

static bool shuffles_allowed = true;

void stretch_allow_shuffles(bool allow) { shuffles_allowed = allow; }

// The groups of 16 destination bytes, from the row's start on, that are
// each made from the 16 source bytes at their first pixel's source: every
// group of an enlargement at 15, 16 and 32 bits, except where those 16 bytes
// would pass the end of the source rectangle.
static void build_shuffle_groups(StretchMap* map, int bytes) {
  const int per_group = 16 / bytes;
  int g = 0;
  for (; g < STRETCH_GROUPS_MAX && (g + 1) * per_group <= map->dest_size; g++) {
    const uint16_t* offsets = map->offset + g * per_group;
    const int first = offsets[0];
    if ((offsets[per_group - 1] - first + 1) * bytes > 16 || (first * bytes + 16) > map->source_size * bytes) break;
    map->group_source[g] = static_cast<uint32_t>(first * bytes);
    for (int i = 0; i < per_group; i++) {
      for (int b = 0; b < bytes; b++) {
        map->group_shuffle[g][i * bytes + b] = static_cast<uint8_t>((offsets[i] - first) * bytes + b);
      }
    }
  }
  map->shuffle_groups = g;
  map->shuffle_bytes = bytes;
}

static void prepare_shuffles(StretchMap* map, int bytes) {
  static const bool processor_has_them = processor_shuffles();
  if (!processor_has_them || !shuffles_allowed || bytes == 3) {
    map->shuffle_bytes = 0;
    map->shuffle_groups = 0;
  } else if (map->shuffle_bytes != bytes) {
    build_shuffle_groups(map, bytes);
  }
}

// Each group of 16 destination bytes as one shuffle of 16 source bytes.
// Returns the destination pixels written; the caller gathers the rest.
#if STRETCH_SHUFFLES
__attribute__((target("ssse3"))) static int shuffle_row_groups(int bytes, uint8_t* dst, const uint8_t* src,
                                                               const StretchMap* map, int count) {
  const int per_group = 16 / bytes;
  int groups = count / per_group;
  if (groups > map->shuffle_groups) groups = map->shuffle_groups;
  for (int g = 0; g < groups; g++) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + map->group_source[g]));
    const __m128i places = _mm_load_si128(reinterpret_cast<const __m128i*>(map->group_shuffle[g]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + g * 16), _mm_shuffle_epi8(pixels, places));
  }
  return groups * per_group;
}
#else
static int shuffle_row_groups(int, uint8_t*, const uint8_t*, const StretchMap*, int) { return 0; }
#endif

// One destination row from the source row. columns starts at the row's first
// destination pixel; map is the column map when the row starts where it
// starts (its whole-factor, shuffle and run kernels need that), else null.
static void stretch_row(int bytes, const StretchMap* map, uint8_t* dst, const uint8_t* src, const uint16_t* columns,
                        int count) {
  const int repeat = map ? map->repeat : 0;
  if (repeat == 1) {
    std::memcpy(dst, src, static_cast<size_t>(count) * bytes);
    return;
  }
  int done = 0;
  if (repeat == 2 && bytes != 3) {
    done = double_row_vectors(bytes, dst, src, count);
  } else if (repeat == 3 && bytes == 2) {
    done = triple_row_vectors(dst, src, count);
  } else if (map && map->shuffle_groups > 0) {
    done = shuffle_row_groups(bytes, dst, src, map, count);
  } else if (map && map->runs_fit) {
    done = run_row_stores(bytes, dst, src, map, count);
  }
  gather_row_at(bytes, dst + done * bytes, src, columns + done, count - done);
}

static bool inside(int start, int size, int limit) { return start >= 0 && size > 0 && start + size <= limit; }

static bool maps_serve(BITMAP* source, BITMAP* target, int sx, int sy, int sw, int sh, int dw, int dh) {
  int depth = bitmap_color_depth(target);
  if (depth == 8 || bitmap_color_depth(source) != depth || !is_memory_bitmap(source)) return false;
  if (!inside(sx, sw, source->w) || !inside(sy, sh, source->h)) return false;
  return dw > 0 && dh > 0 && dw <= STRETCH_MAX_SIZE && dh <= STRETCH_MAX_SIZE && sw <= 0xFFFF && sh <= 0xFFFF;
}

void stretch_frame(BITMAP* source, BITMAP* target, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (!maps_serve(source, target, sx, sy, sw, sh, dw, dh)) {
    stretch_blit(source, target, sx, sy, sw, sh, dx, dy, dw, dh);
    return;
  }
  // The part of the destination inside its clipping rectangle.
  int x_begin = dx, x_end = dx + dw, y_begin = dy, y_end = dy + dh;
  if (target->clip) {
    if (x_begin < target->cl) x_begin = target->cl;
    if (x_end > target->cr) x_end = target->cr;
    if (y_begin < target->ct) y_begin = target->ct;
    if (y_end > target->cb) y_end = target->cb;
  }
  if (x_begin >= x_end || y_begin >= y_end) return;
  StretchMap* column_map = walk_for(column_maps, &next_column_slot, sw, dw);
  const uint16_t* columns = column_map->offset + (x_begin - dx);
  // The row kernels need the row to start where the map starts.
  const StretchMap* row_kernel_map = x_begin == dx ? column_map : nullptr;
  const uint16_t* rows = walk_for(row_maps, &next_row_slot, sh, dh)->offset;
  int bytes = (bitmap_color_depth(target) + 7) / 8;
  prepare_shuffles(column_map, bytes);
  int count = x_end - x_begin;
  bool memory = is_memory_bitmap(target);
  for (int y = y_begin; y < y_end; y++) {
    int source_row = sy + rows[y - dy];
    uint8_t* dst = memory ? target->line[y] : reinterpret_cast<uint8_t*>(bmp_write_line(target, y));
    dst += x_begin * bytes;
    if (memory && y > y_begin && rows[y - dy] == rows[y - 1 - dy]) {
      std::memcpy(dst, target->line[y - 1] + x_begin * bytes, static_cast<size_t>(count) * bytes);
    } else {
      stretch_row(bytes, row_kernel_map, dst, source->line[source_row] + sx * bytes, columns, count);
    }
  }
  if (!memory) bmp_unwrite_line(target);
}
