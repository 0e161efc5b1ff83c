// Files a game reads from its folder (maps, tilesets, templates, world
// files, pictures): paths relative to the file that names them, reading with
// a size limit, and the digest of each file read, which recordings keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Room for a path a game file names, terminator included.
constexpr size_t GAME_FILE_PATH_SIZE = 1024;
// Files listed in the register of files read (read_game_file and
// note_game_file_read); a file read again replaces its entry.
constexpr int GAME_FILES_MAX = 256;

// Joins a folder and a relative path into out; an absolute path or an empty
// folder leaves the path as it is. Returns false when out is too small.
bool join_path(const char* folder, const char* path, char* out, size_t out_size);
// The folder part of a path ("" for a file in the working folder).
void folder_of(const char* path, char* out, size_t out_size);

// Writes the formatted reason into error (when there is room) and returns
// false: the one way the readers of game files fail.
bool fail_with_reason(char* error, size_t error_size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Reads the whole file of at most max_bytes into bytes and notes its digest
// in the register. Returns false with a one-line reason naming the file in
// error ("cannot read 'a.tmx'", "'a.tmx' is larger than 16 MB").
bool read_game_file(const char* path, size_t max_bytes, std::vector<char>* bytes, char* error, size_t error_size);

// The same read for the player's own files (saves): they are no part of
// the game, so the register does not list them.
bool read_player_file(const char* path, size_t max_bytes, std::vector<char>* bytes, char* error, size_t error_size);
// The digest of the regular file at path as read_game_file would note it,
// read in pieces whatever its size; false when it cannot be read.
bool digest_game_file(const char* path, uint64_t* digest);

// 64-bit FNV-1a of bytes: the digest of a file's contents.
uint64_t digest_bytes(const void* bytes, size_t size);
// The digest so far continued over more bytes.
uint64_t digest_more(uint64_t digest, const void* bytes, size_t size);
// Notes that the game read path with the given contents' digest.
void note_game_file_read(const char* path, uint64_t digest);

struct GameFileDigest {
  char path[GAME_FILE_PATH_SIZE];
  uint64_t digest;
};
// The files read since the register was last cleared, in the order first read.
int game_files_read_count();
const GameFileDigest& game_file_read(int index);
// Empties the register (a new game; the program start state).
void clear_game_files_read();

// The path with "." and empty parts dropped and "dir/.." pairs folded, so
// that two ways of naming one file compare equal ("a/./b/../c.tmx" is
// "a/c.tmx"). Returns false when out is too small.
bool normalise_path(const char* path, char* out, size_t out_size);

// The path of a file as seen from a folder, both already normalised: the
// part below the folder, with a "../" for each of the folder's own parts it
// has to climb out of ("games/trio" and "games/other/x.tmx" give
// "../other/x.tmx"). An empty or "." folder gives the path as it is. False
// (out unset) when it cannot be told: one path absolute and the other not,
// or a folder that climbs further out than the path.
bool relative_path(const char* folder, const char* path, char* out, size_t out_size);
