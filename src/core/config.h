// Settings read once at boot from the INI file; two are toggled by the menu.
#pragma once

constexpr const char* CONFIG_FILE_NAME = "pellixwin.ini";
constexpr int DATA_PATH_MAX = 511;  // characters; the path buffer holds 512 bytes

extern char data_path[DATA_PATH_MAX + 1];
// [engine] zone: the zone file to play, relative to the working folder;
// empty for the built-in zone. A longer path is refused, never cut.
constexpr int ZONE_PATH_MAX = 1023;
extern char zone_path[ZONE_PATH_MAX + 1];
extern bool zone_path_too_long;
// The command line's `--game NAME` plays the game of the data folder,
// datapath + "games/NAME/NAME.world", instead of the zone setting. A name
// is 1 to GAME_NAME_MAX letters, digits, '-' and '_' (no folders).
constexpr int GAME_NAME_MAX = 64;
bool valid_game_name(const char* name);
// Chooses the game (a valid name; empty: the zone setting) for the next
// read of the settings.
void choose_game(const char* name);
extern int screen_width;
extern int screen_height;
extern int stretch_mode;  // 0 centre, 1 resize, 2 temporal, 3 aspect, 4 whole
extern int color_depth;
extern const char* driver_setting;  // the whole word, never null
extern int gfx_card;
extern int update_mode;  // 0 double buffering, 1 page flipping, 2 triple buffering
extern int limit_fps;
extern int use_vsync;
// [sound] music_volume and effects_volume: percent of full volume, 0 to
// VOLUME_PERCENT_MAX (a value outside is brought inside; not a number is
// the default, 100).
constexpr int VOLUME_PERCENT_MAX = 100;
extern int music_volume;
extern int effects_volume;
// A volume setting brought into 0 .. VOLUME_PERCENT_MAX.
int clamp_volume(int percent);

constexpr int STRETCH_CENTER = 0;
constexpr int STRETCH_RESIZE = 1;
constexpr int STRETCH_TEMPORAL = 2;
// The frame scaled by the largest factor that keeps its shape, centred.
constexpr int STRETCH_ASPECT = 3;
// The frame scaled by the largest whole factor that fits, centred.
constexpr int STRETCH_WHOLE = 4;
constexpr int UPDATE_DBUFFER = 0;
constexpr int UPDATE_PAGEFLIP = 1;
constexpr int UPDATE_TBUFFER = 2;

// Restores every setting to its initial value (the program start state).
void reset_config();
// Reads CONFIG_FILE_NAME from the working directory; a missing file or key
// takes its default, an unknown word keeps the initial value.
void load_config();
// Reads the settings from the given file (load_config's work, for any path).
// A FIFO, device or folder is not waited on: it reads as an empty file.
// A regular file is the one save_settings writes back to.
void load_config_from(const char* path);
// What the settings file last read was when it was not a regular file ("a
// FIFO", "a folder", ...; its settings were the defaults), or null.
const char* config_file_refused();
// Why the settings file last read was not taken as settings text (larger
// than settings files are, or holding bytes never in UTF-8 text; its
// settings were the defaults), or null.
const char* config_file_not_settings();

// Writes the settings the game changes while it runs (the options menu's
// frame cap and vsync, ...) back into the file load_config_from read:
// only those keys change; comments, other keys and unknown keys stay.
// A file that cannot be written gives a warning in the log; play goes on.
// more (more_count values) adds the settings of higher layers (controls).
// Returns whether the file was written.
struct SettingValue;
bool save_settings(const SettingValue* more = nullptr, int more_count = 0);
// Alt+Enter's new mode, kept as the driver setting that opens it
// ("autofull" or "autowin") and asked to be saved, so that the next start
// opens fullscreen or in a window as the player left it.
void keep_screen_mode(bool fullscreen);
// Set when a saved setting changed (the options menu); the game loop saves
// after the frame and clears it.
extern bool settings_save_requested;
