// Shared fixtures of the unit tests: headless Allegro and the real datafiles.
#pragma once

#include <allegro.h>

#include <string>

// Loads the five generated datafiles into the engine's handles, converted to
// the given colour depth (8 also selects the core palette and builds the
// colour tables). Reloads only when the depth changes.
void use_test_media(int depth);

// Clears engine state that tests touch: objects, tiles, map, console, camera,
// counters, settings, controls and menus back to their start values.
void reset_engine_state();

// The folder holding the generated datafiles, with a trailing slash.
std::string test_data_dir();

// A fresh empty folder under the system's temporary folder.
std::string make_temp_dir(const char* tag);

// RGB of a pixel as (r << 16) | (g << 8) | b, whatever the bitmap's depth.
int pixel_rgb(BITMAP* bmp, int x, int y);
// Bytes of pixel data that differ between two memory bitmaps of one size and
// depth (an exact comparison, padding bits of 24-bit pixels included).
int differing_bytes(BITMAP* a, BITMAP* b);
int rgb_of(int r, int g, int b);

// Sends the log (standard output) to standard error, which death tests read.
void log_to_stderr();

// A millisecond clock that only moves when a test advances it: install it
// with install_test_clock (after reset_engine_state), move it with
// advance_test_clock; the phase timings then read exact values.
void install_test_clock();
void advance_test_clock(int ms);
