// The program entry: an installed game first moves into its per-user folder;
// then the options choose how the game runs (game/demo_run.h).
#include <allegro.h>

#include "core/home_folder.h"
#include "game/demo_run.h"

int main(int argc, char** argv) {
  if (!enter_home_folder()) return 1;
  return run_program(argc, argv);
}
END_OF_MAIN()
