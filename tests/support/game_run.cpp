/*
 * Moves the process into a temporary folder for one game and afterwards puts back the working
 * directory, the log and three datafile handles. The enter call must come first, since the others
 * restore what it saved.
 */
#include "support/game_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/datafiles.h"
#include "log/log.h"
#include "support/test_support.h"

void GameRunFolder::enter(const char* tag, const std::string& log_path) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  saved_cwd_ = cwd;
  run_dir_ = make_temp_dir(tag);
  log_path_ = log_path.empty() ? run_dir_ + "/log.txt" : log_path;
  ASSERT_EQ(chdir(run_dir_.c_str()), 0);
  log_file = std::fopen(log_path_.c_str(), "wt");
  saved_data_[0] = world_data;
  saved_data_[1] = actors_data;
  saved_data_[2] = audio_data;
}

void GameRunFolder::leave() {
  EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
  if (log_file) std::fclose(log_file);
  log_file = nullptr;
  give_back_datafiles();
}

void GameRunFolder::give_back_datafiles() {
  DATAFILE** handles[] = {&world_data, &actors_data, &audio_data};
  for (int i = 0; i < 3; i++) {
    // A handle that still equals the saved one was not replaced and stays loaded, so a second
    // call, such as the one from leave, unloads nothing twice.
    if (*handles[i] != saved_data_[i]) unload_datafile(*handles[i]);
    *handles[i] = saved_data_[i];
  }
}
