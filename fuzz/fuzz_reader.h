// Reads a fuzzer's input as bytes and big-endian words; past its end every
// read gives zero, so any input length is a valid game.
#pragma once

#include <cstddef>
#include <cstdint>

struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }
  int32_t word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | byte();
    return static_cast<int32_t>(v);
  }
  void bytes(void* out, size_t count) {
    uint8_t* p = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; i++) p[i] = byte();
  }
};
