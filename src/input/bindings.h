// The player's own keys. The engine reads its actions at fixed engine keys
// (the defaults: arrows, Space, Z, X, R, C, V, B, N, D); each action can be
// bound to another physical key. The live input translates: an engine key
// is down while the key bound to its action is down, and a buffered key is
// passed on as its action's engine key. Recordings therefore keep holding
// engine keys, and a replay does not care which keys the player had bound.
#pragma once

constexpr int ACTION_COUNT = 13;
constexpr int ACTION_NONE = -1;

struct ActionInfo {
  const char* setting;  // the key name under [controls] in the settings file
  int engine_key;       // the scancode the engine reads for the action
};
extern const ActionInfo ACTIONS[ACTION_COUNT];
// The physical scancode bound to each action.
extern int action_keys[ACTION_COUNT];

// Every action back on its engine key.
void reset_bindings();

constexpr int BIND_DONE = 0;
constexpr int BIND_TAKEN = 1;  // another action has that key
constexpr int BIND_FIXED = 2;  // Esc, Enter, F4, F5, F12, the console key: never bound
constexpr int BIND_UNKNOWN = 3;  // not a key that can be bound
// Binds an action to a physical key; *taken_by names the action holding the
// key when BIND_TAKEN. Binding an action to its own key is BIND_DONE.
int bind_action(int action, int scancode, int* taken_by);

// The action bound to a physical key, or ACTION_NONE.
int action_of_key(int scancode);
// The engine key a physical key stands for: its action's engine key, 0 for
// an engine key whose action moved to another key, or itself.
int engine_key_of(int scancode);
// Whether the engine key is down by the physical keyboard (key[]): an
// action's engine key by the key bound to it; a key bound to an action never
// stands for itself.
bool engine_key_down(int engine_key);
// A freshly bound key counts as up until it is let go once, so the press
// that chose it does not also act (the Controls menu would take it again).
void hold_off_until_released(int action);

// Key names in settings files and on screen: "LEFT", "SPACE", "Z", "F1", ...;
// null for a scancode without a name. Names compare without regard to case.
const char* key_name(int scancode);
int key_of_name(const char* name);

// The action whose key the Controls menu waits for, or ACTION_NONE. While
// it waits, buffered keys reach the game untranslated.
extern int binding_action;

// The [controls] settings as the settings file keeps them, one per action
// (names point into static storage); returns ACTION_COUNT.
struct SettingValue;
int binding_setting_values(SettingValue* out);

// Reads [controls] from Allegro's current configuration file: each known
// action with a known key name is bound in the order of ACTIONS; a key that
// is fixed, unknown or already taken is ignored with a log line.
void load_bindings();
