// Putting the composed 640 x 480 frame on the screen.
#pragma once

#include <allegro.h>

// Which half of the temporal stretch the last frame showed: 0 even, 1 odd.
extern signed char temporal_phase;
// temporal_phase back to 0 (the program start state).
void reset_presentation();

// Shows the frame in draw_buffer by the update mode (0 double buffering,
// 1 page flipping, 2 triple buffering); in the page modes draw_buffer then
// names the next page, which holds an older frame. Without a screen (tests,
// tools) nothing is shown but the pages still rotate.
void present_frame(int mode);
// Draws draw_buffer onto a screen of the given size by stretch_mode.
void present_double_buffer(BITMAP* target, int target_w, int target_h);

// The colour depth that selects the drawing paths: the screen's, or without a
// screen (headless tools and tests) the current colour depth.
int screen_color_depth();
