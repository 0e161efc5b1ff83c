/*
 * Gives tests a known engine to start from, along with pixel helpers and a hand-driven clock.
 * Datafiles are costly to convert, so they stay loaded across tests and are replaced only when the
 * colour depth changes, while the engine reset leaves them alone. The clock is a plain counter
 * that the engine reads through an installed callback.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "display/present.h"
#include "game/zone_load.h"
#include "input/input.h"
#include "log/log.h"
#include "objects/objects.h"
#include "render/render.h"
#include "world/zone.h"

// Depth the datafiles were last converted to; -1 matches no real depth, so the first call loads
// them.
static int loaded_depth = -1;

std::string test_data_dir() { return PELLIX_TEST_DATA_DIR; }

static DATAFILE* load_test_datafile(const char* name) {
  std::string path = test_data_dir() + name;
  DATAFILE* data = load_datafile(path.c_str());
  if (!data) {
    std::fprintf(stderr, "missing test datafile %s\n", path.c_str());
    std::abort();
  }
  return data;
}

void use_test_media(int depth) {
  if (loaded_depth == depth) {
    // The depth is set even when nothing is reloaded, because a test may have changed it since.
    set_color_depth(depth);
    return;
  }
  set_color_depth(depth);
  // Every conversion, KEEP_TRANS and dithering included: 8-bit pictures keep
  // their transparent pixels.
  set_color_conversion(0x7FFFFFF);
  DATAFILE** handles[] = {&core_data, &ui_data, &world_data, &actors_data, &audio_data};
  const char* names[] = {"core.dat", "ui.dat", "world0.dat", "actors.dat", "audio.dat"};
  for (int i = 0; i < 5; i++) {
    if (*handles[i]) unload_datafile(*handles[i]);
    *handles[i] = nullptr;
  }
  // The core palette must be selected before the other files convert their
  // pictures to 8 bits.
  core_data = load_test_datafile(names[0]);
  if (depth == 8) {
    const RGB* palette = static_cast<const RGB*>(core_data[CORE_PALETTE].dat);
    select_palette(palette);
    build_color_tables(palette);
  }
  for (int i = 1; i < 5; i++) *handles[i] = load_test_datafile(names[i]);
  loaded_depth = depth;
}

void log_to_stderr() {
  log_file = nullptr;
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

void reset_engine_state() {
  reset_zone_loading();
  reset_object_table();
  reset_tiles();
  reset_zone_map();
  reset_console();
  reset_config();
  reset_controls();
  reset_menus();
  reset_camera();
  reset_water();
  reset_blur_residues();
  reset_shared_flags();
  reset_timing();
  reset_presentation();
}

std::string make_temp_dir(const char* tag) {
  std::string pattern = std::string("/tmp/pellix-") + tag + "-XXXXXX";
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", pattern.c_str());
  // mkdtemp writes the chosen name over the six X's, hence the writable buffer; on failure the
  // result is an empty string.
  char* dir = mkdtemp(buffer);
  return dir ? std::string(dir) : std::string();
}

int pixel_rgb(BITMAP* bmp, int x, int y) {
  int depth = bitmap_color_depth(bmp);
  int c = getpixel(bmp, x, y);
  // Red 255, green 128 and blue 0 give 0xFF8000, so pixels of different depths can be compared
  // with rgb_of.
  return (getr_depth(depth, c) << 16) | (getg_depth(depth, c) << 8) | getb_depth(depth, c);
}

int rgb_of(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

int differing_bytes(BITMAP* a, BITMAP* b) {
  // Rounds up to whole bytes: 15 bits give (15 + 7) / 8 = 2, and 24 bits give 3.
  int bytes = (bitmap_color_depth(a) + 7) / 8;
  int count = 0;
  for (int y = 0; y < a->h; y++)
    for (int i = 0; i < a->w * bytes; i++) count += a->line[y][i] != b->line[y][i];
  return count;
}

// Keeps its value from one test to the next, so measure differences rather than absolute times.
static int64_t test_clock_ms = 0;

static int64_t read_test_clock() { return test_clock_ms; }

void install_test_clock() { set_ms_clock(read_test_clock); }

void advance_test_clock(int ms) { test_clock_ms += ms; }
