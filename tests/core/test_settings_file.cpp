// Writing settings back: the line edits, the whole file through load and
// save, a file that cannot be written, and the atomic replacement.
#include <allegro.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/config.h"
#include "core/file_write.h"
#include "core/settings_file.h"
#include "log/log.h"
#include "support/test_support.h"

namespace {

std::string settings_text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put_settings_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SettingsText, ReplacesOnlyTheNamedKeysOfTheirSection) {
  const SettingValue limit = {"graphics", "limitfps", "no"};
  struct {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"replaced in place, comments and unknown keys kept",
       "# mine\n[graphics]\nwidth = 800 # wide\nlimitfps = yes\nshiny = 3\n",
       "# mine\n[graphics]\nwidth = 800 # wide\nlimitfps = no\nshiny = 3\n"},
      {"the same key in another section stays", "[engine]\nlimitfps = yes\n[graphics]\nlimitfps=yes\n",
       "[engine]\nlimitfps = yes\n[graphics]\nlimitfps = no\n"},
      {"names compare without case, as Allegro reads them", "[Graphics]\n  LimitFPS = yes\n",
       "[Graphics]\nlimitfps = no\n"},
      {"a missing key goes after the section's last key", "[graphics]\nwidth = 1\n\n# later\n[engine]\nx = 1\n",
       "[graphics]\nwidth = 1\nlimitfps = no\n\n# later\n[engine]\nx = 1\n"},
      {"a missing section is added at the end", "[engine]\ndatapath = data/", "[engine]\ndatapath = data/\n\n"
       "[graphics]\nlimitfps = no\n"},
      {"an empty file gets the section alone", "", "[graphics]\nlimitfps = no\n"},
      {"a commented-out key is not a key", "[graphics]\n# limitfps = yes\n", "[graphics]\nlimitfps = no\n# limitfps = yes\n"},
      {"every copy of a repeated key changes", "[graphics]\nlimitfps = yes\nlimitfps = maybe\n",
       "[graphics]\nlimitfps = no\nlimitfps = no\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set_setting_values(c.before, &limit, 1), c.after) << c.name;
  }
}

TEST(SettingsText, SeveralValuesIntoOneNewSection) {
  const SettingValue values[] = {{"controls", "jump", "SPACE"}, {"controls", "fire", "X"}};
  EXPECT_EQ(set_setting_values("[graphics]\nvsync = no\n", values, 2),
            "[graphics]\nvsync = no\n\n[controls]\njump = SPACE\nfire = X\n");
}

// The value Allegro's configuration reader gives for section and key in
// text, or "(none)".
std::string allegro_reads(const std::string& text, const char* section, const char* key) {
  push_config_state();
  set_config_data(text.data(), static_cast<int>(text.size()));
  const std::string value = get_config_string(section, key, "(none)");
  pop_config_state();
  return value;
}

// The editor takes lines, sections and keys as Allegro's reader does, so the
// value it writes is the one the next start reads, and it keeps each line's
// own break.
TEST(SettingsText, LinesSectionsAndKeysAreTheReadersOwn) {
  struct Case {
    const char* name;
    std::string before;
    SettingValue value;
    std::string after;
  } cases[] = {
      {"a key without '=' is a key", "[controls]\ndebug F3\n", {"controls", "debug", "D"}, "[controls]\ndebug = D\n"},
      {"a key ends at '#'", "[controls]\ndebug#old = F3\n", {"controls", "debug", "D"}, "[controls]\ndebug = D\n"},
      {"spaces inside the brackets open no section", "[ controls ]\njump = X\n", {"controls", "jump", "SPACE"},
       "[ controls ]\njump = X\n\n[controls]\njump = SPACE\n"},
      {"a header without ']' opens no section", "[controls\njump = X\n", {"controls", "jump", "SPACE"},
       "[controls\njump = X\n\n[controls]\njump = SPACE\n"},
      {"words after the header", "[graphics] # mine\nlimitfps = yes\n", {"graphics", "limitfps", "no"},
       "[graphics] # mine\nlimitfps = no\n"},
      {"CRLF breaks are kept and given to new lines", "[graphics]\r\nwidth = 1\r\nlimitfps = yes\r\n",
       {"graphics", "vsync", "no"}, "[graphics]\r\nwidth = 1\r\nlimitfps = yes\r\nvsync = no\r\n"},
      {"a lone CR ends a line", "[graphics]\rlimitfps = yes\rwidth = 1", {"graphics", "limitfps", "no"},
       "[graphics]\rlimitfps = no\rwidth = 1"},
      {"a new section after a lone CR", "x = 1\r", {"graphics", "limitfps", "no"},
       "x = 1\r\r[graphics]\rlimitfps = no\r"},
      {"the last line gains a break before a new line", "[graphics]\r\nwidth = 1", {"graphics", "vsync", "no"},
       "[graphics]\r\nwidth = 1\r\nvsync = no\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = set_setting_values(c.before, &c.value, 1);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(allegro_reads(after, c.value.section, c.value.key), c.value.value);
  }
}

class SettingsWriteBack : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    dir = make_temp_dir("settings");
    path = dir + "/pellixwin.ini";
  }
  void TearDown() override {
    std::remove(path.c_str());
    rmdir(dir.c_str());
    reset_config();
  }
  bool console_has(const std::string& text) {
    for (int i = 0; i < CONSOLE_LINES; i++) {
      if (std::string(console_lines[i]).find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string dir, path;
};

// What the options menu changes comes back on the next start; the rest of
// the file, comments and keys the engine does not know, is as it was.
TEST_F(SettingsWriteBack, RoundTripKeepsCommentsAndUnknownKeys) {
  const std::string original =
      "# My settings\n[engine]\ndatapath = data/\nfavourite = blue\n\n[graphics]\n# capped\nlimitfps = yes\n"
      "vsync = no\ndriver = autowin\n\n[mine]\nanything = at all\n";
  put_settings_text(path, original);
  load_config_from(path.c_str());
  ASSERT_EQ(limit_fps, 1);
  limit_fps = 0;
  use_vsync = 1;
  EXPECT_TRUE(save_settings());
  std::string expected = original;
  expected.replace(expected.find("limitfps = yes"), 14, "limitfps = no");
  expected.replace(expected.find("vsync = no"), 10, "vsync = yes");
  EXPECT_EQ(settings_text_of(path), expected);
  reset_config();
  load_config_from(path.c_str());
  EXPECT_EQ(limit_fps, 0);
  EXPECT_EQ(use_vsync, 1);
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(std::string(), [&] {  // no temporary file left beside it
    std::string left;
    std::string own = path + "." + std::to_string(getpid()) + ".new";
    if (access(own.c_str(), F_OK) == 0) left += own;
    return left;
  }());
}

// The volumes go back under [sound] once the file names one or the player
// moved one off its default; a file without them and volumes untouched
// stays without them (the round trip above).
TEST_F(SettingsWriteBack, VolumesAreWrittenOnceTheyMatter) {
  struct Case {
    const char* original;
    int music, effects;
    const char* expected;
  } cases[] = {
      {"[sound]\nmusic_volume = 40\n", 70, 100,
       "[sound]\nmusic_volume = 70\neffects_volume = 100\n\n[graphics]\nlimitfps = yes\nvsync = no\n"},
      {"[sound]\neffects_volume = 5\n", 100, 100,
       "[sound]\neffects_volume = 100\nmusic_volume = 100\n\n[graphics]\nlimitfps = yes\nvsync = no\n"},
      {"[graphics]\nlimitfps = yes\n", 100, 0,
       "[graphics]\nlimitfps = yes\nvsync = no\n\n[sound]\nmusic_volume = 100\neffects_volume = 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.original);
    put_settings_text(path, c.original);
    load_config_from(path.c_str());
    music_volume = c.music;
    effects_volume = c.effects;
    EXPECT_TRUE(save_settings());
    EXPECT_EQ(settings_text_of(path), c.expected);
    load_config_from(path.c_str());
    EXPECT_EQ(music_volume, c.music);
    EXPECT_EQ(effects_volume, c.effects);
  }
}

// Alt+Enter's mode goes back as the driver setting that opens it, so the
// next start is in the mode the player left; a game without a switch (a
// refused one included) leaves the driver word alone.
TEST_F(SettingsWriteBack, TheScreenModeIsWrittenAsTheDriverAfterASwitch) {
  const int NO_SWITCH = -1;
  struct Case {
    const char* original;
    int switched_to_fullscreen;
    const char* expected;
    int card;
  } cases[] = {
      {"[graphics]\ndriver = autowin\nlimitfps = yes\n", 1,
       "[graphics]\ndriver = autofull\nlimitfps = yes\nvsync = no\n", GFX_AUTODETECT_FULLSCREEN},
      {"[graphics]\n# fullscreen\ndriver = dxaccel\n", 0,
       "[graphics]\n# fullscreen\ndriver = autowin\nlimitfps = yes\nvsync = no\n", GFX_AUTODETECT_WINDOWED},
      {"[engine]\nzone = z\n", 1,
       "[engine]\nzone = z\n\n[graphics]\nlimitfps = yes\nvsync = no\ndriver = autofull\n",
       GFX_AUTODETECT_FULLSCREEN},
      {"[graphics]\ndriver = dxaccel\nlimitfps = yes\n", NO_SWITCH,
       "[graphics]\ndriver = dxaccel\nlimitfps = yes\nvsync = no\n", GFX_XWINDOWS_FULLSCREEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.original);
    put_settings_text(path, c.original);
    load_config_from(path.c_str());
    settings_save_requested = false;
    if (c.switched_to_fullscreen != NO_SWITCH) {
      keep_screen_mode(c.switched_to_fullscreen == 1);
      EXPECT_TRUE(settings_save_requested);
      EXPECT_EQ(gfx_card, c.card);
    }
    EXPECT_TRUE(save_settings());
    EXPECT_EQ(settings_text_of(path), c.expected);
    reset_config();
    load_config_from(path.c_str());
    EXPECT_EQ(gfx_card, c.card);
  }
}

// Allegro's reader takes a byte that starts a UTF-8 sequence together with
// the bytes after it, line break included: a value written on the next line
// would be read as part of the line before. Such a file is left as it was,
// and the log names it and the key.
TEST_F(SettingsWriteBack, AValueTheReaderWouldNotSeeLeavesTheFileAsItWas) {
  const struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"a Latin-1 comment before the key", "[graphics]\nwidth = 1\n# caf\xe9\nlimitfps = yes\n"},
      {"a cut sequence before the key", "[graphics]\nwidth = 1\n# \xf0\nlimitfps = yes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_settings_text(path, c.text);
    load_config_from(path.c_str());
    limit_fps = 0;
    EXPECT_FALSE(save_settings());
    EXPECT_EQ(settings_text_of(path), c.text);
    EXPECT_TRUE(console_has("WARNING: Settings not saved: " + path + " has lines the settings reader"));
    EXPECT_TRUE(console_has("[graphics] limitfps could not be written"));
  }
}

TEST_F(SettingsWriteBack, AReadOnlyFileStaysAndTheLogSaysSo) {
  const std::string original = "[graphics]\nlimitfps = yes\n";
  put_settings_text(path, original);
  chmod(path.c_str(), 0444);
  load_config_from(path.c_str());
  limit_fps = 0;
  settings_save_requested = true;
  EXPECT_FALSE(save_settings());
  EXPECT_FALSE(settings_save_requested);
  EXPECT_EQ(settings_text_of(path), original);
  EXPECT_TRUE(console_has("WARNING: Settings not saved: cannot write " + path));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  chmod(path.c_str(), 0644);
}

// The replacement keeps the old file's permission bits and leaves only the
// final file in the folder.
TEST_F(SettingsWriteBack, AtomicWriteKeepsTheModeAndLeavesNoTemporaryFile) {
  put_settings_text(path, "old");
  chmod(path.c_str(), 0600);
  char error[256];
  ASSERT_TRUE(write_file_atomically(path.c_str(), "new", 3, 0666, FILE_WRITE_REPLACE, error, sizeof error)) << error;
  EXPECT_EQ(settings_text_of(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string listing;
  FILE* ls = popen(("ls -A " + dir).c_str(), "r");
  char line[256];
  while (ls && fgets(line, sizeof line, ls)) listing += line;
  if (ls) pclose(ls);
  EXPECT_EQ(listing, "pellixwin.ini\n");
  EXPECT_FALSE(write_file_atomically((dir + "/no/such/folder/x").c_str(), "a", 1, 0666, FILE_WRITE_REPLACE, error, sizeof error));
  EXPECT_NE(std::string(error).find("cannot write"), std::string::npos);
}

}  // namespace
