// Screenshots: the frame last presented, saved as a PNG file under the first
// free number, never over an existing file.
#pragma once

#include <cstddef>

struct BITMAP;

constexpr int SCREENSHOT_NUMBERS = 10000;  // pellix-0000.png to pellix-9999.png

// The frame the screen shows now: draw_buffer in double buffering, the page
// shown last in the page modes.
BITMAP* frame_on_screen();
// Saves frame as FOLDER/pellix-NNNN.png with the first free NNNN, creating
// the folder when it is missing. Returns 1 and the file's path, or 0 and the
// reason.
int save_screenshot(BITMAP* frame, const char* folder, char* path, size_t path_size, char* error,
                    size_t error_size);
