// Gamepads through Allegro's joystick support (on Linux the joydev devices
// /dev/input/js*). The first pad plays beside the keyboard: its first stick
// (past a dead zone) and its d-pad move, its buttons stand for the actions
// they are bound to (input/bindings).
// The pad only ever adds to the engine keys the live input reads, so a
// recording holds engine keys whatever was held.
#pragma once

// The first stick's dead zone, of Allegro's -128..127 positions.
constexpr int GAMEPAD_DEAD_ZONE = 48;
// While no pad is there, a fresh look this often (milliseconds).
constexpr int GAMEPAD_LOOK_MS = 3000;
// While one is, whether it is still there this often (milliseconds).
constexpr int GAMEPAD_CHECK_MS = 500;
// The buttons the default layout uses: the actions' own (ACTIONS'
// default_button; the player can bind others) and Start.
constexpr int GAMEPAD_BUTTON_COUNT = 11;
// Start pauses (Esc) and is never bound to an action.
constexpr int GAMEPAD_PAUSE_BUTTON = 7;

// Installs Allegro's joystick driver and logs whether a pad was found.
void start_gamepads();
// Called between frames: while no pad is there, looks again every
// GAMEPAD_LOOK_MS (Allegro only looks for devices when it installs the
// driver) and logs a pad it finds; while one is, checks every
// GAMEPAD_CHECK_MS that its device file is still the one it was found at,
// and lets go of a pad pulled out (logged) so the keyboard plays alone.
void look_for_gamepad();
// Once per live tick: reads the pad and puts into the keyboard buffer what
// each newly pressed button stands for (gamepad_press_key).
void poll_gamepad();
// What a newly pressed button puts into the keyboard buffer (a readkey()
// value, 0 for nothing): Start Esc; while the Controls menu waits, any other
// button its own key (BUTTON_SCANCODE_BASE + the button); else the debug
// view's button that action's key.
int gamepad_press_key(int button);
// Whether a pad is there to play.
bool gamepad_present();
// Whether the first pad holds the action (index of ACTIONS) down.
bool gamepad_action_down(int action);
// The same for any pad's state as Allegro keeps it.
struct JOYSTICK_INFO;
bool pad_action_down(const JOYSTICK_INFO& pad, int action);
