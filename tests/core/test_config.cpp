// The configuration table: files and the settings they give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/sound_effects.h"
#include "support/test_support.h"

namespace {

struct ConfigCase {
  const char* name;
  const char* contents;  // null: no file at all
  const char* data_path;
  int width, height, stretch, depth;
  const char* driver_word;
  int card, update, limit, vsync;
};

const ConfigCase CONFIG_CASES[] = {
    {"missing file", nullptr, "data/", 640, 480, 0, 0, "auto", GFX_AUTODETECT, 0, 1, 0},
    {"empty file", "", "data/", 640, 480, 0, 0, "auto", GFX_AUTODETECT, 0, 1, 0},
    {"every key",
     "[engine]\ndatapath = media/\n[graphics]\nwidth = 800\nheight = 600\nstretch = resize\ndepth = 32\n"
     "driver = autowin\nupdate = pageflip\nlimitfps = no\nvsync = yes\n",
     "media/", 800, 600, 1, 32, "autowin", GFX_AUTODETECT_WINDOWED, 1, 0, 1},
    {"temporal and tbuffer", "[graphics]\nstretch = temporal\nupdate = tbuffer\ndriver = autofull\n", "data/", 640,
     480, 2, 0, "autofull", GFX_AUTODETECT_FULLSCREEN, 2, 1, 0},
    {"aspect stretch", "[graphics]\nstretch = aspect\n", "data/", 640, 480, STRETCH_ASPECT, 0, "auto", GFX_AUTODETECT,
     0, 1, 0},
    {"whole stretch", "[graphics]\nstretch = whole\n", "data/", 640, 480, STRETCH_WHOLE, 0, "auto", GFX_AUTODETECT, 0,
     1, 0},
    {"capitalised driver word is not recognised", "[graphics]\ndriver = Autowin\n", "data/", 640, 480, 0, 0,
     "Autowin", GFX_AUTODETECT, 0, 1, 0},
    {"limitfps true gives an uncapped frame rate", "[graphics]\nlimitfps = true\n", "data/", 640, 480, 0, 0, "auto",
     GFX_AUTODETECT, 0, 0, 0},
    {"unknown words keep the initial values", "[graphics]\nstretch = wide\nupdate = quad\nvsync = maybe\n", "data/",
     640, 480, 0, 0, "auto", GFX_AUTODETECT, 0, 1, 0},
    {"keys in the wrong section are ignored", "[engine]\nwidth = 320\n[graphics]\ndatapath = elsewhere/\n", "data/",
     640, 480, 0, 0, "auto", GFX_AUTODETECT, 0, 1, 0},
    {"datapath without a separator is a plain prefix", "[engine]\ndatapath = media\n", "media", 640, 480, 0, 0,
     "auto", GFX_AUTODETECT, 0, 1, 0},
    {"windows driver words map onto X11 drivers", "[graphics]\ndriver = dxwin\n", "data/", 640, 480, 0, 0, "dxwin",
     GFX_XWINDOWS, 0, 1, 0},
    {"accelerated driver words map onto X11 fullscreen", "[graphics]\ndriver = dxaccel\n", "data/", 640, 480, 0, 0,
     "dxaccel", GFX_XWINDOWS_FULLSCREEN, 0, 1, 0},
    {"non-numeric width reads as zero", "[graphics]\nwidth = wide\n", "data/", 0, 480, 0, 0, "auto", GFX_AUTODETECT,
     0, 1, 0},
    {"garbage bytes", "\x01\xff\xfe[[[\n=\n==junk\n\x7f", "data/", 640, 480, 0, 0, "auto", GFX_AUTODETECT, 0, 1, 0},
    // Words compare case-sensitively: any other spelling is an unknown word.
    {"words in capitals are unknown words",
     "[graphics]\nstretch = RESIZE\ndriver = AUTOWIN\nupdate = PageFlip\nlimitfps = YES\nvsync = Yes\n", "data/",
     640, 480, 0, 0, "AUTOWIN", GFX_AUTODETECT, 0, 0, 0},
    {"lower-case limitfps no and vsync yes still count", "[graphics]\nlimitfps = no\nvsync = yes\nstretch = Center\n",
     "data/", 640, 480, 0, 0, "auto", GFX_AUTODETECT, 0, 0, 1},
    // Numbers are taken as written; the boot refuses sizes no screen can have.
    {"negative sizes and depth", "[graphics]\nwidth = -640\nheight = -480\ndepth = -16\n", "data/", -640, -480, 0,
     -16, "auto", GFX_AUTODETECT, 0, 1, 0},
    {"huge sizes and an odd depth", "[graphics]\nwidth = 100000\nheight = 40000\ndepth = 7\n", "data/", 100000, 40000,
     0, 7, "auto", GFX_AUTODETECT, 0, 1, 0},
    // Beyond the range of long the reading saturates; the low 32 bits of
    // LONG_MAX are all ones (-1), those of LONG_MIN all zeros.
    {"numbers beyond the integer range",
     "[graphics]\nwidth = 99999999999999999999\nheight = -99999999999999999999\n", "data/", -1, 0, 0, 0, "auto",
     GFX_AUTODETECT, 0, 1, 0},
    // Numbers follow C's prefixes: 0x is hexadecimal, a leading 0 octal.
    {"hexadecimal depth and octal width", "[graphics]\ndepth = 0x20\nwidth = 0640\n", "data/", 0640, 480, 0, 32,
     "auto", GFX_AUTODETECT, 0, 1, 0},
    {"non-numeric height and depth read as zero", "[graphics]\nheight = tall\ndepth = deep\n", "data/", 640, 0, 0, 0,
     "auto", GFX_AUTODETECT, 0, 1, 0},
    {"datapath with spaces inside keeps them, outer spaces go", "[engine]\ndatapath =   my data/  \n", "my data/", 640,
     480, 0, 0, "auto", GFX_AUTODETECT, 0, 1, 0},
    {"datapath with parent folders is used as written", "[engine]\ndatapath = ../up/../data/\n", "../up/../data/", 640,
     480, 0, 0, "auto", GFX_AUTODETECT, 0, 1, 0},
    {"quotes are part of the datapath", "[engine]\ndatapath = \"my data/\"\n", "\"my data/\"", 640, 480, 0, 0, "auto",
     GFX_AUTODETECT, 0, 1, 0},
    // An empty entry counts as missing: the default applies.
    {"empty values take the defaults", "[engine]\ndatapath =\n[graphics]\nwidth =\ndriver =\nlimitfps =\n", "data/",
     640, 480, 0, 0, "auto", GFX_AUTODETECT, 0, 1, 0},
};

class ConfigTable : public ::testing::TestWithParam<ConfigCase> {
 protected:
  void SetUp() override { reset_engine_state(); }
};

TEST_P(ConfigTable, GivesTheExpectedSettings) {
  const ConfigCase& c = GetParam();
  std::string dir = make_temp_dir("config");
  std::string path = dir + "/pellixwin.ini";
  if (c.contents) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(c.contents, f);
    std::fclose(f);
  }
  load_config_from(path.c_str());
  EXPECT_STREQ(data_path, c.data_path);
  EXPECT_EQ(screen_width, c.width);
  EXPECT_EQ(screen_height, c.height);
  EXPECT_EQ(stretch_mode, c.stretch);
  EXPECT_EQ(color_depth, c.depth);
  EXPECT_STREQ(driver_setting, c.driver_word);
  EXPECT_EQ(gfx_card, c.card);
  EXPECT_EQ(update_mode, c.update);
  EXPECT_EQ(limit_fps, c.limit);
  EXPECT_EQ(use_vsync, c.vsync);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigTable, ::testing::ValuesIn(CONFIG_CASES),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; p++) name += isalnum(*p) ? *p : '_';
                           return name;
                         });

// --game NAME names the game folder's world in the data folder, in place of
// the zone setting; a name that could leave games/ is refused.
TEST(ConfigGame, AChosenGameReplacesTheZoneSettingWithItsWorldInTheDataFolder) {
  reset_config();
  const std::string dir = make_temp_dir("config-game");
  const std::string path = dir + "/pellixwin.ini";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("[engine]\ndatapath = /opt/pellix/\nzone = zones/mine.tmx\n", f);
  std::fclose(f);
  load_config_from(path.c_str());
  EXPECT_STREQ(zone_path, "zones/mine.tmx");
  choose_game("brook");
  load_config_from(path.c_str());
  EXPECT_STREQ(zone_path, "/opt/pellix/games/brook/brook.world");
  EXPECT_FALSE(zone_path_too_long);
  reset_config();  // the program start state: no game chosen
  load_config_from(path.c_str());
  EXPECT_STREQ(zone_path, "zones/mine.tmx");
  const std::string longest(GAME_NAME_MAX, 'g');
  for (const char* name : {"brook", "my-game_2", "X", longest.c_str()}) EXPECT_TRUE(valid_game_name(name)) << name;
  const std::string too_long(GAME_NAME_MAX + 1, 'g');
  for (const char* name : {"", "..", "../brook", "a/b", "/brook", "my game", "brook.world", "b\\c", too_long.c_str()})
    EXPECT_FALSE(valid_game_name(name)) << name;
}

// [sound] volumes in percent: whole numbers brought into 0..100, anything
// else the default; and the effects' sample volume they scale (exact at 100).
TEST(SoundSettings, VolumesAreWholePercentsInRangeAndScaleTheEffects) {
  struct Case {
    const char* value;  // null: no key
    int percent;
  };
  const Case cases[] = {{nullptr, 100}, {"40", 40}, {"0", 0}, {"100", 100}, {"150", 100},
                        {"-3", 0},      {"loud", 100}, {"", 100}, {" 55 ", 55}, {"12abc", 100}};
  const std::string dir = make_temp_dir("sound_config");
  const std::string path = dir + "/pellixwin.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (c.value) std::fprintf(f, "[sound]\nmusic_volume = %s\neffects_volume = %s\n", c.value, c.value);
    std::fclose(f);
    load_config_from(path.c_str());
    EXPECT_EQ(music_volume, c.percent);
    EXPECT_EQ(effects_volume, c.percent);
  }
  struct Scale {
    int percent, volume, scaled;
  };
  const Scale scales[] = {{100, 255, 255}, {100, 64, 64}, {50, 255, 127}, {0, 255, 0}, {1, 255, 2}, {130, 255, 255}};
  for (const Scale& s : scales) {
    effects_volume = s.percent;
    EXPECT_EQ(scaled_effect_volume(s.volume), s.scaled) << s.percent << "% of " << s.volume;
  }
  reset_config();
}

// A settings file that is a FIFO or a folder gives the defaults at once; a
// read that still waits after 5 s fails the case (a writer coming and going
// then lets it end).
TEST(ConfigFiles, AFifoOrAFolderGivesTheDefaultsWithoutWaiting) {
  const std::string dir = make_temp_dir("config-kinds");
  const std::string fifo = dir + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder.ini").c_str(), 0700), 0);
  FILE* plain = std::fopen((dir + "/plain.ini").c_str(), "w");
  ASSERT_NE(plain, nullptr);
  std::fputs("[graphics]\nwidth = 800\n", plain);
  std::fclose(plain);
  const struct Case {
    std::string path;
    const char* refused_as;
    int width;
  } cases[] = {{fifo, "a FIFO", 640}, {dir + "/folder.ini", "a folder", 640}, {dir + "/plain.ini", nullptr, 800},
               {dir + "/missing.ini", nullptr, 640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    reset_config();
    std::future<void> read = std::async(std::launch::async, [&] { load_config_from(c.path.c_str()); });
    if (read.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << "reading the settings still waits after 5 s";
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
    read.get();
    EXPECT_EQ(screen_width, c.width);
    if (c.refused_as) {
      ASSERT_NE(config_file_refused(), nullptr);
      EXPECT_STREQ(config_file_refused(), c.refused_as);
    } else {
      EXPECT_EQ(config_file_refused(), nullptr);
    }
  }
  reset_config();
}

// Allegro's reader can hang for ever on bytes that UTF-8 never holds
// (0xFF followed by seven others here): such a file gives the defaults at
// once, says which byte, and is never written back. Text in UTF-8 is read
// as before.
TEST(ConfigFiles, BytesNeverInUtf8GiveTheDefaultsWithoutHanging) {
  const std::string dir = make_temp_dir("config-bytes");
  const struct Case {
    const char* name;
    std::string text;
    const char* reason;
    int width;
  } cases[] = {
      {"0xFF", "[graphics]\nwidth = 800\n# \xff\x9d\x9d\x9d\x9d\x9d\x9d\x9d\n",
       "byte 25 is 0xFF, which UTF-8 text never holds", 640},
      {"0xF8", "\xf8[graphics]\nwidth = 800\n", "byte 0 is 0xF8, which UTF-8 text never holds", 640},
      {"UTF-8", "# caf\xc3\xa9\n[graphics]\nwidth = 800\n", nullptr, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/pellixwin.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    // In a child first: a reader that hangs fails the case instead of the run.
    EXPECT_EXIT(
        {
          alarm(5);
          load_config_from(path.c_str());
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (HasFailure()) continue;
    reset_config();
    load_config_from(path.c_str());
    EXPECT_EQ(screen_width, c.width);
    if (c.reason) {
      ASSERT_NE(config_file_not_settings(), nullptr);
      EXPECT_STREQ(config_file_not_settings(), c.reason);
      limit_fps = 0;
      EXPECT_FALSE(save_settings());
      std::ifstream in(path, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
    } else {
      EXPECT_EQ(config_file_not_settings(), nullptr);
    }
  }
  reset_config();
}

TEST(ConfigLimits, OverlongDataPathIsCutWithoutOverrunAndTheDriverWordKeptWhole) {
  reset_engine_state();
  std::string dir = make_temp_dir("config");
  std::string path = dir + "/pellixwin.ini";
  std::string long_path(5000, 'p');
  std::string long_driver(300, 'd');
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "[engine]\ndatapath = %s\n[graphics]\ndriver = %s\n", long_path.c_str(), long_driver.c_str());
  std::fclose(f);
  load_config_from(path.c_str());
  EXPECT_EQ(std::string(data_path), long_path.substr(0, DATA_PATH_MAX));
  EXPECT_EQ(std::string(driver_setting), long_driver);
  EXPECT_EQ(gfx_card, GFX_AUTODETECT);
}

// What the boot makes of hostile settings: a path that cannot be used or a
// size no screen can have ends the boot with a message; spaces and parent
// folders in the data path work.
class HostileSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    set_color_depth(32);
    dir_ = make_temp_dir("settings");
    ASSERT_FALSE(dir_.empty());
  }
  void load(const std::string& contents) {
    std::string path = dir_ + "/pellixwin.ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(contents.c_str(), f);
    std::fclose(f);
    load_config_from(path.c_str());
  }
  std::string dir_;
};

TEST_F(HostileSettings, A600CharacterDataPathStopsTheBootWithAMessage) {
  load("[engine]\ndatapath = " + std::string(600, 'p') + "\n");
  ASSERT_EQ(std::strlen(data_path), static_cast<size_t>(DATA_PATH_MAX));
  // The cut path (511 characters) and "core.dat" make 519.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        open_datafile("core.dat");
      },
      ::testing::ExitedWithCode(1), "Fatal error: The data path is too long \\(519 characters; at most 511 fit\\)!");
}

TEST_F(HostileSettings, DataPathsWithSpacesAndParentFoldersOpenTheDatafiles) {
  std::string spaced = dir_ + "/my data";
  ASSERT_EQ(mkdir(spaced.c_str(), 0755), 0);
  for (const char* name : {"core.dat", "ui.dat"}) {
    ASSERT_EQ(symlink((test_data_dir() + name).c_str(), (spaced + "/" + name).c_str()), 0);
  }
  for (const std::string& written : {spaced + "/", "  " + spaced + "/  ", spaced + "/../my data/./"}) {
    SCOPED_TRACE(written);
    load("[engine]\ndatapath = " + written + "\n");
    DATAFILE* data = open_datafile("ui.dat");
    ASSERT_NE(data, nullptr);
    unload_datafile(data);
  }
}

struct ScreenSizeCase {
  int width, height, update;
  bool refused;
};

// Sides from 1 to 32767 pixels reach the driver (which headless has none of);
// others are refused before it, with the size in Allegro's error text.
const ScreenSizeCase SCREEN_SIZE_CASES[] = {
    {640, 480, UPDATE_DBUFFER, false},     {1, 1, UPDATE_DBUFFER, false},
    {32767, 32767, UPDATE_DBUFFER, false}, {-640, 480, UPDATE_DBUFFER, true},
    {640, -480, UPDATE_DBUFFER, true},     {0, 480, UPDATE_DBUFFER, true},
    {640, 0, UPDATE_DBUFFER, true},        {100000, 480, UPDATE_DBUFFER, true},
    {32768, 480, UPDATE_DBUFFER, true},    {640, 40000, UPDATE_DBUFFER, true},
    {-1, -1, UPDATE_DBUFFER, true},        {-640, 480, UPDATE_PAGEFLIP, false},
    {100000, 0, UPDATE_TBUFFER, false},
};

TEST(ScreenSizes, ImpossibleSizesNeverReachTheDriver) {
  for (const ScreenSizeCase& c : SCREEN_SIZE_CASES) {
    reset_engine_state();
    screen_width = c.width;
    screen_height = c.height;
    update_mode = c.update;
    allegro_error[0] = '\0';
    std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size + " in update mode " + std::to_string(c.update));
    EXPECT_EQ(try_video_mode(16), 0);
    std::string error = allegro_error;
    if (c.refused) {
      EXPECT_EQ(error, "Screen size " + size + " not supported (sides of 1 to 32767 pixels)");
    } else {
      EXPECT_EQ(error.find("Screen size"), std::string::npos);
    }
  }
  reset_engine_state();
}

}  // namespace
