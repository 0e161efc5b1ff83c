// The sample game's sound effects, played by its object types' scripts:
// 16-bit mono PCM WAV at 22050 Hz like the engine's own.
//   stomp  a falling thud 180 -> 70 Hz, 0.25 s (a beetle hit by a shot)
//   key    a rising arpeggio 784, 988, 1175 Hz, 0.36 s (the key picked up)
//   gate   a grinding 98 Hz buzz with strong partials, 0.6 s (the gate opens)
#include "game_media.h"

#include "../media.h"

bool write_stomp_sound(const std::string& path) {
  std::vector<double> wave = silence(0.25);
  add_tone(wave, 0, {180, 70, 0.25, 8, {1, 0.5, 0.2, 0}});
  return write_wav(path, wave);
}

bool write_key_sound(const std::string& path) {
  std::vector<double> wave = silence(0.36);
  const double notes[3] = {784, 988, 1175};
  for (int i = 0; i < 3; i++) add_tone(wave, i * 0.08, {notes[i], notes[i], 0.2, 10, {1, 0.2, 0, 0}});
  return write_wav(path, wave);
}

bool write_gate_sound(const std::string& path) {
  std::vector<double> wave = silence(0.6);
  add_tone(wave, 0, {98, 92, 0.6, 2, {1, 0.8, 0.6, 0.4}});
  return write_wav(path, wave);
}
