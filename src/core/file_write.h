// Writing a file the player keeps in one step: the contents go to a
// temporary file beside it, named after this process ("NAME.PID.new", made
// exclusively; one a crashed run of the same process id left is replaced),
// which is flushed to the disk and then put in place. A crash or a full disk
// leaves either the whole old file or the whole new one, and two programs
// writing the same file at once never share a temporary file.
#pragma once

#include <cstddef>

// How the finished file is put in place.
constexpr int FILE_WRITE_REPLACE = 0;        // rename over an existing file
constexpr int FILE_WRITE_KEEP_EXISTING = 1;  // link: a file already there wins and stays

// Writes size bytes of data to path that way. The file gets mode (before the
// umask), or the old file's permission bits when it replaces one. A file
// marked read-only (no write bit for its owner) is refused, never replaced.
// False, with "cannot write PATH: reason" in error, when anything fails; the
// temporary file is then removed and the old file is untouched. With
// FILE_WRITE_KEEP_EXISTING, finding a file in place counts as success.
bool write_file_atomically(const char* path, const void* data, size_t size, int mode, int how, char* error,
                           size_t error_size);
