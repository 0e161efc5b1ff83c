/*
 * Loads a whole music file into a byte vector, refusing one that is not regular, too large,
 * unreadable or empty, with the reason put into the caller's error text. The ending test beside it
 * picks the decoder and ignores case.
 */
#include "music/music_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/game_files.h"
#include "core/regular_file.h"

bool read_music_file(const char* path, std::vector<unsigned char>* bytes, char* error, size_t error_size) {
  const char* not_regular = nullptr;
  FILE* file = open_regular_file(path, &not_regular);
  if (!file) {
    if (not_regular) return fail_with_reason(error, error_size, "it is %s, not a music file", not_regular);
    return fail_with_reason(error, error_size, "cannot read it (%s)", std::strerror(errno));
  }
  bytes->clear();
  unsigned char chunk[65536];
  size_t n;
  bool too_large = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    // Tested before the chunk is added, so the vector never grows past the limit; a file of
    // exactly that size passes.
    if (bytes->size() + n > MUSIC_FILE_MAX_BYTES) {
      too_large = true;
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (too_large)
    return fail_with_reason(error, error_size, "it is larger than %zu MB", MUSIC_FILE_MAX_BYTES / (1024 * 1024));
  if (failed) return fail_with_reason(error, error_size, "cannot read it");
  if (bytes->empty()) return fail_with_reason(error, error_size, "it is empty");
  return true;
}

bool music_name_ends_with(const char* name, const char* suffix) {
  const size_t n = std::strlen(name), m = std::strlen(suffix);
  // A bare ".ogg" does not match, since something must precede the suffix.
  return n > m && strcasecmp(name + n - m, suffix) == 0;
}
