// Text in Allegro's monochrome fonts with exactly the pixels of textout_ex,
// drawing a glyph row of eight pixels at a time instead of testing a bit per
// pixel through the bitmap's line calls.
#pragma once

#include <allegro.h>

// Draws text as textout_ex(bmp, f, text, x, y, colour, bg) does. Plain
// ASCII in a monochrome font onto a memory bitmap with clipping on is drawn
// here; anything else goes to textout_ex.
void draw_text(BITMAP* bmp, const FONT* f, const char* text, int x, int y, int colour, int bg);
