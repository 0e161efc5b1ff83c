// Line-level editing of an INI file in Allegro's configuration format:
// "[section]" headers, "key = value" lines, "#" comments.
#include "core/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/file_write.h"

// Settings files are a few hundred bytes; anything this large is not one.
constexpr long SETTINGS_FILE_MAX = 1 << 20;

static std::string trimmed(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

static bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The section a header line opens, or false for any other line.
static bool section_header(const std::string& line, std::string* name) {
  std::string t = trimmed(line);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  *name = trimmed(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// The key of a "key = value" line, or false for comments and other lines.
static bool key_line(const std::string& line, std::string* key) {
  std::string t = trimmed(line);
  if (t.empty() || t[0] == '#' || t[0] == '[') return false;
  size_t equals = t.find('=');
  if (equals == std::string::npos) return false;
  *key = trimmed(t.substr(0, equals));
  return true;
}

static std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

static void set_one(std::vector<std::string>* lines, const SettingValue& v) {
  const std::string wanted = std::string(v.key) + " = " + v.value;
  std::string name;
  bool in_section = false, found_section = false, replaced = false;
  size_t insert_at = lines->size();
  for (size_t i = 0; i < lines->size(); i++) {
    const std::string& line = (*lines)[i];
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
      (*lines)[i] = wanted;
      replaced = true;
    }
  }
  if (replaced) return;
  if (found_section) {
    lines->insert(lines->begin() + static_cast<long>(insert_at), wanted);
    return;
  }
  if (!lines->empty() && !trimmed(lines->back()).empty()) lines->push_back("");
  lines->push_back(std::string("[") + v.section + "]");
  lines->push_back(wanted);
}

std::string set_setting_values(const std::string& text, const SettingValue* values, int count) {
  std::vector<std::string> lines = split_lines(text);
  for (int i = 0; i < count; i++) set_one(&lines, values[i]);
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

static bool read_whole(const char* path, std::string* text, char* error, size_t error_size) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    if (errno == ENOENT) return true;
    std::snprintf(error, error_size, "cannot read %s: %s", path, std::strerror(errno));
    return false;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && static_cast<long>(text->size()) <= SETTINGS_FILE_MAX) {
    text->append(buffer, n);
  }
  bool ok = !std::ferror(f) && static_cast<long>(text->size()) <= SETTINGS_FILE_MAX;
  std::fclose(f);
  if (!ok) std::snprintf(error, error_size, "cannot read %s: not a settings file", path);
  return ok;
}

bool write_setting_values(const char* path, const SettingValue* values, int count, char* error, size_t error_size) {
  std::string text;
  if (!read_whole(path, &text, error, error_size)) return false;
  std::string edited = set_setting_values(text, values, count);
  return write_file_atomically(path, edited.data(), edited.size(), 0666, FILE_WRITE_REPLACE, error, error_size);
}
