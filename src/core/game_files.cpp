// Reading the files of a game folder, and the register of what was read.
#include "core/game_files.h"

#include "core/regular_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Builds and compares the paths game files use, reads files under a size limit, and keeps a
// register of the digests of game files read. read_game_file gets its bytes through
// read_player_file, then digests and notes them, so only complete reads are listed by it. The
// register is one static array with a count, shared by all callers without a lock. It matches
// paths as plain text, so two spellings of one file make two entries unless the caller normalises
// them first.
static GameFileDigest files_read[GAME_FILES_MAX];
static int files_read_count = 0;

bool join_path(const char* folder, const char* path, char* out, size_t out_size) {
  int written;
  // An empty folder must be caught here, since the other branch looks at the folder's last
  // character. "maps" and "maps/" both join with "a.tmx" to "maps/a.tmx".
  if (path[0] == '/' || folder[0] == '\0') {
    written = snprintf(out, out_size, "%s", path);
  } else {
    size_t length = strlen(folder);
    const char* separator = folder[length - 1] == '/' ? "" : "/";
    written = snprintf(out, out_size, "%s%s%s", folder, separator, path);
  }
  return written >= 0 && static_cast<size_t>(written) < out_size;
}

void folder_of(const char* path, char* out, size_t out_size) {
  const char* slash = strrchr(path, '/');
  size_t length = slash ? static_cast<size_t>(slash - path) : 0;
  // "/x.tmx" has nothing before its slash, yet its folder is "/" and not the working folder, so
  // one character is kept.
  if (slash == path) length = 1;  // a file in the root folder
  if (length >= out_size) length = out_size - 1;
  memcpy(out, path, length);
  out[length] = '\0';
}

// FNV-1a: the byte is mixed in before the multiplication, which wraps at 64 bits. Feeding a file
// in pieces gives the same digest as feeding it whole, provided the pieces come in order.
uint64_t digest_more(uint64_t digest, const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; i++) {
    digest ^= p[i];
    digest *= 0x100000001b3ull;
  }
  return digest;
}

uint64_t digest_bytes(const void* bytes, size_t size) { return digest_more(0xcbf29ce484222325ull, bytes, size); }

void note_game_file_read(const char* path, uint64_t digest) {
  for (int i = 0; i < files_read_count; i++) {
    if (strcmp(files_read[i].path, path) != 0) continue;
    files_read[i].digest = digest;
    return;
  }
  // When the register is full a new path is dropped without notice, while paths already listed
  // still get their digests updated above.
  if (files_read_count == GAME_FILES_MAX) return;
  GameFileDigest* entry = &files_read[files_read_count++];
  snprintf(entry->path, sizeof entry->path, "%s", path);
  entry->digest = digest;
}

int game_files_read_count() { return files_read_count; }
// The index is not checked: it must lie in 0 .. game_files_read_count() - 1.
const GameFileDigest& game_file_read(int index) { return files_read[index]; }
void clear_game_files_read() { files_read_count = 0; }

bool fail_with_reason(char* error, size_t error_size, const char* format, ...) {
  if (error && error_size > 0) {
    va_list args;
    va_start(args, format);
    vsnprintf(error, error_size, format, args);
    va_end(args);
  }
  return false;
}

// Reads in pieces rather than trusting the size a seek reports. A FIFO or a
// device is refused unread: its read could wait for ever.
bool read_player_file(const char* path, size_t max_bytes, std::vector<char>* bytes, char* error, size_t error_size) {
  const char* not_regular;
  FILE* file = open_regular_file(path, &not_regular);
  if (!file && not_regular) return fail_with_reason(error, error_size, "'%s' is %s, not a regular file", path, not_regular);
  if (!file) return fail_with_reason(error, error_size, "cannot read '%s'", path);
  bytes->clear();
  char piece[65536];
  bool ok = true;
  for (;;) {
    size_t got = fread(piece, 1, sizeof piece, file);
    // Tested before the piece is added, so bytes never grows past max_bytes; a file of exactly
    // max_bytes is accepted.
    if (bytes->size() + got > max_bytes) {
      ok = fail_with_reason(error, error_size, "'%s' is larger than %zu MB", path, max_bytes >> 20);
      break;
    }
    bytes->insert(bytes->end(), piece, piece + got);
    // A short piece means the end or an error, and ferror tells them apart. A file of exactly
    // 65536 bytes takes a second read, which returns 0.
    if (got < sizeof piece) {
      if (ferror(file)) ok = fail_with_reason(error, error_size, "cannot read '%s'", path);
      break;
    }
  }
  fclose(file);
  return ok;
}

bool read_game_file(const char* path, size_t max_bytes, std::vector<char>* bytes, char* error, size_t error_size) {
  if (!read_player_file(path, max_bytes, bytes, error, error_size)) return false;
  note_game_file_read(path, digest_bytes(bytes->data(), bytes->size()));
  return true;
}

bool digest_game_file(const char* path, uint64_t* digest) {
  const char* not_regular;
  FILE* file = open_regular_file(path, &not_regular);
  if (!file) return false;
  // The digest of no bytes is the FNV starting value, so an empty file gets the same digest here
  // as in read_game_file.
  uint64_t d = digest_bytes(nullptr, 0);
  char piece[65536];
  size_t got;
  while ((got = fread(piece, 1, sizeof piece, file)) > 0) d = digest_more(d, piece, got);
  const bool ok = !ferror(file);
  fclose(file);
  *digest = d;
  return ok;
}

bool normalise_path(const char* path, char* out, size_t out_size) {
  if (out_size == 0) return false;
  const bool absolute = path[0] == '/';
  size_t length = 0;
  // Parts kept that a later ".." may fold away (not leading "..").
  int foldable = 0;
  // out must not be the same buffer as path: this would wipe the input before it is read.
  out[0] = '\0';
  const char* p = path;
  while (*p) {
    while (*p == '/') p++;
    const char* end = p;
    while (*end && *end != '/') end++;
    const size_t part = static_cast<size_t>(end - p);
    if (part == 0 || (part == 1 && p[0] == '.')) {
      p = end;
      continue;
    }
    // With nothing left to fold, a ".." is copied like a name, so "../a" stays as it is.
    if (part == 2 && p[0] == '.' && p[1] == '.' && foldable > 0) {
      // Drop the last part and the slash before it.
      while (length > 0 && out[length - 1] != '/') length--;
      if (length > 0) length--;
      out[length] = '\0';
      foldable--;
      p = end;
      continue;
    }
    const bool first = length == 0 && !absolute;
    // Counts the slash, if one is due, the part and the terminator, so the writes below always
    // fit.
    const size_t needed = length + (first ? 0 : 1) + part + 1;
    if (needed > out_size) return false;
    if (!first) out[length++] = '/';
    memcpy(out + length, p, part);
    length += part;
    out[length] = '\0';
    if (!(part == 2 && p[0] == '.' && p[1] == '.')) foldable++;
    p = end;
  }
  // Everything folded away: "a/.." becomes "." and "/a/.." becomes "/".
  if (length == 0) {
    if (out_size < 2) return false;
    std::snprintf(out, out_size, "%s", absolute ? "/" : ".");
  }
  return true;
}

// The length of the first part of a path (up to its slash or end).
static size_t part_length(const char* p) {
  // Callers skip slashes first, so a result of 0 means the path has ended.
  size_t n = 0;
  while (p[n] && p[n] != '/') n++;
  return n;
}

bool relative_path(const char* folder, const char* path, char* out, size_t out_size) {
  if (folder[0] == '\0' || strcmp(folder, ".") == 0) return snprintf(out, out_size, "%s", path) < static_cast<int>(out_size);
  if ((folder[0] == '/') != (path[0] == '/')) return false;
  // Past the parts both share.
  const char* f = folder;
  const char* p = path;
  for (;;) {
    while (*f == '/') f++;
    const size_t n = part_length(f);
    if (n == 0) break;
    while (*p == '/') p++;
    // The slash test keeps the path's last part from being consumed, even when it equals a folder
    // part: "a/b" seen from "a/b" gives "../b".
    if (part_length(p) != n || strncmp(f, p, n) != 0 || p[n] != '/') break;
    f += n;
    p += n;
  }
  while (*p == '/') p++;
  size_t length = 0;
  out[0] = '\0';
  for (;;) {
    while (*f == '/') f++;
    const size_t n = part_length(f);
    if (n == 0) break;
    // Climbing back out of a ".." would need the name of the folder it left, which the text does
    // not hold.
    if (n == 2 && f[0] == '.' && f[1] == '.') return false;
    // Each step writes four bytes, "../" and a terminator that the next step or the final snprintf
    // overwrites.
    if (length + 3 >= out_size) return false;
    memcpy(out + length, "../", 4);
    length += 3;
    f += n;
  }
  return snprintf(out + length, out_size - length, "%s", p) < static_cast<int>(out_size - length);
}
