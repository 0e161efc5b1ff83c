// Ogg Vorbis sounds of object types: the generated fixture (make_music's
// plain.ogg, one second of 440 Hz at 22.05 kHz mono) decoded whole, and
// broken files refused with one line naming the file while the zone plays.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "scripting/script_sounds.h"
#include "scripting/scripted_zone.h"
#include "scripting/scripting.h"

namespace {

const std::string PLAIN_OGG = std::string(PELLIX_MUSIC_DIR) + "plain.ogg";

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Upward crossings of the middle of unsigned 16-bit samples: one a cycle.
int rising_crossings(const SAMPLE* sample) {
  const uint16_t* data = static_cast<const uint16_t*>(sample->data);
  int n = 0;
  for (unsigned long i = 1; i < sample->len; i++) n += data[i - 1] < 0x8000 && data[i] >= 0x8000 ? 1 : 0;
  return n;
}

TEST(ScriptSounds, OggFixtureDecodesToItsLengthRateAndTone) {
  char problem[256] = "";
  SAMPLE* sample = load_ogg_sample(PLAIN_OGG.c_str(), problem, sizeof problem);
  ASSERT_NE(sample, nullptr) << problem;
  EXPECT_EQ(sample->bits, 16);
  EXPECT_EQ(sample->stereo, 0);
  EXPECT_EQ(sample->freq, 22050);
  EXPECT_EQ(sample->len, 22050u);
  // 440 cycles in the second, give or take the fade at either end.
  EXPECT_NEAR(rising_crossings(sample), 440, 4);
  // Unsigned and little-endian as Allegro plays them: a smooth wave round
  // 0x8000 (signed or swapped bytes would jump by most of the range), and
  // loud through most of the second.
  const uint16_t* data = static_cast<const uint16_t*>(sample->data);
  int loud = 0, largest_step = 0;
  for (unsigned long i = 1; i < sample->len; i++) {
    loud += data[i] > 0x8000 + 0x1000 ? 1 : 0;
    largest_step = std::max(largest_step, std::abs(static_cast<int>(data[i]) - static_cast<int>(data[i - 1])));
  }
  EXPECT_GT(loud, static_cast<int>(sample->len / 4));
  EXPECT_LT(largest_step, 0x2000);
  destroy_sample(sample);
}

// A type whose sound is broken is switched off with one line naming the
// file and why; the zone plays on.
TEST(ScriptSounds, BrokenOggIsRefusedNamingTheFile) {
  const std::string ogg = file_bytes(PLAIN_OGG);
  ASSERT_GT(ogg.size(), 200u);
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"text", "these are not the bytes of an Ogg file\n", "it holds no Ogg Vorbis stream"},
      {"cut inside the headers", ogg.substr(0, 120), "the sound cannot be played: it"},
      {"empty", "", "the sound cannot be played: it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedZone zone;
    zone.write_script("chime", "return { sounds = {'chime.ogg'}, tick = function(self) end }\n");
    std::ofstream(zone.folder + "/objects/chime.ogg", std::ios::binary) << c.bytes;
    zone.write_map(600, 300, typed_object(2, "chime", 500, 300) + typed_object(3, "patrol", 700, FLOOR_TOP_PX - 32));
    zone.load();
    zone.tick(3);
    const std::string log = zone.log_text();
    const std::string line = "Script error: " + zone.folder + "/objects/chime.ogg:0: the sound cannot be played: ";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
    EXPECT_NE(log.find("Object type 'chime' switched off."), std::string::npos) << log;
    EXPECT_EQ(find_scripted("chime"), nullptr);
    EXPECT_NE(find_scripted("patrol"), nullptr);
  }
}

// The same fixture as a type's sound loads with the zone and plays.
TEST(ScriptSounds, OggSoundOfATypeLoadsAndPlays) {
  ScriptedZone zone;
  zone.write_script("chime", "return { sounds = {'chime.ogg'}, tick = function(self) engine.sound('chime.ogg') end }\n");
  std::ofstream(zone.folder + "/objects/chime.ogg", std::ios::binary) << file_bytes(PLAIN_OGG);
  zone.write_map(600, 300, typed_object(2, "chime", 500, 300));
  zone.load();
  zone.tick(3);
  EXPECT_EQ(zone.log_text().find("Script error"), std::string::npos) << zone.log_text();
  EXPECT_NE(find_scripted("chime"), nullptr);
}

}  // namespace
