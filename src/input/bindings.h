// The player's own keys and pad buttons. The engine reads its actions at
// fixed engine keys (the defaults: arrows, Space, Z, X, R, C, V, B, N, D);
// each action can be bound to another physical key and to a pad button. The
// live input translates: an engine key is down while the key or the button
// bound to its action is down, and a buffered key is passed on as its
// action's engine key. Recordings therefore keep holding engine keys, and a
// replay does not care which keys or buttons the player had bound.
#pragma once

constexpr int ACTION_COUNT = 13;
constexpr int ACTION_NONE = -1;

struct ActionInfo {
  const char* setting;         // the key's name under [controls] in the settings file
  const char* button_setting;  // the button's name there
  int engine_key;              // the scancode the engine reads for the action
  int default_button;          // the pad button it has until the settings say otherwise
};
extern const ActionInfo ACTIONS[ACTION_COUNT];
// The physical scancode bound to each action.
extern int action_keys[ACTION_COUNT];

constexpr int BUTTON_NONE = -1;
// Buttons a pad can have (Allegro's MAX_JOYSTICK_BUTTONS).
constexpr int BUTTON_LIMIT = 32;
// The pad button bound to each action, BUTTON_NONE for none (the directions'
// by default: the stick and the d-pad move).
extern int action_buttons[ACTION_COUNT];

// Every action back on its engine key and its default button.
void reset_bindings();

constexpr int BIND_DONE = 0;
constexpr int BIND_TAKEN = 1;  // another action has that key or button
// Esc, Enter, F4, F5, F12, the console key and the pad's pause button (Start): never bound
constexpr int BIND_FIXED = 2;
constexpr int BIND_UNKNOWN = 3;  // not a key or button that can be bound
// Binds an action to a physical key; *taken_by names the action holding the
// key when BIND_TAKEN. Binding an action to its own key is BIND_DONE.
int bind_action(int action, int scancode, int* taken_by);
// The same for a pad button (0 .. BUTTON_LIMIT - 1).
int bind_button(int action, int button, int* taken_by);

// The action bound to a physical key, or ACTION_NONE.
int action_of_key(int scancode);
// The engine key a physical key stands for: its action's engine key, 0 for
// an engine key whose action moved to another key or for a pad button's key
// (BUTTON_SCANCODE_BASE and up), or itself.
int engine_key_of(int scancode);
// Whether the engine key is down by the physical keyboard (key[]) or the
// pad: an action's engine key by the key or the button bound to it; a key
// bound to an action never stands for itself.
bool engine_key_down(int engine_key);
// A freshly bound key or button counts as up until the action's key and
// button are both let go once, so the press that chose it does not also act
// (the Controls menu would take it again).
void hold_off_until_released(int action);

// Key names in settings files and on screen: "LEFT", "SPACE", "Z", "F1", ...;
// null for a scancode without a name. Names compare without regard to case.
const char* key_name(int scancode);
int key_of_name(const char* name);

// The action whose key the Controls menu waits for, or ACTION_NONE. While
// it waits, buffered keys reach the game untranslated.
extern int binding_action;
// A pad button pressed while the Controls menu waits reaches it through the
// keyboard buffer, as a key whose scancode is BUTTON_SCANCODE_BASE plus the
// button's number (past every scancode of Allegro's). The tick takes it like
// any key, so a recording holds it and a replay binds the same button.
// Outside the wait such a key stands for nothing.
constexpr int BUTTON_SCANCODE_BASE = 128;

// The [controls] settings as the settings file keeps them: one key per
// action, then one button per action once buttons matter (the file named
// one, or one is off its default). Names point into static storage; returns
// the count, at most BINDING_SETTINGS_MAX.
constexpr int BINDING_SETTINGS_MAX = 2 * ACTION_COUNT;
struct SettingValue;
int binding_setting_values(SettingValue* out);

// Reads [controls] from Allegro's current configuration file: each known
// action with a known key name, and with a button number (`jump_button =
// 3`), is bound in the order of ACTIONS; a key or button that is fixed,
// unknown or already taken is ignored with a log line.
void load_bindings();
