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
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(mod.data(), 1, mod.size(), out) == mod.size();
  return std::fclose(out) == 0 && ok;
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
      write_ogg(dir + "bad_loop.ogg", 22050, 1, {{440, 1.0}}, {{"LOOPSTART", "99999"}}) && write_mod(dir + "tone.mod");
  if (!ok) {
    std::perror("make_music");
    return 1;
  }
  return 0;
}
