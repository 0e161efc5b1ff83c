// The configuration table: files and the settings they give.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/config.h"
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

TEST(ConfigLimits, OverlongDataPathAndDriverWordAreCutWithoutOverrun) {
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
  EXPECT_EQ(std::string(driver_setting), long_driver.substr(0, sizeof driver_setting - 1));
  EXPECT_EQ(gfx_card, GFX_AUTODETECT);
}

}  // namespace
