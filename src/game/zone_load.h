// Entering and leaving the zone: the map (built in, or the configured zone
// file made in Tiled), its three datafiles, the tiles, the player and the
// blobs, the camera, and the log of both steps; F5's reload of the file.
#pragma once

#include <cstddef>

#include "progress/progress.h"
#include "world/zone_file.h"

struct BITMAP;

// Installs the built-in map or reads the configured zone file, opens
// world0.dat, actors.dat and audio.dat, defines and trims the tiles, spawns
// the player and the blobs, places the camera and sets the game running;
// leaves tics and pending_ticks at 0. A datafile or zone file that cannot be
// read ends the program through fatal_error (status 1).
void load_zone();
// Logs the end of the zone with its tics and runtics; frees nothing.
void unload_zone();
// The parts of load_zone after the datafiles are open: tiles, spawns, camera
// (headless tests, benchmarks and tools).
void prepare_zone_gameplay();
// Reads the configured zone file again and, if it is sound, restarts play in
// it (tiles, objects, camera). A file that fails logs its problem and leaves
// the current zone playing; so does the built-in zone, which has no file.
// Returns true when the zone was replaced.
bool reload_zone();
// The one way play moves between the zones of a game: reads the carried
// map, rebuilds the zone from its files (tiles, objects, markers, camera)
// and puts the player where the carry says, at its velocity. The game's
// progress lives outside the zone and stays. A map that fails to load is
// logged and the current zone stays (returns false).
bool change_zone(const ZoneCarry& carry);
// Back to the program start state: the built-in zone's rules, no zone file
// installed, its tile strip freed (tests).
void reset_zone_loading();
// After a frame: when a tick asked for a zone change (a door, an edge) or
// F5 for a reload, makes it; a door and F5 zoom out and back in (with zoom
// false, for a run without a clock, nothing zooms).
void reload_zone_on_request(bool zoom = true);
// The pictures a zone file names: each tileset's strip (null: the tileset
// has no image; the built-in strip stands in) and each image layer's picture.
struct ZonePictures {
  BITMAP* strips[ZONE_FILE_MAX_TILESETS];
  BITMAP* images[ZONE_FILE_MAX_IMAGES];
};
// Destroys every picture and leaves the record empty.
void free_zone_pictures(ZonePictures* pictures);

// Everything a zone file must pass before the game plays it, shared with
// zone_dump: the file and its tilesets read (world/zone_file.h), every spawn
// point on the map with its object's box clear of solid tiles, each tileset
// picture a PNG of the size its tileset declares and each image layer's
// picture a PNG. Returns true with the zone in *zone and its pictures in
// *pictures (the caller owns them), or false with the problem in error (and
// no pictures). Leaves the installed zone as it was; needs Allegro started
// and a colour depth set (the pictures are made at that depth).
bool check_zone_file(const char* path, ZoneFile* zone, ZonePictures* pictures, char* error, size_t error_size);
