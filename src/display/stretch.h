// Scaled copies of a picture through source row and column maps, with
// exactly the pixels of Allegro's stretch_blit.
#pragma once

#include <allegro.h>

// Copies the rectangle (sx, sy, sw, sh) of source onto the rectangle (dx, dy,
// dw, dh) of target, scaled as stretch_blit scales it (the target's clipping
// rectangle kept). Memory sources at 15, 16, 24 and 32 bits of the target's
// depth go through the maps (built once per size, nothing allocated); other
// cases, and source rectangles that leave the source, go to stretch_blit.
void stretch_frame(BITMAP* source, BITMAP* target, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);

// Whether enlargements may take the byte-shuffle kernel where the processor
// has one (the default); tests turn it off to check the kernels it stands
// in for.
void stretch_allow_shuffles(bool allow);
