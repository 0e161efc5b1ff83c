// A game played by a test in a run folder of its own (where the game's save
// and relative paths go), with the log written to a file and the datafile
// handles that loading a game replaces given back afterwards.
#pragma once

#include <allegro.h>

#include <string>

class GameRunFolder {
 public:
  // Makes a fresh folder named after tag, moves into it and opens the log
  // at log_path (empty: log.txt in the folder).
  void enter(const char* tag, const std::string& log_path = "");
  // Back to the folder the test started in; the log closed; the datafiles
  // given back.
  void leave();
  // The datafiles a game's load opened unloaded and the test's own handles
  // restored (before the game is started again, as a new process would).
  void give_back_datafiles();
  const std::string& run_dir() const { return run_dir_; }
  const std::string& log_path() const { return log_path_; }

 private:
  std::string run_dir_;
  std::string log_path_;
  std::string saved_cwd_;
  DATAFILE* saved_data_[3] = {};
};
