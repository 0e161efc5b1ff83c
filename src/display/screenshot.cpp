#include "display/screenshot.h"

#include <allegro.h>
#include <fcntl.h>
#include <loadpng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/boot.h"
#include "core/config.h"

BITMAP* frame_on_screen() {
  if (update_mode == UPDATE_PAGEFLIP) return draw_buffer == video_page[0] ? video_page[1] : video_page[0];
  if (update_mode == UPDATE_TBUFFER) {
    for (int i = 0; i < 3; i++) {
      if (draw_buffer == video_page[i]) return video_page[(i + 2) % 3];
    }
  }
  return draw_buffer;
}

// Creates the file exclusively, so that a number another program took in
// the meantime is skipped rather than overwritten.
static int claim_free_name(const char* folder, char* path, size_t path_size) {
  for (int n = 0; n < SCREENSHOT_NUMBERS; n++) {
    std::snprintf(path, path_size, "%s/pellix-%04d.png", folder, n);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      return 1;
    }
    if (errno != EEXIST) return 0;
  }
  errno = EEXIST;
  return 0;
}

int save_screenshot(BITMAP* frame, const char* folder, char* path, size_t path_size, char* error,
                    size_t error_size) {
  if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
    std::snprintf(error, error_size, "cannot create %s: %s", folder, std::strerror(errno));
    return 0;
  }
  if (!claim_free_name(folder, path, path_size)) {
    std::snprintf(error, error_size, "no free name in %s: %s", folder, std::strerror(errno));
    return 0;
  }
  PALETTE palette;
  get_palette(palette);
  // The frame alone: the double-buffer bitmap has a spare row and column.
  const int w = frame->w < FRAME_W ? frame->w : FRAME_W;
  const int h = frame->h < FRAME_H ? frame->h : FRAME_H;
  // save_png writes a 32-bit bitmap's fourth byte as alpha, which the
  // frame leaves 0 (a wholly transparent picture): 32-bit frames are saved
  // through a 24-bit copy.
  BITMAP* picture = bitmap_color_depth(frame) == 32 ? create_bitmap_ex(24, w, h) : create_sub_bitmap(frame, 0, 0, w, h);
  if (picture && bitmap_color_depth(frame) == 32) blit(frame, picture, 0, 0, 0, 0, w, h);
  int saved = picture && save_png(path, picture, palette) == 0;
  if (picture) destroy_bitmap(picture);
  if (!saved) {
    std::snprintf(error, error_size, "cannot write %s", path);
    std::remove(path);
    return 0;
  }
  return 1;
}
