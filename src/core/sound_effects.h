// Sound effects (samples: the UI sounds, the jump, the game's own types'
// sounds) played at the player's Effects volume. Music has its own volume.
#pragma once

struct SAMPLE;

// A sample volume (0 .. 255) scaled by effects_volume: at 100 % exactly
// volume.
int scaled_effect_volume(int volume);
// Plays sample once at volume (0 .. 255) scaled by effects_volume (at 100 %
// exactly volume), centred, at its own pitch.
void play_effect(SAMPLE* sample, int volume);
// Stops the sample if it plays and plays it again at full volume (the UI
// sounds: a repeated one restarts instead of overlapping).
void restart_effect(SAMPLE* sample);
