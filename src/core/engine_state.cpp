// The shared flags that no single module owns.
#include "core/engine_state.h"

int view_flags = VIEW_FLAGS_INITIAL;
std::atomic<int8_t> game_state{0};

void reset_shared_flags() {
  view_flags = VIEW_FLAGS_INITIAL;
  game_state = 0;
}
