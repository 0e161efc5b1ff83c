// Tracker modules (MOD, S3M, XM, IT) through DUMB: read from memory, so the
// file is checked and read like every other game file before DUMB sees it.
#pragma once

#include <cstddef>
#include <vector>

struct DUH;

// Whether the name ends in one of the module endings DUMB reads.
bool is_module_name(const char* path);
// Reads the module at path by its ending. Null with the reason in error.
DUH* load_music_module(const char* path, char* error, size_t error_size);
// The same for a module already in memory, its kind told by name's ending.
DUH* read_music_module(const std::vector<unsigned char>& bytes, const char* name, char* error, size_t error_size);
