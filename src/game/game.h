// The whole program, above every subsystem: boot, enter the zone, run the
// main loop until a quit is requested, leave the zone and shut down.
#pragma once

// Returns the process exit status: 0 after a normal shutdown. A failing boot
// never returns here (it ends the process through fatal_error with status 1).
int run_game();
