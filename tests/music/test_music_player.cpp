// The player's decisions as zones change: the same file goes on, another one
// fades out first, none fades out; the pause lowers the music; a bad file is
// one warning line naming it and silence. Headless there is no sound device,
// so these follow the player's state and the volume it gives the voice.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/config.h"
#include "log/log.h"
#include "music/music.h"
#include "support/test_support.h"

namespace {

std::string music_fixture(const char* name) { return std::string(PELLIX_MUSIC_DIR) + name; }

struct ChangeCase {
  const char* playing;
  const char* next;
  MusicChange change;
};

TEST(MusicChange, WhatPlaysAndWhatTheZoneNamesDecide) {
  const std::string a = music_fixture("plain.ogg");
  const std::string a_again = std::string(PELLIX_MUSIC_DIR) + "./../music/plain.ogg";
  const std::string b = music_fixture("tone.mod");
  const ChangeCase cases[] = {
      {nullptr, "", MUSIC_SILENT},
      {nullptr, a.c_str(), MUSIC_START},
      {a.c_str(), a.c_str(), MUSIC_KEEP},
      {a.c_str(), a_again.c_str(), MUSIC_KEEP},  // one file named two ways
      {a.c_str(), b.c_str(), MUSIC_FADE_TO},
      {b.c_str(), a.c_str(), MUSIC_FADE_TO},
      {a.c_str(), "", MUSIC_FADE_OUT},
      {"gone/x.ogg", "gone/./x.ogg", MUSIC_KEEP},  // missing files compare by name
      {"gone/x.ogg", "gone/y.ogg", MUSIC_FADE_TO},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.playing ? c.playing : "(none)") + " -> " + c.next);
    EXPECT_EQ(music_change_for(c.playing, c.next), c.change);
  }
}

TEST(MusicChange, FadeVolumeFallsEvenlyToSilence) {
  EXPECT_EQ(music_fade_volume(255, -10, 750), 255);
  EXPECT_EQ(music_fade_volume(255, 0, 750), 255);
  EXPECT_EQ(music_fade_volume(255, 375, 750), 127);
  EXPECT_EQ(music_fade_volume(200, 150, 750), 160);
  EXPECT_EQ(music_fade_volume(255, 749, 750), 0);
  EXPECT_EQ(music_fade_volume(255, 750, 750), 0);
  EXPECT_EQ(music_fade_volume(255, 100000, 750), 0);
}

class MusicPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    stop_music();
    music_volume = VOLUME_PERCENT_MAX;
    log_path = make_temp_dir("music_log") + "/log.txt";
    log_file = std::fopen(log_path.c_str(), "wt");
  }
  void TearDown() override {
    stop_music();
    music_volume = VOLUME_PERCENT_MAX;
    if (log_file) std::fclose(log_file);
    log_file = nullptr;
  }
  std::string log_text() {
    std::fflush(log_file);
    std::ifstream in(log_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string log_path;
};

TEST_F(MusicPlayer, TheSameFileGoesOnAndAnotherWaitsForTheFade) {
  const std::string a = music_fixture("intro_loop.ogg"), b = music_fixture("tone.mod");
  play_zone_music(a.c_str());
  ASSERT_NE(music_playing(), nullptr);
  EXPECT_EQ(music_playing(), a);
  pump_music_at(1000, false);
  EXPECT_EQ(music_output_volume(), MUSIC_VOLUME_MAX);

  // Through a door into a zone of the same music: nothing changes.
  play_zone_music(a.c_str());
  pump_music_at(2000, false);
  EXPECT_EQ(music_playing(), a);
  EXPECT_EQ(music_waiting(), nullptr);
  EXPECT_EQ(music_output_volume(), MUSIC_VOLUME_MAX);

  // Other music: the first fades out from the next pump on, then the next starts.
  play_zone_music(b.c_str());
  ASSERT_NE(music_waiting(), nullptr);
  EXPECT_EQ(music_waiting(), b);
  pump_music_at(3000, false);
  EXPECT_EQ(music_output_volume(), MUSIC_VOLUME_MAX);
  pump_music_at(3000 + MUSIC_FADE_MS / 2, false);
  EXPECT_EQ(music_output_volume(), MUSIC_VOLUME_MAX / 2);
  EXPECT_EQ(music_playing(), a);
  pump_music_at(3000 + MUSIC_FADE_MS - 1, false);
  EXPECT_EQ(music_playing(), a);
  pump_music_at(3000 + MUSIC_FADE_MS, false);
  EXPECT_EQ(music_playing(), b);
  EXPECT_EQ(music_waiting(), nullptr);
  EXPECT_EQ(music_output_volume(), MUSIC_VOLUME_MAX);
  EXPECT_EQ(log_text().find("WARNING"), std::string::npos) << log_text();
}

TEST_F(MusicPlayer, ComingBackDuringTheFadeKeepsTheMusicAndNoneFadesToSilence) {
  const std::string a = music_fixture("plain.ogg"), b = music_fixture("tone.mod");
  play_zone_music(a.c_str());
  play_zone_music(b.c_str());
  pump_music_at(0, false);
  pump_music_at(300, false);
  EXPECT_LT(music_output_volume(), MUSIC_VOLUME_MAX);
  // Back into the first zone before the fade ended: its music comes back.
  play_zone_music(a.c_str());
  EXPECT_EQ(music_waiting(), nullptr);
  pump_music_at(400, false);
  EXPECT_EQ(music_playing(), a);
  EXPECT_EQ(music_output_volume(), MUSIC_VOLUME_MAX);
  pump_music_at(5000, false);
  EXPECT_EQ(music_playing(), a);

  // A zone without music: fade to silence, then nothing plays.
  play_zone_music("");
  pump_music_at(6000, false);
  pump_music_at(6000 + MUSIC_FADE_MS, false);
  EXPECT_EQ(music_playing(), nullptr);
  EXPECT_EQ(music_waiting(), nullptr);
}

TEST_F(MusicPlayer, ThePauseLowersTheMusicAndTheVolumeSettingScalesIt) {
  play_zone_music(music_fixture("tone.mod").c_str());
  pump_music_at(0, true);
  EXPECT_EQ(music_output_volume(), MUSIC_VOLUME_MAX * MUSIC_PAUSED_PERCENT / 100);
  pump_music_at(10, false);
  EXPECT_EQ(music_output_volume(), MUSIC_VOLUME_MAX);
  struct Case {
    int percent;
    bool paused;
    int volume;
  };
  const Case cases[] = {
      {40, false, 102}, {40, true, 51}, {0, false, 0}, {1, false, 2}, {-4, false, 0}, {1000, false, 255},
  };
  int now = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    music_volume = c.percent;
    pump_music_at(now += 10, c.paused);
    EXPECT_EQ(music_output_volume(), c.volume);
  }
  // Half way through a fade at 40 %: half of 102.
  music_volume = 40;
  play_zone_music("");
  pump_music_at(1000, false);
  pump_music_at(1000 + MUSIC_FADE_MS / 2, false);
  EXPECT_EQ(music_output_volume(), 51);
}

TEST_F(MusicPlayer, ABadFileIsOneWarningNamingItAndSilence) {
  const std::string dir = make_temp_dir("music_player_bad");
  const std::string bad = dir + "/broken.ogg";
  std::ofstream(bad, std::ios::binary) << "not music at all";
  play_zone_music(bad.c_str());
  pump_music_at(0, false);
  EXPECT_EQ(music_playing(), nullptr);
  const std::string log = log_text();
  EXPECT_NE(log.find("\nWARNING: " + bad + ": it is not an Ogg Vorbis file; the zone plays without music."),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("WARNING", log.find("WARNING") + 1), std::string::npos) << "one line only: " << log;

  // Music that plays, then a zone naming a bad file: the music fades to silence.
  play_zone_music(music_fixture("plain.ogg").c_str());
  play_zone_music((dir + "/missing.xm").c_str());
  EXPECT_EQ(music_waiting(), nullptr);
  pump_music_at(100, false);
  pump_music_at(100 + MUSIC_FADE_MS, false);
  EXPECT_EQ(music_playing(), nullptr);
  EXPECT_NE(log_text().find("\nWARNING: " + dir + "/missing.xm: cannot read it"), std::string::npos) << log_text();
}

TEST_F(MusicPlayer, ALoopThatDoesNotFitIsWarnedAndTheMusicPlays) {
  play_zone_music(music_fixture("bad_loop.ogg").c_str());
  EXPECT_NE(music_playing(), nullptr);
  EXPECT_NE(log_text().find("bad_loop.ogg: the loop (LOOPSTART 99999, LOOPLENGTH none) does not fit"),
            std::string::npos)
      << log_text();
}

}  // namespace
