// Music fixtures, synthesised and encoded here: Ogg Vorbis files written with
// libvorbisenc from generated sine tones, and a tiny ProTracker module whose
// one instrument is a sine cycle. usage: make_music OUT_DIR
//
//   intro_loop.ogg  44.1 kHz stereo: 0.5 s at 330 Hz, 0.5 s at 440 Hz, 0.5 s
//                   at 660 Hz; LOOPSTART/LOOPLENGTH repeat the 440 Hz part,
//                   so the 660 Hz tail is never heard when the loop holds
//   plain.ogg       22.05 kHz mono, 1 s at 440 Hz, no loop tags
//   bad_loop.ogg    as plain.ogg with a LOOPSTART past its end
//   tone.mod        one sine instrument played at period 428: about 518 Hz,
//                   a four-row pattern that repeats
//   silent.s3m      the smallest module of each other kind DUMB reads: one
//   silent.xm       order of an empty pattern, no instruments, starting at
//   silent.it       speed 6, tempo 125 (the header fields readers check)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encode/ogg_file.h"

struct Tone {
  double hz;
  double seconds;
};

// The tones one after the other, at half loudness, as the encoder takes them.
static bool write_ogg(const std::string& path, int rate, int channels, const std::vector<Tone>& tones,
                      const std::vector<OggTag>& tags) {
  std::vector<float> samples;
  long frame = 0;
  for (const Tone& tone : tones) {
    const long count = static_cast<long>(tone.seconds * rate);
    for (long i = 0; i < count; i++, frame++)
      samples.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * tone.hz * frame / rate)));
  }
  return write_ogg_file(path, rate, channels, samples, tags, 0.5f);
}

static bool write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

// ---- ProTracker module ----

constexpr int MOD_SAMPLES = 31;
constexpr int MOD_ROWS = 64;
constexpr int MOD_CHANNELS = 4;
constexpr int MOD_CYCLE = 16;  // bytes of one sine cycle
constexpr int MOD_PERIOD = 428;

static void put_be16(std::vector<unsigned char>* out, int value) {
  out->push_back(static_cast<unsigned char>(value >> 8));
  out->push_back(static_cast<unsigned char>(value & 0xFF));
}

static void put_cell(unsigned char* cell, int sample, int period, int effect, int param) {
  cell[0] = static_cast<unsigned char>((sample & 0xF0) | (period >> 8));
  cell[1] = static_cast<unsigned char>(period & 0xFF);
  cell[2] = static_cast<unsigned char>(((sample & 0x0F) << 4) | effect);
  cell[3] = static_cast<unsigned char>(param);
}

static bool write_mod(const std::string& path) {
  std::vector<unsigned char> mod(20, 0);
  std::memcpy(mod.data(), "pellix tone", 11);
  const int sample_bytes = MOD_CYCLE * 4;
  for (int s = 0; s < MOD_SAMPLES; s++) {
    mod.insert(mod.end(), 22, 0);
    const bool used = s == 0;
    put_be16(&mod, used ? sample_bytes / 2 : 0);  // length in words
    mod.push_back(0);                              // finetune
    mod.push_back(used ? 64 : 0);                  // volume
    put_be16(&mod, 0);                             // loop start
    put_be16(&mod, used ? sample_bytes / 2 : 1);   // loop length: the whole sample
  }
  mod.push_back(1);    // one position in the song
  mod.push_back(127);  // restart byte
  mod.insert(mod.end(), 128, 0);
  for (const char c : std::string("M.K.")) mod.push_back(static_cast<unsigned char>(c));
  std::vector<unsigned char> pattern(MOD_ROWS * MOD_CHANNELS * 4, 0);
  put_cell(&pattern[0], 1, MOD_PERIOD, 0, 0);
  // A pattern break on row 3: the song is four rows long and repeats.
  put_cell(&pattern[3 * MOD_CHANNELS * 4], 0, 0, 0xD, 0);
  mod.insert(mod.end(), pattern.begin(), pattern.end());
  for (int i = 0; i < sample_bytes; i++) {
    const double v = 100.0 * std::sin(2 * M_PI * i / MOD_CYCLE);
    mod.push_back(static_cast<unsigned char>(static_cast<signed char>(std::lround(v))));
  }
  return write_bytes(path, mod);
}

// ---- The other module kinds, silent ----

constexpr int SILENT_SPEED = 6;
constexpr int SILENT_TEMPO = 125;

static void put_le16(std::vector<unsigned char>* out, int v) {
  out->push_back(static_cast<unsigned char>(v & 0xFF));
  out->push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

static void put_le32(std::vector<unsigned char>* out, long v) {
  put_le16(out, static_cast<int>(v & 0xFFFF));
  put_le16(out, static_cast<int>((v >> 16) & 0xFFFF));
}

static void put_text(std::vector<unsigned char>* out, const char* text, size_t width) {
  const size_t n = std::strlen(text);
  for (size_t i = 0; i < width; i++) out->push_back(i < n ? static_cast<unsigned char>(text[i]) : 0);
}

// Scream Tracker 3: orders 0 and end, one pattern of 64 empty rows.
static bool write_s3m(const std::string& path) {
  std::vector<unsigned char> m;
  put_text(&m, "silent", 28);
  m.insert(m.end(), {0x1A, 16, 0, 0});
  for (int v : {2, 0, 1, 0, 0x1320, 2}) put_le16(&m, v);  // orders, instruments, patterns, flags, tracker, format
  put_text(&m, "SCRM", 4);
  m.insert(m.end(), {64, SILENT_SPEED, SILENT_TEMPO, 0x30, 0, 0});  // volumes, speed, tempo, master, click, pan
  m.insert(m.end(), 8, 0);
  put_le16(&m, 0);
  m.push_back(0);  // two channels on, the rest off
  m.push_back(8);
  m.insert(m.end(), 30, 255);
  m.insert(m.end(), {0, 255});  // the orders
  const size_t pattern_at = (m.size() + 2 + 15) / 16;
  put_le16(&m, static_cast<int>(pattern_at));
  m.resize(pattern_at * 16, 0);
  put_le16(&m, 64 + 2);
  m.insert(m.end(), 64, 0);  // each row ends at once
  return write_bytes(path, m);
}

// FastTracker 2: one order of a one-row pattern on two channels.
static bool write_xm(const std::string& path) {
  std::vector<unsigned char> m;
  put_text(&m, "Extended Module: ", 17);
  put_text(&m, "silent", 20);
  m.push_back(0x1A);
  put_text(&m, "make_music", 20);
  put_le16(&m, 0x0104);
  put_le32(&m, 276);
  // Song length, restart, channels, patterns, instruments, flags, speed, tempo.
  for (int v : {1, 0, 2, 1, 0, 1, SILENT_SPEED, SILENT_TEMPO}) put_le16(&m, v);
  m.insert(m.end(), 256, 0);  // the orders
  put_le32(&m, 9);            // the pattern: header length, packing, rows, packed size
  m.push_back(0);
  put_le16(&m, 1);
  put_le16(&m, 0);
  return write_bytes(path, m);
}

// Impulse Tracker: orders 0 and end, one pattern at offset 0 (64 empty rows).
static bool write_it(const std::string& path) {
  std::vector<unsigned char> m;
  put_text(&m, "IMPM", 4);
  put_text(&m, "silent", 26);
  // Highlight, orders, instruments, samples, patterns, tracker, format, flags, special.
  for (int v : {0x1004, 2, 0, 0, 1, 0x0214, 0x0214, 9, 0}) put_le16(&m, v);
  m.insert(m.end(), {128, 48, SILENT_SPEED, SILENT_TEMPO, 128, 0});  // volumes, speed, tempo, separation, depth
  put_le16(&m, 0);  // message: length, offset; reserved
  put_le32(&m, 0);
  put_le32(&m, 0);
  m.insert(m.end(), 2, 32);  // channel pans: two on, the rest off
  m.insert(m.end(), 62, 128 + 32);
  m.insert(m.end(), 64, 64);  // channel volumes
  m.insert(m.end(), {0, 255});
  put_le32(&m, 0);
  return write_bytes(path, m);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_music OUT_DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const bool ok =
      write_ogg(dir + "intro_loop.ogg", 44100, 2, {{330, 0.5}, {440, 0.5}, {660, 0.5}},
                {{"LOOPSTART", "22050"}, {"LOOPLENGTH", "22050"}}) &&
      write_ogg(dir + "plain.ogg", 22050, 1, {{440, 1.0}}, {}) &&
      write_ogg(dir + "bad_loop.ogg", 22050, 1, {{440, 1.0}}, {{"LOOPSTART", "99999"}}) && write_mod(dir + "tone.mod") &&
      write_s3m(dir + "silent.s3m") && write_xm(dir + "silent.xm") && write_it(dir + "silent.it");
  if (!ok) {
    std::perror("make_music");
    return 1;
  }
  return 0;
}
