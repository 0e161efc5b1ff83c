// The action table, the player's bindings and the key names.
#include "input/bindings.h"

#include <allegro.h>
#include <strings.h>

#include "core/settings_file.h"
#include "input/gamepad.h"
#include "log/log.h"

const ActionInfo ACTIONS[ACTION_COUNT] = {
    {"left", KEY_LEFT},   {"right", KEY_RIGHT},
    {"up", KEY_UP},       {"down", KEY_DOWN},
    {"jump", KEY_SPACE},  {"fire", KEY_X},
    {"spray", KEY_Z},     {"reset", KEY_R},
    {"trail", KEY_C},     {"blur", KEY_V},
    {"brighten", KEY_B}, {"grey", KEY_N},
    {"debug", KEY_D},
};

// The engine keys, as in ACTIONS, until the settings say otherwise.
int action_keys[ACTION_COUNT] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_X, KEY_Z,
                                 KEY_R,    KEY_C,     KEY_V,  KEY_B,    KEY_N,     KEY_D};
int binding_action = ACTION_NONE;
static bool held_off[ACTION_COUNT];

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
    held_off[a] = false;
  }
  binding_action = ACTION_NONE;
}

static bool fixed_key(int scancode) {
  for (int k : FIXED_KEYS) {
    if (k == scancode) return true;
  }
  return false;
}

int action_of_key(int scancode) {
  for (int a = 0; a < ACTION_COUNT; a++) {
    if (action_keys[a] == scancode) return a;
  }
  return ACTION_NONE;
}

int bind_action(int action, int scancode, int* taken_by) {
  if (action < 0 || action >= ACTION_COUNT || !key_name(scancode)) return BIND_UNKNOWN;
  if (fixed_key(scancode)) return BIND_FIXED;
  int holder = action_of_key(scancode);
  if (holder != ACTION_NONE && holder != action) {
    if (taken_by) *taken_by = holder;
    return BIND_TAKEN;
  }
  action_keys[action] = scancode;
  return BIND_DONE;
}

static int action_of_engine_key(int engine_key) {
  for (int a = 0; a < ACTION_COUNT; a++) {
    if (ACTIONS[a].engine_key == engine_key) return a;
  }
  return ACTION_NONE;
}

int engine_key_of(int scancode) {
  int action = action_of_key(scancode);
  if (action != ACTION_NONE) return ACTIONS[action].engine_key;
  return action_of_engine_key(scancode) == ACTION_NONE ? scancode : 0;
}

static bool physical_down(int scancode) { return scancode > 0 && scancode < KEY_MAX && key[scancode] != 0; }

bool engine_key_down(int engine_key) {
  int action = action_of_engine_key(engine_key);
  // A key bound to an action stands for that action only.
  if (action == ACTION_NONE) return action_of_key(engine_key) == ACTION_NONE && physical_down(engine_key);
  bool down = physical_down(action_keys[action]);
  if (held_off[action] && !down) held_off[action] = false;
  return (down && !held_off[action]) || gamepad_action_down(action);
}

void hold_off_until_released(int action) {
  if (action >= 0 && action < ACTION_COUNT) held_off[action] = true;
}

static const char* refusal(int result, int taken_by) {
  if (result == BIND_TAKEN) return ACTIONS[taken_by].setting;
  return result == BIND_FIXED ? "a fixed key" : "not a key name";
}

// The file's keys are taken first, so that a file can swap two actions'
// keys; an action whose key is refused keeps its engine key when that is
// free, else it has none until the player binds one.
void load_bindings() {
  reset_bindings();
  const char* names[ACTION_COUNT];
  for (int a = 0; a < ACTION_COUNT; a++) {
    names[a] = get_config_string("controls", ACTIONS[a].setting, nullptr);
    if (names[a]) action_keys[a] = 0;
  }
  for (int a = 0; a < ACTION_COUNT; a++) {
    if (!names[a] || strcasecmp(names[a], "NONE") == 0) continue;
    int taken_by = ACTION_NONE;
    int result = bind_action(a, key_of_name(names[a]), &taken_by);
    if (result == BIND_DONE) continue;
    log_message("\nWARNING: Key %s for %s ignored: %s", names[a], ACTIONS[a].setting, refusal(result, taken_by));
    if (action_of_key(ACTIONS[a].engine_key) == ACTION_NONE) action_keys[a] = ACTIONS[a].engine_key;
  }
}

int binding_setting_values(SettingValue* out) {
  for (int a = 0; a < ACTION_COUNT; a++) {
    const char* name = key_name(action_keys[a]);
    out[a] = {"controls", ACTIONS[a].setting, name ? name : "NONE"};
  }
  return ACTION_COUNT;
}
