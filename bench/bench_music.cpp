// The music's decoding, counted for allocations: the generated Ogg file
// decoded across its loop point many times in the audio stream's pieces
// (none allowed), and the generated module rendered as DUMB's Allegro
// binding renders it (DUMB's renderer allocates small buffers as it plays:
// counted apart and printed, as the scripts' allocations are).
#include "bench_music.h"

#include <dumb.h>

#include <cstdio>
#include <vector>

#include "alloc_counter.h"
#include "music/music.h"
#include "music/music_module.h"
#include "music/music_ogg.h"

static const char* const MUSIC_OGG = PELLIX_BENCH_MUSIC_DIR "/intro_loop.ogg";
static const char* const MUSIC_MODULE = PELLIX_BENCH_MUSIC_DIR "/tone.mod";
// Ten seconds of each: the Ogg file's loop (0.5 s) comes round twenty times.
constexpr int MUSIC_CHECK_PIECES = 108;

static OggMusic ogg_music;

static int64_t ogg_allocations() {
  char error[512], warning[512];
  if (!open_ogg_music(MUSIC_OGG, &ogg_music, error, sizeof error, warning, sizeof warning)) {
    std::printf("  %s: %s\n", MUSIC_OGG, error);
    return 1;
  }
  std::vector<unsigned char> piece(MUSIC_STREAM_FRAMES * 4);
  start_counting_allocations();
  for (int i = 0; i < MUSIC_CHECK_PIECES; i++) decode_ogg_music(&ogg_music, piece.data(), MUSIC_STREAM_FRAMES);
  const int64_t count = stop_counting_allocations();
  close_ogg_music(&ogg_music);
  return count;
}

static int64_t module_allocations() {
  char error[512];
  DUH* duh = load_music_module(MUSIC_MODULE, error, sizeof error);
  if (!duh) {
    std::printf("  %s: %s\n", MUSIC_MODULE, error);
    return 1;
  }
  DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
  std::vector<short> piece(MUSIC_STREAM_FRAMES * 2);
  start_counting_allocations();
  for (int i = 0; i < MUSIC_CHECK_PIECES; i++)
    duh_render(renderer, 16, 0, 1.0f, 65536.0f / 44100, MUSIC_STREAM_FRAMES, piece.data());
  const int64_t count = stop_counting_allocations();
  duh_end_sigrenderer(renderer);
  unload_duh(duh);
  return count;
}

int64_t check_music_allocations() {
  const int64_t ogg = ogg_allocations();
  const int64_t module = module_allocations();
  std::printf("music, %d pieces of %d frames: Ogg Vorbis across its loop %lld allocations; a module %lld by DUMB's "
              "renderer\n",
              MUSIC_CHECK_PIECES, MUSIC_STREAM_FRAMES, static_cast<long long>(ogg), static_cast<long long>(module));
  return ogg;
}
