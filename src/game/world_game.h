// Games of several zones: the world file, every map it or a door names
// (each checked once when the game starts), and the doors of each zone
// resolved to the map and the place they lead to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/zone_file.h"

// Whether the zone setting names a world file.
bool world_game_configured();
// Reads the configured world file and checks every map the world names or
// a door leads to, and every door's target. A problem ends the boot through
// fatal_error, naming the file (and the door) at fault. Starts the game in
// the world's first map.
void start_world_game();
int game_map_count();
// The path of a map of the game (as the world or a door names it, folded).
const char* game_map_path(int map);
// The zone just read from map's file becomes the one in play: its doors,
// checkpoints, items and finish.
void install_game_markers(int map, const ZoneFile& zone);
// Whether the game reads and writes the player's save (not in a replay).
extern bool game_saves_enabled;
// A replay's game starts from these bytes of a save (none: afresh) instead
// of the player's save, which it never reads; until reset_world_game.
void use_replayed_start_save(const uint8_t* bytes, size_t size);
// The bytes of the save the game in play continued from (empty: it started
// afresh), for its recording.
const std::vector<uint8_t>& game_start_save();
// The save's file name: the world file's name with ".save" for ".world", in
// the working folder (the player's own folder).
const char* game_save_path();
// Where a continued game puts the player instead of the map's player
// object, once: true with the position after a save was loaded.
bool take_continue_position(int32_t* x, int32_t* y);
// Writes the progress and the player's place to the save: a temporary file,
// flushed and renamed over the old one. A failure is logged; play goes on.
void write_game_save();
// No game (the program start state).
void reset_world_game();
