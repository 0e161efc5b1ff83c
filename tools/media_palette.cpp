// The 8-bit palette: Allegro's default colours where the menu font needs
// them, the pure colours the engine draws with, and the rest fitted to the
// game's own pictures by median cut, so that 8-bit mode keeps their look.
#include "media.h"

#include <cstdio>
#include <vector>

// Colours the engine asks for by value (debug outlines, labels, console text,
// tints) or that matter to the look of the pictures.
static const Rgb PALETTE_PURE_COLOURS[] = {
    {255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 0},   {255, 0, 255},
    {0, 200, 200}, {240, 100, 30}, {10, 50, 10},  {255, 255, 255}, {200, 200, 200},
};

// Colours are counted in a 32x32x32 histogram; each picture gets the same
// total weight, so that small sprites are not drowned by the tile strip.
constexpr int HIST_BITS = 5;
constexpr int HIST_SIDE = 1 << HIST_BITS;

static int hist_index(int r, int g, int b) {
  return ((r >> 3) << (2 * HIST_BITS)) | ((g >> 3) << HIST_BITS) | (b >> 3);
}

static bool add_picture(std::vector<double>& hist, const std::string& path) {
  BITMAP* bmp = load_bitmap(path.c_str(), nullptr);
  if (!bmp) {
    std::fprintf(stderr, "make_media: cannot read %s back for the palette\n", path.c_str());
    return false;
  }
  long visible = 0;
  for (int y = 0; y < bmp->h; y++)
    for (int x = 0; x < bmp->w; x++) visible += !is_mask_pixel(bmp, x, y);
  for (int y = 0; y < bmp->h && visible > 0; y++) {
    for (int x = 0; x < bmp->w; x++) {
      if (is_mask_pixel(bmp, x, y)) continue;
      Rgb c = get_rgb(bmp, x, y);
      hist[hist_index(c.r, c.g, c.b)] += 1.0 / visible;
    }
  }
  destroy_bitmap(bmp);
  return true;
}

struct ColourBox {
  int lo[3], hi[3];  // inclusive histogram bounds per channel
  double weight;
};

template <typename Visit>
static void for_each_bin(const ColourBox& box, Visit visit) {
  for (int r = box.lo[0]; r <= box.hi[0]; r++)
    for (int g = box.lo[1]; g <= box.hi[1]; g++)
      for (int b = box.lo[2]; b <= box.hi[2]; b++)
        visit(r, g, b, (r << (2 * HIST_BITS)) | (g << HIST_BITS) | b);
}

// Shrinks the box to the bins that hold colour and sums their weight.
static void fit_box(ColourBox& box, const std::vector<double>& hist) {
  int lo[3] = {HIST_SIDE, HIST_SIDE, HIST_SIDE}, hi[3] = {-1, -1, -1};
  double weight = 0;
  for_each_bin(box, [&](int r, int g, int b, int i) {
    if (hist[i] <= 0) return;
    int c[3] = {r, g, b};
    for (int k = 0; k < 3; k++) {
      if (c[k] < lo[k]) lo[k] = c[k];
      if (c[k] > hi[k]) hi[k] = c[k];
    }
    weight += hist[i];
  });
  for (int k = 0; k < 3 && weight > 0; k++) {
    box.lo[k] = lo[k];
    box.hi[k] = hi[k];
  }
  box.weight = weight;
}

static int longest_axis(const ColourBox& box) {
  int axis = 0;
  for (int k = 1; k < 3; k++)
    if (box.hi[k] - box.lo[k] > box.hi[axis] - box.lo[axis]) axis = k;
  return axis;
}

// Splits at the weighted median of the longest axis; false if the box is a
// single bin.
static bool split_box(ColourBox& box, ColourBox& upper, const std::vector<double>& hist) {
  int axis = longest_axis(box);
  if (box.hi[axis] == box.lo[axis]) return false;
  std::vector<double> layer(HIST_SIDE, 0.0);
  for_each_bin(box, [&](int r, int g, int b, int i) {
    int c[3] = {r, g, b};
    layer[c[axis]] += hist[i];
  });
  double half = box.weight / 2, sum = 0;
  int cut = box.lo[axis];
  while (cut < box.hi[axis] - 1 && sum + layer[cut] < half) sum += layer[cut++];
  upper = box;
  box.hi[axis] = cut;
  upper.lo[axis] = cut + 1;
  fit_box(box, hist);
  fit_box(upper, hist);
  return true;
}

static int pick_box_to_split(const std::vector<ColourBox>& boxes) {
  int best = -1;
  double best_score = 0;
  for (size_t i = 0; i < boxes.size(); i++) {
    const ColourBox& b = boxes[i];
    int extent = b.hi[longest_axis(b)] - b.lo[longest_axis(b)];
    double score = b.weight * extent;
    if (extent > 0 && score > best_score) {
      best_score = score;
      best = static_cast<int>(i);
    }
  }
  return best;
}

static Rgb box_colour(const ColourBox& box, const std::vector<double>& hist) {
  double sum[3] = {0, 0, 0};
  for_each_bin(box, [&](int r, int g, int b, int i) {
    sum[0] += hist[i] * ((r << 3) + 4);
    sum[1] += hist[i] * ((g << 3) + 4);
    sum[2] += hist[i] * ((b << 3) + 4);
  });
  double w = box.weight > 0 ? box.weight : 1;
  return {static_cast<int>(sum[0] / w + 0.5), static_cast<int>(sum[1] / w + 0.5),
          static_cast<int>(sum[2] / w + 0.5)};
}

static std::vector<Rgb> median_cut(const std::vector<double>& hist, int count) {
  ColourBox all = {{0, 0, 0}, {HIST_SIDE - 1, HIST_SIDE - 1, HIST_SIDE - 1}, 0};
  fit_box(all, hist);
  std::vector<ColourBox> boxes;
  if (all.weight > 0) boxes.push_back(all);
  while (static_cast<int>(boxes.size()) < count) {
    int i = pick_box_to_split(boxes);
    if (i < 0) break;
    ColourBox upper;
    if (!split_box(boxes[i], upper, hist)) break;
    boxes.push_back(upper);
  }
  std::vector<Rgb> colours;
  for (const ColourBox& box : boxes) colours.push_back(box_colour(box, hist));
  return colours;
}

static RGB to_palette_entry(Rgb c) {
  RGB e;
  e.r = static_cast<unsigned char>(c.r >> 2);
  e.g = static_cast<unsigned char>(c.g >> 2);
  e.b = static_cast<unsigned char>(c.b >> 2);
  e.filler = 0;
  return e;
}

static void fill_palette(PALETTE palette, const std::vector<double>& hist) {
  std::vector<int> free_slots;
  for (int i = 0; i < PAL_SIZE; i++) {
    palette[i] = palette_keeps_default(i) ? default_palette[i] : to_palette_entry({0, 0, 0});
    if (!palette_keeps_default(i)) free_slots.push_back(i);
  }
  size_t next = 0;
  for (const Rgb& c : PALETTE_PURE_COLOURS)
    if (next < free_slots.size()) palette[free_slots[next++]] = to_palette_entry(c);
  std::vector<Rgb> fitted = median_cut(hist, static_cast<int>(free_slots.size() - next));
  for (const Rgb& c : fitted)
    if (next < free_slots.size()) palette[free_slots[next++]] = to_palette_entry(c);
}

bool write_palette(const std::string& path, const std::string* pictures, int picture_count) {
  std::vector<double> hist(HIST_SIDE * HIST_SIDE * HIST_SIDE, 0.0);
  for (int i = 0; i < picture_count; i++)
    if (!add_picture(hist, pictures[i])) return false;
  PALETTE palette;
  fill_palette(palette, hist);
  BITMAP* swatch = create_bitmap_ex(8, 16, 16);
  if (!swatch) {
    std::fprintf(stderr, "make_media: out of memory while drawing %s\n", path.c_str());
    return false;
  }
  for (int i = 0; i < PAL_SIZE; i++) putpixel(swatch, i % 16, i / 16, i);
  int failed = save_pcx(path.c_str(), swatch, palette);
  destroy_bitmap(swatch);
  if (failed) std::fprintf(stderr, "make_media: could not write %s\n", path.c_str());
  return !failed;
}
