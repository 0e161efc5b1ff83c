// Fuzzes the console ring and the log with arbitrary text: percent signs,
// long lines, many line breaks.
#include <cstdint>
#include <string>

#include "log/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  console_add_text(text.c_str());
  log_message("%s", text.c_str());
  log_padded(text.c_str(), 40);
  return 0;
}
