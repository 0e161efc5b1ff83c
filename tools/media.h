// Shared pieces of the media generator: colours, painting helpers and the
// writers of the intermediate files that the dat tool packs.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <string>
#include <vector>

// Headless true-colour painting works on 24-bit memory bitmaps whose
// transparent pixels are magenta, the mask colour of every depth.
constexpr int MEDIA_DEPTH = 24;
constexpr int MEDIA_TILE = 128;
constexpr int MEDIA_TILE_COUNT = 12;

struct Rgb {
  int r, g, b;
};

constexpr Rgb RGB_MASK = {255, 0, 255};

// Colour arithmetic, clamped to 0..255.
Rgb rgb_mix(Rgb a, Rgb b, double t);
Rgb rgb_scale(Rgb c, double factor);

void put_rgb(BITMAP* bmp, int x, int y, Rgb c);
Rgb get_rgb(BITMAP* bmp, int x, int y);
bool is_mask_pixel(BITMAP* bmp, int x, int y);

// A 24-bit bitmap filled with the given colour (magenta for sprites).
BITMAP* create_canvas(int w, int h, Rgb fill);

// Deterministic randomness: every picture draws from fixed seeds so that a
// rebuild gives byte-identical datafiles.
uint32_t hash_u32(uint32_t x);
double hash_unit(uint32_t a, uint32_t b, uint32_t seed);
// Smooth value noise in 0..1 that repeats every `period` pixels on both axes;
// `cells` lattice cells span one period.
double tiling_noise(double x, double y, int period, int cells, uint32_t seed);
// Several octaves of tiling_noise (each twice as fine), normalised to 0..1.
double tiling_fbm(double x, double y, int period, int cells, int octaves, uint32_t seed);

// Paints a 1-pixel border of `c` onto the mask pixels that touch the shape
// (4-neighbourhood), so every sprite gets a clean dark outline.
void outline_shape(BITMAP* bmp, Rgb c);
// Lightens shape pixels whose upper or left neighbour is transparent and
// darkens those whose lower or right neighbour is, for a light from the
// upper left.
void rim_light_shape(BITMAP* bmp, double light, double dark);

// Draws text in Allegro's 8x8 font enlarged `scale` times, each pixel row
// coloured along a vertical gradient from `top` to `bottom`.
void draw_gradient_text(BITMAP* bmp, const char* text, int x, int y, int scale, Rgb top,
                        Rgb bottom);
// Width in pixels of text drawn by draw_gradient_text.
int gradient_text_width(const char* text, int scale);

// Saves the picture as a 24-bit BMP and destroys it (also on failure).
bool save_picture(BITMAP* bmp, const std::string& path);

// Writers of the intermediate files; each returns false after printing why.

// The 8-bit palette, fitted to the colours of the given pictures (24-bit
// BMP files), saved in an 8-bit PCX.
bool write_palette(const std::string& path, const std::string* pictures, int picture_count);
// True for the palette indices the menu font draws with: the core palette
// keeps Allegro's default colours there.
bool palette_keeps_default(int index);
bool write_menu_font(const std::string& path);
bool write_logo(const std::string& path);
bool write_loading_picture(const std::string& path);
bool write_background(const std::string& path);
bool write_tile_strip(const std::string& path);
bool write_shot(const std::string& path);
bool write_spark(const std::string& path);
bool write_walker(const std::string& path);
bool write_blob(const std::string& path);

// Sound effects, 16-bit mono PCM WAV at 22050 Hz.
constexpr int SOUND_RATE = 22050;

struct ToneSpec {
  double start_hz;
  double end_hz;         // the pitch glides exponentially from start to end
  double seconds;
  double decay_per_s;    // exponential decay of the loudness
  double harmonics[4];   // weights of partials 1 to 4
};

// A wave of samples in -1..1 (louder parts are clipped when written).
std::vector<double> silence(double seconds);
// Adds a tone to the wave, starting `at` seconds in.
void add_tone(std::vector<double>& wave, double at, const ToneSpec& spec);
bool write_wav(const std::string& path, const std::vector<double>& wave);
bool write_hitch_sound(const std::string& path);
bool write_back_sound(const std::string& path);
bool write_confirm_sound(const std::string& path);
bool write_cursor_sound(const std::string& path);
bool write_jump_sound(const std::string& path);

// The desktop icon, composed from background.bmp, tiles.bmp and walker.bmp
// of the work folder: icon_dir/<n>x<n>/apps/pellix.png for each size.
bool write_icons(const std::string& work, const std::string& icon_dir);

// ---- Packing with Allegro's dat tool. ----

struct PackEntry {
  const char* file;      // intermediate file in the work folder
  const char* dat_type;  // the object type given to dat with -t
  int type_id;           // the Allegro type the loaded entry must have
};

struct PackedDatafile {
  const char* name;
  const PackEntry* entries;
  int count;
};

// dat runs inside the work folder, so a relative path to it is made
// absolute; a bare name is looked up on the PATH.
std::string absolute_program(const char* path);
// Packs the entries in order into work/<name> with one dat call each,
// checks the result by loading it, then moves it to out_dir/<name>.
bool pack_datafile(const std::string& dat, const std::string& work, const std::string& out_dir,
                   const PackedDatafile& file);
void remove_dat_log(const std::string& work);
