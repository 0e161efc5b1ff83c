// Opening the files a game reads (zone files, tilesets, pictures,
// recordings, datafiles, settings) without ever blocking on one: a path that
// names a FIFO, a device, a folder or a socket is refused with what it is,
// instead of hanging the game on a read that never ends.
#pragma once

#include <cstdio>

// Opens path for reading ("rb") when it names a regular file. Returns the
// stream, or null: then *not_regular is what the path names instead ("a
// FIFO", "a folder", "a device", "a socket"), or null when the file could not
// be opened at all (errno says why). The open itself never blocks.
FILE* open_regular_file(const char* path, const char** not_regular);
// Whether path names a regular file that can be opened for reading, checked
// the same way, for readers that open the file themselves (Allegro's).
// *not_regular as above.
bool is_readable_regular_file(const char* path, const char** not_regular);
