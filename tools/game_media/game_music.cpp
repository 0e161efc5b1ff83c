// The sample game's music, composed here note by note:
//   meadow.ogg  the open-air theme (meadow, ridge, summit): 16 s at 120 beats a
//               minute in C major, a plucked lead over a bass and soft chords
//               (C, A minor, F, G), synthesised with the effects' tone writer
//               and encoded as Ogg Vorbis (22050 Hz mono); the whole file loops
//   cave.mod    the cave's theme: a four-channel ProTracker module in A minor,
//               two patterns of 64 rows at speed 8 (about 20 s), a sine bell
//               with its echo, a triangle bass and falling drips
#include "game_media.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../encode/ogg_file.h"
#include "../media.h"

namespace {

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// ---- The meadow theme ----

constexpr double MEADOW_BEAT_S = 0.5;
constexpr int MEADOW_BEATS = 32;

struct Note {
  double beat;    // when it starts
  double beats;   // how long it sounds
  int midi;
};

// Eighth notes of the lead, two bars a phrase, answered in the second half.
const Note MEADOW_LEAD[] = {
    {0, 0.5, 72}, {0.5, 0.5, 76}, {1, 1, 79}, {2, 0.5, 76}, {2.5, 0.5, 74}, {3, 1, 72},
    {4, 0.5, 69}, {4.5, 0.5, 72}, {5, 1, 76}, {6, 1, 74}, {7, 1, 72},
    {8, 0.5, 69}, {8.5, 0.5, 72}, {9, 1, 77}, {10, 0.5, 76}, {10.5, 0.5, 74}, {11, 1, 72},
    {12, 0.5, 74}, {12.5, 0.5, 76}, {13, 1, 79}, {14, 2, 74},
    {16, 0.5, 72}, {16.5, 0.5, 76}, {17, 1, 79}, {18, 0.5, 81}, {18.5, 0.5, 79}, {19, 1, 76},
    {20, 0.5, 76}, {20.5, 0.5, 77}, {21, 1, 76}, {22, 1, 72}, {23, 1, 69},
    {24, 0.5, 69}, {24.5, 0.5, 72}, {25, 1, 77}, {26, 0.5, 79}, {26.5, 0.5, 77}, {27, 1, 76},
    {28, 1, 74}, {29, 1, 71}, {30, 2, 72},
};
// Roots of the chords, a bar (four beats) each: C, A minor, F, G, twice.
const int MEADOW_ROOTS[8] = {48, 45, 41, 43, 48, 45, 41, 43};
const int MEADOW_CHORD_STEPS[3] = {0, 4, 7};  // major triad; minor for A below

void add_note(std::vector<double>& wave, double at_s, double seconds, int midi, double decay, double loudness,
              const double (&harmonics)[4]) {
  ToneSpec spec = {note_hz(midi), note_hz(midi), seconds, decay, {0, 0, 0, 0}};
  for (int k = 0; k < 4; k++) spec.harmonics[k] = harmonics[k];
  std::vector<double> tone = silence(seconds);
  add_tone(tone, 0, spec);
  const size_t first = static_cast<size_t>(at_s * SOUND_RATE);
  for (size_t i = 0; i < tone.size() && first + i < wave.size(); i++) wave[first + i] += tone[i] * loudness;
}

std::vector<float> meadow_theme() {
  std::vector<double> wave = silence(MEADOW_BEATS * MEADOW_BEAT_S);
  const double pluck[4] = {1, 0.5, 0.25, 0.1};
  const double round[4] = {1, 0.2, 0, 0};
  for (const Note& n : MEADOW_LEAD)
    add_note(wave, n.beat * MEADOW_BEAT_S, n.beats * MEADOW_BEAT_S, n.midi, 4, 0.45, pluck);
  for (int bar = 0; bar < 8; bar++) {
    const int root = MEADOW_ROOTS[bar];
    for (int beat = 0; beat < 4; beat += 2)
      add_note(wave, (bar * 4 + beat) * MEADOW_BEAT_S, 2 * MEADOW_BEAT_S, root - 12, 2, 0.5, round);
    for (int step : MEADOW_CHORD_STEPS) {
      const int third_minor = (root == 45 && step == 4) ? -1 : 0;
      add_note(wave, bar * 4 * MEADOW_BEAT_S, 4 * MEADOW_BEAT_S, root + 12 + step + third_minor, 0.8, 0.12, round);
    }
  }
  std::vector<float> samples(wave.size());
  for (size_t i = 0; i < wave.size(); i++) {
    const double v = wave[i] * 0.8;
    samples[i] = static_cast<float>(v > 0.98 ? 0.98 : v < -0.98 ? -0.98 : v);
  }
  return samples;
}

// ---- The cave theme: a ProTracker module ----

constexpr int MOD_ROWS = 64;
constexpr int MOD_CHANNELS = 4;
constexpr int MOD_PATTERNS = 2;
constexpr int MOD_CYCLE = 32;  // bytes of one cycle of a looped instrument
enum CaveInstrument { CAVE_BELL = 1, CAVE_BASS = 2, CAVE_DRIP = 3 };

struct ModSample {
  std::vector<signed char> data;
  bool looped;
  int volume;
};

// The period Amiga hardware plays a note at; note 0 is C-1 (period 856).
int mod_period(int note) { return static_cast<int>(std::lround(856.0 / std::pow(2.0, note / 12.0))); }

std::vector<ModSample> cave_samples() {
  std::vector<ModSample> samples(3);
  for (int i = 0; i < MOD_CYCLE; i++) {
    const double t = 2 * M_PI * i / MOD_CYCLE;
    samples[0].data.push_back(static_cast<signed char>(std::lround(90 * std::sin(t) + 25 * std::sin(3 * t))));
    const double tri = i < MOD_CYCLE / 2 ? -1 + 4.0 * i / MOD_CYCLE : 3 - 4.0 * i / MOD_CYCLE;
    samples[1].data.push_back(static_cast<signed char>(std::lround(110 * tri)));
  }
  samples[0].looped = samples[1].looped = true;
  samples[0].volume = 40;
  samples[1].volume = 52;
  // A drip: a short sine burst falling in pitch, dying away.
  double phase = 0;
  for (int i = 0; i < 2400; i++) {
    phase += 2 * M_PI * (0.12 - 0.08 * i / 2400.0);
    samples[2].data.push_back(static_cast<signed char>(std::lround(100 * std::exp(-i / 500.0) * std::sin(phase))));
  }
  samples[2].looped = false;
  samples[2].volume = 36;
  return samples;
}

void put_be16(std::vector<unsigned char>* out, int value) {
  out->push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
  out->push_back(static_cast<unsigned char>(value & 0xFF));
}

void put_cell(std::vector<unsigned char>* patterns, int pattern, int row, int channel, int sample, int period,
              int effect, int param) {
  unsigned char* cell = &(*patterns)[((pattern * MOD_ROWS + row) * MOD_CHANNELS + channel) * 4];
  cell[0] = static_cast<unsigned char>((sample & 0xF0) | (period >> 8));
  cell[1] = static_cast<unsigned char>(period & 0xFF);
  cell[2] = static_cast<unsigned char>(((sample & 0x0F) << 4) | effect);
  cell[3] = static_cast<unsigned char>(param);
}

// Notes counted from C-1; the bell's arpeggio over each bass note (A, F, G, E
// minor), one note every four rows, its echo two rows later and softer.
std::vector<unsigned char> cave_patterns() {
  std::vector<unsigned char> patterns(MOD_PATTERNS * MOD_ROWS * MOD_CHANNELS * 4, 0);
  static const int BASS[8] = {9, 5, 7, 4, 9, 5, 2, 4};
  static const int ARPEGGIO[4][4] = {{21, 24, 28, 24}, {17, 21, 24, 21}, {19, 23, 26, 23}, {16, 19, 23, 28}};
  for (int pattern = 0; pattern < MOD_PATTERNS; pattern++) {
    for (int row = 0; row < MOD_ROWS; row++) {
      const int part = pattern * 4 + row / 16;
      if (row % 16 == 0) put_cell(&patterns, pattern, row, 1, CAVE_BASS, mod_period(BASS[part]), 0, 0);
      const int chord = (part == 6 ? 2 : part % 4);
      if (row % 4 == 0) {
        const int note = ARPEGGIO[chord][(row / 4) % 4] + (pattern == 1 && row >= 32 ? 12 : 0);
        put_cell(&patterns, pattern, row, 0, CAVE_BELL, mod_period(note), 0xC, 40);
        if (row + 2 < MOD_ROWS) put_cell(&patterns, pattern, row + 2, 3, CAVE_BELL, mod_period(note), 0xC, 14);
      } else if (row % 4 == 1) {
        put_cell(&patterns, pattern, row, 0, 0, 0, 0xA, 0x04);  // the bell fades
      }
      if ((row * 7 + pattern * 3) % 23 == 5) put_cell(&patterns, pattern, row, 2, CAVE_DRIP, mod_period(24 + row % 5), 0, 0);
    }
  }
  put_cell(&patterns, 0, 0, 2, 0, 0, 0xF, 8);  // speed 8: a row lasts 0.16 s
  return patterns;
}

std::vector<unsigned char> cave_module() {
  const std::vector<ModSample> samples = cave_samples();
  std::vector<unsigned char> mod(20, 0);
  std::memcpy(mod.data(), "brook cave", 10);
  for (int s = 0; s < 31; s++) {
    static const char* const NAMES[3] = {"bell", "bass", "drip"};
    std::vector<unsigned char> name(22, 0);
    if (s < 3) std::memcpy(name.data(), NAMES[s], std::strlen(NAMES[s]));
    mod.insert(mod.end(), name.begin(), name.end());
    const ModSample* sample = s < 3 ? &samples[static_cast<size_t>(s)] : nullptr;
    const int words = sample ? static_cast<int>(sample->data.size() / 2) : 0;
    put_be16(&mod, words);
    mod.push_back(0);                               // finetune
    mod.push_back(sample ? sample->volume : 0);     // volume
    put_be16(&mod, 0);                              // loop start
    put_be16(&mod, sample && sample->looped ? words : 1);  // loop length (1: none)
  }
  mod.push_back(MOD_PATTERNS);  // positions in the song
  mod.push_back(127);
  std::vector<unsigned char> order(128, 0);
  for (int i = 0; i < MOD_PATTERNS; i++) order[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  mod.insert(mod.end(), order.begin(), order.end());
  for (char c : {'M', '.', 'K', '.'}) mod.push_back(static_cast<unsigned char>(c));
  const std::vector<unsigned char> patterns = cave_patterns();
  mod.insert(mod.end(), patterns.begin(), patterns.end());
  for (const ModSample& sample : samples)
    for (signed char v : sample.data) mod.push_back(static_cast<unsigned char>(v));
  return mod;
}

}  // namespace

bool write_meadow_music(const std::string& path) {
  const bool ok = write_ogg_file(path, SOUND_RATE, 1, meadow_theme(), {}, 0.3f);
  if (!ok) std::fprintf(stderr, "make_game_media: could not write %s\n", path.c_str());
  return ok;
}

bool write_cave_music(const std::string& path) {
  const std::vector<unsigned char> mod = cave_module();
  FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = out && std::fwrite(mod.data(), 1, mod.size(), out) == mod.size();
  if (out && std::fclose(out) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_game_media: could not write %s\n", path.c_str());
  return ok;
}
