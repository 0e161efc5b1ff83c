// The generated media: every entry the engine addresses has its Allegro type,
// the pictures have the sizes and the transparent areas the engine relies on
// (the tile pictures match their collision shapes), the menu font covers
// printable ASCII, and the sounds are short, click-free and told apart by
// their pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/datafiles.h"
#include "support/test_support.h"

namespace {

constexpr double PI = 3.14159265358979323846;

class GeneratedMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    use_test_media(32);
  }
  static BITMAP* bitmap(DATAFILE* data, int index) { return static_cast<BITMAP*>(data[index].dat); }
  static FONT* menu_font() { return static_cast<FONT*>(ui_data[UI_FONT].dat); }
  static const RGB* core_palette() { return static_cast<const RGB*>(core_data[CORE_PALETTE].dat); }
};

// The pictures as loaded into an 8-bit and a true-colour screen: magenta must
// become the mask colour in both.
class GeneratedPictures : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    reset_engine_state();
    use_test_media(GetParam());
  }
  static BITMAP* bitmap(DATAFILE* data, int index) { return static_cast<BITMAP*>(data[index].dat); }
};

int entry_count(const DATAFILE* data) {
  int n = 0;
  while (data[n].type != DAT_END) n++;
  return n;
}

struct EntryCase {
  const char* file;
  DATAFILE** data;
  int index;
  int type;
};

TEST_F(GeneratedMedia, EveryUsedEntryHasItsType) {
  const EntryCase cases[] = {
      {"core.dat", &core_data, CORE_PALETTE, DAT_PALETTE},
      {"ui.dat", &ui_data, UI_SAMPLE_HITCH, DAT_SAMPLE},
      {"ui.dat", &ui_data, UI_LOGO, DAT_RLE_SPRITE},
      {"ui.dat", &ui_data, UI_LOADING_PICTURE, DAT_RLE_SPRITE},
      {"ui.dat", &ui_data, UI_SAMPLE_BACK, DAT_SAMPLE},
      {"ui.dat", &ui_data, UI_SAMPLE_CONFIRM, DAT_SAMPLE},
      {"ui.dat", &ui_data, UI_FONT, DAT_FONT},
      {"ui.dat", &ui_data, UI_SAMPLE_CURSOR, DAT_SAMPLE},
      {"world0.dat", &world_data, WORLD_BACKGROUND, DAT_BITMAP},
      {"world0.dat", &world_data, WORLD_TILE_STRIP, DAT_BITMAP},
      {"actors.dat", &actors_data, ACTORS_SHOT, DAT_BITMAP},
      {"actors.dat", &actors_data, ACTORS_SPARK, DAT_RLE_SPRITE},
      {"actors.dat", &actors_data, ACTORS_WALKER, DAT_BITMAP},
      {"actors.dat", &actors_data, ACTORS_BLOB_TEXTURE, DAT_BITMAP},
      {"audio.dat", &audio_data, AUDIO_SAMPLE_JUMP, DAT_SAMPLE},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " entry " + std::to_string(c.index));
    ASSERT_GT(entry_count(*c.data), c.index);
    EXPECT_EQ((*c.data)[c.index].type, c.type);
  }
}

TEST_F(GeneratedMedia, PicturesHaveTheSizesTheEngineAssumes) {
  BITMAP* strip = bitmap(world_data, WORLD_TILE_STRIP);
  EXPECT_EQ(strip->w, 12 * 128);
  EXPECT_EQ(strip->h, 128);
  BITMAP* background = bitmap(world_data, WORLD_BACKGROUND);
  EXPECT_GE(background->w, 128);
  EXPECT_GE(background->h, 128);
  BITMAP* blob = bitmap(actors_data, ACTORS_BLOB_TEXTURE);
  EXPECT_EQ(blob->w, 256);
  EXPECT_EQ(blob->h, 256);
  // The loading picture is centred in the 640x480 frame and must fit in it.
  RLE_SPRITE* loading = static_cast<RLE_SPRITE*>(ui_data[UI_LOADING_PICTURE].dat);
  EXPECT_LE(loading->w, 640);
  EXPECT_LE(loading->h, 480);
}

// Which pixels of each tile picture are solid, from the tile table: the
// collision box of the block tiles and the solid half of the slope tiles.
bool tile_solid_at(int id, int x, int y) {
  switch (id) {
    case 0: return false;
    case 2: return y >= 64;
    case 3: return y <= 63;
    case 5: return x <= 63;
    case 6: return x >= 64;
    case 8: return y > x;          // slope 2: below the top-left to bottom-right diagonal
    case 9: return x + y > 127;    // slope 1: below the bottom-left to top-right diagonal
    case 10: return x + y < 127;   // slope 4: above the bottom-left to top-right diagonal
    case 11: return y < x;         // slope 3: above the top-left to bottom-right diagonal
    default: return true;          // 1, 4, 7: full blocks
  }
}

bool on_slope_diagonal(int id, int x, int y) {
  if (id == 8 || id == 11) return x == y;
  if (id == 9 || id == 10) return x + y == 127;
  return false;
}

TEST_P(GeneratedPictures, TilePicturesMatchTheirCollisionShapes) {
  BITMAP* strip = bitmap(world_data, WORLD_TILE_STRIP);
  int mask = bitmap_mask_color(strip);
  for (int id = 0; id < 12; id++) {
    int wrong = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < 128; y++) {
      for (int x = 0; x < 128; x++) {
        if (on_slope_diagonal(id, x, y)) continue;
        bool visible = getpixel(strip, id * 128 + x, y) != mask;
        if (visible == tile_solid_at(id, x, y)) continue;
        if (wrong++ == 0) first_x = x, first_y = y;
      }
    }
    EXPECT_EQ(wrong, 0) << "tile " << id << ": first wrong pixel at (" << first_x << ", "
                        << first_y << ")";
  }
}

TEST_P(GeneratedPictures, SpritesHaveTransparentCornersAndAVisibleMiddle) {
  struct Sprite {
    const char* name;
    BITMAP* bmp;
  };
  const Sprite sprites[] = {{"shot", bitmap(actors_data, ACTORS_SHOT)},
                            {"walker", bitmap(actors_data, ACTORS_WALKER)},
                            {"blob", bitmap(actors_data, ACTORS_BLOB_TEXTURE)}};
  for (const Sprite& s : sprites) {
    SCOPED_TRACE(s.name);
    int mask = bitmap_mask_color(s.bmp);
    int w = s.bmp->w, h = s.bmp->h;
    EXPECT_EQ(getpixel(s.bmp, 0, 0), mask);
    EXPECT_EQ(getpixel(s.bmp, w - 1, 0), mask);
    EXPECT_EQ(getpixel(s.bmp, 0, h - 1), mask);
    EXPECT_EQ(getpixel(s.bmp, w - 1, h - 1), mask);
    EXPECT_NE(getpixel(s.bmp, w / 2, h / 2), mask);
  }
  // The walker's box is 30x60 pixels around its centre: the picture covers it.
  BITMAP* walker = bitmap(actors_data, ACTORS_WALKER);
  EXPECT_GE(walker->w, 30);
  EXPECT_GE(walker->h, 60);
}

INSTANTIATE_TEST_SUITE_P(Depths, GeneratedPictures, ::testing::Values(8, 32));

TEST_F(GeneratedMedia, MenuFontCoversPrintableAsciiInSixteenPixelCells) {
  FONT* f = menu_font();
  EXPECT_EQ(get_font_range_begin(f, -1), 32);
  EXPECT_EQ(get_font_range_end(f, -1), 126);
  // The menu centres "RESUME GAME" (11 characters at x 232) on x 320 and
  // spaces its rows 16 pixels apart: 16x16 cells.
  EXPECT_EQ(text_height(f), 16);
  EXPECT_EQ(text_length(f, "RESUME GAME"), 11 * 16);
  BITMAP* cell = create_bitmap_ex(8, 16, 16);
  for (int ch = 33; ch <= 126; ch++) {
    char text[2] = {static_cast<char>(ch), 0};
    clear_to_color(cell, 0);
    textout_ex(cell, f, text, 0, 0, -1, -1);
    int inked = 0;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) inked += getpixel(cell, x, y) != 0;
    EXPECT_GT(inked, 0) << "character " << ch << " has an empty glyph";
  }
  destroy_bitmap(cell);
}

// The colour font's glyphs are palette indices: in true colour they are
// looked up in Allegro's default palette, in 8-bit mode in the core palette.
// Both must show the same colours.
TEST_F(GeneratedMedia, MenuFontLooksTheSameWithTheDefaultAndTheCorePalette) {
  auto render = [&](const RGB* palette) {
    select_palette(palette);
    BITMAP* bmp = create_bitmap_ex(32, 16 * 6, 16);
    clear_to_color(bmp, makecol32(0, 0, 128));
    textout_ex(bmp, menu_font(), "Ag@QW~", 0, 0, -1, -1);
    std::vector<int> pixels;
    for (int y = 0; y < bmp->h; y++)
      for (int x = 0; x < bmp->w; x++) pixels.push_back(pixel_rgb(bmp, x, y));
    destroy_bitmap(bmp);
    unselect_palette();
    return pixels;
  };
  std::vector<int> with_default = render(default_palette);
  std::vector<int> with_core = render(core_palette());
  EXPECT_EQ(with_default, with_core);
  int drawn = 0;
  for (int p : with_default) drawn += p != rgb_of(0, 0, 128);
  EXPECT_GT(drawn, 100);
}

TEST_F(GeneratedMedia, CorePaletteHoldsTheEnginesPureColours) {
  const RGB* pal = core_palette();
  EXPECT_EQ(pal[0].r + pal[0].g + pal[0].b, 0) << "index 0 is black";
  const int colours[][3] = {{255, 0, 0},   {0, 0, 255},    {255, 255, 255}, {255, 255, 0},
                            {255, 0, 255}, {240, 100, 30}, {10, 50, 10},    {32, 32, 32},
                            {0, 200, 200}, {0, 0, 0}};
  for (const auto& c : colours) {
    // A palette entry holds 6 bits per channel.
    int r = c[0] >> 2, g = c[1] >> 2, b = c[2] >> 2;
    bool found = false;
    for (int i = 1; i < PAL_SIZE && !found; i++)
      found = pal[i].r == r && pal[i].g == g && pal[i].b == b;
    EXPECT_TRUE(found) << "colour " << c[0] << "," << c[1] << "," << c[2];
  }
}

// Power of the sample at one frequency (a single DFT bin).
double power_at(const SAMPLE* s, double hz) {
  double re = 0, im = 0;
  for (unsigned long i = 0; i < s->len; i++) {
    double v = s->bits == 16 ? (static_cast<const unsigned short*>(s->data)[i] - 32768) / 32768.0
                             : (static_cast<const unsigned char*>(s->data)[i] - 128) / 128.0;
    double phase = 2 * PI * hz * i / s->freq;
    re += v * std::cos(phase);
    im += v * std::sin(phase);
  }
  return re * re + im * im;
}

double level_at(const SAMPLE* s, unsigned long i) {
  if (s->bits == 16) return std::abs(static_cast<const unsigned short*>(s->data)[i] - 32768) / 32768.0;
  return std::abs(static_cast<const unsigned char*>(s->data)[i] - 128) / 128.0;
}

TEST_F(GeneratedMedia, SoundsAreShortClickFreeAndToldApartByPitch) {
  struct Sound {
    const char* name;
    const SAMPLE* sample;
    double pitch_hz;
  };
  const Sound sounds[] = {
      {"hitch", static_cast<SAMPLE*>(ui_data[UI_SAMPLE_HITCH].dat), 196},
      {"back", static_cast<SAMPLE*>(ui_data[UI_SAMPLE_BACK].dat), 330},
      {"confirm", static_cast<SAMPLE*>(ui_data[UI_SAMPLE_CONFIRM].dat), 523},
      {"jump", static_cast<SAMPLE*>(audio_data[AUDIO_SAMPLE_JUMP].dat), 700},
      {"cursor", static_cast<SAMPLE*>(ui_data[UI_SAMPLE_CURSOR].dat), 1319},
  };
  for (const Sound& s : sounds) {
    SCOPED_TRACE(s.name);
    const SAMPLE* sample = s.sample;
    EXPECT_EQ(sample->stereo, 0);
    double seconds = sample->len / static_cast<double>(sample->freq);
    EXPECT_GE(seconds, 0.05);
    EXPECT_LE(seconds, 0.4);
    EXPECT_LT(level_at(sample, 0), 0.01);
    EXPECT_LT(level_at(sample, sample->len - 1), 0.01);
    double own = power_at(sample, s.pitch_hz);
    for (const Sound& other : sounds) {
      if (&other == &s) continue;
      EXPECT_GT(own, 4 * power_at(sample, other.pitch_hz)) << "against " << other.name;
    }
  }
}

}  // namespace
