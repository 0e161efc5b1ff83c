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
// section becomes "key = value". Lines, sections and keys are taken as
// Allegro's configuration reader takes them (a line ends at "\r", "\n" or a
// pair of them; a key is a line's first word, up to a space, '=' or '#';
// only "[name]" opens a section; names compare without regard to case).
// Every other line comes out byte for byte; new lines take the file's break.
std::string set_setting_values(const std::string& text, const SettingValue* values, int count);

// Settings files are a few hundred bytes; anything this large is not one.
constexpr long SETTINGS_FILE_MAX = 1 << 20;

// Where the text holds the first byte UTF-8 never holds (0xF8 to 0xFF), or
// -1. Allegro's configuration reader can hang for ever on such bytes, so a
// file holding one is never handed to it.
long settings_bad_byte(const std::string& text);
// Reads the settings file at path whole, without waiting on a FIFO (a
// missing file reads as empty). False with the reason in reason ("it is a
// FIFO, not a regular file", "it is larger than 1024 kB", "byte 7 is 0xFF,
// which UTF-8 text never holds", ...).
bool read_settings_text(const char* path, std::string* text, char* reason, size_t reason_size);

// Reads the file (a missing one counts as empty), sets the values and writes
// it back through a temporary file and rename. False with the reason in
// error when the file cannot be read or written, or when the values would
// not read back from it as written (see settings_bad_byte and the line rules
// of Allegro's reader); it is then unchanged.
bool write_setting_values(const char* path, const SettingValue* values, int count, char* error, size_t error_size);
