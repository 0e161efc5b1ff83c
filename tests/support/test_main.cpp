// Runs every unit test inside one headless Allegro (no display, no timers).
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "headless Allegro did not start\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
