// The engine's two kinds of failure: a non-fatal one is logged and play goes
// on; a fatal one is logged, shown in a message box and ends the process.
#include "log/errors.h"

#include <allegro.h>

#include <cstdarg>
#include <cstdlib>

#include "log/log.h"

void forget_allegro_error() { allegro_error[0] = '\0'; }

void log_success() {
  log_message("Success!\n");
  forget_allegro_error();
}

void log_nonfatal_failure() {
  log_message("FAILURE!\n  Non-fatal error. Continuing anyway...");
  forget_allegro_error();
}

void fatal_error(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  uvszprintf(message, sizeof message, format, args);
  va_end(args);
  log_message("\n\nFatal error: %s \n%s \n\nThe game will now abort.", message, allegro_error);
  // Without a started Allegro system there is no mode to leave and no
  // message box to show; the log already holds the text.
  if (system_driver) {
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("\n\nFatal error: %s \n%s \n\nThe game will now abort.", message, allegro_error);
  }
  exit(1);
}
