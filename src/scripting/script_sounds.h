// The sounds of a zone's object types: WAV or Ogg Vorbis files beside the
// scripts, named in a type's 'sounds' list and loaded with the zone.
#pragma once

#include <allegro.h>

#include <cstddef>

#include "scripting/script_vm.h"

constexpr int SCRIPT_SOUND_LIMIT = 32;
constexpr size_t SCRIPT_SOUND_NAME_SIZE = 32;

struct ScriptSounds {
  int count;
  char names[SCRIPT_SOUND_LIMIT][SCRIPT_SOUND_NAME_SIZE];
  SAMPLE* samples[SCRIPT_SOUND_LIMIT];
};

// Loads the files of the 'sounds' list of the type table at index from
// folder (each once per zone). False with "file:0: problem" in error.
bool load_type_sounds(lua_State* L, int table, const char* folder, ScriptSounds* sounds, char* error,
                      size_t error_size);
// Plays the sound of that name (as the list gave it); false if none.
bool play_sound_by_name(const ScriptSounds* sounds, const char* name);
// Destroys the samples: back to no sounds.
void free_script_sounds(ScriptSounds* sounds);
// Decodes an Ogg Vorbis file (1 or 2 channels, at most 30 s at 44.1 kHz)
// into a 16-bit sample; null with what is wrong in problem if it cannot.
SAMPLE* load_ogg_sample(const char* path, char* problem, size_t problem_size);
