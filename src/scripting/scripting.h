// Object types of a game's own, written in Lua: a map object whose type the
// engine does not know runs the script objects/TYPE.lua found beside the
// map. The zone loader prepares and installs the types; the simulation
// reaches the scripts only through the object hooks (objects.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/objects.h"
#include "world/zone_file.h"

struct BITMAP;

constexpr int SCRIPT_TYPE_LIMIT = 64;
// A type whose objects fail this many times in a zone is switched off.
constexpr int SCRIPT_TYPE_FAILURE_LIMIT = 3;
// Script and sound files larger than this are refused unread.
constexpr size_t SCRIPT_FILE_MAX_BYTES = 1u << 20;

// Reads and runs the script of every type the zone's objects name (and of
// the types those scripts say they spawn), looking in objects/ beside
// map_path, then beside world_path (null or empty: no world file). The
// result waits for install_object_types; the current types play on until
// then. A type without a script refuses the zone: false, with the object,
// its map and the files looked for in error. A script that does not compile,
// does not run or returns no table writes one error line and its type is
// switched off; with strict (F5's reload) it refuses the zone instead.
bool prepare_object_types(const ZoneFile& zone, const char* map_path, const char* world_path, bool strict,
                          char* error, size_t error_size);
// Makes the prepared types the zone's: the old state is closed, the rows of
// the type table and the object hooks are filled.
void install_object_types();
// Drops prepared types that will not be installed.
void discard_object_types();
// Spawns the zone's objects of the installed types (in the file's order)
// and runs their spawn callbacks.
void spawn_typed_objects(const ZoneFile& zone);
// Folds every scripted object, the tables it reaches and the item counters
// into the digest; unchanged when no type is installed.
uint64_t script_state_digest(uint64_t digest);
// A digest of the installed scripts' text, for recordings that store the
// digests of the files a game was made of.
uint64_t script_sources_digest();
// The number of installed types, and how many are switched off.
int script_type_count();
int script_types_switched_off();
// The name of an installed type of the game's own (an object's type), or
// null for any other type.
const char* script_type_name(int32_t type);
// The picture of a scripted object at the animation clock (60 Hz ticks):
// its tile of the zone's tileset, at the frame of the tile's animation;
// null when it has none. Never allocates.
BITMAP* script_object_picture(const GameObject* obj, int clock_ticks);
// The value of an item counter (engine.count): the game's own counter for
// a kind of item its maps hold, else the zone's; 0 for a kind never counted.
int32_t script_counter(const char* kind);
// Memory the scripts hold and allocations they made (kept apart from the
// engine's own, which makes none during play).
size_t script_memory_used();
int64_t script_allocations();
// No types, no state, no counters: the program start state.
void reset_scripting();
