// The save reader against any bytes: it must refuse or accept them without
// a crash or a read out of bounds. The first byte picks a frame: raw bytes,
// or the bytes after a valid header with the checksum made right, so that
// the field checks behind the CRC are reached (bit 1: a header of the first
// format version). An accepted save must hold what the reader promises and
// encode back to the same bytes, in the current version.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "progress/save_file.h"

static SaveData save;

static void put_crc(std::vector<uint8_t>* bytes) {
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, bytes->data(), static_cast<uInt>(bytes->size())));
  for (int i = 0; i < 4; i++) bytes->push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes;
  if (data[0] & 1) {
    const uint8_t version = (data[0] & 2) ? SAVE_FIRST_FORMAT_VERSION : SAVE_FORMAT_VERSION;
    static const uint8_t MAGIC[] = {'P', 'E', 'L', 'L', 'I', 'X', 'S', 'V'};
    bytes.assign(MAGIC, MAGIC + sizeof MAGIC);
    bytes.push_back(version);
    bytes.push_back(0);
    bytes.insert(bytes.end(), data + 1, data + size);
    put_crc(&bytes);
  } else {
    bytes.assign(data + 1, data + size);
  }
  char error[SAVE_ERROR_SIZE];
  if (!decode_save(bytes.data(), bytes.size(), &save, error, sizeof error)) return 0;
  if (save.map_count < 1 || save.map_count > PROGRESS_MAX_MAPS) abort();
  if (save.kind_count < 0 || save.kind_count > PROGRESS_MAX_KINDS) abort();
  if (save.progress.map < 0 || save.progress.map >= save.map_count) abort();
  if (save.format_version < SAVE_FIRST_FORMAT_VERSION || save.format_version > SAVE_FORMAT_VERSION) abort();
  // The same bytes in the current version, with their checksum.
  std::vector<uint8_t> expected(bytes.begin(), bytes.end() - 4);
  expected[8] = SAVE_FORMAT_VERSION & 0xFF;
  expected[9] = SAVE_FORMAT_VERSION >> 8;
  put_crc(&expected);
  std::vector<uint8_t> again;
  encode_save(save, &again);
  if (again != expected) abort();
  return 0;
}
