// The program entry: everything happens in run_game.
#include <allegro.h>

#include "game/game.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return run_game();
}
END_OF_MAIN()
