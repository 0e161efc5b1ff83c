// The non-blocking open behind every reader of a game file.
#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// What a file that is not regular is, in a player's words.
static const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

// An open descriptor of a regular file, or -1. O_NONBLOCK keeps the open of a
// FIFO without a writer (or of a device) from waiting; it is cleared again
// for the reads of a regular file, where it has no effect anyway.
static int open_regular_descriptor(const char* path, const char** not_regular) {
  *not_regular = nullptr;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    *not_regular = kind_of(status.st_mode);
    close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

FILE* open_regular_file(const char* path, const char** not_regular) {
  const int fd = open_regular_descriptor(path, not_regular);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}

bool is_readable_regular_file(const char* path, const char** not_regular) {
  const int fd = open_regular_descriptor(path, not_regular);
  if (fd < 0) return false;
  close(fd);
  return true;
}
