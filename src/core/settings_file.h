// Writing settings back into the player's INI file. Only the keys the game
// changes are replaced (or added to their section, or their section added at
// the end); every other line, comments and keys the engine does not know
// included, stays as it was.
#pragma once

#include <cstddef>
#include <string>

struct SettingValue {
  const char* section;
  const char* key;
  const char* value;
};

// The settings text with each value set: every line of that key in that
// section becomes "key = value". Section and key names compare without
// regard to case, as Allegro's configuration reader does.
std::string set_setting_values(const std::string& text, const SettingValue* values, int count);

// Reads the file (a missing one counts as empty), sets the values and writes
// it back through a temporary file and rename. False with the reason in
// error when the file cannot be read or written; it is then unchanged.
bool write_setting_values(const char* path, const SettingValue* values, int count, char* error, size_t error_size);
