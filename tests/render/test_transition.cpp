// The zone transition driven by ticks that the test feeds through the wait
// hook: the scale and angle sequences, the tick clamp, the placement of the
// picture, the darkening and the page-mode surface.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "core/boot.h"
#include "core/config.h"
#include "core/timing.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/test_support.h"
#include "world/zone.h"

namespace {

struct Step {
  int32_t scale;
  int32_t angle;  // whole 1/256 turns
};

// What the wait hook saw: the state after each drawn frame, the first call
// coming before any frame.
std::vector<Step> seen;
std::deque<int> feeds;  // ticks to add at each wait; 1 once they run out
BITMAP* watched = nullptr;
std::vector<int> watched_painted;  // non-black pixels of the watched bitmap at each wait

int non_black(BITMAP* bmp) { return bmp->w * bmp->h - count_pixels(bmp, rgb_of(0, 0, 0)); }

void feed_ticks() {
  seen.push_back({transition_scale, transition_pos >> 16});
  if (watched) watched_painted.push_back(non_black(watched));
  int ticks = 1;
  if (!feeds.empty()) {
    ticks = feeds.front();
    feeds.pop_front();
  }
  pending_ticks = ticks;
}

class ZoneTransition : public ::testing::Test, protected RenderFixture {
 protected:
  void SetUp() override {
    reset_engine_state();
    start_rendering(32);
    std::memset(zone_map, 0, sizeof zone_map);
    std::memset(tiles, 0, sizeof tiles);
    seen.clear();
    feeds.clear();
    watched = nullptr;
    watched_painted.clear();
    transition_wait_hook = feed_ticks;
  }
  void TearDown() override {
    watched = nullptr;
    stop_rendering();
    reset_engine_state();
  }
  // The states of the drawn frames: every wait after the first, and the end.
  std::vector<Step> frames() const {
    std::vector<Step> result(seen.begin() + 1, seen.end());
    result.push_back({transition_scale, transition_pos >> 16});
    return result;
  }
};

TEST_F(ZoneTransition, ZoomingInTakesFiftyOneTicks) {
  zone_transition(0);
  std::vector<Step> drawn = frames();
  ASSERT_EQ(drawn.size(), 51u);
  EXPECT_EQ(seen[0].scale, 0);
  EXPECT_EQ(seen[0].angle, 206);
  for (size_t i = 0; i < drawn.size(); i++) {
    EXPECT_EQ(drawn[i].scale, 1310 * static_cast<int>(i + 1)) << "frame " << i + 1;
    EXPECT_EQ(drawn[i].angle, 207 + static_cast<int>(i)) << "frame " << i + 1;
  }
  EXPECT_EQ(drawn.back().scale, 66810);
  EXPECT_EQ(drawn.back().angle, 257);
  EXPECT_EQ(pending_ticks, 0);
}

TEST_F(ZoneTransition, MoreThanNineWaitingTicksAreDropped) {
  feeds = {12};
  zone_transition(0);
  std::vector<Step> drawn = frames();
  EXPECT_EQ(drawn[0].scale, 11790);
  EXPECT_EQ(drawn[0].angle, 215);
  EXPECT_EQ(drawn.size(), 43u);  // 9 ticks, then 42 more to reach 66810
}

TEST_F(ZoneTransition, ZoomingOutTakesFiftyTicksAndDrawsThirtyThree) {
  zone_transition(1);
  std::vector<Step> drawn = frames();
  ASSERT_EQ(drawn.size(), 50u);
  EXPECT_EQ(seen[0].scale, 0x10000);
  EXPECT_EQ(drawn[0].scale, 63569);
  EXPECT_EQ(drawn[0].angle, 1);
  EXPECT_EQ(drawn[1].scale, 63569 - 1967);
  EXPECT_EQ(drawn[32].scale, 625);
  EXPECT_EQ(drawn[33].scale, -1341);
  EXPECT_EQ(drawn[34].scale, -1341 - 1966);
  EXPECT_EQ(drawn.back().scale, -32797);
  EXPECT_EQ(drawn.back().angle, 50);
  int positive = 0;
  for (const Step& s : drawn) positive += s.scale > 0;
  EXPECT_EQ(positive, 33);
}

TEST_F(ZoneTransition, StartsFromABlackSurfaceAndDrawsOnlyOnTicks) {
  clear_to_color(draw_buffer, makecol(255, 255, 255));
  watched = draw_buffer;
  feeds = {0, 0, 1};  // two waits without a tick
  zone_transition(0);
  ASSERT_GE(watched_painted.size(), 4u);
  EXPECT_EQ(watched_painted[0], 0);
  EXPECT_EQ(watched_painted[1], 0);
  EXPECT_EQ(watched_painted[2], 0);
  EXPECT_GT(watched_painted[3], 0);
  EXPECT_EQ(seen.size(), 53u);  // three waits before the first frame, then one per frame
}

// At scale 1310 (about 1/50) the 640 x 480 picture is about 13 x 10 pixels
// with its centre near (319.4, 240).
TEST_F(ZoneTransition, TheFirstTinyPictureSitsAtTheCentre) {
  watched = draw_buffer;
  struct Capture {
    static void after_first_frame() {
      if (seen.size() == 1) {
        int l, t, r, b;
        ASSERT_TRUE(painted_box(watched, &l, &t, &r, &b));
        EXPECT_NEAR((l + r + 1) / 2.0, 319.4, 2.0);
        EXPECT_NEAR((t + b + 1) / 2.0, 240.0, 2.0);
        EXPECT_LE(r - l + 1, 17);
        EXPECT_LE(b - t + 1, 17);
      }
      feed_ticks();
    }
  };
  transition_wait_hook = Capture::after_first_frame;
  zone_transition(0);
  EXPECT_EQ(transition_scale, 66810);
}

// The first zoom-in frame, at scale 1310, is the picture pivoted on its exact
// centre placed at X = 313 x 65536 + 1310 x 320 (about 319.4 pixels) and
// Y = 235 x 65536 + 1310 x 240, angle 207.0: the fractions of both are kept.
BITMAP* first_frame_copy = nullptr;

TEST_F(ZoneTransition, TheFirstFrameKeepsTheFractionOfItsCentre) {
  first_frame_copy = make_frame(makecol(0, 0, 0));
  struct Capture {
    static void after_first_frame() {
      if (seen.size() == 1) blit(draw_buffer, first_frame_copy, 0, 0, 0, 0, FRAME_W, FRAME_H);
      feed_ticks();
    }
  };
  transition_wait_hook = Capture::after_first_frame;
  zone_transition(0);
  BITMAP* expected = make_frame(makecol(0, 0, 0));
  expected->vtable->pivot_scaled_sprite_flip(expected, world_buffer, 313 * 65536 + 1310 * 320,
                                             235 * 65536 + 1310 * 240, 320 << 16, 240 << 16, 207 << 16, 1310, 0);
  EXPECT_GT(non_black(expected), 50);
  EXPECT_EQ(differing_pixels(first_frame_copy, expected), 0);
}

// Leaving shrinks the last frame in draw_buffer into a darkening screen:
// 17 frames only dim, each by about 1/8.
TEST_F(ZoneTransition, ZoomingOutShrinksTheLastFrameIntoTheDark) {
  clear_to_color(draw_buffer, makecol(255, 255, 255));
  zone_transition(1);
  EXPECT_EQ(count_pixels(world_buffer, rgb_of(255, 255, 255)), FRAME_W * FRAME_H);
  int brightest = 0;
  for (int y = 0; y < FRAME_H; y++)
    for (int x = 0; x < FRAME_W; x++) brightest = std::max(brightest, getr(getpixel(draw_buffer, x, y)));
  EXPECT_GT(brightest, 0);
  EXPECT_LE(brightest, 30);  // 255 x (7/8)^17 is about 26
  // Nothing of the white picture reaches the corners after the first frame.
  EXPECT_LE(getr(getpixel(draw_buffer, 0, 0)), 1);
}

// With video pages the frames are drawn in effect_buffer and copied to the
// page before it is shown.
TEST_F(ZoneTransition, PageModesDrawInTheEffectBufferAndCopyToThePage) {
  update_mode = UPDATE_PAGEFLIP;
  video_page[0] = make_frame(makecol(0, 0, 0));
  video_page[1] = make_frame(makecol(0, 0, 0));
  pose_as_video(video_page[0]);
  pose_as_video(video_page[1]);
  draw_buffer = video_page[1];
  zone_transition(0);
  BITMAP* shown_last = draw_buffer == video_page[0] ? video_page[1] : video_page[0];
  EXPECT_GT(non_black(effect_buffer), 0);
  EXPECT_EQ(differing_pixels(shown_last, effect_buffer), 0);
}

}  // namespace
