// Keyboard controls with key repeat, the logic tick and its hot keys, menus.
#pragma once

#include <cstdint>

#include "core/engine_state.h"

struct BITMAP;

constexpr int CONTROL_LEFT = 0;
constexpr int CONTROL_RIGHT = 1;
constexpr int CONTROL_UP = 2;
constexpr int CONTROL_DOWN = 3;
constexpr int CONTROL_JUMP = 4;
constexpr int CONTROL_SPRAY = 5;
constexpr int CONTROL_FIRE = 6;
constexpr int8_t CONTROL_NONE = -1;


extern int control_keys[CONTROL_COUNT];
extern int8_t active_control;
extern uint8_t key_hold_ticks;
extern uint8_t key_repeat_delay;

// Reads the keyboard once per tick into control_state, active_control and
// the repeat counters; Alt+F4 sets quit_requested.
void read_controls();
// One logic tick: the fps sample, one buffered hot key (Esc, tilde, D), and
// either a running game step (spray, reset, objects, camera) or, paused, the
// menu's input.
void logic_tick();

// The next key of Allegro's keyboard buffer as readkey() gives it
// (scancode << 8 | ASCII), or 0 when the buffer is empty.
// logic_tick takes its one buffered key per tick from this source. The game
// reads Allegro's keyboard buffer (take_buffered_key); readkey() needs the
// keyboard driver, so headless tests supply their own keys instead.
int take_buffered_key();
extern int (*buffered_key_source)();

// Every UI sound of the logic tick and the menus is played through this hook:
// play_ui_sound in the game, a recorder in tests.
extern void (*ui_sound_player)(int index);
// Whether the Controls menu shows the pad's buttons beside the keys:
// gamepad_present in the game, a stand-in in tests.
extern bool (*menu_shows_buttons)();

// Menus.
constexpr int8_t MENU_STATIC = 0;
constexpr int8_t MENU_SUBMENU = 1;
constexpr int8_t MENU_ACTION = 2;
constexpr int8_t MENU_NUMBER = 3;
constexpr int8_t MENU_TOGGLE = 4;
constexpr int8_t MENU_BACK = 5;
// An action of the Controls menu: value points at its bound key; activating
// it waits for the next key pressed.
constexpr int8_t MENU_BINDING = 6;

struct MenuItem {
  int x;
  int y;
  const char* label;
  int8_t kind;
  int (*action)();
  MenuItem* submenu;
  int32_t* value;
  // MENU_TOGGLE: the bits flipped; MENU_NUMBER: above 0, the largest value
  // (the number then stays within 0 .. mask), else no bounds.
  int mask;
};

extern MenuItem root_menu[];
extern MenuItem options_menu[];
extern MenuItem another_submenu[];
extern MenuItem new_game_menu[];
extern MenuItem controls_menu[];
// The Controls menu's last refusal ("X IS TAKEN BY JUMP"), empty when none.
extern char binding_message[48];
extern int32_t demo_number;
extern MenuItem* current_menu;
extern int menu_cursor;
extern int menu_depth;
extern MenuItem* menu_stack[3];

// One paused tick of the menu: cursor moves, activation, number steps and
// toggles, on the ticks where key_hold_ticks is 1.
void menu_input();
// The Controls menu's wait: the tick's buffered key (a scancode, 0 for none)
// binds the waiting action's key, or its button when it is a pad button's
// key (BUTTON_SCANCODE_BASE and up), or Esc gives up; any key ends the wait.
void take_binding_key(int scancode);

// Menu actions. Each returns 1 when the menu should play its confirm sound:
// menu_resume sets the game running (and consumes a held Space) and returns
// 1; menu_quit sets quit_requested and returns 1.
int menu_resume();
int menu_quit();
// "New game" confirmed: the game starts again in its first map (the best
// time stays) and play resumes.
int menu_new_game();
// A zone file is played: its options gain "Music volume" and "Effects
// volume"; in a game of several zones the root menu also gains "New
// game". The built-in zone's menus (reset_menus) have neither.
void use_game_menus(bool game);
// Draws the menu's items and the cursor mark into draw_buffer in the ui.dat
// font.
void draw_menu(MenuItem* menu);

// Back to the program start state (tests). reset_controls also restores
// buffered_key_source, reset_menus ui_sound_player and menu_shows_buttons.
void reset_controls();
void reset_menus();
