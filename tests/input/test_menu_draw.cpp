// draw_menu with the real ui.dat font: every text is compared against the
// same text rendered with that font at the expected position.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "input/bindings.h"
#include "input/input.h"
#include "support/test_support.h"

namespace {

// One expected string and the pixel position of its top left corner.
struct Text {
  std::string text;
  int x;
  int y;
};

// Left-aligns a label in 25 columns: "FOOBAR" gets 19 trailing spaces. The spaces draw nothing but
// count in width(), which is how the tests find the value column. A label longer than 25 would not
// be cut there and would push its value to the right.
std::string padded(const char* label) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%-25s", label);
  return buffer;
}

// Holds two pictures of the same size: the one draw_menu makes through the global draw_buffer, and
// the one built from a list of Text. A test sets the menu state, draws, renders its list and
// expects no differing pixel.
class MenuDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    use_test_media(32);
    // The font's glyphs are palette indices looked up at drawing time; a
    // true-colour game draws them through Allegro's default palette.
    get_palette(saved_palette);
    select_palette(default_palette);
    menu_font = static_cast<FONT*>(ui_data[UI_FONT].dat);
    // The engine's buffer pointer is kept while a bitmap owned by the fixture takes its place.
    // TearDown must put it back, or the global would point at a destroyed bitmap.
    saved_draw_buffer = draw_buffer;
    draw_buffer = create_bitmap(FRAME_W, FRAME_H);
    expected = create_bitmap(FRAME_W, FRAME_H);
    background = makecol(0, 0, 0);
    // create_bitmap leaves the pixels undefined, so without this clear the places no text covers
    // would differ at random.
    clear_to_color(draw_buffer, background);
  }
  void TearDown() override {
    destroy_bitmap(draw_buffer);
    destroy_bitmap(expected);
    draw_buffer = saved_draw_buffer;
    select_palette(saved_palette);
    reset_engine_state();
  }

  int width(const std::string& text) const { return text_length(menu_font, text.c_str()); }

  void render_expected(const std::vector<Text>& texts) {
    // Clearing first lets one test render several expected pictures in turn.
    clear_to_color(expected, background);
    // Colour -1 keeps the glyphs' own colours and background -1 leaves the pixels around them
    // untouched. The "%s" keeps a text from being read as a format.
    for (const Text& t : texts) textprintf_ex(expected, menu_font, t.x, t.y, -1, -1, "%s", t.text.c_str());
  }

  // Differing pixels between the drawn menu and the expected picture.
  int differing_pixels() const {
    // The whole frame is compared, so a stray pixel far from any text counts as much as a wrong
    // glyph.
    int count = 0;
    for (int y = 0; y < FRAME_H; y++) {
      for (int x = 0; x < FRAME_W; x++) {
        if (getpixel(draw_buffer, x, y) != getpixel(expected, x, y)) count++;
      }
    }
    return count;
  }

  // Whether the box of a text at (x, y) holds any drawn pixel.
  bool draws_pixels_at(const std::string& text, int x, int y) const {
    // Guards against two blank pictures passing as equal: a zero difference alone would not show
    // that anything was drawn.
    for (int py = y; py < y + text_height(menu_font); py++) {
      for (int px = x; px < x + width(text); px++) {
        if (getpixel(draw_buffer, px, py) != background) return true;
      }
    }
    return false;
  }

  // The options menu with the cursor on /BACK, as it should look.
  std::vector<Text> options_texts(const char* mark, const char* debug, const char* world,
                                  const char* number) const {
    // Values start where the 25 padded columns end, whichever label stands in the row.
    const int value_x = 80 + width(padded("DEBUG MODE"));
    return {{padded("DEBUG MODE"), 80, 128},
            {debug, value_x, 128},
            {padded("DEBUG WORLD MODE"), 80, 144},
            {world, value_x, 144},
            {padded("FOOBAR"), 80, 160},
            {number, value_x, 160},
            {"ANOTHER SUBMENU", 80, 176},
            {"/", 80 + width("ANOTHER SUBMENU"), 176},
            {"/BACK", 80, 208},
            {mark, 48, 208},
            {"THIS IS A TEST MENU. THE ITEMS HERE", 40, 304},
            {"ARE SET AS STATIC.", 176, 320},
            {"THEY CANNOT BE SELECTED.", 128, 344},
            {"CONTROLS", 80, 224},
            {"/", 80 + width("CONTROLS"), 224}};
  }

  // Borrowed from ui_data, so TearDown does not destroy it.
  FONT* menu_font = nullptr;
  BITMAP* saved_draw_buffer = nullptr;
  PALETTE saved_palette;
  BITMAP* expected = nullptr;
  int background = 0;
};

TEST_F(MenuDraw, RootMenuShowsTheCursorMarkAndTheSubmenuSlash) {
  // Item 2 is QUIT, counting from 0. Its mark stands 32 pixels left of the label: 288 - 32 = 256.
  menu_cursor = 2;
  draw_menu(root_menu);
  render_expected({{"RESUME GAME", 232, 272},
                   {"OPTIONS", 264, 288},
                   {"/", 264 + width("OPTIONS"), 288},
                   {"QUIT", 288, 312},
                   {">", 256, 312}});
  EXPECT_EQ(differing_pixels(), 0);
  EXPECT_TRUE(draws_pixels_at(">", 256, 312));
  // 200 is 232 - 32, where the mark would be if the cursor were on RESUME GAME.
  EXPECT_FALSE(draws_pixels_at(">", 200, 272));
}

TEST_F(MenuDraw, OptionsMenuShowsTogglesNumberAndTheBackMark) {
  menu_cursor = 4;
  // A negative number makes the sign part of the comparison.
  demo_number = -7;
  draw_menu(options_menu);
  const int value_x = 80 + width(padded("DEBUG MODE"));
  render_expected(options_texts("<", "ON", "OFF", "-7"));
  EXPECT_EQ(differing_pixels(), 0);
  EXPECT_TRUE(draws_pixels_at("<", 48, 208));
  EXPECT_TRUE(draws_pixels_at("ON", value_x, 128));
  EXPECT_TRUE(draws_pixels_at("OFF", value_x, 144));
  // The padded labels put every value in one column.
  EXPECT_EQ(width(padded("DEBUG WORLD MODE")), width(padded("DEBUG MODE")));
  EXPECT_EQ(width(padded("FOOBAR")), width(padded("DEBUG MODE")));
}

// Each action with its key's name, the waiting item's prompt and the last
// refusal under the list.
TEST_F(MenuDraw, ControlsMenuShowsKeyNamesThePromptAndTheRefusal) {
  const char* labels[] = {"WALK LEFT", "WALK RIGHT",     "PUSH UP",     "PUSH DOWN", "JUMP",
                          "FIRE",      "SPRAY",          "BACK TO START", "DISSOLVE TRAIL", "MOTION BLUR",
                          "BRIGHTEN",  "LIFT TO GREY",   "DEBUG WORLD VIEW"};
  const char* keys[] = {"LEFT", "RIGHT", "UP", "PRESS A KEY", "SPACE", "X", "Z", "R", "C", "V", "B", "N", "G"};
  // Binds the last action to another key than the D the pad test finds there, so its name must
  // come from the current binding.
  action_keys[12] = KEY_G;
  // Row 3 is at 112 + 16 * 3 = 160 and shows the prompt instead of its key name; the cursor mark
  // is expected on the same row.
  binding_action = 3;
  std::snprintf(binding_message, sizeof binding_message, "X IS TAKEN BY FIRE");
  menu_cursor = 3;
  draw_menu(controls_menu);
  const int value_x = 80 + width(padded("DEBUG MODE"));
  std::vector<Text> texts;
  for (int i = 0; i < 13; i++) {
    texts.push_back({padded(labels[i]), 80, 112 + 16 * i});
    texts.push_back({keys[i], value_x, 112 + 16 * i});
  }
  texts.push_back({">", 48, 160});
  texts.push_back({"/BACK", 80, 336});
  texts.push_back({"X IS TAKEN BY FIRE", 80, 368});
  render_expected(texts);
  EXPECT_EQ(differing_pixels(), 0);
  EXPECT_TRUE(draws_pixels_at("PRESS A KEY", value_x, 160));
}

// With a pad: each action's button ends one character before its key (none
// for an action without one), and the waiting action's prompt under the
// list says a button will do too.
TEST_F(MenuDraw, ControlsMenuWithAPadShowsTheButtons) {
  // Forces the layout with buttons, so the test needs no pad attached.
  menu_shows_buttons = [] { return true; };
  const char* keys[] = {"LEFT", "RIGHT", "UP", "PRESS A KEY", "SPACE", "X", "Z", "R", "C", "V", "B", "N", "D"};
  action_buttons[4] = 10;
  action_buttons[11] = 8;
  action_buttons[12] = BUTTON_NONE;
  // Here -1 only means that no button text is expected in that row.
  const int buttons[] = {-1, -1, -1, -1, 10, 1, 2, 3, 4, 5, 9, 8, -1};
  binding_action = 3;
  menu_cursor = 3;
  draw_menu(controls_menu);
  const int value_x = 80 + width(padded("DEBUG MODE"));
  std::vector<Text> texts;
  for (int i = 0; i < 13; i++) {
    texts.push_back({padded(controls_menu[i].label), 80, 112 + 16 * i});
    texts.push_back({keys[i], value_x, 112 + 16 * i});
    if (buttons[i] < 0) continue;
    const std::string button = "BTN " + std::to_string(buttons[i]);
    // Right-aligned: "BTN 10" starts seven characters before the key column and "BTN 1" six, and
    // both end one space before it.
    texts.push_back({button, value_x - width(" ") - width(button), 112 + 16 * i});
  }
  texts.push_back({">", 48, 160});
  texts.push_back({"/BACK", 80, 336});
  texts.push_back({"PRESS A KEY OR BUTTON", 80, 368});
  render_expected(texts);
  EXPECT_EQ(differing_pixels(), 0);
  EXPECT_TRUE(draws_pixels_at("BTN 10", value_x - width(" BTN 10"), 176));
  // The longest label and the widest button stay apart.
  EXPECT_LT(80 + width("DEBUG WORLD VIEW"), value_x - width(" BTN 31"));
  // A refusal takes the prompt's place.
  std::snprintf(binding_message, sizeof binding_message, "BUTTON 3 IS TAKEN BY BACK TO START");
  // Starts from an empty picture, so the first prompt's pixels cannot mix with the refusal.
  clear_to_color(draw_buffer, background);
  draw_menu(controls_menu);
  // The prompt was pushed last, so back() is the text to replace.
  texts.back() = {"BUTTON 3 IS TAKEN BY BACK TO START", 80, 368};
  render_expected(texts);
  EXPECT_EQ(differing_pixels(), 0);
}

// Checks the check itself: one correct drawing is held against three pictures with a single kind
// of mistake each, and every one must differ. Otherwise the zero counts in the other tests would
// prove little.
TEST_F(MenuDraw, TheComparisonTellsMarksAndValuesApart) {
  menu_cursor = 4;
  demo_number = -7;
  draw_menu(options_menu);
  render_expected(options_texts(">", "ON", "OFF", "-7"));
  EXPECT_GT(differing_pixels(), 0) << "a > mark on the back item";
  render_expected(options_texts("<", "OFF", "ON", "-7"));
  EXPECT_GT(differing_pixels(), 0) << "toggle values swapped";
  render_expected(options_texts("<", "ON", "OFF", "7"));
  EXPECT_GT(differing_pixels(), 0) << "number without its sign";
}

TEST_F(MenuDraw, AnotherSubmenuShowsTheSettingsItToggles) {
  menu_cursor = 1;
  // The two settings get opposite values, so a menu that mixed them up would show ON and OFF in
  // the wrong rows.
  limit_fps = 0;
  use_vsync = 1;
  demo_number = 2542;
  draw_menu(another_submenu);
  const int value_x = 80 + width(padded("LIMIT FPS"));
  render_expected({{padded("LIMIT FPS"), 80, 128},
                   {"OFF", value_x, 128},
                   {padded("USE VSYNC"), 80, 144},
                   {"ON", value_x, 144},
                   {">", 48, 144},
                   {padded("FOOBAR"), 80, 160},
                   {"2542", value_x, 160},
                   {"/BACK", 80, 208},
                   {"abcdYET ANOTHER TEST MENUabcd", 88, 288},
                   {"TIP - HOLD SPACE Z AND OR X KEYS", 64, 320},
                   {"TO CHANGE VARIABLES FASTER", 112, 336}});
  EXPECT_EQ(differing_pixels(), 0);
  // Item 1 is USE VSYNC, in the second row: 128 + 16 = 144.
  EXPECT_TRUE(draws_pixels_at(">", 48, 144));
}

}  // namespace
