// The pause menus: static item tables, the position in them, the per-tick
// input step and the drawing in the ui.dat font.
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "input/bindings.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "progress/progress.h"

// menu_stack holds the root and two nested levels.
constexpr int MENU_DEPTH_MAX = 2;
constexpr int MENU_CURSOR_MARK_OFFSET = 32;
constexpr int32_t DEMO_NUMBER_INITIAL = 42;

// Held controls multiply the step of number items.
constexpr int32_t STEP_FACTOR_JUMP = 5;
constexpr int32_t STEP_FACTOR_SPRAY = 10;
constexpr int32_t STEP_FACTOR_FIRE = 50;

// Number and toggle labels are padded to 25 characters so that their values
// start in one column.
MenuItem root_menu[] = {
    {232, 272, "RESUME GAME", MENU_ACTION, menu_resume, nullptr, nullptr, 0},
    {264, 288, "OPTIONS", MENU_SUBMENU, nullptr, options_menu, nullptr, 0},
    {288, 312, "QUIT", MENU_ACTION, menu_quit, nullptr, nullptr, 0},
    // A game of several zones shows "New game" below the root's items; it
    // asks before the progress is dropped. Without its label the menu ends
    // before it.
    {264, 344, nullptr, MENU_SUBMENU, nullptr, new_game_menu, nullptr, 0},
    {0, 0, nullptr, MENU_STATIC, nullptr, nullptr, nullptr, 0},
};

MenuItem new_game_menu[] = {
    {80, 128, "Yes, drop the progress", MENU_ACTION, menu_new_game, nullptr, nullptr, 0},
    {80, 160, "/BACK", MENU_BACK, nullptr, nullptr, nullptr, 0},
    {80, 288, "A new game starts in the first zone:", MENU_STATIC, nullptr, nullptr, nullptr, 0},
    {80, 304, "the counters, the collected items and", MENU_STATIC, nullptr, nullptr, nullptr, 0},
    {80, 320, "the checkpoint are dropped.", MENU_STATIC, nullptr, nullptr, nullptr, 0},
    {0, 0, nullptr, MENU_STATIC, nullptr, nullptr, nullptr, 0},
};

MenuItem options_menu[] = {
    {80, 128, "DEBUG MODE               ", MENU_TOGGLE, nullptr, nullptr, &view_flags, VIEW_DEBUG_HUD},
    {80, 144, "DEBUG WORLD MODE         ", MENU_TOGGLE, nullptr, nullptr, &view_flags, VIEW_DEBUG_WORLD},
    {80, 160, "FOOBAR                   ", MENU_NUMBER, nullptr, nullptr, &demo_number, 0},
    {80, 176, "ANOTHER SUBMENU", MENU_SUBMENU, nullptr, another_submenu, nullptr, 0},
    {80, 208, "/BACK", MENU_BACK, nullptr, nullptr, nullptr, 0},
    {40, 304, "THIS IS A TEST MENU. THE ITEMS HERE", MENU_STATIC, nullptr, nullptr, nullptr, 0},
    {176, 320, "ARE SET AS STATIC.", MENU_STATIC, nullptr, nullptr, nullptr, 0},
    {128, 344, "THEY CANNOT BE SELECTED.", MENU_STATIC, nullptr, nullptr, nullptr, 0},
    {80, 224, "CONTROLS", MENU_SUBMENU, nullptr, controls_menu, nullptr, 0},
    // While a zone file is played: the volumes of the music and the effects
    // in percent (kept within 0 .. 100). Their labels are set then; with
    // none, the menu ends before them, as the built-in zone has it.
    {80, 240, nullptr, MENU_NUMBER, nullptr, nullptr, &music_volume, VOLUME_PERCENT_MAX},
    {80, 256, nullptr, MENU_NUMBER, nullptr, nullptr, &effects_volume, VOLUME_PERCENT_MAX},
    {0, 0, nullptr, MENU_STATIC, nullptr, nullptr, nullptr, 0},
};

static const char* const MUSIC_VOLUME_LABEL = "Music volume             ";
static const char* const EFFECTS_VOLUME_LABEL = "Effects volume           ";
static const char* const NEW_GAME_LABEL = "New game";

// Items a menu holds only in some games sit after its own, with no label
// while they are left out (the menu ends at the first item without one).
static void show_optional_items(bool volumes, bool new_game) {
  for (MenuItem* item = options_menu; item->value || item->label; item++) {
    if (item->value == &music_volume) item->label = volumes ? MUSIC_VOLUME_LABEL : nullptr;
    if (item->value == &effects_volume) item->label = volumes ? EFFECTS_VOLUME_LABEL : nullptr;
  }
  for (MenuItem* item = root_menu; item->submenu || item->label; item++) {
    if (item->submenu == new_game_menu) item->label = new_game ? NEW_GAME_LABEL : nullptr;
  }
}

MenuItem another_submenu[] = {
    {80, 128, "LIMIT FPS                ", MENU_TOGGLE, nullptr, nullptr, &limit_fps, 1},
    {80, 144, "USE VSYNC                ", MENU_TOGGLE, nullptr, nullptr, &use_vsync, 1},
    {80, 160, "FOOBAR                   ", MENU_NUMBER, nullptr, nullptr, &demo_number, 0},
    {80, 208, "/BACK", MENU_BACK, nullptr, nullptr, nullptr, 0},
    {88, 288, "abcdYET ANOTHER TEST MENUabcd", MENU_STATIC, nullptr, nullptr, nullptr, 0},
    {64, 320, "TIP - HOLD SPACE Z AND OR X KEYS", MENU_STATIC, nullptr, nullptr, nullptr, 0},
    {112, 336, "TO CHANGE VARIABLES FASTER", MENU_STATIC, nullptr, nullptr, nullptr, 0},
    {0, 0, nullptr, MENU_STATIC, nullptr, nullptr, nullptr, 0},
};

// One item per action, in the order of ACTIONS (the cursor is the action).
MenuItem controls_menu[] = {
    {80, 112, "WALK LEFT                ", MENU_BINDING, nullptr, nullptr, &action_keys[0], 0},
    {80, 128, "WALK RIGHT               ", MENU_BINDING, nullptr, nullptr, &action_keys[1], 0},
    {80, 144, "PUSH UP                  ", MENU_BINDING, nullptr, nullptr, &action_keys[2], 0},
    {80, 160, "PUSH DOWN                ", MENU_BINDING, nullptr, nullptr, &action_keys[3], 0},
    {80, 176, "JUMP                     ", MENU_BINDING, nullptr, nullptr, &action_keys[4], 0},
    {80, 192, "FIRE                     ", MENU_BINDING, nullptr, nullptr, &action_keys[5], 0},
    {80, 208, "SPRAY                    ", MENU_BINDING, nullptr, nullptr, &action_keys[6], 0},
    {80, 224, "BACK TO START            ", MENU_BINDING, nullptr, nullptr, &action_keys[7], 0},
    {80, 240, "DISSOLVE TRAIL           ", MENU_BINDING, nullptr, nullptr, &action_keys[8], 0},
    {80, 256, "MOTION BLUR              ", MENU_BINDING, nullptr, nullptr, &action_keys[9], 0},
    {80, 272, "BRIGHTEN                 ", MENU_BINDING, nullptr, nullptr, &action_keys[10], 0},
    {80, 288, "LIFT TO GREY             ", MENU_BINDING, nullptr, nullptr, &action_keys[11], 0},
    {80, 304, "DEBUG WORLD VIEW         ", MENU_BINDING, nullptr, nullptr, &action_keys[12], 0},
    {80, 336, "/BACK", MENU_BACK, nullptr, nullptr, nullptr, 0},
    {0, 0, nullptr, MENU_STATIC, nullptr, nullptr, nullptr, 0},
};
static_assert(sizeof controls_menu / sizeof controls_menu[0] == ACTION_COUNT + 2, "one item per action");

char binding_message[48];

int32_t demo_number = DEMO_NUMBER_INITIAL;
MenuItem* current_menu = root_menu;
int menu_cursor;
int menu_depth;
MenuItem* menu_stack[MENU_DEPTH_MAX + 1] = {root_menu, nullptr, nullptr};

void (*ui_sound_player)(int index) = play_ui_sound;
bool (*menu_shows_buttons)() = gamepad_present;

// The items whose values the settings file keeps: a change asks the game
// loop to write them back.
static void note_setting_change(const MenuItem* item) {
  const int* value = item->value;
  if (value == &limit_fps || value == &use_vsync || value == &music_volume || value == &effects_volume) {
    settings_save_requested = true;
  }
}

static int count_items(const MenuItem* menu) {
  int count = 0;
  while (menu[count].label) count++;
  return count;
}

static int32_t step_size() {
  int32_t step = 1;
  if (control_state[CONTROL_JUMP]) step *= STEP_FACTOR_JUMP;
  if (control_state[CONTROL_SPRAY]) step *= STEP_FACTOR_SPRAY;
  if (control_state[CONTROL_FIRE]) step *= STEP_FACTOR_FIRE;
  return step;
}

// Left and Right: numbers move by the step and wrap like a 32-bit register;
// toggles flip whichever way is pressed.
static void change_value(MenuItem* item, int32_t delta) {
  if (item->kind == MENU_NUMBER) {
    *item->value = wrap_add(*item->value, delta);
    // A number with a largest value stays within 0 .. that value.
    if (item->mask > 0) *item->value = *item->value < 0 ? 0 : std::min(*item->value, item->mask);
  } else if (item->kind == MENU_TOGGLE) {
    *item->value ^= item->mask;
  } else {
    return;
  }
  note_setting_change(item);
  ui_sound_player(UI_SAMPLE_CONFIRM);
}

// Moves at least once and skips static items; a menu without a selectable
// item leaves the cursor where it was after one full round instead of
// searching forever.
static void move_cursor(int direction, int count) {
  ui_sound_player(UI_SAMPLE_CURSOR);
  for (int moves = 0; moves < count; moves++) {
    menu_cursor = (menu_cursor + direction + count) % count;
    if (current_menu[menu_cursor].kind != MENU_STATIC) return;
  }
}

static void enter_menu(MenuItem* menu) {
  current_menu = menu;
  menu_cursor = 0;
}

static void open_submenu(MenuItem* submenu) {
  if (!submenu || menu_depth >= MENU_DEPTH_MAX) return;
  enter_menu(submenu);
  menu_depth++;
  menu_stack[menu_depth] = submenu;
  ui_sound_player(UI_SAMPLE_CONFIRM);
}

static void go_back() {
  if (menu_depth <= 0) return;
  menu_depth--;
  enter_menu(menu_stack[menu_depth]);
  ui_sound_player(UI_SAMPLE_BACK);
}

static void activate(MenuItem* item) {
  switch (item->kind) {
    case MENU_SUBMENU:
      open_submenu(item->submenu);
      break;
    case MENU_ACTION:
      if (item->action && item->action() == 1) ui_sound_player(UI_SAMPLE_CONFIRM);
      break;
    case MENU_TOGGLE:
      *item->value ^= item->mask;
      note_setting_change(item);
      ui_sound_player(UI_SAMPLE_CONFIRM);
      break;
    case MENU_BACK:
      go_back();
      break;
    case MENU_BINDING:
      binding_action = menu_cursor;
      binding_message[0] = '\0';
      ui_sound_player(UI_SAMPLE_CONFIRM);
      break;
    default:
      break;
  }
}

// What the message names: a key by its name, a button by its number.
static const char* binding_input_name(int scancode) {
  static char button_name[24];
  if (scancode < BUTTON_SCANCODE_BASE) return key_name(scancode) ? key_name(scancode) : "";
  std::snprintf(button_name, sizeof button_name, "BUTTON %d", scancode - BUTTON_SCANCODE_BASE);
  return button_name;
}

static void refuse_binding(int scancode, int result, int taken_by) {
  const char* name = binding_input_name(scancode);
  if (result == BIND_TAKEN) {
    std::snprintf(binding_message, sizeof binding_message, "%s IS TAKEN BY %s", name,
                  controls_menu[taken_by].label);
    // The label's padding is not part of the message.
    for (int i = static_cast<int>(std::strlen(binding_message)) - 1; i >= 0 && binding_message[i] == ' '; i--) {
      binding_message[i] = '\0';
    }
    hold_off_until_released(taken_by);
  } else if (result == BIND_FIXED) {
    std::snprintf(binding_message, sizeof binding_message, "%s CANNOT BE CHANGED", name);
  } else {
    std::snprintf(binding_message, sizeof binding_message, "THAT %s CANNOT BE USED",
                  scancode >= BUTTON_SCANCODE_BASE ? "BUTTON" : "KEY");
  }
  ui_sound_player(UI_SAMPLE_BACK);
}

// A pad button arrives as a key past Allegro's scancodes (see bindings.h).
static int bind_input(int action, int scancode, int* taken_by) {
  if (scancode >= BUTTON_SCANCODE_BASE) return bind_button(action, scancode - BUTTON_SCANCODE_BASE, taken_by);
  return bind_action(action, scancode, taken_by);
}

void take_binding_key(int scancode) {
  if (scancode == 0 || binding_action == ACTION_NONE) return;
  int action = binding_action;
  binding_action = ACTION_NONE;
  if (scancode == KEY_ESC) {
    ui_sound_player(UI_SAMPLE_BACK);
    return;
  }
  int taken_by = ACTION_NONE;
  int result = bind_input(action, scancode, &taken_by);
  if (result != BIND_DONE) {
    refuse_binding(scancode, result, taken_by);
    return;
  }
  binding_message[0] = '\0';
  hold_off_until_released(action);
  settings_save_requested = true;
  ui_sound_player(UI_SAMPLE_CONFIRM);
}

void menu_input() {
  MenuItem* item = &current_menu[menu_cursor];
  int count = count_items(current_menu);
  int32_t step = step_size();
  if (key_hold_ticks != 1 || binding_action != ACTION_NONE) return;
  switch (active_control) {
    case CONTROL_LEFT:
      change_value(item, -step);
      break;
    case CONTROL_RIGHT:
      change_value(item, step);
      break;
    case CONTROL_UP:
      move_cursor(-1, count);
      break;
    case CONTROL_DOWN:
      move_cursor(1, count);
      break;
    case CONTROL_JUMP:
      activate(item);
      break;
    default:
      break;
  }
}

// The Space press that chose this item is marked consumed, so the player
// does not jump with it once play resumes.
int menu_resume() {
  control_state[CONTROL_JUMP] = CONTROL_STATE_CONSUMED;
  game_state = GAME_RUNNING;
  return 1;
}

int menu_new_game() {
  restart_game();
  menu_depth = 0;
  enter_menu(menu_stack[0]);
  return menu_resume();
}

void use_game_menus(bool game) {
  show_optional_items(true, game);
  if (menu_depth == 0) enter_menu(menu_stack[0]);
}

int menu_quit() {
  quit_requested = 1;
  return 0;
}

// With a pad, the action's button (when it has one) ends one character
// before its key, in the label's padding.
static void draw_button(FONT* menu_font, const MenuItem* item, int key_x) {
  int button = action_buttons[item - controls_menu];
  if (button == BUTTON_NONE) return;
  char text[16];
  std::snprintf(text, sizeof text, "BTN %d", button);
  int x = key_x - text_length(menu_font, " ") - text_length(menu_font, text);
  textout_ex(draw_buffer, menu_font, text, x, item->y, -1, -1);
}

// Labels and values go straight to textout_ex: Allegro's textprintf
// formatter allocates on every call, and the menu is drawn every paused frame.
static void draw_value(FONT* menu_font, const MenuItem* item) {
  int x = item->x + text_length(menu_font, item->label);
  if (item->kind == MENU_SUBMENU) {
    textout_ex(draw_buffer, menu_font, "/", x, item->y, -1, -1);
  } else if (item->kind == MENU_NUMBER) {
    char number[16];
    std::snprintf(number, sizeof number, "%i", *item->value);
    textout_ex(draw_buffer, menu_font, number, x, item->y, -1, -1);
  } else if (item->kind == MENU_TOGGLE) {
    textout_ex(draw_buffer, menu_font, (*item->value & item->mask) ? "ON" : "OFF", x, item->y, -1, -1);
  } else if (item->kind == MENU_BINDING) {
    const char* name = key_name(*item->value);
    bool waiting = binding_action >= 0 && &controls_menu[binding_action] == item;
    textout_ex(draw_buffer, menu_font, waiting ? "PRESS A KEY" : name ? name : "NONE", x, item->y, -1, -1);
    if (menu_shows_buttons()) draw_button(menu_font, item, x);
  }
}

void draw_menu(MenuItem* menu) {
  FONT* menu_font = static_cast<FONT*>(ui_data[UI_FONT].dat);
  for (int i = 0; menu[i].label; i++) {
    const MenuItem* item = &menu[i];
    textout_ex(draw_buffer, menu_font, item->label, item->x, item->y, -1, -1);
    if (i == menu_cursor) {
      textout_ex(draw_buffer, menu_font, item->kind == MENU_BACK ? "<" : ">", item->x - MENU_CURSOR_MARK_OFFSET,
                 item->y, -1, -1);
    }
    draw_value(menu_font, item);
  }
  if (menu != controls_menu) return;
  // A refusal, or with a pad while an action waits, that a button will do too.
  const char* note = binding_message;
  if (!note[0] && binding_action != ACTION_NONE && menu_shows_buttons()) note = "PRESS A KEY OR BUTTON";
  if (note[0]) textout_ex(draw_buffer, menu_font, note, 80, 368, -1, -1);
}

void reset_menus() {
  demo_number = DEMO_NUMBER_INITIAL;
  show_optional_items(false, false);
  enter_menu(root_menu);
  menu_depth = 0;
  menu_stack[0] = root_menu;
  for (int d = 1; d <= MENU_DEPTH_MAX; d++) menu_stack[d] = nullptr;
  ui_sound_player = play_ui_sound;
  menu_shows_buttons = gamepad_present;
  binding_action = ACTION_NONE;
  binding_message[0] = '\0';
}
