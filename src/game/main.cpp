// The program entry: an installed game first moves into its per-user folder;
// everything else happens in run_game.
#include <allegro.h>

#include "core/home_folder.h"
#include "game/game.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  if (!enter_home_folder()) return 1;
  return run_game();
}
END_OF_MAIN()
