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

void read_controls();
void logic_tick();

// logic_tick takes its one buffered key per tick from this source. The game
// reads Allegro's keyboard buffer (take_buffered_key); readkey() needs the
// keyboard driver, so headless tests supply their own keys instead.
int take_buffered_key();
extern int (*buffered_key_source)();

// Every UI sound of the logic tick and the menus is played through this hook:
// play_ui_sound in the game, a recorder in tests.
extern void (*ui_sound_player)(int index);

// Menus.
constexpr int8_t MENU_STATIC = 0;
constexpr int8_t MENU_SUBMENU = 1;
constexpr int8_t MENU_ACTION = 2;
constexpr int8_t MENU_NUMBER = 3;
constexpr int8_t MENU_TOGGLE = 4;
constexpr int8_t MENU_BACK = 5;

struct MenuItem {
  int x;
  int y;
  const char* label;
  int8_t kind;
  int (*action)();
  MenuItem* submenu;
  int32_t* value;
  int mask;
};

extern MenuItem root_menu[];
extern MenuItem options_menu[];
extern MenuItem another_submenu[];
extern int32_t demo_number;
extern MenuItem* current_menu;
extern int menu_cursor;
extern int menu_depth;
extern MenuItem* menu_stack[3];

void menu_input();
int menu_resume();
int menu_quit();
void draw_menu(MenuItem* menu);

// Back to the program start state (tests). reset_controls also restores
// buffered_key_source, reset_menus ui_sound_player.
void reset_controls();
void reset_menus();
