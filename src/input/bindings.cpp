// The action table, the player's keys and buttons, and the key names.
#include "input/bindings.h"

#include <allegro.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/settings_file.h"
#include "input/gamepad.h"
#include "log/log.h"

// The default buttons are laid out as the common pads number theirs: A
// jumps, B fires, X sprays, Y goes back to the start, the shoulders and stick
// presses work the effects, Back toggles the debug view (Start, 7, pauses).
// Directions come from the stick and the d-pad.
const ActionInfo ACTIONS[ACTION_COUNT] = {
    {"left", "left_button", KEY_LEFT, BUTTON_NONE},  {"right", "right_button", KEY_RIGHT, BUTTON_NONE},
    {"up", "up_button", KEY_UP, BUTTON_NONE},        {"down", "down_button", KEY_DOWN, BUTTON_NONE},
    {"jump", "jump_button", KEY_SPACE, 0},           {"fire", "fire_button", KEY_X, 1},
    {"spray", "spray_button", KEY_Z, 2},             {"reset", "reset_button", KEY_R, 3},
    {"trail", "trail_button", KEY_C, 4},             {"blur", "blur_button", KEY_V, 5},
    {"brighten", "brighten_button", KEY_B, 9},       {"grey", "grey_button", KEY_N, 10},
    {"debug", "debug_button", KEY_D, 6},
};
static_assert(BUTTON_LIMIT == MAX_JOYSTICK_BUTTONS, "a button number is an index of Allegro's joy[].button");

// The engine keys and the default buttons, as in ACTIONS, until the settings
// say otherwise.
int action_keys[ACTION_COUNT] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_X, KEY_Z,
                                 KEY_R,    KEY_C,     KEY_V,  KEY_B,    KEY_N,     KEY_D};
int action_buttons[ACTION_COUNT] = {BUTTON_NONE, BUTTON_NONE, BUTTON_NONE, BUTTON_NONE, 0, 1, 2, 3, 4, 5, 9, 10, 6};
int binding_action = ACTION_NONE;
static bool held_off[ACTION_COUNT];
// Whether the settings file named a button: its buttons are then written back.
static bool buttons_in_file = false;

static const int FIXED_KEYS[] = {KEY_ESC, KEY_ENTER, KEY_ENTER_PAD, KEY_F4, KEY_F5, KEY_F12, KEY_TILDE};

struct KeyName {
  int scancode;
  const char* name;
};

#define KEY_NAME(k) {KEY_##k, #k}
static const KeyName KEY_NAMES[] = {
    KEY_NAME(A), KEY_NAME(B), KEY_NAME(C), KEY_NAME(D), KEY_NAME(E), KEY_NAME(F), KEY_NAME(G), KEY_NAME(H),
    KEY_NAME(I), KEY_NAME(J), KEY_NAME(K), KEY_NAME(L), KEY_NAME(M), KEY_NAME(N), KEY_NAME(O), KEY_NAME(P),
    KEY_NAME(Q), KEY_NAME(R), KEY_NAME(S), KEY_NAME(T), KEY_NAME(U), KEY_NAME(V), KEY_NAME(W), KEY_NAME(X),
    KEY_NAME(Y), KEY_NAME(Z), KEY_NAME(0), KEY_NAME(1), KEY_NAME(2), KEY_NAME(3), KEY_NAME(4), KEY_NAME(5),
    KEY_NAME(6), KEY_NAME(7), KEY_NAME(8), KEY_NAME(9), KEY_NAME(0_PAD), KEY_NAME(1_PAD), KEY_NAME(2_PAD),
    KEY_NAME(3_PAD), KEY_NAME(4_PAD), KEY_NAME(5_PAD), KEY_NAME(6_PAD), KEY_NAME(7_PAD), KEY_NAME(8_PAD),
    KEY_NAME(9_PAD), KEY_NAME(F1), KEY_NAME(F2), KEY_NAME(F3), KEY_NAME(F4), KEY_NAME(F5), KEY_NAME(F6),
    KEY_NAME(F7), KEY_NAME(F8), KEY_NAME(F9), KEY_NAME(F10), KEY_NAME(F11), KEY_NAME(F12), KEY_NAME(ESC),
    KEY_NAME(TILDE), KEY_NAME(MINUS), KEY_NAME(EQUALS), KEY_NAME(BACKSPACE), KEY_NAME(TAB), KEY_NAME(OPENBRACE),
    KEY_NAME(CLOSEBRACE), KEY_NAME(ENTER), KEY_NAME(COLON), KEY_NAME(QUOTE), KEY_NAME(BACKSLASH),
    KEY_NAME(BACKSLASH2), KEY_NAME(COMMA), KEY_NAME(STOP), KEY_NAME(SLASH), KEY_NAME(SPACE), KEY_NAME(INSERT),
    KEY_NAME(DEL), KEY_NAME(HOME), KEY_NAME(END), KEY_NAME(PGUP), KEY_NAME(PGDN), KEY_NAME(LEFT), KEY_NAME(RIGHT),
    KEY_NAME(UP), KEY_NAME(DOWN), KEY_NAME(SLASH_PAD), KEY_NAME(ASTERISK), KEY_NAME(MINUS_PAD),
    KEY_NAME(PLUS_PAD), KEY_NAME(DEL_PAD), KEY_NAME(ENTER_PAD), KEY_NAME(PAUSE), KEY_NAME(SEMICOLON),
};
#undef KEY_NAME

const char* key_name(int scancode) {
  for (const KeyName& k : KEY_NAMES) {
    if (k.scancode == scancode) return k.name;
  }
  return nullptr;
}

int key_of_name(const char* name) {
  for (const KeyName& k : KEY_NAMES) {
    if (strcasecmp(k.name, name) == 0) return k.scancode;
  }
  return 0;
}

void reset_bindings() {
  for (int a = 0; a < ACTION_COUNT; a++) {
    action_keys[a] = ACTIONS[a].engine_key;
    action_buttons[a] = ACTIONS[a].default_button;
    held_off[a] = false;
  }
  binding_action = ACTION_NONE;
  buttons_in_file = false;
}

static bool fixed_key(int scancode) {
  for (int k : FIXED_KEYS) {
    if (k == scancode) return true;
  }
  return false;
}

static int holder_of(const int* bound, int value) {
  for (int a = 0; a < ACTION_COUNT; a++) {
    if (bound[a] == value) return a;
  }
  return ACTION_NONE;
}

int action_of_key(int scancode) { return holder_of(action_keys, scancode); }

// Keys and buttons refuse alike: a value that cannot be used, a fixed one,
// or one another action holds.
static int bind_in(int* bound, int action, int value, bool usable, bool fixed, int* taken_by) {
  if (action < 0 || action >= ACTION_COUNT || !usable) return BIND_UNKNOWN;
  if (fixed) return BIND_FIXED;
  int holder = holder_of(bound, value);
  if (holder != ACTION_NONE && holder != action) {
    if (taken_by) *taken_by = holder;
    return BIND_TAKEN;
  }
  bound[action] = value;
  return BIND_DONE;
}

int bind_action(int action, int scancode, int* taken_by) {
  return bind_in(action_keys, action, scancode, key_name(scancode) != nullptr, fixed_key(scancode), taken_by);
}

int bind_button(int action, int button, int* taken_by) {
  const bool usable = button >= 0 && button < BUTTON_LIMIT;
  return bind_in(action_buttons, action, button, usable, button == GAMEPAD_PAUSE_BUTTON, taken_by);
}

static int action_of_engine_key(int engine_key) {
  for (int a = 0; a < ACTION_COUNT; a++) {
    if (ACTIONS[a].engine_key == engine_key) return a;
  }
  return ACTION_NONE;
}

int engine_key_of(int scancode) {
  if (scancode >= BUTTON_SCANCODE_BASE) return 0;
  int action = action_of_key(scancode);
  if (action != ACTION_NONE) return ACTIONS[action].engine_key;
  return action_of_engine_key(scancode) == ACTION_NONE ? scancode : 0;
}

static bool physical_down(int scancode) { return scancode > 0 && scancode < KEY_MAX && key[scancode] != 0; }

bool engine_key_down(int engine_key) {
  int action = action_of_engine_key(engine_key);
  // A key bound to an action stands for that action only.
  if (action == ACTION_NONE) return action_of_key(engine_key) == ACTION_NONE && physical_down(engine_key);
  bool down = physical_down(action_keys[action]) || gamepad_action_down(action);
  if (held_off[action] && !down) held_off[action] = false;
  return down && !held_off[action];
}

void hold_off_until_released(int action) {
  if (action >= 0 && action < ACTION_COUNT) held_off[action] = true;
}

// How [controls] names one kind of binding: the keys by name, the buttons by
// number. Both load alike.
struct BindingKind {
  const char* word;  // in log lines: "Key", "Button"
  int* bound;
  int none;  // the value of no binding
  const char* fixed_reason;
  const char* unknown_reason;
  const char* (*setting)(int action);
  int (*default_of)(int action);
  int (*value_of)(const char* text);  // a value bind refuses as unknown when the text names none
  int (*bind)(int action, int value, int* taken_by);
};

static const char* key_setting(int action) { return ACTIONS[action].setting; }
static const char* button_setting(int action) { return ACTIONS[action].button_setting; }
static int default_key(int action) { return ACTIONS[action].engine_key; }
static int default_button(int action) { return ACTIONS[action].default_button; }

// Decimal digits only; anything else is no button.
static int button_of_text(const char* text) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end || number < 0 || number >= BUTTON_LIMIT || !std::isdigit(static_cast<unsigned char>(*text))) {
    return BUTTON_NONE;
  }
  return static_cast<int>(number);
}

static const BindingKind KEY_BINDINGS = {"Key", action_keys, 0, "a fixed key", "not a key name",
                                         key_setting, default_key, key_of_name, bind_action};
static const BindingKind BUTTON_BINDINGS = {"Button", action_buttons, BUTTON_NONE, "a fixed button",
                                            "not a button number", button_setting, default_button,
                                            button_of_text, bind_button};

static const char* refusal(const BindingKind& kind, int result, int taken_by) {
  if (result == BIND_TAKEN) return ACTIONS[taken_by].setting;
  return result == BIND_FIXED ? kind.fixed_reason : kind.unknown_reason;
}

// The file's values are taken first, so that a file can swap two actions'
// keys or buttons; an action whose value is refused keeps its default when
// that is free, else it has none until the player binds one. Returns whether
// the file named any.
static bool load_kind(const BindingKind& kind) {
  const char* names[ACTION_COUNT];
  bool named = false;
  for (int a = 0; a < ACTION_COUNT; a++) {
    names[a] = get_config_string("controls", kind.setting(a), nullptr);
    if (names[a]) kind.bound[a] = kind.none;
    named = named || names[a];
  }
  for (int a = 0; a < ACTION_COUNT; a++) {
    if (!names[a] || strcasecmp(names[a], "NONE") == 0) continue;
    int taken_by = ACTION_NONE;
    int result = kind.bind(a, kind.value_of(names[a]), &taken_by);
    if (result == BIND_DONE) continue;
    log_message("\nWARNING: %s %s for %s ignored: %s", kind.word, names[a], ACTIONS[a].setting,
                refusal(kind, result, taken_by));
    if (holder_of(kind.bound, kind.default_of(a)) == ACTION_NONE) kind.bound[a] = kind.default_of(a);
  }
  return named;
}

void load_bindings() {
  reset_bindings();
  load_kind(KEY_BINDINGS);
  buttons_in_file = load_kind(BUTTON_BINDINGS);
}

static bool buttons_matter() {
  if (buttons_in_file) return true;
  for (int a = 0; a < ACTION_COUNT; a++) {
    if (action_buttons[a] != ACTIONS[a].default_button) return true;
  }
  return false;
}

int binding_setting_values(SettingValue* out) {
  static char button_numbers[ACTION_COUNT][8];
  int count = 0;
  for (int a = 0; a < ACTION_COUNT; a++) {
    const char* name = key_name(action_keys[a]);
    out[count++] = {"controls", ACTIONS[a].setting, name ? name : "NONE"};
  }
  if (!buttons_matter()) return count;
  for (int a = 0; a < ACTION_COUNT; a++) {
    std::snprintf(button_numbers[a], sizeof button_numbers[a], "%d", action_buttons[a]);
    const char* number = action_buttons[a] == BUTTON_NONE ? "NONE" : button_numbers[a];
    out[count++] = {"controls", ACTIONS[a].button_setting, number};
  }
  return count;
}
