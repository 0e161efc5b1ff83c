// Whole-file replacement through a unique temporary file and rename.
#include "core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool fail(char* error, size_t error_size, const char* what, const char* path, int code) {
  std::snprintf(error, error_size, "cannot %s %s: %s", what, path, std::strerror(code));
  return false;
}

static bool write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = write(fd, p, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    p += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The mode of the file being replaced, or mode less the umask for a new one.
static mode_t mode_for(const char* path, int mode) {
  struct stat st;
  if (stat(path, &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(mode) & ~mask;
}

// A file made read-only stays as it is, even for a process that could write
// the folder around it (or root, whom the permissions do not stop).
static bool marked_read_only(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && ((st.st_mode & S_IWUSR) == 0 || access(path, W_OK) != 0);
}

// A new file of this process's own, made exclusively.
static int create_own_temporary(const char* temporary, mode_t mode) {
  int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST && unlink(temporary) == 0) {
    fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  }
  return fd;
}

// Puts the finished temporary file in place; a file system without hard
// links gets it renamed instead.
static bool put_in_place(const char* temporary, const char* path, int how) {
  if (how == FILE_WRITE_KEEP_EXISTING) {
    if (link(temporary, path) == 0 || errno == EEXIST) {
      unlink(temporary);
      return true;
    }
  }
  return std::rename(temporary, path) == 0;
}

bool write_file_atomically(const char* path, const void* data, size_t size, int mode, int how, char* error,
                           size_t error_size) {
  char temporary[PATH_MAX];
  int length = std::snprintf(temporary, sizeof temporary, "%s.%ld.new", path, static_cast<long>(getpid()));
  if (length < 0 || static_cast<size_t>(length) >= sizeof temporary) {
    return fail(error, error_size, "write", path, ENAMETOOLONG);
  }
  if (how == FILE_WRITE_REPLACE && marked_read_only(path)) return fail(error, error_size, "write", path, EACCES);
  mode_t final_mode = mode_for(path, mode);
  int fd = create_own_temporary(temporary, final_mode);
  if (fd < 0) return fail(error, error_size, "write", temporary, errno);
  bool ok = write_all(fd, data, size) && fchmod(fd, final_mode) == 0 && fsync(fd) == 0;
  int code = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && put_in_place(temporary, path, how)) return true;
  if (ok) code = errno;
  unlink(temporary);
  return fail(error, error_size, "write", path, code);
}
