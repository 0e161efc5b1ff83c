// Recording, replaying and timing a recording of play.
//
// A recorded or replayed game swaps the engine's 60 Hz timer for one that
// leaves runtics alone: the simulation reads runtics (the blob's colour
// pulse), so it must be the value of the tick being recorded or replayed,
// fixed for the whole tick, not whatever the timer thread has reached.
#include "game/demo_run.h"

#include <allegro.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/boot.h"
#include "core/config.h"
#include "core/timing.h"
#include "display/screen_mode.h"
#include "display/screenshot.h"
#include "game/game.h"
#include "core/settings_file.h"
#include "input/bindings.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "input/input_source.h"
#include "input/recording.h"
#include "log/errors.h"
#include "log/log.h"
#include "music/music.h"
#include "render/render.h"
#include "game/zone_load.h"
#include "game/world_game.h"
#include "world/zone.h"

static const char USAGE[] =
    "usage: pellix [--game NAME] [OPTION]\n"
    "  (no option)       play\n"
    "  --game NAME       play the game NAME of the data folder (games/NAME/NAME.world), e.g. brook\n"
    "  --record FILE     play and save a recording of the game to FILE when it ends\n"
    "  --replay FILE     replay a recording at normal speed (close button or Alt+F4 stops it)\n"
    "  --timedemo FILE   replay a recording as fast as possible and report the frame rate\n"
    "  --help            show this text\n";

// ---------------------------------------------------------------------------
// F12

static bool f12_was_down = false;

void screenshot_on_f12() {
  bool down = key[KEY_F12] != 0;
  bool pressed = down && !f12_was_down;
  f12_was_down = down;
  if (!pressed) return;
  char path[256];
  char error[256];
  if (save_screenshot(frame_on_screen(), SCREENSHOT_FOLDER, path, sizeof path, error, sizeof error)) {
    log_message("\nScreenshot saved to %s", path);
  } else {
    log_message("\nWARNING: Screenshot not saved: %s", error);
  }
}

// Alt+Enter, once per press, between frames.
static bool alt_enter_was_down = false;

void switch_screen_on_alt_enter() {
  bool down = key[KEY_ENTER] && (key_shifts & KB_ALT_FLAG);
  bool pressed = down && !alt_enter_was_down;
  alt_enter_was_down = down;
  if (pressed) toggle_fullscreen();
}

// ---------------------------------------------------------------------------
// The recording timer

// A recorded or replayed game sets runtics once per tick from the timer's
// count (or the recording), so that the timer thread cannot change it in the
// middle of a tick.
static void use_demo_timer() {
  timer_runtics = runtics.load();
  timer_drives_runtics = 0;
}

static void use_engine_timer() { timer_drives_runtics = 1; }

// Allegro's rest(0) gives up the processor with a system call and a trip
// through the scheduler. With the frame rate capped a pass that rests no time
// is followed by a blocking wait for the next tick anyway (or by the ticks
// already pending), so the yield only costs a standing game processor time;
// uncapped, the yield is all that lets other programs run between passes.
void rest_between_passes(int ms) {
  if (ms > 0 || limit_fps == 0) rest(ms);
}
static void no_rest(int) {}
static void no_wait() {}

// Once per pass, after the frame: the music's stream is topped up (the pause
// menu keeps it playing, quieter).
static void pump_zone_music() { pump_music(game_state != GAME_RUNNING); }

void save_game_settings() {
  SettingValue controls[BINDING_SETTINGS_MAX];
  save_settings(controls, binding_setting_values(controls));
}

void render_played_frame() {
  render_frame();
  screenshot_on_f12();
  pump_zone_music();
  switch_screen_on_alt_enter();
  reload_zone_on_request();
  if (settings_save_requested) save_game_settings();
  look_for_gamepad();
}

static void render_and_reload() {
  render_frame();
  pump_zone_music();
  reload_zone_on_request();
}

// The timedemo has no clock for the zoom to wait on.
static void render_and_reload_at_once() {
  render_frame();
  pump_zone_music();
  reload_zone_on_request(false);
}

// ---------------------------------------------------------------------------
// --record

static void record_read_controls() {
  runtics = timer_runtics.load();
  input_capture_tick();
  read_controls();
}

static void record_logic_tick() {
  logic_tick();
  record_tick(input_tick);
}

static void discard_unfinished_recording() { discard_recording(); }

// A game played from a zone setting is recorded with the setting, the save
// it continued from and the files it read; the built-in zone without them.
static const RecordingGame* recorded_game() {
  static RecordingGame game;
  if (!zone_path[0]) return nullptr;
  game.zone = zone_path;
  game.start_save = game_start_save().data();
  game.start_save_size = game_start_save().size();
  return &game;
}

// The same game from the same files, started from the recorded progress: a
// file that is missing or changed stops the replay here, named, rather than
// as a desync many ticks later.
void prepare_replayed_game(const char* path) {
  RecordingGame game;
  if (!loaded_recording_game(&game)) return;
  std::snprintf(zone_path, sizeof zone_path, "%s", game.zone);
  zone_path_too_long = false;
  char error[RECORDING_ERROR_SIZE + GAME_FILE_PATH_SIZE];
  if (!check_recorded_files(error, sizeof error)) fatal_error("Could not replay %s: %s", path, error);
  use_replayed_start_save(game.start_save, game.start_save_size);
}

bool boot_for_play() {
  if (!boot_engine()) return false;
  load_bindings();
  start_gamepads();
  return true;
}

static int run_recorded_game(const char* path) {
  if (!boot_for_play()) return 1;
  RecordingHeader header = {};
  std::snprintf(header.engine_version, sizeof header.engine_version, "%s", RECORDING_ENGINE_VERSION);
  header.seed = random_seed;
  header.limit_fps = limit_fps ? 1 : 0;
  header.use_vsync = use_vsync ? 1 : 0;
  // A recorded game is the player's own game: it continues from the save
  // and keeps it. The recording holds the progress it started from.
  load_zone();
  zone_transition(0);
  char error[RECORDING_ERROR_SIZE];
  if (!start_recording(path, header, error, sizeof error, recorded_game()))
    fatal_error("Could not record to %s: %s", path, error);
  std::atexit(discard_unfinished_recording);
  log_message("\nRecording to %s...", path);
  input_mode = INPUT_CAPTURE;
  use_demo_timer();
  static const LoopStages stages = {record_read_controls, record_logic_tick, render_played_frame,
                                    rest_between_passes, wait_for_tick};
  run_main_loop(stages);
  use_engine_timer();
  runtics = timer_runtics.load();
  input_mode = INPUT_LIVE;
  if (!finish_recording(error, sizeof error)) fatal_error("Could not save the recording %s: %s", path, error);
  log_message("\nRecording saved to %s: %d ticks, final digest %016llx", path, recorded_ticks(),
              static_cast<unsigned long long>(simulation_digest()));
  zone_transition(1);
  unload_zone();
  shutdown_engine();
  return 0;
}

// ---------------------------------------------------------------------------
// --replay and --timedemo

static std::atomic<bool> viewer_quit{false};
static bool replay_over = false;

static void on_replay_close_button() {
  viewer_quit = true;
  quit_requested = 1;
}

[[noreturn]] static void report_desync(int tick) {
  log_message("\nReplay desync at tick %d\n", tick);
  std::fflush(stdout);
  std::exit(EXIT_REPLAY_DESYNC);
}

static void replay_read_controls() {
  if (replay_over) return;
  TickInput tick;
  if (!next_playback_tick(&tick)) {
    replay_over = true;
    return;
  }
  input_play_tick(tick);
  read_controls();
}

// Keys of the recording drive the game; of the viewer's keys only Alt+F4
// counts (and the close button).
static void replay_logic_tick() {
  if (replay_over) return;
  logic_tick();
  bool checked;
  if (!check_playback_digest(&checked)) report_desync(playback_ticks_played());
  if (playback_ticks_played() >= loaded_recording_ticks()) replay_over = true;
  if (key[KEY_F4] && (key_shifts & KB_ALT_FLAG)) viewer_quit = true;
  if (viewer_quit) replay_over = true;
}

static void replay_at_normal_speed() {
  use_demo_timer();
  static const LoopStages stages = {replay_read_controls, replay_logic_tick, render_and_reload,
                                    rest_between_passes, wait_for_tick};
  do {
    run_loop_iteration(stages);
  } while (!replay_over && !viewer_quit);
  use_engine_timer();
}

static double seconds_since(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
}

// One frame per recorded tick, nothing waited for: the clock adds no ticks.
static void run_timedemo() {
  static const LoopStages stages = {replay_read_controls, replay_logic_tick, render_and_reload_at_once, no_rest,
                                    no_wait};
  remove_int(tick_60hz);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int frames = 0;
  while (!replay_over && !viewer_quit) {
    pending_ticks = 1;
    tics.fetch_add(1);
    run_loop_iteration(stages);
    frames++;
  }
  double seconds = seconds_since(start);
  install_int_ex(tick_60hz, BPS_TO_TIMER(60));
  log_message("\nTimedemo: %d ticks, %d frames, %.3f seconds, %.1f frames per second\n", playback_ticks_played(),
              frames, seconds, seconds > 0 ? frames / seconds : 0.0);
}

static int run_replay(const char* path, bool timedemo) {
  if (!boot_engine()) return 1;
  char error[RECORDING_ERROR_SIZE];
  if (!load_recording(path, error, sizeof error)) fatal_error("Could not replay %s: %s", path, error);
  const RecordingHeader& header = loaded_recording_header();
  // As the boot of the recorded game seeded it and drew its tagline.
  srand(header.seed);
  (void)rand();
  limit_fps = header.limit_fps;
  use_vsync = header.use_vsync;
  log_message("\n%s %s (%d ticks)...", timedemo ? "Timing" : "Replaying", path, loaded_recording_ticks());
  if (loaded_recording_cut())
    log_message("\nThe recording was cut short (its game did not end): it plays up to its last digest, tick %d.",
                loaded_recording_ticks());
  // A replay never reads or writes the player's save.
  game_saves_enabled = false;
  prepare_replayed_game(path);
  load_zone();
  zone_transition(0);
  set_close_button_callback(on_replay_close_button);
  input_mode = INPUT_PLAYBACK;
  if (!check_playback_start()) report_desync(0);
  bool checked;
  if (loaded_recording_ticks() == 0 && !check_playback_digest(&checked)) report_desync(0);
  replay_over = loaded_recording_ticks() == 0;
  if (timedemo) {
    run_timedemo();
  } else {
    replay_at_normal_speed();
  }
  input_mode = INPUT_LIVE;
  log_message("\nReplay ended after %d of %d ticks, final digest %016llx", playback_ticks_played(),
              loaded_recording_ticks(), static_cast<unsigned long long>(simulation_digest()));
  zone_transition(1);
  unload_zone();
  shutdown_engine();
  return 0;
}

// ---------------------------------------------------------------------------
// The command line

int run_program(int argc, char** argv) {
  // --game NAME comes first and leaves the rest of the command line as it
  // would be without it.
  if (argc >= 2 && std::strcmp(argv[1], "--game") == 0) {
    if (argc < 3 || !valid_game_name(argv[2])) {
      std::fprintf(stderr, "pellix: --game needs the name of a game of the data folder (letters, digits, - and _)\n%s",
                   USAGE);
      return EXIT_BAD_OPTIONS;
    }
    choose_game(argv[2]);
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc <= 1) return run_game();
  const char* option = argv[1];
  if (argc == 2 && (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(option, "--record") == 0) return run_recorded_game(argv[2]);
  if (argc == 3 && std::strcmp(option, "--replay") == 0) return run_replay(argv[2], false);
  if (argc == 3 && std::strcmp(option, "--timedemo") == 0) return run_replay(argv[2], true);
  std::fprintf(stderr, "pellix: bad command line\n%s", USAGE);
  return EXIT_BAD_OPTIONS;
}
