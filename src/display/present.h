// Putting the composed 640 x 480 frame on the screen.
#pragma once

#include <allegro.h>

// The copy of the frame last shown by the centred double buffer on the
// screen, made at the screen's depth by the first frame presented after a
// graphics mode is set (the loading picture), and dropped before a mode
// change and at shutdown. With it a centred
// frame puts on the screen only the rows and columns that changed since the
// last one: the screen ends up holding exactly the same pixels, but a frame
// that barely moves (a standing game) costs Allegro's window driver little.
bool prepare_shown_frame(int depth);
void drop_shown_frame();

// Which half of the temporal stretch the last frame showed: 0 even, 1 odd.
extern signed char temporal_phase;
// temporal_phase back to 0 (the program start state).
void reset_presentation();

// Shows the frame in draw_buffer by the update mode (0 double buffering,
// 1 page flipping, 2 triple buffering); in the page modes draw_buffer then
// names the next page, which holds an older frame. Without a screen (tests,
// tools) nothing is shown but the pages still rotate.
void present_frame(int mode);
// Draws draw_buffer onto a screen of the given size by stretch_mode. The
// aspect and whole modes draw only inside the centred frame: the bars beside
// it keep whatever the screen holds (black, cleared when the mode was set).
void present_double_buffer(BITMAP* target, int target_w, int target_h);

struct FramePlace {
  int x;
  int y;
  int w;
  int h;
};
// Where the aspect and whole modes put the frame on a screen of the given
// size. Aspect: the largest size of the frame's shape that fits (sides
// truncated to whole pixels). Whole: the largest whole multiple of the frame
// that fits; a screen smaller than the frame gets the aspect size instead.
FramePlace frame_place(int mode, int target_w, int target_h);

// The colour depth that selects the drawing paths: the screen's, or without a
// screen (headless tools and tests) the current colour depth.
int screen_color_depth();
