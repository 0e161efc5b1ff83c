// F12 screenshots: numbered files that never overwrite, a valid 640x480 PNG
// with the frame's pixels, and a folder that cannot be written.
#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/boot.h"
#include "display/screenshot.h"
#include "support/test_support.h"

namespace {

class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    set_color_depth(32);
    frame = create_frame_buffer();  // the game's double buffer, spare row and column included
    ASSERT_NE(frame, nullptr);
    // A picture whose every row and column differ, so a shifted or cut
    // copy shows.
    for (int y = 0; y < FRAME_H; y++)
      for (int x = 0; x < FRAME_W; x++) putpixel(frame, x, y, makecol(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF));
    dir = make_temp_dir("shots");
    ASSERT_FALSE(dir.empty());
    folder = dir + "/screenshots";
  }
  void TearDown() override { destroy_bitmap(frame); }
  std::string save() {
    char path[512] = "";
    char error[256] = "";
    EXPECT_EQ(save_screenshot(frame, folder.c_str(), path, sizeof path, error, sizeof error), 1) << error;
    return path;
  }
  BITMAP* frame = nullptr;
  std::string dir;
  std::string folder;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Screenshot, SavesAPngOfTheFrameWithItsPixels) {
  std::string path = save();
  EXPECT_EQ(path, folder + "/pellix-0000.png");
  std::string bytes = read_text(path);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Colour type 2, RGB: no alpha channel that viewers would show as a
  // transparent picture.
  ASSERT_GE(bytes.size(), 26u);
  EXPECT_EQ(bytes[25], 2);
  BITMAP* loaded = load_png(path.c_str(), nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->w, 640);
  EXPECT_EQ(loaded->h, 480);
  int differing = 0;
  for (int y = 0; y < FRAME_H; y++)
    for (int x = 0; x < FRAME_W; x++) differing += pixel_rgb(loaded, x, y) != pixel_rgb(frame, x, y);
  EXPECT_EQ(differing, 0);
  destroy_bitmap(loaded);
}

TEST_F(Screenshot, TakesTheFirstFreeNumberAndNeverOverwrites) {
  std::string first = save();
  std::string kept = folder + "/pellix-0002.png";
  { std::ofstream(kept) << "someone else's file"; }
  EXPECT_EQ(save(), folder + "/pellix-0001.png");
  EXPECT_EQ(save(), folder + "/pellix-0003.png");
  EXPECT_EQ(read_text(kept), "someone else's file");
  EXPECT_EQ(first, folder + "/pellix-0000.png");
}

TEST_F(Screenshot, AnUnwritableFolderIsReportedAndNothingIsSaved) {
  std::string file = dir + "/plain-file";
  { std::ofstream(file) << "x"; }
  const std::string folders[] = {file + "/screenshots", file};
  for (const std::string& bad : folders) {
    SCOPED_TRACE(bad);
    char path[512] = "";
    char error[256] = "";
    EXPECT_EQ(save_screenshot(frame, bad.c_str(), path, sizeof path, error, sizeof error), 0);
    EXPECT_NE(std::string(error).find(bad), std::string::npos) << error;
  }
}

}  // namespace
