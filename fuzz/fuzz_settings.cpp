// The settings file against any text: the boot's reader (the engine's
// settings and the [controls] bindings) must give settings in their ranges,
// and writing back the options the game changes must give a file that reads
// back as exactly those options, with every other line byte for byte as it
// was. The first 7 bytes choose the changes: frame cap and vsync, the two
// volumes, a screen-mode switch, and one action bound to another key and
// another pad button; the rest is the file.
#include <allegro.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/settings_file.h"
#include "fuzz_reader.h"
#include "input/bindings.h"

// The file each input is written to, read and saved back, removed at exit.
struct SettingsFile {
  std::string path;
  SettingsFile() {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path = std::string(folder) + "/pellix_fuzz_settings_" + std::to_string(getpid()) + ".ini";
  }
  ~SettingsFile() { std::remove(path.c_str()); }
};

static std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines as the settings reader takes them: "\r", "\n" or a pair of the two
// ends one; each line keeps its break.
static std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    size_t next = end + 1;
    if (next < text.size() && (text[next] == '\r' || text[next] == '\n') && text[next] != text[end]) next++;
    lines.push_back(text.substr(start, std::min(next, text.size()) - start));
    start = next;
  }
  return lines;
}

static bool fixed_or_unnamed(int scancode) {
  static const int FIXED[] = {KEY_ESC, KEY_ENTER, KEY_ENTER_PAD, KEY_F4, KEY_F5, KEY_F12, KEY_TILDE};
  for (int k : FIXED)
    if (k == scancode) return true;
  return !key_name(scancode);
}

static void check_ranges() {
  if (stretch_mode < STRETCH_CENTER || stretch_mode > STRETCH_WHOLE) abort();
  if (update_mode < UPDATE_DBUFFER || update_mode > UPDATE_TBUFFER) abort();
  if ((limit_fps != 0 && limit_fps != 1) || (use_vsync != 0 && use_vsync != 1)) abort();
  if (clamp_volume(music_volume) != music_volume || clamp_volume(effects_volume) != effects_volume) abort();
  if (!driver_setting || std::strlen(data_path) > DATA_PATH_MAX || std::strlen(zone_path) > ZONE_PATH_MAX) abort();
  for (int a = 0; a < ACTION_COUNT; a++) {
    if (action_buttons[a] != BUTTON_NONE && (action_buttons[a] < 0 || action_buttons[a] >= BUTTON_LIMIT)) abort();
    for (int b = 0; b < a; b++)
      if (action_buttons[a] != BUTTON_NONE && action_buttons[b] == action_buttons[a]) abort();
    if (action_keys[a] == 0) continue;
    if (fixed_or_unnamed(action_keys[a])) abort();
    for (int b = 0; b < a; b++)
      if (action_keys[b] == action_keys[a]) abort();
  }
}

// The settings the write-back changes, as the game holds them.
struct Options {
  int limit_fps, use_vsync, music_volume, effects_volume, gfx_card;
  int keys[ACTION_COUNT];
  int buttons[ACTION_COUNT];
};

static Options options_now() {
  Options o = {limit_fps, use_vsync, music_volume, effects_volume, gfx_card, {}, {}};
  std::memcpy(o.keys, action_keys, sizeof o.keys);
  std::memcpy(o.buttons, action_buttons, sizeof o.buttons);
  return o;
}

static void load(const std::string& path) {
  reset_config();
  load_config_from(path.c_str());
  load_bindings();
}

// The key a line sets for Allegro's reader: its first word, ending at a
// space, '=' or '#'.
static std::string key_of_line(const std::string& line) {
  const char* const SPACES = " \t\v\f\r\n";
  size_t begin = line.find_first_not_of(SPACES);
  if (begin == std::string::npos) return "";
  size_t end = line.find_first_of(" \t\v\f\r\n=#", begin);
  return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

static bool written_key(const std::string& key) {
  static const char* const OPTION_KEYS[] = {"limitfps", "vsync", "music_volume", "effects_volume", "driver"};
  for (const char* k : OPTION_KEYS)
    if (strcasecmp(key.c_str(), k) == 0) return true;
  for (const ActionInfo& action : ACTIONS)
    if (strcasecmp(key.c_str(), action.setting) == 0 || strcasecmp(key.c_str(), action.button_setting) == 0)
      return true;
  return false;
}

// Every line of the old text that names none of the written keys comes out
// unchanged and in order; the lines between them are written settings, the
// headers of their sections, blank lines, or old lines of those keys.
static void check_other_lines_kept(const std::string& before, const std::string& after) {
  const std::vector<std::string> old_lines = lines_of(before), new_lines = lines_of(after);
  size_t next = 0;
  for (const std::string& line : new_lines) {
    while (next < old_lines.size() && written_key(key_of_line(old_lines[next]))) next++;
    // The file's last line may gain the break a line after it needs.
    const bool last_without_break = next + 1 == old_lines.size() && before.back() != '\n' && before.back() != '\r';
    const std::string& old = next < old_lines.size() ? old_lines[next] : line;
    if (next < old_lines.size() &&
        (line == old || (last_without_break && line.compare(0, old.size(), old) == 0 &&
                         line.find_first_not_of("\r\n", old.size()) == std::string::npos))) {
      next++;
      continue;
    }
    const std::string text = line.substr(0, line.find_first_of("\r\n"));
    const bool header = text == "[graphics]" || text == "[sound]" || text == "[controls]";
    if (!text.empty() && !header && !written_key(key_of_line(line))) {
      std::fprintf(stderr, "a line changed or added: '%s'\n", line.c_str());
      abort();
    }
  }
  while (next < old_lines.size() && written_key(key_of_line(old_lines[next]))) next++;
  if (next != old_lines.size()) {
    std::fprintf(stderr, "a line lost: '%s'\n", old_lines[next].c_str());
    abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Allegro reads configuration files only once it is installed.
  static const bool installed = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
  if (!installed) abort();
  static const SettingsFile file;
  const std::string& path = file.path;
  Reader in{data, size};
  const uint8_t flags = in.byte(), music = in.byte(), effects = in.byte(), mode = in.byte();
  const uint8_t action = in.byte(), scancode = in.byte(), button = in.byte();
  const std::string text(reinterpret_cast<const char*>(in.data), in.size);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

  load(path);
  check_ranges();
  limit_fps = flags & 1;
  use_vsync = (flags >> 1) & 1;
  music_volume = music % (VOLUME_PERCENT_MAX + 1);
  effects_volume = effects % (VOLUME_PERCENT_MAX + 1);
  if (mode % 3) keep_screen_mode(mode % 3 == 1);
  bind_action(action % ACTION_COUNT, scancode % KEY_MAX, nullptr);
  bind_button(action % ACTION_COUNT, button % BUTTON_LIMIT, nullptr);
  const Options wanted = options_now();

  SettingValue controls[BINDING_SETTINGS_MAX];
  if (!save_settings(controls, binding_setting_values(controls))) {
    // A file the editor cannot change safely stays as it was.
    if (text_of(path) != text) abort();
    return 0;
  }
  load(path);
  const Options got = options_now();
  if (std::memcmp(&wanted, &got, sizeof wanted) != 0) {
    std::fprintf(stderr, "written: fps %d vsync %d music %d effects %d card %d\nread:    fps %d vsync %d music %d "
                 "effects %d card %d\n%s\n", wanted.limit_fps, wanted.use_vsync, wanted.music_volume,
                 wanted.effects_volume, wanted.gfx_card, got.limit_fps, got.use_vsync, got.music_volume,
                 got.effects_volume, got.gfx_card, text_of(path).c_str());
    for (int a = 0; a < ACTION_COUNT; a++) {
      if (wanted.keys[a] != got.keys[a])
        std::fprintf(stderr, "%s: %d read as %d\n", ACTIONS[a].setting, wanted.keys[a], got.keys[a]);
      if (wanted.buttons[a] != got.buttons[a])
        std::fprintf(stderr, "%s: %d read as %d\n", ACTIONS[a].button_setting, wanted.buttons[a], got.buttons[a]);
    }
    abort();
  }
  if (getenv("PELLIX_FUZZ_SHOW")) std::ofstream(getenv("PELLIX_FUZZ_SHOW"), std::ios::binary) << text_of(path);
  check_other_lines_kept(text, text_of(path));
  return 0;
}
