// The program entry: the options choose how the game runs (demo_run.h).
#include <allegro.h>

#include "demo_run.h"

int main(int argc, char** argv) { return run_program(argc, argv); }
END_OF_MAIN()
