// Everything the engine reads from outside during a logic tick comes through
// here: the key states, the shift flags, the one buffered key a tick takes,
// the switched-out flag and the runtics clock. The live source reads Allegro
// directly, as the game always has; a recorded game captures one TickInput
// per tick and reads only from it; a replayed game is handed each TickInput
// from its recording.
#pragma once

#include <cstdint>

constexpr int INPUT_KEY_COUNT = 128;  // Allegro's key[] array (KEY_MAX is 127)

struct TickInput {
  uint64_t keys[INPUT_KEY_COUNT / 64];  // bit k: key[k] down
  int key_shifts;
  int buffered_key;  // what the tick took from the keyboard buffer, 0 for none
  uint8_t switched_out;
  int32_t runtics;
};

constexpr int INPUT_LIVE = 0;      // read Allegro at each read (the plain game)
constexpr int INPUT_CAPTURE = 1;   // snapshot Allegro once per tick, read the snapshot
constexpr int INPUT_PLAYBACK = 2;  // read the TickInput handed in for the tick

extern int input_mode;
// The current tick's input (INPUT_CAPTURE and INPUT_PLAYBACK).
extern TickInput input_tick;

bool input_key(int scancode);
int input_key_shifts();
int input_switched_out();
// keypressed() then readkey(), or the tick's recorded key (taken only once).
int input_take_buffered_key();

// INPUT_CAPTURE: snapshot the keyboard, the shift flags and the switch flag
// for the tick about to run. The buffered key is added when the tick takes it.
void input_capture_tick();
// INPUT_PLAYBACK: the input of the tick about to run.
void input_play_tick(const TickInput& tick);

bool tick_key_down(const TickInput& tick, int scancode);
void set_tick_key(TickInput* tick, int scancode, bool down);
