// The engine log: one running text sent to the console ring, log.txt and
// standard output.
#pragma once

#include <cstdio>

constexpr int CONSOLE_LINES = 60;
constexpr int CONSOLE_LINE_SIZE = 256;  // 255 characters and the terminator
constexpr int LOG_MESSAGE_SIZE = 512;

extern FILE* log_file;
extern char console_lines[CONSOLE_LINES][CONSOLE_LINE_SIZE];
extern unsigned char console_line;

// Opens log.txt (truncating it). Without it the log goes to the console and
// standard output only.
void open_log_file(const char* path);
// Logs a formatted message of at most LOG_MESSAGE_SIZE - 1 characters (the
// rest is cut). Never allocates, so it is safe during play.
void log_message(const char* format, ...);
// Logs text as it is, of any length (console lines still keep 255 characters).
void log_string(const char* text);
// Adds text to the console ring only ('\n' starts a new line; a line keeps
// at most 255 characters).
void console_add_text(const char* text);
// Copies the ring and the index of its newest line in one step. The display
// switch callbacks log from Allegro's window thread: a reader on another
// thread takes this copy instead of reading the ring while it changes.
void copy_console(char lines[CONSOLE_LINES][CONSOLE_LINE_SIZE], unsigned char* newest);
// Logs text padded with spaces to the given width (no line break).
void log_padded(const char* text, int width);
// Empties the ring and resets its index (the program start state).
void reset_console();
