// The recording reader against any bytes: it must refuse or accept them
// without a crash, and an accepted recording must play to its end. Half the
// inputs get a correct CRC-32 first, so that the checks behind the checksum
// (header, tick records, tick count) are reached too. The second bit reads
// the bytes as a killed game's .part (cut anywhere, kept to its last digest).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "input/input_source.h"
#include "input/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool reseal = data[0] & 1;
  bool allow_cut = (data[0] & 2) != 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (reseal && bytes.size() >= 4) {
    size_t n = bytes.size() - 4;
    uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(n));
    for (int i = 0; i < 4; i++) bytes[n + i] = (crc >> (8 * i)) & 0xFF;
  }
  char error[RECORDING_ERROR_SIZE];
  if (!parse_recording(bytes.data(), bytes.size(), error, sizeof error, allow_cut)) return 0;
  TickInput tick;
  int played = 0;
  while (next_playback_tick(&tick)) played++;
  if (played != loaded_recording_ticks()) __builtin_trap();
  return 0;
}
