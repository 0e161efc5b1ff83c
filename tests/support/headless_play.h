// Plays recordings headless, as the game does between entering the zone and
// leaving it: the same zone set-up and the game's own read_controls and
// logic_tick, with no timers, window or sound.
#pragma once

#include <cstdint>

// The zone as load_zone leaves it at the program's start state, the random
// generator seeded as the boot seeds it (and the tagline drawn).
void start_headless_zone(uint32_t seed);

// The zone setting's zone or game loaded as the game's start loads it (the
// datafiles from the test data folder), in a fresh process's engine seeded
// as the boot seeds it. Saves are the caller's to switch off.
void start_headless_game(uint32_t seed, const char* zone);

// Replays the loaded recording from the start. Returns -1 when every digest
// matched, else the tick of the first difference (0: the start).
// tamper, when given, runs after each played tick (tests of the checks).
int replay_loaded_recording_headless(void (*tamper)(int tick) = nullptr);
