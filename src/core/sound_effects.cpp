/*
 * Every effect starts through play_effect, which reads effects_volume at that moment.
 */
#include "core/sound_effects.h"

#include <allegro.h>

#include "core/config.h"

constexpr int EFFECT_PAN_CENTRE = 127;
constexpr int EFFECT_PITCH = 1000;
constexpr int EFFECT_FULL_VOLUME = 255;

// Multiplying first keeps the fraction: 255 at 50 % gives 12750 / 100 = 127, rounded down.
int scaled_effect_volume(int volume) { return volume * clamp_volume(effects_volume) / VOLUME_PERCENT_MAX; }

void play_effect(SAMPLE* sample, int volume) {
  play_sample(sample, scaled_effect_volume(volume), EFFECT_PAN_CENTRE, EFFECT_PITCH, 0);
}

void restart_effect(SAMPLE* sample) {
  stop_sample(sample);
  play_effect(sample, EFFECT_FULL_VOLUME);
}
