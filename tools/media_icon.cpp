// The desktop icon: the game's walker on a stone ledge against the night sky,
// in a rounded square with a dark rim. It is composed from the game's own
// pictures (read back from the work folder), drawn once at the largest size
// and reduced by exact box averaging, and saved as PNG with an alpha channel.
#include "media.h"

#include <loadpng.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

constexpr int ICON_MASTER = 256;
constexpr int ICON_GROUND_Y = 184;   // top of the ledge
constexpr int ICON_WALKER_SCALE = 2;
constexpr int ICON_STONE_TILE = 1;   // the full stone block of the tile strip
constexpr double ICON_CORNER = 44;   // corner radius of the rounded square
constexpr double ICON_RIM = 7;       // width of the dark rim inside the edge
constexpr int ICON_SUBSAMPLES = 4;   // per axis, for the smooth edge
static const Rgb ICON_RIM_INK = {24, 16, 28};

static const int ICON_SIZES[] = {256, 128, 64, 32};

// Distance from the point to the rounded square's edge, positive inside.
static double inside_distance(double x, double y) {
  double half = ICON_MASTER / 2.0;
  double dx = std::fabs(x - half) - (half - ICON_CORNER);
  double dy = std::fabs(y - half) - (half - ICON_CORNER);
  double outside = std::hypot(dx > 0 ? dx : 0, dy > 0 ? dy : 0);
  double inner = dx > dy ? dx : dy;
  return ICON_CORNER - outside - (inner < 0 ? inner : 0);
}

// Share of the pixel covered by the rounded square, and by its rim.
static void pixel_cover(int x, int y, double* shape, double* rim) {
  int in_shape = 0, in_rim = 0;
  for (int sy = 0; sy < ICON_SUBSAMPLES; sy++) {
    for (int sx = 0; sx < ICON_SUBSAMPLES; sx++) {
      double d = inside_distance(x + (sx + 0.5) / ICON_SUBSAMPLES, y + (sy + 0.5) / ICON_SUBSAMPLES);
      if (d >= 0) in_shape++;
      if (d >= 0 && d < ICON_RIM) in_rim++;
    }
  }
  const double n = ICON_SUBSAMPLES * ICON_SUBSAMPLES;
  *shape = in_shape / n;
  *rim = in_shape ? in_rim / static_cast<double>(in_shape) : 0;
}

// The scene without the frame: tiled sky, a ledge of stone blocks, and the
// walker standing on it, enlarged without smoothing like the game's pixels.
static BITMAP* compose_scene(BITMAP* sky, BITMAP* tiles, BITMAP* walker) {
  BITMAP* scene = create_canvas(ICON_MASTER, ICON_MASTER, {0, 0, 0});
  if (!scene) return nullptr;
  for (int y = 0; y < ICON_MASTER; y += sky->h)
    for (int x = 0; x < ICON_MASTER; x += sky->w) blit(sky, scene, 0, 0, x, y, sky->w, sky->h);
  for (int x = 0; x < ICON_MASTER; x += MEDIA_TILE)
    masked_blit(tiles, scene, ICON_STONE_TILE * MEDIA_TILE, 0, x, ICON_GROUND_Y, MEDIA_TILE, MEDIA_TILE);
  int w = walker->w * ICON_WALKER_SCALE, h = walker->h * ICON_WALKER_SCALE;
  masked_stretch_blit(walker, scene, 0, 0, walker->w, walker->h, (ICON_MASTER - w) / 2, ICON_GROUND_Y - h, w, h);
  return scene;
}

// The scene inside the rounded square, as straight (not premultiplied) RGBA
// values, four doubles a pixel.
static void frame_scene(BITMAP* scene, double* rgba) {
  for (int y = 0; y < ICON_MASTER; y++) {
    for (int x = 0; x < ICON_MASTER; x++) {
      double shape, rim;
      pixel_cover(x, y, &shape, &rim);
      Rgb c = rgb_mix(get_rgb(scene, x, y), ICON_RIM_INK, rim);
      double* p = rgba + 4 * (y * ICON_MASTER + x);
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255.0 * shape;
    }
  }
}

static int channel(double v) { return static_cast<int>(std::lround(v < 0 ? 0 : v > 255 ? 255 : v)); }

// Averages each size x size block, weighting colours by their opacity so
// that the transparent outside does not darken the edge.
static BITMAP* reduce(const double* rgba, int size) {
  BITMAP* icon = create_bitmap_ex(32, size, size);
  if (!icon) return nullptr;
  int block = ICON_MASTER / size;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      double sum[4] = {0, 0, 0, 0};
      for (int by = 0; by < block; by++) {
        for (int bx = 0; bx < block; bx++) {
          const double* p = rgba + 4 * ((y * block + by) * ICON_MASTER + x * block + bx);
          for (int i = 0; i < 3; i++) sum[i] += p[i] * p[3];
          sum[3] += p[3];
        }
      }
      double alpha = sum[3] / (block * block);
      double weight = sum[3] > 0 ? sum[3] : 1;
      putpixel(icon, x, y,
               makeacol32(channel(sum[0] / weight), channel(sum[1] / weight), channel(sum[2] / weight),
                          channel(alpha)));
    }
  }
  return icon;
}

static bool make_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "make_media: cannot create folder %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

// Writes icon_dir/<n>x<n>/apps/pellix.png, the layout of the hicolor theme.
static bool save_icon(const double* rgba, int size, const std::string& icon_dir) {
  std::string folder = icon_dir + "/" + std::to_string(size) + "x" + std::to_string(size);
  if (!make_folder(folder) || !make_folder(folder + "/apps")) return false;
  std::string path = folder + "/apps/pellix.png";
  BITMAP* icon = reduce(rgba, size);
  bool saved = icon && save_png(path.c_str(), icon, nullptr) == 0;
  if (icon) destroy_bitmap(icon);
  if (!saved) std::fprintf(stderr, "make_media: could not write %s\n", path.c_str());
  return saved;
}

static BITMAP* load_work_picture(const std::string& work, const char* name) {
  std::string path = work + "/" + name;
  BITMAP* bmp = load_bmp(path.c_str(), nullptr);
  if (!bmp) std::fprintf(stderr, "make_media: could not read %s back for the icon\n", path.c_str());
  return bmp;
}

bool write_icons(const std::string& work, const std::string& icon_dir) {
  BITMAP* sky = load_work_picture(work, "background.bmp");
  BITMAP* tiles = load_work_picture(work, "tiles.bmp");
  BITMAP* walker = load_work_picture(work, "walker.bmp");
  BITMAP* scene = sky && tiles && walker ? compose_scene(sky, tiles, walker) : nullptr;
  bool ok = scene && make_folder(icon_dir);
  if (ok) {
    static double rgba[ICON_MASTER * ICON_MASTER * 4];
    frame_scene(scene, rgba);
    for (int size : ICON_SIZES) ok = ok && save_icon(rgba, size, icon_dir);
  }
  for (BITMAP* bmp : {scene, walker, tiles, sky})
    if (bmp) destroy_bitmap(bmp);
  return ok;
}
