// Translucent sprite drawing in fused passes: Allegro's trans, add and
// dissolve blenders computed a row at a time instead of through a blender
// call per pixel, with exactly the pixels of Allegro's draw_trans_sprite.
#pragma once

#include <allegro.h>

// Draws sprite onto bmp at (x, y) with the blender Allegro has set, as
// draw_trans_sprite does: the sprite's mask-colour pixels are skipped, the
// destination's clipping rectangle is kept, and a dissolve leaves Allegro's
// random generator where Allegro's own pass would. Memory bitmaps of one
// depth (15, 16, 24 or 32 bits) with a trans, add or dissolve blender go
// through the fused passes; anything else goes to draw_trans_sprite.
void blend_sprite(BITMAP* bmp, BITMAP* sprite, int x, int y);

// rectfill(bmp, 0, 0, sprite->w - 1, sprite->h - 1, colour) and then
// blend_sprite(bmp, sprite, 0, 0), with the same pixels; the fused passes lay
// each row's colour down just before blending it.
void blend_sprite_onto_fill(BITMAP* bmp, BITMAP* sprite, int colour);
// blit(sprite, bmp, 0, 0, 0, 0, sprite->w, sprite->h) and then
// blend_sprite(bmp, sprite, 0, 0), with the same pixels; the fused passes
// copy each row just before blending it.
void blend_sprite_onto_copy(BITMAP* bmp, BITMAP* sprite);

// The widest vectors the fused passes may use: pixels one at a time, SSE2
// (the x86-64 baseline), AVX2 or AVX-512 (each chosen when the processor has
// it; AVX-512 needs its byte-and-word instructions).
enum BlendVectors { BLEND_VECTORS_PLAIN, BLEND_VECTORS_SSE2, BLEND_VECTORS_AVX2, BLEND_VECTORS_AVX512 };
constexpr BlendVectors BLEND_VECTORS_WIDEST = BLEND_VECTORS_AVX512;

// Lets the passes use vectors up to widest (they start with the widest the
// processor runs) and returns the widest the processor runs, so that tests
// and benchmarks can hold every path to the same pixels.
BlendVectors cap_blend_vectors(BlendVectors widest);
// The widest vectors in use now; the masked quads take the same cap.
BlendVectors blend_vectors_in_use();
