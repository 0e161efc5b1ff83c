// Prints the glyphs of Allegro's default 8 x 8 font, one character a line:
// the character code and eight bytes (one row each, bit 7 = left column).
// The end-to-end tests use them to read the text the game draws with it.
#include <allegro.h>

#include <cerrno>
#include <cstdio>

int main() {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  set_color_depth(8);
  BITMAP* cell = create_bitmap(8, 8);
  for (int c = 32; c < 127; c++) {
    char text[2] = {static_cast<char>(c), 0};
    clear_to_color(cell, 0);
    textout_ex(cell, font, text, 0, 0, 255, 0);
    std::printf("%d", c);
    for (int y = 0; y < 8; y++) {
      int bits = 0;
      for (int x = 0; x < 8; x++) bits |= (getpixel(cell, x, y) == 255) << (7 - x);
      std::printf(" %02x", bits);
    }
    std::printf("\n");
  }
  destroy_bitmap(cell);
  return 0;
}
