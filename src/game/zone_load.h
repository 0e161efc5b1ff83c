// Entering and leaving the zone: the map, its three datafiles, the tiles,
// the player and the blob, the camera, and the log of both steps.
#pragma once

// Installs the built-in map, opens world0.dat, actors.dat and audio.dat,
// defines and trims the tiles, spawns the player and a blob, places the
// camera and sets the game running; leaves tics and pending_ticks at 0.
// A datafile that cannot be read ends the program through fatal_error.
void load_zone();
// Logs the end of the zone with its tics and runtics; frees nothing.
void unload_zone();
// The parts of load_zone after the datafiles are open: tiles, spawns, camera
// (headless tests, benchmarks and tools).
void prepare_zone_gameplay();
