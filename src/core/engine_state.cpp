// The shared flags that no single module owns.
#include "core/engine_state.h"

int view_flags = VIEW_FLAGS_INITIAL;
std::atomic<int8_t> game_state{0};

bool zone_reload_requested = false;
bool zone_change_requested = false;

void reset_shared_flags() {
  view_flags = VIEW_FLAGS_INITIAL;
  game_state = 0;
  zone_reload_requested = false;
  zone_change_requested = false;
}
