// The command line and the ways of running a recording: --record, --replay
// and --timedemo, beside the plain game of game.h. Also the F12 screenshot
// key of every played game.
#pragma once

// The program: parses the options and runs the game in the mode they ask
// for. Returns the exit status: 0 after a normal end, 2 for a bad command
// line; a desync of a replay exits with 3, a fatal error with 1.
int run_program(int argc, char** argv);

constexpr int EXIT_BAD_OPTIONS = 2;
constexpr int EXIT_REPLAY_DESYNC = 3;
constexpr const char* SCREENSHOT_FOLDER = "screenshots";

// Boots the engine for a game the player plays (live or recorded): the
// player's keys and buttons from the settings, and the pad if one is there.
// False when the boot failed.
bool boot_for_play();
// Once per pass of a played game: F12 newly down saves the frame on screen.
void screenshot_on_f12();
// Once per pass of a played game: Alt+Enter newly down swaps the window and
// fullscreen (display/screen_mode.h).
void switch_screen_on_alt_enter();
// The frame stage of a played game (live or recorded): the frame, the F12
// screenshot, Alt+Enter, the zone reload F5 asked for, and writing back the settings
// the options menu changed.
void render_played_frame();
// Before the loaded recording replays (load_zone follows): a recording of
// a game sets the zone setting it was made with, checks every file it lists
// against the file now there, and gives the progress the game started from.
// A missing or changed file ends the program through fatal_error, naming
// the first such file. Nothing happens for a recording of the built-in zone.
void prepare_replayed_game(const char* path);
// Writes the settings the game changes (the options and the controls) back
// to the settings file.
void save_game_settings();
// The rest stage of a game run by the clock: Allegro's rest.
void rest_between_passes(int ms);
