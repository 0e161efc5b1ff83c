// Drawing: the world, water and blend effects, objects, the whole frame, the
// debug overlay and the zone transition.
#pragma once

#include <cstdint>

#include "core/fixmath.h"

struct BITMAP;

constexpr int EFFECT_NONE = 0;
constexpr int EFFECT_DISSOLVE_TRAIL = 1;
constexpr int EFFECT_TRANS_TRAIL = 2;
constexpr int EFFECT_ADD_SELF = 3;
constexpr int EFFECT_ADD_GREY = 4;

// A game of several zones: its counters line and, at the finish, the
// summary screen, drawn into draw_buffer (nothing without a game).
void draw_game_overlay();

// Sub-pixel drift (16.16) shared by the trail effects and the pause overlay.
extern fixed32 blur_residue_x;
extern fixed32 blur_residue_y;
// Both residues back to 0 (the program start state; the game never resets them).
void reset_blur_residues();

// Splits a blur residue into whole pixels (the result) and the fraction left
// in the residue: 0 up to just under one pixel, or up to one whole pixel for
// residues of a pixel or more.
int split_blur_residue(fixed32* residue);
// Drifts both residues against the player's velocity (a sixteenth of it) and
// splits them into the whole-pixel shift of this frame. The trail effects and
// the pause overlay share this one rule.
void drift_blur_residues(int* shift_x, int* shift_y);
// Moves the 640x480 remembered picture in bmp by the whole-pixel shift, as
// blit(bmp, bmp, 0, 0, shift_x, shift_y, 640, 480) does; a zero shift copies
// nothing, since every pixel would land on itself.
void scroll_remembered_picture(BITMAP* bmp, int shift_x, int shift_y);

// The one-pixel jitter of the dissolve trail and the pause dissolve: -1 or 0,
// equally likely, from a generator of its own so that the number of frames
// drawn never changes the random numbers the game logic gets.
int picture_jitter();
void seed_picture_jitter(uint32_t seed);

// The wobble angle of a quad corner at a runtics clock and a rate in 1/256
// turns per tick, reduced to one turn: a fixed angle from 0 to just under
// 256.0.
fixed32 wobble_phase(int32_t clock, double factor);

// The logo's translucency at a tic: 240 up to tic 240, then falling by one
// per tic to 0 at tic 480 (meaningful up to tic 480).
int logo_alpha(int tic);
// The y in pixels where console line index is drawn, with newest the index
// of the newest line: 472 for the newest, 8 less for each older line.
int console_row_y(int index, int newest);

// zone_transition's zoom (16.16, 0x10000 full size) and turn (fixed angle).
extern fixed32 transition_scale;
extern fixed32 transition_pos;
// Called by zone_transition each time it finds no tick pending. The game
// leaves it null and sleeps until the 60 Hz timer adds a tick; headless tests
// and tools install a function that adds ticks themselves.
extern void (*transition_wait_hook)();

// Draws the world seen from the camera (16.16 world coordinates of the
// frame's top-left corner) into target: background, tiles, objects, water,
// then the EFFECT_ mode's blend into effect_target (null for EFFECT_NONE).
void render_world(BITMAP* target, fixed32 camera_x, fixed32 camera_y, int effect_mode,
                  BITMAP* effect_target);
void draw_background_cell(BITMAP* target, BITMAP* source, int source_x, int source_y, int dest_x,
                          int dest_y);
// The background's top-left 128x128 cell repeated over the whole target at
// half the camera's speed, as a grid of draw_background_cell calls lays it.
void draw_background_layer(BITMAP* target, fixed32 camera_x, fixed32 camera_y);
void draw_tile(BITMAP* target, BITMAP* strip, int source_x, int source_y, int dest_x, int dest_y,
               int width, int height, int draw_mode, int id);
// How far a layer with a parallax factor lies from where its offset puts
// it, in whole pixels (truncated): (1 - factor) x (the view centre minus the
// map's parallax origin), the view centre being the camera (16.16) plus
// half_view pixels. A factor of exactly 1 gives 0.
int parallax_shift(double factor, fixed32 camera, int half_view, double origin);
// The distorted water and its reflection below water_level, when there is
// water (water_level not negative) and its surface is on screen.
void draw_water(BITMAP* target, fixed32 camera_y);
void apply_blend_effect(BITMAP* target, int effect_mode, BITMAP* effect_target);
// Every awake object in slot order, by its render_kind; unknown kinds and
// facings draw nothing.
void render_objects(BITMAP* target, fixed32 camera_x, fixed32 camera_y);
// Allegro's rotated, scaled and optionally flipped sprite with every
// position in 16.16: the sprite's point (cx, cy) lands on (x, y) of bmp,
// turned by angle (256.0 a turn) and scaled by scale (1.0 is 0x10000).
// Allegro 4.4 has no public call for it; its whole-pixel wrappers reach the
// same entry of the bitmap's drawing table.
void pivot_scaled_sprite_flip(BITMAP* bmp, BITMAP* sprite, fixed32 x, fixed32 y, fixed32 cx, fixed32 cy,
                              fixed32 angle, fixed32 scale, int v_flip);

// Composes the frame in draw_buffer (everything up to the presentation); a
// requested pause (game_state 0) freezes the picture and becomes a pause.
void compose_frame();
// compose_frame, the render timing, present_frame and the frame count.
void render_frame();
// The debug text (fps, timings, objects, camera, keys) into draw_buffer.
void draw_debug_overlay();
// Plays the zoom into the zone (direction 0) or out of it (any other value,
// with the leaving sound), one frame per pass that finds ticks pending, and
// returns when the zoom is over. Runs no game logic.
void zone_transition(int direction);
