/*
 * Decodes Ogg Vorbis music from memory into unsigned 16-bit samples and loops it without a gap.
 * Opening hands vorbisfile callbacks over the loaded bytes, checks the format, takes the loop
 * points from the file's comments and primes the decoder; decoding then fills one caller buffer
 * after another. The OggMusic record is the callbacks' source, so it must stay at one address
 * while open. A decoding failure turns the rest into silence.
 */
#include "music/music_ogg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/game_files.h"
#include "music/music_file.h"

constexpr int OGG_MAX_CHANNELS = 2;
// Unsigned 16-bit silence.
constexpr unsigned char OGG_SILENCE_LOW = 0x00;
constexpr unsigned char OGG_SILENCE_HIGH = 0x80;
// Bytes decoded at load to set the decoder up (see prime_decoder).
constexpr long OGG_PRIME_BYTES = 32768;

// ---- Loop points ----

// The value of "KEY=value" when the key matches (any case), else null.
static const char* comment_value(const char* comment, const char* key) {
  const size_t n = std::strlen(key);
  // A match means the comment holds at least n characters, so comment[n] is at worst its
  // terminator. The '=' test turns away longer keys that merely begin with this one.
  if (strncasecmp(comment, key, n) != 0 || comment[n] != '=') return nullptr;
  return comment + n + 1;
}

// A whole number of at most 18 digits (no sign, no spaces).
static bool parse_frames(const char* text, int64_t* value) {
  // Eighteen digits stay below 10^18, so the sum built here cannot overflow 64 bits.
  if (!text[0] || std::strlen(text) > 18) return false;
  int64_t v = 0;
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + (*c - '0');
  }
  *value = v;
  return true;
}

bool ogg_loop_from_comments(const char* const* comments, int count, int64_t total, OggLoop* loop, char* warning,
                            size_t warning_size) {
  *loop = OggLoop{0, total};
  if (warning_size) warning[0] = '\0';
  const char* start_text = nullptr;
  const char* length_text = nullptr;
  // When a key is repeated, its last value counts.
  for (int i = 0; i < count; i++) {
    if (!comments[i]) continue;
    if (const char* v = comment_value(comments[i], "LOOPSTART")) start_text = v;
    if (const char* v = comment_value(comments[i], "LOOPLENGTH")) length_text = v;
  }
  if (!start_text && !length_text) return true;
  int64_t start = 0, length = 0;
  const bool numbers = (!start_text || parse_frames(start_text, &start)) &&
                       (!length_text || parse_frames(length_text, &length));
  // A start alone loops to the end of the file: with total 1000 and start 200 the length becomes
  // 800.
  if (!length_text) length = total - start;
  // Comparing length with total - start avoids a sum that could overflow. With total 1000 and
  // start 200, a length of 900 exceeds 800 and is refused, leaving the whole-file loop set at the
  // top.
  if (!numbers || start >= total || length <= 0 || length > total - start) {
    std::snprintf(warning, warning_size,
                  "the loop (LOOPSTART %.20s, LOOPLENGTH %.20s) does not fit the %lld samples; the whole file loops",
                  start_text ? start_text : "none", length_text ? length_text : "none",
                  static_cast<long long>(total));
    return false;
  }
  *loop = OggLoop{start, start + length};
  return true;
}

// ---- vorbisfile reading from memory ----

static size_t memory_read(void* ptr, size_t size, size_t count, void* source) {
  OggMusic* music = static_cast<OggMusic*>(source);
  if (size == 0) return 0;
  const size_t left = music->data.size() - music->read_pos;
  // Only whole items are handed over: 10 bytes left with a size of 4 give 2 items.
  const size_t items = std::min(count, left / size);
  // Nothing to copy from an empty file (its bytes have no address).
  if (items == 0) return 0;
  std::memcpy(ptr, music->data.data() + music->read_pos, items * size);
  music->read_pos += items * size;
  return items;
}

static int memory_seek(void* source, ogg_int64_t offset, int whence) {
  OggMusic* music = static_cast<OggMusic*>(source);
  const int64_t size = static_cast<int64_t>(music->data.size());
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(music->read_pos) : size;
  const int64_t target = base + offset;
  // The end itself is a valid target, because vorbisfile seeks there to learn the file's size.
  // Keeping read_pos within the data also keeps the subtraction in memory_read from wrapping.
  if (target < 0 || target > size) return -1;
  music->read_pos = static_cast<size_t>(target);
  return 0;
}

static long memory_tell(void* source) { return static_cast<long>(static_cast<OggMusic*>(source)->read_pos); }

// There is no close callback: the bytes belong to the record's vector, which close_ogg_music
// releases.
static const ov_callbacks MEMORY_CALLBACKS = {memory_read, memory_seek, nullptr, memory_tell};

// Every link of a chained file must match the first one's format.
static bool links_alike(OggVorbis_File* vf, char* error, size_t error_size) {
  const vorbis_info* first = ov_info(vf, 0);
  if (!first || first->channels < 1 || first->channels > OGG_MAX_CHANNELS)
    return fail_with_reason(error, error_size, "only mono and stereo Ogg Vorbis music is played");
  // The voice is made once with a single rate and channel count, so a later link could not change
  // them during play.
  for (long i = 1; i < ov_streams(vf); i++) {
    const vorbis_info* info = ov_info(vf, static_cast<int>(i));
    if (!info || info->channels != first->channels || info->rate != first->rate)
      return fail_with_reason(error, error_size, "its chained parts differ in channels or rate");
  }
  return true;
}

// vorbisfile sets its decoder up at the first read and grows its buffers
// over the first packets: a few packets are decoded here, at load, and the
// file wound back, so that playing (and looping) allocates nothing.
static bool prime_decoder(OggMusic* music) {
  static char scratch[OGG_PRIME_BYTES];
  int section = 0;
  for (long done = 0; done < OGG_PRIME_BYTES;) {
    const long got = ov_read(&music->vf, scratch, static_cast<int>(OGG_PRIME_BYTES - done), 0, 2, 0, &section);
    // A hole is a gap in the data, not the end; the next read carries on after it.
    if (got == OV_HOLE) continue;
    if (got < 0) return false;
    // A file shorter than the priming size simply ends here, which is no error.
    if (got == 0) break;
    done += got;
  }
  return ov_pcm_seek(&music->vf, 0) == 0;
}

bool open_ogg_music(const char* path, OggMusic* music, char* error, size_t error_size, char* warning,
                    size_t warning_size) {
  close_ogg_music(music);
  if (warning_size) warning[0] = '\0';
  if (!read_music_file(path, &music->data, error, error_size)) return false;
  return open_ogg_music_data(music, error, error_size, warning, warning_size);
}

bool open_ogg_music_data(OggMusic* music, char* error, size_t error_size, char* warning, size_t warning_size) {
  if (warning_size) warning[0] = '\0';
  music->read_pos = 0;
  // The open flag is set only after this succeeds, so ov_clear is not called for a file that
  // failed to open; the bytes are released here instead.
  if (ov_open_callbacks(music, &music->vf, nullptr, 0, MEMORY_CALLBACKS) != 0) {
    music->data = std::vector<unsigned char>();
    return fail_with_reason(error, error_size, "it is not an Ogg Vorbis file");
  }
  music->open = true;
  music->total = ov_pcm_total(&music->vf, -1);
  const bool usable = links_alike(&music->vf, error, error_size) &&
                      (music->total > 0 || fail_with_reason(error, error_size, "it holds no sound"));
  if (!usable) {
    close_ogg_music(music);
    return false;
  }
  const vorbis_info* info = ov_info(&music->vf, 0);
  music->channels = info->channels;
  music->rate = static_cast<int>(info->rate);
  const vorbis_comment* comments = ov_comment(&music->vf, 0);
  const int count = comments ? comments->comments : 0;
  // The result is not needed: unfitting loop points leave a usable whole-file loop and only a
  // warning.
  ogg_loop_from_comments(comments ? comments->user_comments : nullptr, count, music->total, &music->loop, warning,
                         warning_size);
  // Priming ends with a seek to 0, so this matches the decoder. Play begins at the file's start,
  // not the loop's, and anything before the loop is heard once.
  music->position = 0;
  music->failed = false;
  if (!prime_decoder(music)) {
    close_ogg_music(music);
    return fail_with_reason(error, error_size, "its sound cannot be decoded");
  }
  return true;
}

static void fill_silence(unsigned char* out, long bytes) {
  for (long i = 0; i + 1 < bytes; i += 2) {
    out[i] = OGG_SILENCE_LOW;
    out[i + 1] = OGG_SILENCE_HIGH;
  }
}

// Back to the loop's start; false when the file will not seek.
static bool rewind_to_loop(OggMusic* music) {
  // The position changes only after the seek has worked, so it keeps matching the decoder.
  if (ov_pcm_seek(&music->vf, music->loop.start) != 0) return false;
  music->position = music->loop.start;
  return true;
}

// Fills out with exactly the frames asked for, whatever happens. Once failed is set, later calls
// give silence until the file is opened again.
void decode_ogg_music(OggMusic* music, unsigned char* out, long frames) {
  const long frame_bytes = music->channels * 2;
  long done = 0;
  // Two passes in a row without a frame mean the data is broken.
  int idle = 0;
  while (done < frames && music->open && !music->failed) {
    if (music->position >= music->loop.end && !rewind_to_loop(music)) music->failed = true;
    if (music->failed) break;
    const int64_t until_loop = music->loop.end - music->position;
    // A read never crosses the loop's end. With a loop from 200 to 1000, position 900 and 4096
    // frames wanted, 100 frames come first, then four rounds of 800, then 796, ending at position
    // 996. One ov_read may return less than asked, so each stretch can take several passes.
    const long want = static_cast<long>(std::min<int64_t>(frames - done, until_loop));
    int section = 0;
    const long got = ov_read(&music->vf, reinterpret_cast<char*>(out + done * frame_bytes),
                             static_cast<int>(want * frame_bytes), 0, 2, 0, &section);
    if (got == OV_HOLE) continue;
    if (got < 0) {
      music->failed = true;
    } else if (got == 0) {
      // The file ended before the loop's end: its length was misreported.
      if (++idle > 1 || !rewind_to_loop(music)) music->failed = true;
    } else {
      idle = 0;
      done += got / frame_bytes;
      music->position += got / frame_bytes;
    }
  }
  if (done < frames) fill_silence(out + done * frame_bytes, (frames - done) * frame_bytes);
}

void close_ogg_music(OggMusic* music) {
  // The flag makes a second call harmless, and lets the failure paths of opening use this function
  // too.
  if (music->open) ov_clear(&music->vf);
  music->open = false;
  // Assigning a new vector gives the memory back, which clear() would keep reserved.
  music->data = std::vector<unsigned char>();
  music->read_pos = 0;
  music->failed = false;
}
