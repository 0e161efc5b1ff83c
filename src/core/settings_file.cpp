// Line-level editing of an INI file in Allegro's configuration format:
// "[section]" headers, "key = value" lines, "#" comments.
#include "core/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include <allegro.h>

#include "core/file_write.h"
#include "core/game_files.h"
#include "core/regular_file.h"

// A line of the file: its text and the line break that ended it, kept apart
// so that lines the editor leaves come out byte for byte, whatever their
// breaks ("\n", "\r\n", a lone "\r", or none at the end of the file).
struct SettingsLine {
  std::string text;
  std::string end;
};

// Allegro's configuration reader ends a line at "\r" or "\n", a pair of the
// two counting as one break.
static std::vector<SettingsLine> split_lines(const std::string& text) {
  std::vector<SettingsLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back({text.substr(start), ""});
      break;
    }
    size_t next = end + 1;
    if (next < text.size() && (text[next] == '\r' || text[next] == '\n') && text[next] != text[end]) next++;
    lines.push_back({text.substr(start, end - start), text.substr(end, next - end)});
    start = next;
  }
  return lines;
}

static bool setting_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The name Allegro's reader gives a line: its first word, ending at a space,
// '=' or '#' ("" for blank lines and comments). A name in brackets, such as
// "[graphics]", opens that section; any other name is a key, "key value"
// and "key=value" alike.
static std::string line_name(const std::string& line) {
  size_t begin = 0;
  while (begin < line.size() && setting_space(line[begin])) begin++;
  size_t end = begin;
  while (end < line.size() && !setting_space(line[end]) && line[end] != '=' && line[end] != '#') end++;
  return line.substr(begin, end - begin);
}

static bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The section a header line opens, or false for any other line.
static bool section_header(const std::string& line, std::string* section) {
  const std::string name = line_name(line);
  if (name.size() < 2 || name.front() != '[' || name.back() != ']') return false;
  *section = name.substr(1, name.size() - 2);
  return true;
}

// The key a line sets, or false for headers, comments and blank lines.
static bool key_line(const std::string& line, std::string* key) {
  *key = line_name(line);
  return !key->empty() && (*key)[0] != '[';
}

static bool blank(const std::string& line) {
  for (char c : line)
    if (!setting_space(c)) return false;
  return true;
}

// The line break the file uses near lines[at]: the one of the last line
// before it that has one ("\n" in a file without any). A new line takes it,
// so a file of "\r\n" or "\r" breaks keeps them, and an empty new line never
// joins a lone "\r" before it into one break.
static std::string break_before(const std::vector<SettingsLine>& lines, size_t at) {
  for (size_t i = at; i > 0; i--)
    if (!lines[i - 1].end.empty()) return lines[i - 1].end;
  return "\n";
}

// A new line before lines[at]; the line before it gets a break of its own
// when it had none (the file's last line).
static void insert_line(std::vector<SettingsLine>* lines, size_t at, const std::string& text) {
  const std::string end = break_before(*lines, at);
  if (at > 0 && (*lines)[at - 1].end.empty()) (*lines)[at - 1].end = end;
  lines->insert(lines->begin() + static_cast<long>(at), SettingsLine{text, end});
}

static void set_one(std::vector<SettingsLine>* lines, const SettingValue& v) {
  const std::string wanted = std::string(v.key) + " = " + v.value;
  std::string name;
  bool in_section = false, found_section = false, replaced = false;
  size_t insert_at = lines->size();
  for (size_t i = 0; i < lines->size(); i++) {
    const std::string& line = (*lines)[i].text;
    if (section_header(line, &name)) {
      in_section = same_name(name, v.section);
      if (in_section && !found_section) insert_at = i + 1;
      found_section = found_section || in_section;
      continue;
    }
    if (!in_section) continue;
    if (!key_line(line, &name)) continue;
    insert_at = i + 1;
    if (same_name(name, v.key)) {
      (*lines)[i].text = wanted;
      replaced = true;
    }
  }
  if (replaced) return;
  if (!found_section) {
    if (!lines->empty() && !blank(lines->back().text)) insert_line(lines, lines->size(), "");
    insert_line(lines, lines->size(), std::string("[") + v.section + "]");
    insert_at = lines->size();
  }
  insert_line(lines, insert_at, wanted);
}

std::string set_setting_values(const std::string& text, const SettingValue* values, int count) {
  std::vector<SettingsLine> lines = split_lines(text);
  for (int i = 0; i < count; i++) set_one(&lines, values[i]);
  std::string out;
  for (const SettingsLine& line : lines) out += line.text + line.end;
  return out;
}

// The first value Allegro's reader does not give back from the edited text
// as written, or null. Its reader decodes UTF-8: a byte that starts a
// sequence takes the bytes after it, a line break included, so text that is
// not UTF-8 can join a written line to the one before it.
static const SettingValue* value_not_read_back(const std::string& text, const SettingValue* values, int count) {
  push_config_state();
  set_config_data(text.data(), static_cast<int>(text.size()));
  const SettingValue* lost = nullptr;
  for (int i = 0; i < count && !lost; i++) {
    const char* read = get_config_string(values[i].section, values[i].key, nullptr);
    if (!read || std::strcmp(read, values[i].value) != 0) lost = &values[i];
  }
  pop_config_state();
  return lost;
}

long settings_bad_byte(const std::string& text) {
  for (size_t i = 0; i < text.size(); i++)
    if (static_cast<unsigned char>(text[i]) >= 0xF8) return static_cast<long>(i);
  return -1;
}

bool read_settings_text(const char* path, std::string* text, char* reason, size_t reason_size) {
  text->clear();
  const char* not_regular = nullptr;
  FILE* f = open_regular_file(path, &not_regular);
  if (!f) {
    if (not_regular) return fail_with_reason(reason, reason_size, "it is %s, not a regular file", not_regular);
    if (errno == ENOENT) return true;
    return fail_with_reason(reason, reason_size, "cannot read it (%s)", std::strerror(errno));
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && static_cast<long>(text->size()) <= SETTINGS_FILE_MAX)
    text->append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return fail_with_reason(reason, reason_size, "cannot read it");
  if (static_cast<long>(text->size()) > SETTINGS_FILE_MAX)
    return fail_with_reason(reason, reason_size, "it is larger than %ld kB", SETTINGS_FILE_MAX / 1024);
  const long bad = settings_bad_byte(*text);
  if (bad >= 0)
    return fail_with_reason(reason, reason_size, "byte %ld is 0x%02X, which UTF-8 text never holds", bad,
                            static_cast<unsigned char>((*text)[static_cast<size_t>(bad)]));
  return true;
}

bool write_setting_values(const char* path, const SettingValue* values, int count, char* error, size_t error_size) {
  std::string text;
  char reason[128];
  if (!read_settings_text(path, &text, reason, sizeof reason)) {
    std::snprintf(error, error_size, "cannot write %s: %s", path, reason);
    return false;
  }
  std::string edited = set_setting_values(text, values, count);
  if (const SettingValue* lost = value_not_read_back(edited, values, count)) {
    std::snprintf(error, error_size,
                  "%s has lines the settings reader does not read one by one (text that is not UTF-8), so "
                  "[%s] %s could not be written",
                  path, lost->section, lost->key);
    return false;
  }
  return write_file_atomically(path, edited.data(), edited.size(), 0666, FILE_WRITE_REPLACE, error, error_size);
}
