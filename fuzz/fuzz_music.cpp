// A game's music files against any bytes: what the engine reads itself and
// what it hands to vorbisfile and DUMB must refuse or play the bytes without
// a crash or a read out of bounds. The first byte picks a frame:
//   0: the loop tags, one comment per line, for a file of a length made of
//      the next 8 bytes;
//   1: an Ogg Vorbis file; 2: the same with every page's checksum made
//      right, so that the fuzzer's changes get past the page check;
//   3..6: a .mod, .s3m, .xm or .it module.
// An accepted file is played a little: the Ogg decoder across its loop and
// back, a module rendered the way the game's module player renders it.
#include <dumb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "music/music_file.h"
#include "music/music_module.h"
#include "music/music_ogg.h"
#include "fuzz_reader.h"

static OggMusic ogg;

// vorbisfile 1.3.7 keeps 8 bytes (the list of stream serial numbers it
// builds while fetching the headers) when ov_open_callbacks fails on some
// broken headers; the failed open has already cleared the file record, so
// nothing the engine holds can free them. Leaks from anywhere else still
// stop the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

static void check_loop_tags(Reader in) {
  uint64_t total = 0;
  for (int i = 0; i < 8; i++) total = (total << 8) | in.byte();
  const int64_t frames = static_cast<int64_t>(total >> 1);  // never negative, as vorbisfile's totals
  std::string text(reinterpret_cast<const char*>(in.data), in.size);
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> comments;
  for (const std::string& line : lines) comments.push_back(line.c_str());
  OggLoop loop;
  char warning[MUSIC_ERROR_SIZE];
  const bool fits = ogg_loop_from_comments(comments.data(), static_cast<int>(comments.size()), frames, &loop,
                                           warning, sizeof warning);
  if (std::strlen(warning) >= sizeof warning) abort();
  if (!fits && (loop.start != 0 || loop.end != frames || !warning[0])) abort();
  if (fits && (warning[0] || loop.start < 0 || loop.end > frames || (frames > 0 && loop.start >= loop.end))) abort();
}

// Ogg's page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, over
// the page with its checksum field zero.
static uint32_t ogg_crc(const unsigned char* data, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; i++) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

static void reseal_ogg_pages(std::vector<unsigned char>* bytes) {
  constexpr size_t HEADER = 27;
  size_t at = 0;
  while (at + HEADER <= bytes->size()) {
    unsigned char* page = bytes->data() + at;
    if (std::memcmp(page, "OggS", 4) != 0) {
      at++;
      continue;
    }
    const size_t segments = page[26];
    if (at + HEADER + segments > bytes->size()) return;
    size_t body = 0;
    for (size_t i = 0; i < segments; i++) body += page[HEADER + i];
    const size_t length = std::min(HEADER + segments + body, bytes->size() - at);
    std::memset(page + 22, 0, 4);
    const uint32_t crc = ogg_crc(page, length);
    for (int i = 0; i < 4; i++) page[22 + i] = static_cast<unsigned char>(crc >> (8 * i));
    at += length;
  }
}

static void play_ogg(const uint8_t* data, size_t size, bool reseal) {
  close_ogg_music(&ogg);
  ogg.data.assign(data, data + size);
  if (reseal) reseal_ogg_pages(&ogg.data);
  char error[MUSIC_ERROR_SIZE], warning[MUSIC_ERROR_SIZE];
  if (!open_ogg_music_data(&ogg, error, sizeof error, warning, sizeof warning)) {
    if (!error[0] || ogg.open) abort();
    return;
  }
  if (ogg.channels < 1 || ogg.channels > 2 || ogg.total <= 0) abort();
  if (ogg.loop.start < 0 || ogg.loop.start >= ogg.loop.end || ogg.loop.end > ogg.total) abort();
  // Enough to reach a short loop's end and go round it.
  static unsigned char out[4096 * 2 * 2];
  for (int i = 0; i < 6 && !ogg.failed; i++) {
    decode_ogg_music(&ogg, out, 4096);
    if (ogg.position < 0 || ogg.position > ogg.loop.end) abort();
  }
  close_ogg_music(&ogg);
}

static const char* const MODULE_NAMES[] = {"fuzz.mod", "fuzz.s3m", "fuzz.xm", "fuzz.it"};

static void play_module(const uint8_t* data, size_t size, const char* name) {
  const std::vector<unsigned char> bytes(data, data + size);
  char error[MUSIC_ERROR_SIZE];
  DUH* duh = read_music_module(bytes, name, error, sizeof error);
  if (!duh) {
    if (!error[0]) abort();
    return;
  }
  // The game's module player: stereo, from the start, 16-bit at 44.1 kHz.
  DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
  if (renderer) {
    static short out[1024 * 2];
    for (int i = 0; i < 8; i++) duh_render(renderer, 16, 0, 1.0f, 65536.0f / 44100, 1024, out);
    duh_end_sigrenderer(renderer);
  }
  unload_duh(duh);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int frame = data[0] % 7;
  if (frame == 0) {
    check_loop_tags(Reader{data + 1, size - 1});
  } else if (frame <= 2) {
    play_ogg(data + 1, size - 1, frame == 2);
  } else {
    play_module(data + 1, size - 1, MODULE_NAMES[frame - 3]);
  }
  return 0;
}
