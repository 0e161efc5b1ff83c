// Music files held in memory: a zone's music is read whole when the zone
// loads (a regular file of bounded size), so nothing is read from the disk
// while it plays, and the decoders stream from these bytes.
#pragma once

#include <cstddef>
#include <vector>

// Music files larger than this are refused (a long Ogg track is a few MB).
constexpr size_t MUSIC_FILE_MAX_BYTES = 32u * 1024 * 1024;
// Room for a music problem line, the file's name included.
constexpr size_t MUSIC_ERROR_SIZE = 1400;

// Reads the regular file at path into bytes. False with the reason in error.
bool read_music_file(const char* path, std::vector<unsigned char>* bytes, char* error, size_t error_size);
// True when the name ends in suffix, ignoring case (".OGG" is ".ogg").
bool music_name_ends_with(const char* name, const char* suffix);
