// Reporting the outcome of a boot, zone or shutdown step, and ending the
// program on a condition it cannot recover from.
#pragma once

// Step texts are padded to this column before their status word.
constexpr int LOG_STEP_WIDTH = 40;

// Completes a step line with "Success!".
void log_success();
// Completes a step line with the non-fatal failure text; the caller carries on.
void log_nonfatal_failure();
// Empties Allegro's error text. A step that has ended (both of the above
// call it, and so does a step that ends its line itself) leaves no text
// behind, so a later, unrelated fatal message never quotes it: the fatal
// message shows Allegro's error text only when the failing step set it.
void forget_allegro_error();
// Logs the fatal-error text (with Allegro's last error), leaves the graphics
// mode, shows the text in a message box and exits with status 1. Before
// Allegro has started, only the log line is written. Never returns.
[[noreturn]] void fatal_error(const char* format, ...);
