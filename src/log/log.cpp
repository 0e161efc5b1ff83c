// The engine log. Messages are fragments of one running text; the console
// ring splits that text into the same lines as log.txt.
#include "log/log.h"

#include <allegro.h>

#include <cstdarg>
#include <cstring>
#include <mutex>

FILE* log_file = nullptr;
char console_lines[CONSOLE_LINES][CONSOLE_LINE_SIZE];
unsigned char console_line = CONSOLE_LINES - 1;

// The display-switch callbacks log from Allegro's window thread: one lock
// keeps their lines whole and the ring consistent.
static std::mutex log_lock;

void open_log_file(const char* path) {
  log_file = std::fopen(path, "wt");
}

// Appends count characters to the current line; characters beyond the
// line's 255 are dropped.
static void append_to_current_line(const char* text, size_t count) {
  char* line = console_lines[console_line];
  size_t used = std::strlen(line);
  size_t room = CONSOLE_LINE_SIZE - 1 - used;
  if (count > room) count = room;
  std::memcpy(line + used, text, count);
  line[used + count] = '\0';
}

static void start_new_line() {
  console_line = static_cast<unsigned char>((console_line + 1) % CONSOLE_LINES);
  std::memset(console_lines[console_line], 0, CONSOLE_LINE_SIZE);
}

static void console_add_text_unlocked(const char* text) {
  const char* start = text;
  for (const char* p = text; *p; p++) {
    if (*p != '\n') continue;
    append_to_current_line(start, static_cast<size_t>(p - start));
    start_new_line();
    start = p + 1;
  }
  append_to_current_line(start, std::strlen(start));
}

void console_add_text(const char* text) {
  std::lock_guard<std::mutex> guard(log_lock);
  console_add_text_unlocked(text);
}

// Each message is flushed: a crash or a killed process must not lose the
// lines that lead up to it, and a watcher can follow the log as it grows.
static void log_text(const char* text) {
  std::lock_guard<std::mutex> guard(log_lock);
  console_add_text_unlocked(text);
  if (log_file) {
    std::fputs(text, log_file);
    std::fflush(log_file);
  }
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void log_string(const char* text) { log_text(text); }

void log_message(const char* format, ...) {
  char buffer[LOG_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  // The C library's formatter works in the buffer alone; Allegro's
  // uvszprintf allocates working copies on every call, and a warning logged
  // during play must not touch the heap.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  log_text(buffer);
}

void log_padded(const char* text, int width) {
  char buffer[LOG_MESSAGE_SIZE];
  // The width counts from the start of the last line of the text.
  const char* last_line = std::strrchr(text, '\n');
  int line_length = static_cast<int>(std::strlen(last_line ? last_line + 1 : text));
  int padding = width > line_length ? width - line_length : 0;
  std::snprintf(buffer, sizeof buffer, "%s%*s", text, padding, "");
  log_text(buffer);
}

void copy_console(char lines[CONSOLE_LINES][CONSOLE_LINE_SIZE], unsigned char* newest) {
  std::lock_guard<std::mutex> guard(log_lock);
  std::memcpy(lines, console_lines, sizeof console_lines);
  *newest = console_line;
}

void reset_console() {
  std::lock_guard<std::mutex> guard(log_lock);
  std::memset(console_lines, 0, sizeof console_lines);
  console_line = CONSOLE_LINES - 1;
}
