#include "music/music_module.h"

#include <dumb.h>

#include <cstring>
#include <vector>

#include "core/game_files.h"
#include "music/music_file.h"

// No tempo byte in the header (ProTracker modules start at 125).
constexpr size_t MODULE_NO_TEMPO = 0;

struct ModuleReader {
  DUH* (*read)(DUMBFILE* file);
  const char* ending;
  // Where the header keeps the starting tempo (beats per minute; DUMB keeps
  // one byte of it, the low one of XM's two).
  size_t tempo_at;
};

// The "quick" readers skip working out the song's length, which playing
// never needs.
static const ModuleReader MODULE_READERS[] = {
    {dumb_read_mod_quick, ".mod", MODULE_NO_TEMPO},
    {dumb_read_s3m_quick, ".s3m", 50},
    {dumb_read_xm_quick, ".xm", 78},
    {dumb_read_it_quick, ".it", 51},
};

// DUMB's file interface over bytes in memory.
struct MemoryModule {
  const std::vector<unsigned char>* bytes;
  size_t pos;
};

static int memory_skip(void* f, long n) {
  MemoryModule* m = static_cast<MemoryModule*>(f);
  if (n < 0 || static_cast<size_t>(n) > m->bytes->size() - m->pos) return -1;
  m->pos += static_cast<size_t>(n);
  return 0;
}

static int memory_getc(void* f) {
  MemoryModule* m = static_cast<MemoryModule*>(f);
  if (m->pos >= m->bytes->size()) return -1;
  return (*m->bytes)[m->pos++];
}

static long memory_getnc(char* ptr, long n, void* f) {
  MemoryModule* m = static_cast<MemoryModule*>(f);
  if (n <= 0) return 0;
  const size_t count = std::min(static_cast<size_t>(n), m->bytes->size() - m->pos);
  // Nothing to copy from an empty file (its bytes have no address).
  if (count == 0) return 0;
  std::memcpy(ptr, m->bytes->data() + m->pos, count);
  m->pos += count;
  return static_cast<long>(count);
}

static void memory_close(void*) {}

static DUMBFILE_SYSTEM MEMORY_SYSTEM = {nullptr, memory_skip, memory_getc, memory_getnc, memory_close};

static const ModuleReader* reader_for(const char* path) {
  for (const ModuleReader& reader : MODULE_READERS)
    if (music_name_ends_with(path, reader.ending)) return &reader;
  return nullptr;
}

bool is_module_name(const char* path) { return reader_for(path) != nullptr; }

static DUH* refuse_unknown_ending(char* error, size_t error_size) {
  fail_with_reason(error, error_size, "it is neither .ogg nor a module (.mod, .s3m, .xm, .it)");
  return nullptr;
}

DUH* load_music_module(const char* path, char* error, size_t error_size) {
  if (!reader_for(path)) return refuse_unknown_ending(error, error_size);
  std::vector<unsigned char> bytes;
  if (!read_music_file(path, &bytes, error, error_size)) return nullptr;
  return read_music_module(bytes, path, error, error_size);
}

DUH* read_music_module(const std::vector<unsigned char>& bytes, const char* name, char* error, size_t error_size) {
  const ModuleReader* reader = reader_for(name);
  if (!reader) return refuse_unknown_ending(error, error_size);
  // DUMB reads a starting tempo of 0 and divides by it once the module
  // starts to play, which would stop the game: such a file is refused here.
  if (reader->tempo_at != MODULE_NO_TEMPO && bytes.size() > reader->tempo_at && bytes[reader->tempo_at] == 0) {
    fail_with_reason(error, error_size, "its starting tempo is 0");
    return nullptr;
  }
  MemoryModule source = {&bytes, 0};
  DUMBFILE* file = dumbfile_open_ex(&source, &MEMORY_SYSTEM);
  if (!file) {
    fail_with_reason(error, error_size, "cannot read it");
    return nullptr;
  }
  DUH* duh = reader->read(file);
  dumbfile_close(file);
  if (!duh) fail_with_reason(error, error_size, "it is not a %s module DUMB can read", reader->ending + 1);
  return duh;
}
