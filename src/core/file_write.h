// Replacing a file the player keeps in one step: the new contents go to a
// temporary file of a unique name beside it, which is flushed to the disk and
// renamed over the old one. POSIX rename replaces atomically, so a crash or a
// full disk leaves either the whole old file or the whole new one, and two
// programs writing the same file at once never mix their temporary files.
#pragma once

#include <cstddef>

// Writes size bytes of data to path that way. The file gets mode (before the
// umask), or the old file's permission bits when it exists. False, with the
// reason in error, when anything fails; the temporary file is then removed
// and the old file is untouched. A file marked read-only (no write bit for
// its owner) is refused, never replaced.
bool write_file_atomically(const char* path, const void* data, size_t size, int mode, char* error,
                           size_t error_size);
