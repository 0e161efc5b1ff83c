// One 60 Hz logic step: the frame-rate sample, the buffered hot keys, the
// pause on losing the focus, and either a step of gameplay or the menu.
#include <allegro.h>

#include <cstdlib>

#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "core/timing.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/input_source.h"
#include "objects/objects.h"
#include "progress/progress.h"
#include "world/zone.h"

constexpr int SPRAY_SPARKS_PER_TICK = 4;
constexpr int SPRAY_LIFETIME = 240;
constexpr int SPRAY_OFFSET_RANGE_PX = 20;  // offsets of -10 to +9 pixels
constexpr int SPRAY_SPEED_RANGE_PX = 400;  // before the division below
constexpr int SPRAY_SPEED_DIVISOR = 25;

int take_buffered_key() { return input_take_buffered_key(); }

int (*buffered_key_source)() = take_buffered_key;

static void sample_frame_rate() {
  if (seconds_elapsed > 0) {
    fps = frames_this_second;
    seconds_elapsed = 0;
    frames_this_second = 0;
  }
}

static void handle_escape() {
  if (view_flags & VIEW_CONSOLE) return;
  if (game_state > 0) {
    ui_sound_player(UI_SAMPLE_BACK);
    game_state = GAME_PAUSE_REQUESTED;
  } else if (menu_depth > 0) {
    current_menu = menu_stack[0];
    menu_cursor = 0;
    menu_depth = 0;
    ui_sound_player(UI_SAMPLE_BACK);
  } else {
    ui_sound_player(UI_SAMPLE_CONFIRM);
    game_state = GAME_RUNNING;
  }
}

// The console pauses the game while it is shown.
static void toggle_console() {
  if (view_flags & VIEW_CONSOLE) {
    ui_sound_player(UI_SAMPLE_CONFIRM);
    view_flags &= ~VIEW_CONSOLE;
    game_state = GAME_RUNNING;
  } else {
    ui_sound_player(UI_SAMPLE_CURSOR);
    view_flags |= VIEW_CONSOLE;
    game_state = GAME_PAUSE_REQUESTED;
  }
}

static void handle_hot_key(int scancode) {
  if (scancode == KEY_ESC) {
    handle_escape();
  } else if (scancode == KEY_TILDE) {
    toggle_console();
  } else if (scancode == KEY_D && game_state > 0) {
    view_flags ^= VIEW_DEBUG_WORLD;
  } else if (scancode == KEY_F5 && game_state > 0) {
    zone_reload_requested = true;
  }
}

static int32_t random_offset() { return fix_from_px(rand() % SPRAY_OFFSET_RANGE_PX - SPRAY_OFFSET_RANGE_PX / 2); }

static int32_t random_spray_speed() {
  return fix_from_px(rand() % SPRAY_SPEED_RANGE_PX - SPRAY_SPEED_RANGE_PX / 2) / SPRAY_SPEED_DIVISOR;
}

// Four sparks per tick from the player; a spawn that finds the table full is skipped.
static void spray_sparks() {
  for (int i = 0; i < SPRAY_SPARKS_PER_TICK; i++) {
    GameObject* spark = spawn_object(OBJ_SPARK, player->x, player->y);
    if (!spark) continue;
    spark->x = wrap_add(spark->x, random_offset());
    spark->y = wrap_add(spark->y, random_offset());
    spark->vx = wrap_add(player->vx, random_spray_speed());
    spark->vy = wrap_add(player->vy, random_spray_speed());
    spark->lifetime = SPRAY_LIFETIME;
  }
}

static void run_gameplay_step() {
  water_level = zone_settings.water_level;
  if (control_state[CONTROL_SPRAY] != CONTROL_STATE_UP) spray_sparks();
  if (input_key(KEY_R)) put_player_at_start();
  update_activation();
  update_objects();
  update_progress();
  update_camera();
}

// On a game's summary screen Esc quits and any other key plays again.
static void answer_summary(int scancode) {
  if (scancode == 0) return;
  if (scancode == KEY_ESC) {
    quit_requested = 1;
  } else {
    restart_game();
  }
}

void logic_tick() {
  sample_frame_rate();
  const int key = buffered_key_source();
  if (game_finished() && game_state > 0) {
    answer_summary(key >> 8);
    return;
  }
  if (binding_action != ACTION_NONE) {
    take_binding_key(key >> 8);
  } else {
    handle_hot_key(key >> 8);
  }
  if (game_state <= 0) {
    menu_input();
    return;
  }
  if (input_switched_out() == 1) {
    game_state = GAME_PAUSE_REQUESTED;
    return;
  }
  run_gameplay_step();
}
