// The engine's settings, read once at boot from pellixwin.ini.
#include "core/config.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <string>

#include "core/settings_file.h"
#include "log/log.h"

#include "core/regular_file.h"

char data_path[DATA_PATH_MAX + 1];
char zone_path[ZONE_PATH_MAX + 1];
bool zone_path_too_long = false;
int screen_width = 640;
int screen_height = 480;
int stretch_mode = STRETCH_CENTER;
int color_depth = 0;
// The driver word exactly as written, however long (the boot log shows it);
// copied once per configuration load, never during play.
const char* driver_setting = "auto";
static char* driver_word_copy = nullptr;
int gfx_card = GFX_AUTODETECT;
int update_mode = UPDATE_DBUFFER;
int limit_fps = 0;
int use_vsync = 0;
int music_volume = VOLUME_PERCENT_MAX;
int effects_volume = VOLUME_PERCENT_MAX;
bool settings_save_requested = false;
// Set once Alt+Enter changed the mode: the driver setting is then written back.
static bool screen_mode_switched = false;
// The settings file read at boot, the one written back.
static char settings_path[PATH_MAX] = "";

struct ConfigWord {
  const char* word;
  int value;
};

static const ConfigWord STRETCH_WORDS[] = {
    {"center", STRETCH_CENTER}, {"resize", STRETCH_RESIZE}, {"temporal", STRETCH_TEMPORAL},
    {"aspect", STRETCH_ASPECT}, {"whole", STRETCH_WHOLE},   {nullptr, 0}};

// The driver words name Windows drivers; on X11 the accelerated and
// fullscreen ones map to Allegro's X11 fullscreen driver and the windowed
// ones to the X11 window.
static const ConfigWord DRIVER_WORDS[] = {
    {"autofull", GFX_AUTODETECT_FULLSCREEN}, {"autowin", GFX_AUTODETECT_WINDOWED},
    {"dxaccel", GFX_XWINDOWS_FULLSCREEN},    {"dxsoft", GFX_XWINDOWS_FULLSCREEN},
    {"dxsafe", GFX_XWINDOWS_FULLSCREEN},     {"dxwin", GFX_XWINDOWS},
    {"dxover", GFX_XWINDOWS},                {"gdiwin", GFX_XWINDOWS},
    {nullptr, 0}};

static const ConfigWord UPDATE_WORDS[] = {
    {"dbuffer", UPDATE_DBUFFER}, {"pageflip", UPDATE_PAGEFLIP}, {"tbuffer", UPDATE_TBUFFER}, {nullptr, 0}};

static const ConfigWord LIMITFPS_WORDS[] = {{"yes", 1}, {"no", 0}, {nullptr, 0}};
static const ConfigWord VSYNC_WORDS[] = {{"no", 0}, {"yes", 1}, {nullptr, 0}};

// Sets target from the first word equal to text; an unknown word leaves it.
static void map_word(const char* text, const ConfigWord* words, int* target) {
  for (const ConfigWord* w = words; w->word; w++) {
    if (std::strcmp(text, w->word) == 0) {
      *target = w->value;
      return;
    }
  }
}

// Copies a setting's text; a text too long for the buffer is cut. A cut data
// path still fills the buffer, so opening a datafile refuses it as too long.
static void copy_setting(char* dest, size_t size, const char* text) {
  std::snprintf(dest, size, "%s", text ? text : "");
}

static void keep_driver_word(const char* word) {
  size_t size = std::strlen(word) + 1;
  char* copy = static_cast<char*>(std::realloc(driver_word_copy, size));
  if (!copy) {
    driver_setting = "auto";
    return;
  }
  std::memcpy(copy, word, size);
  driver_word_copy = copy;
  driver_setting = driver_word_copy;
}

// A cut path would name another file, so a path too long is kept out and
// flagged for the zone loader to refuse.
static void keep_zone_path(const char* text) {
  const char* path = text ? text : "";
  zone_path_too_long = std::strlen(path) > static_cast<size_t>(ZONE_PATH_MAX);
  copy_setting(zone_path, sizeof zone_path, zone_path_too_long ? "" : path);
}

static char chosen_game[GAME_NAME_MAX + 1];

bool valid_game_name(const char* name) {
  const size_t length = std::strlen(name);
  if (length == 0 || length > static_cast<size_t>(GAME_NAME_MAX)) return false;
  for (const char* c = name; *c; c++) {
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    const bool digit = *c >= '0' && *c <= '9';
    if (!letter && !digit && *c != '-' && *c != '_') return false;
  }
  return true;
}

void choose_game(const char* name) { copy_setting(chosen_game, sizeof chosen_game, name); }

// The chosen game's world file in the data folder, in place of the zone
// setting (a path too long is refused like the setting's).
static void keep_chosen_game_path() {
  char path[DATA_PATH_MAX + 2 * GAME_NAME_MAX + 16];
  std::snprintf(path, sizeof path, "%sgames/%s/%s.world", data_path, chosen_game, chosen_game);
  keep_zone_path(path);
}

void reset_config() {
  chosen_game[0] = '\0';
  data_path[0] = '\0';
  zone_path[0] = '\0';
  zone_path_too_long = false;
  screen_width = 640;
  screen_height = 480;
  stretch_mode = STRETCH_CENTER;
  color_depth = 0;
  keep_driver_word("auto");
  gfx_card = GFX_AUTODETECT;
  update_mode = UPDATE_DBUFFER;
  limit_fps = 0;
  use_vsync = 0;
  music_volume = VOLUME_PERCENT_MAX;
  effects_volume = VOLUME_PERCENT_MAX;
  settings_save_requested = false;
  screen_mode_switched = false;
  settings_path[0] = '\0';
}

int clamp_volume(int percent) {
  return percent < 0 ? 0 : percent > VOLUME_PERCENT_MAX ? VOLUME_PERCENT_MAX : percent;
}

static const char* config_refused_as = nullptr;
static char config_not_settings_reason[128];

const char* config_file_refused() { return config_refused_as; }
const char* config_file_not_settings() { return config_not_settings_reason[0] ? config_not_settings_reason : nullptr; }

// Allegro's reader would wait for ever on a FIFO, and can hang on bytes that
// are never UTF-8: the file is read here and its checked text handed over.
// A file that is not a regular file, or not settings text, is read as an
// empty one (every setting its default). Returns whether the file may be
// written back.
static bool use_config_file(const char* path) {
  config_refused_as = nullptr;
  config_not_settings_reason[0] = '\0';
  const char* not_regular;
  std::string text;
  if (!is_readable_regular_file(path, &not_regular) && not_regular) {
    config_refused_as = not_regular;
  } else if (!read_settings_text(path, &text, config_not_settings_reason, sizeof config_not_settings_reason)) {
    text.clear();
  }
  set_config_data(text.data(), static_cast<int>(text.size()));
  return !config_refused_as && !config_not_settings_reason[0];
}

// Whether the settings file names a volume: then both are written back,
// else only once one of them is off its default, so that a file without
// them does not gain them when another option changes.
static bool volumes_in_file = false;

// A [sound] volume in percent: a whole number brought into range, or the
// default for anything else (Allegro's own reader would make "loud" 0).
static int volume_setting(const char* key) {
  const char* text = get_config_string("sound", key, nullptr);
  if (!text) return VOLUME_PERCENT_MAX;
  volumes_in_file = true;
  char* end;
  const long value = std::strtol(text, &end, 10);
  while (*end == ' ' || *end == '\t') end++;
  if (end == text || *end) return VOLUME_PERCENT_MAX;
  return value < 0 ? 0 : value > VOLUME_PERCENT_MAX ? VOLUME_PERCENT_MAX : static_cast<int>(value);
}

void load_config_from(const char* path) {
  // A settings file refused is never written back either: it stays as the
  // player has it.
  const bool usable = use_config_file(path);
  std::snprintf(settings_path, sizeof settings_path, "%s", usable ? path : "");
  const char* datapath = get_config_string("engine", "datapath", "data/");
  copy_setting(data_path, sizeof data_path, datapath);
  keep_zone_path(get_config_string("engine", "zone", ""));
  if (chosen_game[0]) keep_chosen_game_path();
  screen_width = get_config_int("graphics", "width", 640);
  screen_height = get_config_int("graphics", "height", 480);
  const char* stretch = get_config_string("graphics", "stretch", "center");
  color_depth = get_config_int("graphics", "depth", 0);
  const char* driver = get_config_string("graphics", "driver", "auto");
  keep_driver_word(driver);
  const char* update = get_config_string("graphics", "update", "dbuffer");
  const char* limitfps = get_config_string("graphics", "limitfps", "yes");
  const char* vsync = get_config_string("graphics", "vsync", "no");

  map_word(stretch, STRETCH_WORDS, &stretch_mode);
  map_word(driver, DRIVER_WORDS, &gfx_card);
  map_word(update, UPDATE_WORDS, &update_mode);
  map_word(limitfps, LIMITFPS_WORDS, &limit_fps);
  map_word(vsync, VSYNC_WORDS, &use_vsync);
  screen_mode_switched = false;
  volumes_in_file = false;
  music_volume = volume_setting("music_volume");
  effects_volume = volume_setting("effects_volume");
}

void load_config() { load_config_from(CONFIG_FILE_NAME); }

// The driver words are literals here, so a switch allocates nothing; the
// copy of the word read at boot stays for the next load to reuse.
void keep_screen_mode(bool fullscreen) {
  driver_setting = fullscreen ? "autofull" : "autowin";
  map_word(driver_setting, DRIVER_WORDS, &gfx_card);
  screen_mode_switched = true;
  settings_save_requested = true;
}

static const char* yes_no(int value) { return value ? "yes" : "no"; }

constexpr int SETTINGS_SAVED_MAX = 64;

bool save_settings(const SettingValue* more, int more_count) {
  settings_save_requested = false;
  if (!settings_path[0]) return false;
  SettingValue values[SETTINGS_SAVED_MAX] = {
      {"graphics", "limitfps", yes_no(limit_fps)},
      {"graphics", "vsync", yes_no(use_vsync)},
  };
  int count = 2;
  char music[16], effects[16];
  if (volumes_in_file || music_volume != VOLUME_PERCENT_MAX || effects_volume != VOLUME_PERCENT_MAX) {
    std::snprintf(music, sizeof music, "%d", music_volume);
    std::snprintf(effects, sizeof effects, "%d", effects_volume);
    values[count++] = {"sound", "music_volume", music};
    values[count++] = {"sound", "effects_volume", effects};
  }
  if (screen_mode_switched) values[count++] = {"graphics", "driver", driver_setting};
  for (int i = 0; i < more_count && count < SETTINGS_SAVED_MAX; i++) values[count++] = more[i];
  char error[PATH_MAX + 128];
  // Success stays quiet: the log of a game whose player changes options reads as it always has.
  if (write_setting_values(settings_path, values, count, error, sizeof error)) return true;
  log_message("\nWARNING: Settings not saved: %s", error);
  return false;
}
