// Loading the datafiles and playing the interface sounds.
#include "core/datafiles.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "core/boot.h"
#include "core/config.h"
#include "log/log.h"

DATAFILE* core_data = nullptr;
DATAFILE* ui_data = nullptr;
DATAFILE* world_data = nullptr;
DATAFILE* actors_data = nullptr;
DATAFILE* audio_data = nullptr;

DATAFILE* open_datafile(const char* name) {
  char path[DATA_PATH_MAX + 1];
  int length = std::snprintf(path, sizeof path, "%s%s", data_path, name);
  char line[LOG_MESSAGE_SIZE];
  std::snprintf(line, sizeof line, "  Opening %s...", name);
  log_padded(line, LOG_STEP_WIDTH);
  if (length < 0 || length > DATA_PATH_MAX) {
    fatal_error("The data path is too long (%d characters; at most %d fit)!", length, DATA_PATH_MAX);
  }
  DATAFILE* data = load_datafile(path);
  if (!data) {
    fatal_error(
        "Could not read from %s!\n\nPlease ensure that the game is installed properly,\nand that you have "
        "read access to the file.",
        path);
  }
  log_success();
  return data;
}

void play_ui_sound(int index) {
  if (!ui_data) return;
  SAMPLE* sample = static_cast<SAMPLE*>(ui_data[index].dat);
  stop_sample(sample);
  play_sample(sample, 255, 127, 1000, 0);
}
