// The sound effects: short synthesised tones with smooth envelopes (no
// clicks), written as 16-bit mono PCM WAV files at 22050 Hz.
//
// Each has its own pitch so that they can be told apart by their spectrum:
//   hitch warning  196 Hz (G3), two pulses, 0.32 s
//   back           330 Hz (E4), 0.14 s
//   confirm        523 Hz (C5), 0.20 s
//   jump           rising chirp 620 -> 930 Hz, 0.20 s
//   cursor        1319 Hz (E6), 0.06 s
#include "media.h"

#include <cmath>
#include <cstdio>

constexpr double SOUND_PEAK = 0.55 * 32767;
constexpr double TWO_PI = 6.283185307179586;

// Linear fade-in and fade-out at both ends so that the wave starts and stops
// at silence.
static double edge_envelope(double t, double length) {
  const double attack = 0.005, release = 0.02;
  double e = 1.0;
  if (t < attack) e = t / attack;
  if (length - t < release) e *= (length - t) / release;
  return e < 0 ? 0 : e;
}

void add_tone(std::vector<double>& wave, double at, const ToneSpec& spec) {
  int first = static_cast<int>(at * SOUND_RATE);
  int count = static_cast<int>(spec.seconds * SOUND_RATE);
  double harmonic_sum = 0;
  for (double h : spec.harmonics) harmonic_sum += h;
  double phase = 0;
  for (int i = 0; i < count && first + i < static_cast<int>(wave.size()); i++) {
    double t = i / static_cast<double>(SOUND_RATE);
    double hz = spec.start_hz * std::pow(spec.end_hz / spec.start_hz, t / spec.seconds);
    double v = 0;
    for (int k = 0; k < 4; k++) v += spec.harmonics[k] * std::sin((k + 1) * phase);
    double envelope = edge_envelope(t, spec.seconds) * std::exp(-spec.decay_per_s * t);
    wave[first + i] += v / harmonic_sum * envelope;
    phase = std::fmod(phase + TWO_PI * hz / SOUND_RATE, TWO_PI);
  }
}

static void put_u16(FILE* f, unsigned v) {
  std::fputc(v & 0xFF, f);
  std::fputc((v >> 8) & 0xFF, f);
}

static void put_u32(FILE* f, unsigned long v) {
  put_u16(f, v & 0xFFFF);
  put_u16(f, (v >> 16) & 0xFFFF);
}

bool write_wav(const std::string& path, const std::vector<double>& wave) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "make_media: could not write %s\n", path.c_str());
    return false;
  }
  unsigned long data_bytes = wave.size() * 2;
  std::fputs("RIFF", f);
  put_u32(f, 36 + data_bytes);
  std::fputs("WAVEfmt ", f);
  put_u32(f, 16);
  put_u16(f, 1);  // PCM
  put_u16(f, 1);  // mono
  put_u32(f, SOUND_RATE);
  put_u32(f, SOUND_RATE * 2);
  put_u16(f, 2);
  put_u16(f, 16);
  std::fputs("data", f);
  put_u32(f, data_bytes);
  for (double v : wave) {
    long s = std::lround(v * SOUND_PEAK);
    if (s > 32767) s = 32767;
    if (s < -32768) s = -32768;
    put_u16(f, static_cast<unsigned>(s) & 0xFFFF);
  }
  bool ok = !std::ferror(f);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_media: could not write %s\n", path.c_str());
  return ok;
}

std::vector<double> silence(double seconds) {
  return std::vector<double>(static_cast<size_t>(seconds * SOUND_RATE), 0.0);
}

static bool write_single_tone(const std::string& path, const ToneSpec& spec) {
  std::vector<double> wave = silence(spec.seconds);
  add_tone(wave, 0, spec);
  return write_wav(path, wave);
}

bool write_hitch_sound(const std::string& path) {
  // A soft square-ish double beep: odd partials only.
  const ToneSpec pulse = {196, 196, 0.14, 3, {1, 0, 0.33, 0}};
  std::vector<double> wave = silence(0.32);
  add_tone(wave, 0, pulse);
  add_tone(wave, 0.17, pulse);
  return write_wav(path, wave);
}

bool write_back_sound(const std::string& path) {
  return write_single_tone(path, {330, 330, 0.14, 10, {1, 0.25, 0, 0}});
}

bool write_confirm_sound(const std::string& path) {
  return write_single_tone(path, {523.25, 523.25, 0.20, 9, {1, 0.3, 0.1, 0}});
}

bool write_cursor_sound(const std::string& path) {
  return write_single_tone(path, {1318.5, 1318.5, 0.06, 30, {1, 0, 0, 0}});
}

bool write_jump_sound(const std::string& path) {
  return write_single_tone(path, {620, 930, 0.20, 6, {1, 0.2, 0, 0}});
}
