// Boot and shutdown, the frame buffers and the 8-bit colour tables.
#pragma once

#include <allegro.h>

constexpr const char* ENGINE_NAME = "PellixEngine 0.0.4.16";
constexpr const char* ENGINE_BYLINE = "PellixEngine 0.0.4.16 by Tessamir";
constexpr int FRAME_W = 640;
constexpr int FRAME_H = 480;
// The screen sizes try_video_mode asks the driver for in double-buffer mode.
constexpr int SCREEN_SIDE_MIN = 1;
constexpr int SCREEN_SIDE_MAX = 32767;

extern BITMAP* draw_buffer;
extern BITMAP* video_page[3];
extern BITMAP* effect_buffer;
extern BITMAP* world_buffer;
extern RGB_MAP rgb_table;
extern COLOR_MAP trans_tables[16];

// The memory draw_buffer of double buffering: a 640 x 480 frame with a spare
// black row and column beyond it, which the temporal stretch reads on odd
// frames. Drawing is clipped to the frame. Null when memory runs out.
BITMAP* create_frame_buffer();

// Runs the whole boot sequence with its log: Allegro, settings, the video
// mode, keyboard and timers, buffers, core.dat and the colour tables, sound,
// display switching and ui.dat. Returns 1; every failure it cannot carry on
// from ends the process through fatal_error, so it never returns 0.
int boot_engine();
// Leaves the graphics mode and destroys the video pages, with its log.
void shutdown_engine();
// Sets the colour depth and asks the driver for the screen of the update
// mode (and, in double buffering, of the configured size). Returns 1 when
// the mode is set, 0 when the driver refuses it or the size is out of range
// (allegro_error then says why).
int try_video_mode(int depth);
// Asks the driver for a double-buffered screen of this size at the colour
// depth already set; a side outside SCREEN_SIDE_MIN .. SCREEN_SIDE_MAX is
// refused before the driver sees it. False with allegro_error saying why.
bool set_sized_gfx_mode(int card, int width, int height);
// Seeds the runtime's random generator (the one seeding, kept in
// random_seed so that a recording can replay it) and draws the tagline.
const char* pick_tagline();
extern unsigned random_seed;

// Builds rgb_table and trans_tables from the palette and installs them as
// Allegro's rgb_map and color_map (the 8-bit path of the boot).
void build_color_tables(const RGB* palette);
