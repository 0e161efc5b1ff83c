// Encoding and checking save files. Every length and index is checked
// against the limits and the bytes left before it is used.
#include "progress/save_file.h"

#include "core/game_files.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

// Turns a SaveData into a flat byte buffer and back. The encoder appends fields one after another
// and closes with a CRC-32. The decoder checks size, signature, version and checksum in that
// order, then walks the same fields through a SaveReader cursor. There are no field tags, so the
// put and read sequences must change together.
static const char SAVE_MAGIC[8] = {'P', 'E', 'L', 'L', 'I', 'X', 'S', 'V'};

static void put_bytes(std::vector<uint8_t>* out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// Writes the lowest byte first and drops whatever lies above size bytes, so the value has to fit:
// 0x0102 in two bytes becomes 02 01.
static void put_u(std::vector<uint8_t>* out, uint32_t value, int size) {
  for (int i = 0; i < size; i++) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

static void put_text(std::vector<uint8_t>* out, const char* text, int length_size) {
  const size_t length = strlen(text);
  put_u(out, static_cast<uint32_t>(length), length_size);
  put_bytes(out, text, length);
}

static int total_items(const SaveData& save) {
  int total = 0;
  for (int i = 0; i < save.map_count; i++) total += save.item_counts[i];
  return total;
}

void encode_save(const SaveData& save, std::vector<uint8_t>* out) {
  out->clear();
  put_bytes(out, SAVE_MAGIC, sizeof SAVE_MAGIC);
  put_u(out, SAVE_FORMAT_VERSION, 2);
  put_u(out, static_cast<uint32_t>(save.map_count), 1);
  for (int i = 0; i < save.map_count; i++) {
    put_text(out, save.map_paths[i], 2);
    put_u(out, static_cast<uint32_t>(save.item_counts[i]), 2);
  }
  put_u(out, static_cast<uint32_t>(save.kind_count), 1);
  for (int i = 0; i < save.kind_count; i++) {
    put_text(out, save.kinds[i], 1);
    put_u(out, static_cast<uint32_t>(save.progress.counters[i]), 4);
  }
  const GameProgress& p = save.progress;
  // Same order as the reads in read_progress. Negative values survive the unsigned casts: a
  // reset_map of -1 is stored as four FF bytes and reads back as -1.
  const int32_t words[] = {p.map, save.player_x, save.player_y, p.reset_map, p.reset_x, p.reset_y};
  for (int32_t word : words) put_u(out, static_cast<uint32_t>(word), 4);
  put_u(out, p.play_ticks, 4);
  put_u(out, p.best_ticks, 4);
  put_u(out, p.finished ? 1 : 0, 1);
  // One bit per item, rounded up to whole bytes: 9 items take (9 + 7) / 8 = 2 bytes.
  put_bytes(out, p.collected, static_cast<size_t>((total_items(save) + 7) / 8));
  // The checksum is computed before put_u appends it, so it covers everything except itself.
  put_u(out, static_cast<uint32_t>(crc32(0L, out->data(), static_cast<uInt>(out->size()))), 4);
}

// Cursor over the bytes with a sticky failure flag: once ok is false, every later read yields 0 or
// false, so callers may read several fields and test ok once. at never passes size, which keeps
// size - at from wrapping.
struct SaveReader {
  const uint8_t* data;
  size_t size;
  size_t at;
  bool ok;
  uint32_t u(int bytes) {
    if (!ok || size - at < static_cast<size_t>(bytes)) {
      ok = false;
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < bytes; i++) value |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    at += static_cast<size_t>(bytes);
    return value;
  }
  // Text of a length read first, into out (of out_size, terminator included).
  bool text(int length_size, char* out, size_t out_size) {
    const uint32_t length = u(length_size);
    // Refusing length == out_size leaves room for the terminator.
    if (!ok || length >= out_size || size - at < length) return ok = false;
    memcpy(out, data + at, length);
    out[length] = '\0';
    at += length;
    // A zero byte inside the text is refused, since C string functions would see a shorter name
    // than the one stored. Empty text passes.
    return memchr(out, '\0', length) == nullptr || (ok = false);
  }
};


static bool read_maps_and_kinds(SaveReader* in, SaveData* save) {
  save->map_count = static_cast<int>(in->u(1));
  // A failed read gives 0 and is refused here too.
  if (save->map_count < 1 || save->map_count > PROGRESS_MAX_MAPS) return false;
  int total = 0;
  for (int i = 0; i < save->map_count; i++) {
    if (!in->text(2, save->map_paths[i], sizeof save->map_paths[i])) return false;
    save->item_counts[i] = static_cast<int32_t>(in->u(2));
    total += save->item_counts[i];
  }
  // This cap also bounds how many bytes read_progress later copies into collected.
  if (total > PROGRESS_MAX_ITEMS) return false;
  save->kind_count = static_cast<int>(in->u(1));
  if (save->kind_count > PROGRESS_MAX_KINDS) return false;
  for (int i = 0; i < save->kind_count; i++) {
    if (!in->text(1, save->kinds[i], sizeof save->kinds[i])) return false;
    save->progress.counters[i] = static_cast<int32_t>(in->u(4));
  }
  return in->ok;
}

// Needs map_count and item_counts already filled, for the index checks and the size of the bit
// field.
static bool read_progress(SaveReader* in, SaveData* save) {
  GameProgress& p = save->progress;
  p.map = static_cast<int32_t>(in->u(4));
  save->player_x = static_cast<fixed32>(in->u(4));
  save->player_y = static_cast<fixed32>(in->u(4));
  p.reset_map = static_cast<int32_t>(in->u(4));
  p.reset_x = static_cast<fixed32>(in->u(4));
  p.reset_y = static_cast<fixed32>(in->u(4));
  p.play_ticks = in->u(4);
  p.best_ticks = in->u(4);
  const uint32_t finished = in->u(1);
  if (!in->ok || finished > 1 || p.map < 0 || p.map >= save->map_count || p.reset_map < -1 ||
      p.reset_map >= save->map_count)
    return false;
  p.finished = static_cast<int32_t>(finished);
  const size_t bytes = static_cast<size_t>((total_items(*save) + 7) / 8);
  if (in->size - in->at < bytes) return false;
  memcpy(p.collected, in->data + in->at, bytes);
  in->at += bytes;
  return true;
}

bool decode_save(const uint8_t* bytes, size_t size, SaveData* save, char* error, size_t error_size) {
  memset(save, 0, sizeof *save);
  if (size > SAVE_MAX_BYTES) return fail_with_reason(error, error_size, "larger than %zu MB", SAVE_MAX_BYTES >> 20);
  if (size < sizeof SAVE_MAGIC + 2 || memcmp(bytes, SAVE_MAGIC, sizeof SAVE_MAGIC) != 0)
    return fail_with_reason(error, error_size, "not a save file");
  SaveReader in = {bytes, size, sizeof SAVE_MAGIC, true};
  const uint32_t version = in.u(2);
  // Tested before the checksum, so a file of another version is reported as such and not as
  // damaged.
  if (version < SAVE_FIRST_FORMAT_VERSION || version > SAVE_FORMAT_VERSION)
    return fail_with_reason(error, error_size, "format version %u, not %u to %u", version,
                            SAVE_FIRST_FORMAT_VERSION, SAVE_FORMAT_VERSION);
  if (size < in.at + 4) return fail_with_reason(error, error_size, "truncated");
  const uint32_t stored_crc = bytes[size - 4] | (bytes[size - 3] << 8) | (bytes[size - 2] << 16) |
                              (static_cast<uint32_t>(bytes[size - 1]) << 24);
  if (stored_crc != static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(size - 4))))
    return fail_with_reason(error, error_size, "damaged or truncated (checksum)");
  // Hides the checksum from the reader, so no field can be read out of it.
  in.size = size - 4;
  if (!read_maps_and_kinds(&in, save) || !read_progress(&in, save))
    return fail_with_reason(error, error_size, "damaged (fields out of range)");
  if (in.at != in.size) return fail_with_reason(error, error_size, "damaged (bytes left over)");
  // Set only on success; after a failure it stays 0, though other fields may be partly filled.
  save->format_version = static_cast<uint16_t>(version);
  return true;
}
