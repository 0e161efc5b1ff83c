// Frame composition: the effect keys, the logo fade, the freeze and tint of
// a pause with its drifting dissolve and menu, the console placement, the
// debug overlay's suppression and the render timing.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "input/input.h"
#include "log/log.h"
#include "objects/objects.h"
#include "render/render.h"
#include "render/render_fixture.h"
#include "support/test_support.h"
#include "world/world_fixture.h"
#include "world/zone.h"

namespace {

// Drives compose_frame through the global game_state and view_flags, then checks what it leaves in
// draw_buffer, world_buffer and effect_buffer. The fixture renders an empty map at a fixed camera,
// so the same seeds give the same picture. Tests of the live world compare it with a direct
// render_world call, and tests of the pause plant known pictures in the buffers and follow them
// over several frames. The 8-bit test and the console row test stand outside the fixture.
class FrameComposition : public ::testing::Test, protected RenderFixture {
 protected:
  void SetUp() override {
    reset_engine_state();
    start(32);
  }
  void TearDown() override {
    stop_rendering();
    reset_engine_state();
  }
  void start(int depth) {
    start_rendering(depth);
    // With the map and the tiles zeroed, the world picture does not depend on what an earlier test
    // loaded.
    std::memset(zone_map, 0, sizeof zone_map);
    std::memset(tiles, 0, sizeof tiles);
    camera_x = PX(300);
    camera_y = PX(200);
  }
  // Seeds three separate random sources: the C library's, the picture jitter's and Allegro's own.
  // Two renders can only be compared pixel by pixel if all three start alike.
  void seed(unsigned value) {
    std::srand(value);
    seed_picture_jitter(value);
    _al_srand(static_cast<int>(value));
  }
  // Clears the whole object, so the horizontal velocity is the only thing that can drift the
  // picture.
  GameObject* moving_player(int32_t vx) {
    player = &objects[0];
    std::memset(player, 0, sizeof *player);
    player->vx = vx;
    return player;
  }
  // Pause overlay frames over a frozen picture that is all mask colour, so
  // that only the drift of the previous picture shows.
  void pause_over_transparent_picture() {
    // The console flag keeps the menu out of the picture, where it would cover the pixels being
    // followed.
    game_state = GAME_PAUSED;
    view_flags = VIEW_PAUSE_OVERLAY | VIEW_CONSOLE;
    clear_to_color(world_buffer, bitmap_mask_color(world_buffer));
  }
  // Returns the leftmost pure red pixel on the row, or -1 if there is none.
  int red_x_on_row(BITMAP* bmp, int y) {
    for (int x = 0; x < FRAME_W; x++)
      if (pixel_rgb(bmp, x, y) == rgb_of(255, 0, 0)) return x;
    return -1;
  }
};

// --------------------------------------------------------------------------
// Live world and effect keys

struct KeyCase {
  // Keys pressed together. The order in this list has no effect; the engine's own order decides
  // which one wins.
  std::vector<int> held;
  int mode;
};

// With several keys down the order is C, V, B, N: holding V, B and N gives the V effect.
TEST_F(FrameComposition, TheFirstHeldEffectKeyPicksTheMode) {
  const KeyCase cases[] = {
      {{}, EFFECT_NONE},
      {{KEY_C}, EFFECT_DISSOLVE_TRAIL},
      {{KEY_V}, EFFECT_TRANS_TRAIL},
      {{KEY_B}, EFFECT_ADD_SELF},
      {{KEY_N}, EFFECT_ADD_GREY},
      {{KEY_C, KEY_V}, EFFECT_DISSOLVE_TRAIL},
      {{KEY_V, KEY_B, KEY_N}, EFFECT_TRANS_TRAIL},
      {{KEY_B, KEY_N}, EFFECT_ADD_SELF},
  };
  // A coloured previous picture, because the trail effects keep part of it and the comparison has
  // to cover that part.
  BITMAP* previous = make_frame(makecol(90, 20, 160));
  BITMAP* expected = make_frame(0);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    game_state = GAME_RUNNING;
    view_flags = VIEW_LIVE_WORLD;
    // The expected picture, straight from the world renderer.
    blit(previous, expected, 0, 0, 0, 0, FRAME_W, FRAME_H);
    seed(5);
    // Without an effect the world is drawn straight into the target; with one it goes to
    // world_buffer first and is blended from there onto the target.
    if (c.mode == EFFECT_NONE) {
      render_world(expected, camera_x, camera_y, EFFECT_NONE, nullptr);
    } else {
      render_world(world_buffer, camera_x, camera_y, c.mode, expected);
    }
    // Both pictures must start from the same previous frame and, with the second seed call, from
    // the same random numbers.
    blit(previous, draw_buffer, 0, 0, 0, 0, FRAME_W, FRAME_H);
    for (int k : c.held) key[k] = 1;
    seed(5);
    compose_frame();
    // Released straight after the frame, or the key would still be down in the next case.
    for (int k : c.held) key[k] = 0;
    EXPECT_EQ(differing_pixels(draw_buffer, expected), 0);
  }
}

TEST_F(FrameComposition, RunningBringsTheLiveWorldBack) {
  game_state = GAME_RUNNING;
  view_flags = VIEW_PAUSE_OVERLAY;
  compose_frame();
  // An exact match: the pause overlay flag must be gone, not merely joined by the live world.
  EXPECT_EQ(view_flags, VIEW_LIVE_WORLD);
  EXPECT_EQ(game_state, GAME_RUNNING);
}

// --------------------------------------------------------------------------
// Logo

TEST_F(FrameComposition, LogoAlphaHoldsFourSecondsThenFades) {
  // The alpha stays at 240 up to tic 240 and then falls by one a tic, so tic 360 gives 480 - 360 =
  // 120.
  EXPECT_EQ(logo_alpha(0), 240);
  EXPECT_EQ(logo_alpha(240), 240);
  EXPECT_EQ(logo_alpha(241), 239);
  EXPECT_EQ(logo_alpha(360), 120);
  EXPECT_EQ(logo_alpha(480), 0);
}

TEST_F(FrameComposition, LogoSitsInTheBottomRightCornerUntilTic480) {
  RLE_SPRITE* logo = static_cast<RLE_SPRITE*>(ui_data[UI_LOGO].dat);
  // The logo drawn over the mask colour: pixels that still hold that colour afterwards are its
  // transparent ones.
  BITMAP* plain = make_bitmap(logo->w, logo->h, bitmap_mask_color(draw_buffer));
  draw_rle_sprite(plain, logo, 0, 0);
  game_state = GAME_PAUSED;  // nothing else is drawn
  struct {
    int tic;
    int alpha;  // -1: nothing drawn
  } cases[] = {{100, 240}, {241, 239}, {480, 0}, {481, -1}, {600, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tic " << c.tic);
    view_flags = VIEW_LOGO;
    tics = c.tic;
    clear_to_color(draw_buffer, makecol(0, 0, 0));
    compose_frame();
    int worst = 0, outside = 0;
    for (int y = 0; y < FRAME_H; y++) {
      for (int x = 0; x < FRAME_W; x++) {
        // Position within the logo. A negative value lies left of it or above it, where the frame
        // must stay black.
        int lx = x - (FRAME_W - logo->w), ly = y - (FRAME_H - logo->h);
        int p = getpixel(draw_buffer, x, y);
        bool in_logo = lx >= 0 && ly >= 0;
        int source = in_logo ? getpixel(plain, lx, ly) : bitmap_mask_color(plain);
        // Counts the pixels that should be black but are not: those around the logo, those under
        // its transparent parts, and the whole frame when no logo is due.
        if (source == bitmap_mask_color(plain) || c.alpha < 0) {
          outside += p != makecol(0, 0, 0);
          continue;
        }
        // Laid translucently over black: each channel scaled by alpha / 256.
        int expect_r = getr(source) * c.alpha / 256, expect_g = getg(source) * c.alpha / 256;
        worst = std::max(worst, std::max(std::abs(getr(p) - expect_r), std::abs(getg(p) - expect_g)));
      }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_LE(worst, 2);
  }
  // These two checks guard the test itself: a logo without transparent pixels, or with nothing
  // else, would leave one branch above untried.
  EXPECT_GT(count_pixels(plain, rgb_of(255, 0, 255)), 0) << "the logo has transparent pixels";
  EXPECT_LT(count_pixels(plain, rgb_of(255, 0, 255)), logo->w * logo->h);
}

// --------------------------------------------------------------------------
// Pause

struct TintCase {
  // Either 0 or VIEW_CONSOLE, combined with the other view flags.
  int console;
  int r, g, b;
};

TEST_F(FrameComposition, PauseFreezesTheWorldTintedOnce) {
  const TintCase cases[] = {{0, 240, 100, 30}, {VIEW_CONSOLE, 10, 50, 10}};
  BITMAP* world = make_frame(0);
  // The same view rendered directly, as the untinted picture to measure the frozen one against.
  render_world(world, camera_x, camera_y, EFFECT_NONE, nullptr);
  for (const TintCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "console " << c.console);
    game_state = GAME_PAUSE_REQUESTED;
    view_flags = VIEW_LIVE_WORLD | c.console;
    compose_frame();
    EXPECT_EQ(game_state, GAME_PAUSED);
    // The pause overlay replaces the live world, while the console flag is carried over as it was.
    EXPECT_EQ(view_flags, VIEW_PAUSE_OVERLAY | c.console);
    EXPECT_EQ(_drawing_mode, DRAW_MODE_SOLID);
    int worst = 0;
    // Every seventh pixel in both directions is enough for an even tint.
    for (int y = 0; y < FRAME_H; y += 7) {
      for (int x = 0; x < FRAME_W; x += 7) {
        int w = getpixel(world, x, y), f = getpixel(world_buffer, x, y);
        // The tint is mixed in half and half: a red of 100 under a tint of 240 becomes 170.
        worst = std::max(worst, std::abs(getr(f) - (getr(w) + c.r) / 2));
        worst = std::max(worst, std::abs(getg(f) - (getg(w) + c.g) / 2));
        worst = std::max(worst, std::abs(getb(f) - (getb(w) + c.b) / 2));
      }
    }
    EXPECT_LE(worst, 2);
    // Later paused frames do not freeze again.
    clear_to_color(world_buffer, makecol(0, 0, 0));
    compose_frame();
    EXPECT_EQ(count_pixels(world_buffer, rgb_of(0, 0, 0)), FRAME_W * FRAME_H);
  }
}

TEST_F(FrameComposition, PageModesKeepThePausedPictureInTheEffectBuffer) {
  // Page modes build the paused picture in effect_buffer and copy it to draw_buffer, so the two
  // must match when no menu is drawn on top.
  update_mode = UPDATE_PAGEFLIP;
  game_state = GAME_PAUSE_REQUESTED;
  view_flags = VIEW_LIVE_WORLD | VIEW_CONSOLE;  // the console hides the menu
  compose_frame();
  EXPECT_EQ(differing_pixels(draw_buffer, effect_buffer), 0);
  // One ordinary paused frame brings in about an eighth of the pixels. Fewer than half differing
  // means that the freezing frame carried over much more.
  EXPECT_LT(differing_pixels(effect_buffer, world_buffer), FRAME_W * FRAME_H / 2);
}

TEST_F(FrameComposition, DoubleBufferingLeavesTheEffectBufferAlone) {
  game_state = GAME_PAUSE_REQUESTED;
  view_flags = VIEW_LIVE_WORLD;
  compose_frame();
  // In this mode draw_buffer itself holds the previous picture, so a pause must leave
  // effect_buffer black.
  EXPECT_EQ(count_pixels(effect_buffer, rgb_of(0, 0, 0)), FRAME_W * FRAME_H);
}

// A player moving right at 4 pixels per tick drifts the picture one pixel
// left every four frames.
TEST_F(FrameComposition, PausedPictureDriftsAgainstThePlayersMotion) {
  for (int mode : {UPDATE_DBUFFER, UPDATE_PAGEFLIP}) {
    SCOPED_TRACE(testing::Message() << "update mode " << mode);
    update_mode = mode;
    blur_residue_x = blur_residue_y = 0;
    // 4 pixels / 16 = 0x4000 a frame. From 0 the residue drops to -0x4000, which moves the picture
    // -1 and leaves 0xC000; the next three frames use that up without moving, and the fifth moves
    // it again.
    moving_player(PX(4));
    pause_over_transparent_picture();
    // The red pixel goes where this mode keeps its previous picture. The result is read from
    // draw_buffer in both modes.
    BITMAP* surface = mode == UPDATE_DBUFFER ? draw_buffer : effect_buffer;
    clear_to_color(surface, makecol(0, 0, 0));
    putpixel(surface, 100, 10, makecol(255, 0, 0));
    const int expected[] = {99, 99, 99, 99, 98, 98, 98, 98};
    for (int frame = 0; frame < 8; frame++) {
      compose_frame();
      EXPECT_EQ(red_x_on_row(draw_buffer, 10), expected[frame]) << "frame " << frame;
    }
  }
}

TEST_F(FrameComposition, PausedFramesDissolveTheFrozenPictureIn) {
  game_state = GAME_PAUSED;
  view_flags = VIEW_PAUSE_OVERLAY | VIEW_CONSOLE;
  clear_to_color(world_buffer, makecol(200, 0, 0));
  clear_to_color(draw_buffer, makecol(0, 0, 0));
  compose_frame();
  // About 32 of 256 pixels come from the frozen picture each frame.
  int fresh = count_pixels(draw_buffer, rgb_of(200, 0, 0));
  // As in the trail, a pixel is either fresh or old. The expected share is 12.5 percent, and the
  // bounds of 8 and 17 leave room for chance.
  EXPECT_EQ(fresh + count_pixels(draw_buffer, rgb_of(0, 0, 0)), FRAME_W * FRAME_H);
  EXPECT_GT(fresh, FRAME_W * FRAME_H * 8 / 100);
  EXPECT_LT(fresh, FRAME_W * FRAME_H * 17 / 100);
}

TEST_F(FrameComposition, TheMenuIsDrawnUnlessTheConsoleIsShown) {
  // The menu font's glyphs are 8-bit pictures drawn through the palette.
  select_palette(static_cast<RGB*>(core_data[CORE_PALETTE].dat));
  pause_over_transparent_picture();
  BITMAP* expected = make_frame(makecol(0, 0, 0));
  BITMAP* saved = draw_buffer;
  // draw_menu draws into the global draw_buffer, so that is pointed at the expected picture for
  // one call and must be put back before compose_frame runs.
  draw_buffer = expected;
  draw_menu(current_menu);
  draw_buffer = saved;
  view_flags = VIEW_PAUSE_OVERLAY;
  clear_to_color(draw_buffer, makecol(0, 0, 0));
  compose_frame();
  EXPECT_EQ(differing_pixels(draw_buffer, expected), 0);
  // Makes sure that the menu draws something; otherwise two black frames would pass as equal.
  EXPECT_GT(FRAME_W * FRAME_H - count_pixels(expected, rgb_of(0, 0, 0)), 100);
  view_flags = VIEW_PAUSE_OVERLAY | VIEW_CONSOLE;
  clear_to_color(draw_buffer, makecol(0, 0, 0));
  compose_frame();
  EXPECT_EQ(count_pixels(draw_buffer, rgb_of(0, 0, 0)), FRAME_W * FRAME_H);
}

TEST(FrameCompositionEightBit, PausedFramesShowTheFrozenPictureUnmoved) {
  reset_engine_state();
  RenderFixture fixture;
  fixture.start_rendering(8);
  player = &objects[0];
  // A velocity that would drift the picture on a deeper screen; here it must have no effect.
  player->vx = 4 * 0x10000;
  game_state = GAME_PAUSE_REQUESTED;
  view_flags = VIEW_LIVE_WORLD | VIEW_CONSOLE;
  BITMAP* frozen = fixture.make_frame(0);
  for (int frame = 0; frame < 6; frame++) {
    compose_frame();
    // Taken after the first frame, which does the freezing. All six frames must then show it
    // whole, without drift or gradual dissolve.
    if (frame == 0) blit(world_buffer, frozen, 0, 0, 0, 0, FRAME_W, FRAME_H);
    EXPECT_EQ(differing_pixels(draw_buffer, frozen), 0) << "frame " << frame;
  }
  fixture.stop_rendering();
  reset_engine_state();
}

// --------------------------------------------------------------------------
// Console and debug overlay

TEST_F(FrameComposition, ConsoleShowsTheNewestLineAtTheBottom) {
  game_state = GAME_PAUSED;
  view_flags = VIEW_CONSOLE | VIEW_DEBUG_HUD;  // the console hides the overlay
  // The lines are written straight into the ring of 60, and console_line marks slot 5 as the
  // newest. Slot 6 is then the next to be overwritten, which makes it the oldest.
  std::strcpy(console_lines[5], "NEWEST LINE");
  std::strcpy(console_lines[6], "OLDEST LINE");
  std::strcpy(console_lines[0], "LINE ZERO");
  std::strcpy(console_lines[59], "LINE FIFTY-NINE");
  console_line = 5;
  BITMAP* expected = make_frame(makecol(0, 0, 0));
  int white = makecol(255, 255, 255), black = makecol(0, 0, 0);
  // A line's row is 472 - 8 * age, where age counts back from the newest and wraps at 60. Slot 0
  // has age 5 and lands on 432, slot 59 has age 6 and lands on 424, and slot 6 has age 59 and
  // lands on 0.
  textout_ex(expected, font, "NEWEST LINE", 0, 472, white, black);
  textout_ex(expected, font, "OLDEST LINE", 0, 0, white, black);
  textout_ex(expected, font, "LINE ZERO", 0, 432, white, black);       // five lines older
  textout_ex(expected, font, "LINE FIFTY-NINE", 0, 424, white, black);  // six lines older
  compose_frame();
  EXPECT_EQ(differing_pixels(draw_buffer, expected), 0);
}

struct RowCase {
  int index, newest, y;
};

// The wrap in both directions: with slot 0 newest, slot 59 is one line older, on row 464, and slot
// 1 is 59 lines older, on row 0.
TEST(ConsoleRows, WrapAroundTheRing) {
  const RowCase cases[] = {{5, 5, 472}, {4, 5, 464}, {6, 5, 0},    {0, 0, 472},
                           {59, 0, 464}, {1, 0, 0},   {59, 59, 472}};
  for (const RowCase& c : cases) {
    EXPECT_EQ(console_row_y(c.index, c.newest), c.y) << c.index << " " << c.newest;
  }
}

TEST_F(FrameComposition, DebugOverlayShowsOnlyWithoutTheConsole) {
  game_state = GAME_PAUSED;
  view_flags = VIEW_DEBUG_HUD | VIEW_CONSOLE;
  compose_frame();
  // The console has no lines here, so an entirely black frame shows that the overlay was held
  // back.
  EXPECT_EQ(count_pixels(draw_buffer, rgb_of(0, 0, 0)), FRAME_W * FRAME_H);
  view_flags = VIEW_DEBUG_HUD;
  compose_frame();
  EXPECT_GT(FRAME_W * FRAME_H - count_pixels(draw_buffer, rgb_of(0, 0, 0)), 500);
}

// --------------------------------------------------------------------------
// Timing

TEST_F(FrameComposition, RenderFrameTimesTheCompositionAndCountsTheFrame) {
  game_state = GAME_RUNNING;
  frames_this_second = 3;
  install_test_clock();
  // The seven milliseconds pass before render_frame is called and must still turn up in render_ms.
  // The call also empties the counter, so taking it again gives 0.
  advance_test_clock(7);
  render_frame();
  EXPECT_EQ(render_ms, 7);
  EXPECT_EQ(take_ms_counter(), 0);
  EXPECT_EQ(frames_this_second, 4);
}

}  // namespace
