// Masked, affine-textured quads (lit or plain) drawn with exactly the pixels
// of Allegro's quad3d, without its scanline filler's blender call per pixel.
#pragma once

#include <allegro.h>

// Draws the quad (v1, v2, v3, v4) as quad3d(bmp, type, texture, ...) does.
// POLYTYPE_ATEX_MASK and POLYTYPE_ATEX_MASK_LIT (with the trans blender set)
// onto a memory bitmap of 15, 16, 24 or 32 bits, from a memory texture of
// the same depth whose sides are powers of two, are scanned here; anything
// else goes to quad3d.
void draw_masked_quad(BITMAP* bmp, int type, BITMAP* texture, V3D* v1, V3D* v2, V3D* v3, V3D* v4);
