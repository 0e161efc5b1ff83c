// Loading the datafiles and playing the interface sounds.
#include "core/datafiles.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/regular_file.h"
#include "core/sound_effects.h"
#include "log/errors.h"
#include "log/log.h"

// Opens the game's datafiles, ends the program with a message when one is unusable, and restarts
// interface samples. open_datafile builds the path, refuses what is not a regular file and walks
// the whole object list before Allegro loads it; verify_datafile then compares the loaded entries
// with the shared layout table. The order matters, since each stage relies on what the one before
// it established. The five pointers start null and are not assigned here, so play_ui_sound tests
// ui_data before using it.
DATAFILE* core_data = nullptr;
DATAFILE* ui_data = nullptr;
DATAFILE* world_data = nullptr;
DATAFILE* actors_data = nullptr;
DATAFILE* audio_data = nullptr;

// The array carries no length: Allegro closes it with a DAT_END entry, which is not counted, so
// valid indices run from 0 to count - 1.
static int count_entries(const DATAFILE* data) {
  int count = 0;
  while (data[count].type != DAT_END) count++;
  return count;
}

// The four characters of an Allegro type id, or "nothing" past the end.
static void describe_type(int type, char* text, size_t size) {
  // The id holds its characters from the high byte down, so DAT_BITMAP gives "BMP ". The loop then
  // turns bytes outside 32 to 126 into '?' to keep the error message printable.
  std::snprintf(text, size, "%c%c%c%c", (type >> 24) & 0xFF, (type >> 16) & 0xFF, (type >> 8) & 0xFF, type & 0xFF);
  for (char* p = text; *p; p++) {
    if (*p < 32 || *p > 126) *p = '?';
  }
}

static void check_entry_type(const char* name, const DATAFILE* data, int count, int index, int type) {
  char expected[8], found[8];
  describe_type(type, expected, sizeof expected);
  // Must come before data[index] is read, because a shorter file's array stops at DAT_END. With 2
  // entries, index 2 already fails here.
  if (index >= count) {
    fatal_error("%s is not a datafile of this game: entry %d should be %s but the file has only %d entries!", name,
                index, expected, count);
  }
  if (data[index].type != type) {
    describe_type(data[index].type, found, sizeof found);
    fatal_error("%s is not a datafile of this game: entry %d should be %s but is %s!", name, index, expected, found);
  }
}

// Shapes the renderer relies on beyond the types.
static void check_entry_shapes(const char* name, const DATAFILE* data) {
  // The casts in these blocks are valid only because verify_datafile has already matched the entry
  // types.
  if (std::strcmp(name, "world0.dat") == 0) {
    const BITMAP* strip = static_cast<const BITMAP*>(data[WORLD_TILE_STRIP].dat);
    const BITMAP* background = static_cast<const BITMAP*>(data[WORLD_BACKGROUND].dat);
    if (strip->h != 128 || strip->w < 128 || strip->w > 256 * 128) {
      fatal_error("%s: the tile strip is %dx%d; it must be 128 pixels high and 1 to 256 tiles wide!", name,
                  strip->w, strip->h);
    }
    if (background->w < 128 || background->h < 128) {
      fatal_error("%s: the background is %dx%d; it must be at least 128x128!", name, background->w,
                  background->h);
    }
  }
  if (std::strcmp(name, "actors.dat") == 0) {
    const BITMAP* blob = static_cast<const BITMAP*>(data[ACTORS_BLOB_TEXTURE].dat);
    if (blob->w < 2 || blob->h < 2) fatal_error("%s: the blob texture is %dx%d!", name, blob->w, blob->h);
  }
  if (std::strcmp(name, "ui.dat") == 0) {
    FONT* menu_font = static_cast<FONT*>(data[UI_FONT].dat);
    if (text_height(menu_font) <= 0 || text_length(menu_font, "A") <= 0) {
      fatal_error("%s: the menu font has no printable characters!", name);
    }
  }
}

void verify_datafile(const char* name, const DATAFILE* data) {
  int count = count_entries(data);
  const DatafileLayout* layout = datafile_layout(name);
  for (int index = 0; layout && index < layout->count; index++) {
    // A placeholder may hold any type, and entries beyond the layout's last one are not looked at.
    if (layout->types[index] != DAT_DATA) check_entry_type(name, data, count, index, layout->types[index]);
  }
  check_entry_shapes(name, data);
}

// Allegro's loaders trust the sizes inside a datafile and crash on a cut-off
// file, so the object list is walked first: every object's data must be there.
static int skip_bytes(PACKFILE* f, long count) {
  char scratch[4096];
  while (count > 0) {
    // Actually reading the bytes proves that they exist. A count of 10000 goes as 4096, 4096 and
    // 1808; a count of 0 succeeds at once.
    long chunk = count < static_cast<long>(sizeof scratch) ? count : static_cast<long>(sizeof scratch);
    if (pack_fread(scratch, chunk, f) != chunk) return 0;
    count -= chunk;
  }
  return 1;
}

static int objects_are_complete(PACKFILE* f, int depth) {
  long count = pack_mgetl(f);
  // The outermost list has depth 0, so lists may nest eight levels below it. Both limits keep
  // damaged numbers from causing runaway recursion or looping.
  if (pack_feof(f) || count < 0 || count > 65536 || depth > 8) return 0;
  for (long i = 0; i < count; i++) {
    long type = pack_mgetl(f);
    // Properties precede the object they describe. After each body comes either another property
    // mark or the object's own type.
    while (type == DAT_PROPERTY) {
      pack_mgetl(f);
      long size = pack_mgetl(f);
      if (size < 0 || !skip_bytes(f, size)) return 0;
      type = pack_mgetl(f);
    }
    long stored_size = pack_mgetl(f);
    // The unpacked size is read only to step past it; the walk goes by stored bytes.
    pack_mgetl(f);
    if (pack_feof(f) || stored_size < 0) return 0;
    if (type == DAT_FILE ? !objects_are_complete(f, depth + 1) : !skip_bytes(f, stored_size)) return 0;
  }
  return 1;
}

static int datafile_is_complete(const char* path) {
  PACKFILE* f = pack_fopen(path, F_READ_PACKED);
  if (!f) return 0;
  int complete = pack_mgetl(f) == DAT_MAGIC && objects_are_complete(f, 0);
  pack_fclose(f);
  return complete;
}

DATAFILE* open_datafile(const char* name) {
  char path[DATA_PATH_MAX + 1];
  int length = std::snprintf(path, sizeof path, "%s%s", data_path, name);
  char line[LOG_MESSAGE_SIZE];
  std::snprintf(line, sizeof line, "  Opening %s...", name);
  log_padded(line, LOG_STEP_WIDTH);
  // snprintf returns the length the full path needed even when it was cut: a 508-character data
  // path plus "ui.dat" needs 514, more than the 511 that fit.
  if (length < 0 || length > DATA_PATH_MAX) {
    fatal_error("The data path is too long (%d characters; at most %d fit)!", length, DATA_PATH_MAX);
  }
  // Allegro's reader would wait for ever on a FIFO: refused before it opens it.
  const char* not_regular;
  if (!is_readable_regular_file(path, &not_regular) && not_regular)
    fatal_error("Could not read from %s: it is %s, not a regular file!", path, not_regular);
  DATAFILE* data = datafile_is_complete(path) ? load_datafile(path) : nullptr;
  if (!data) {
    fatal_error(
        "Could not read from %s!\n\nPlease ensure that the game is installed properly,\nand that you have "
        "read access to the file.",
        path);
  }
  verify_datafile(name, data);
  log_success();
  return data;
}

void play_ui_sound(int index) {
  if (!ui_data) return;
  restart_effect(static_cast<SAMPLE*>(ui_data[index].dat));
}
