// Fatal messages quote Allegro's error text only when the failing step set
// it: a step that ended (with success or a non-fatal failure) leaves none
// behind for a later, unrelated fatal error.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "log/errors.h"
#include "log/log.h"
#include "support/test_support.h"

namespace {

void set_allegro_error(const char* text) { std::snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "%s", text); }

TEST(FatalMessages, QuoteAllegrosErrorOnlyWhenTheFailingStepSetIt) {
  const struct Case {
    const char* what;
    void (*before)();
    const char* pattern;
  } cases[] = {
      {"after a non-fatal failure (no sound device)",
       [] {
         log_padded("Opening sound device...", LOG_STEP_WIDTH);
         set_allegro_error("Insufficient digital voices available");
         log_nonfatal_failure();
       },
       "Fatal error: Can't load the zone z.tmx: cannot read 'z.tmx'! \n \n\nThe game will now abort."},
      {"after a step that succeeded",
       [] {
         set_allegro_error("Unsupported color depth");
         log_success();
       },
       "Fatal error: Can't load the zone z.tmx: cannot read 'z.tmx'! \n \n\nThe game will now abort."},
      {"set by the failing step itself",
       [] {
         log_nonfatal_failure();
         set_allegro_error("Failed to init digital sound driver");
       },
       "Fatal error: Can't load the zone z.tmx: cannot read 'z.tmx'! \nFailed to init digital sound driver \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          log_to_stderr();
          c.before();
          fatal_error("Can't load the zone %s: %s!", "z.tmx", "cannot read 'z.tmx'");
        },
        ::testing::ExitedWithCode(1), c.pattern);
  }
}

}  // namespace
