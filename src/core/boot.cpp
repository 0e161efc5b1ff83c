// Boot and shutdown: from process start to a ready screen and back.
#include "core/boot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/config.h"
#include "core/datafiles.h"
#include "core/timing.h"
#include "log/errors.h"
#include "log/log.h"

// Brings the program from process start to a ready screen, and takes the screen down again. Boot
// is a fixed sequence in which later steps use what earlier ones left behind: the settings choose
// the video mode, the driver that opened may change update_mode, and update_mode then decides
// which frame buffers are made. The buffers, the update mode and the 8-bit tables are globals
// shared with the rest of the engine. A step the game can do without logs its failure and goes on;
// the others end in fatal_error. Shutdown destroys the video pages before it leaves Allegro.
BITMAP* draw_buffer = nullptr;
// Two entries are filled for page flipping and three for triple buffering. In double buffering all
// stay null, which shutdown_engine relies on to skip them.
BITMAP* video_page[3] = {nullptr, nullptr, nullptr};
BITMAP* effect_buffer = nullptr;
BITMAP* world_buffer = nullptr;
RGB_MAP rgb_table;
COLOR_MAP trans_tables[16];

// The array size must match the 10 in pick_tagline's remainder.
static const char* const TAGLINES[10] = {
    "Because SDL is slower than molasses going uphill in January!",
    "Up to 400% faster than SDL out of the box!",
    "Go tell your little SDL friends that SuperTux\ncan't draw fast graphics to save its life!",
    "SDL's unstable too, you know! Like, ever notice\nwindows closing themselves? Not resizing "
    "properly?\nSDL_app displayed in the titlebar?\nOccasional serious graphic glitch on some "
    "games?\nI rest my case.",
    "SDL should stand for Slow Dumbed-down Layer!",
    "You can port SDL to a thousand platforms but that doesn't\nmake it stop sucking at graphic "
    "performance.",
    "If I used SDL, I'd look like an open-source\ntree-hugger, and that's no good!",
    "I need to stop attacking SDL.",
    "One of these days my vindictiveness against SDL\nwill back-fire.",
    "We need SDLAllegro. Super speed _and_ can be\nported to Obscure Platform #495!",
};

unsigned random_seed = 0;

const char* pick_tagline() {
  random_seed = static_cast<unsigned>(time(nullptr));
  srand(random_seed);
  return TAGLINES[rand() % 10];
}

BITMAP* create_frame_buffer() {
  BITMAP* buffer = create_bitmap(FRAME_W + 1, FRAME_H + 1);
  if (!buffer) return nullptr;
  // Cleared before the clip is set: Allegro's clear stays inside the clip rectangle, so the other
  // order would leave the spare row and column with whatever the memory held.
  clear_bitmap(buffer);
  set_clip_rect(buffer, 0, 0, FRAME_W - 1, FRAME_H - 1);
  return buffer;
}

// The virtual screen height that gives Allegro's X11 driver room for the
// video pages of the update mode (the pages lie below the visible screen).
static int virtual_height_for_pages(int mode) {
  // Pages are stacked vertically, so two need 960 lines and three need 1440. Zero asks the driver
  // for no particular virtual size.
  if (mode == UPDATE_PAGEFLIP) return FRAME_H * 2;
  if (mode == UPDATE_TBUFFER) return FRAME_H * 3;
  return 0;
}

// X11 window sides are 16-bit protocol values: Allegro passes a zero,
// negative or oversized side on to the server, whose error then ends the
// process from inside Xlib (an abort, or a hang in Allegro's exit handler).
// Such a size is refused here like any mode the driver cannot set.
static bool screen_size_supported(int width, int height) {
  return width >= SCREEN_SIDE_MIN && width <= SCREEN_SIDE_MAX && height >= SCREEN_SIDE_MIN &&
         height <= SCREEN_SIDE_MAX;
}

bool set_sized_gfx_mode(int card, int width, int height) {
  if (!screen_size_supported(width, height)) {
    // The reason goes where Allegro puts its own, so a caller reads one place whichever side
    // refused the mode.
    uszprintf(allegro_error, ALLEGRO_ERROR_SIZE, "Screen size %dx%d not supported (sides of %d to %d pixels)", width,
              height, SCREEN_SIDE_MIN, SCREEN_SIDE_MAX);
    return false;
  }
  return set_gfx_mode(card, width, height, 0, 0) == 0;
}

int try_video_mode(int depth) {
  // The depth must come first, since set_gfx_mode opens the screen at the depth last set.
  set_color_depth(depth);
  if (update_mode == UPDATE_DBUFFER) return set_sized_gfx_mode(gfx_card, screen_width, screen_height);
  // The page modes ignore the configured size: their pages are whole 640 x 480 frames shown
  // directly, without a stretch.
  return set_gfx_mode(gfx_card, FRAME_W, FRAME_H, 0, virtual_height_for_pages(update_mode)) == 0;
}

static bool try_depths() {
  static const int SEARCH_DEPTHS[] = {16, 15, 32, 24};
  // A depth of 0 asks for a search, and the first depth the driver accepts stays open. Any other
  // value, such as 8, gets a single try.
  if (color_depth == 0) {
    for (int depth : SEARCH_DEPTHS) {
      if (try_video_mode(depth)) return true;
    }
  }
  return try_video_mode(color_depth) != 0;
}

// A fullscreen driver at a size the display has no mode for (the window's
// size, once Alt+Enter wrote fullscreen back) opens at the desktop's size,
// as Alt+Enter does, rather than not starting. The settings' size stays the
// one a window returns to.
static bool try_desktop_fullscreen() {
  const bool fullscreen = gfx_card == GFX_AUTODETECT_FULLSCREEN || gfx_card == GFX_XWINDOWS_FULLSCREEN;
  int w, h;
  // The desktop is asked for its size last, and w and h are used only when that call returns 0.
  if (!fullscreen || update_mode != UPDATE_DBUFFER || get_desktop_resolution(&w, &h) != 0) return false;
  const int window_w = screen_width, window_h = screen_height;
  // try_video_mode reads its size from these globals, so they are swapped for the attempt and put
  // back whether or not it works. With 800 x 600 configured on a 1920 x 1080 desktop, the screen
  // opens at 1920 x 1080 and the settings still say 800 x 600.
  screen_width = w;
  screen_height = h;
  const bool found = try_depths();
  screen_width = window_w;
  screen_height = window_h;
  return found;
}

static void find_video_mode() {
  if (!try_depths() && !try_desktop_fullscreen()) fatal_error("Could not find a video mode!");
}

static void open_video_device() {
  // The driver word is logged whole, however long it is.
  log_string("Opening video device...\n  Requested driver setting: ");
  log_string(driver_setting);
  char line[LOG_MESSAGE_SIZE];
  uszprintf(line, sizeof line, " (%dx%dx%d)\n  Attempting to find a mode...", screen_width, screen_height,
            color_depth);
  log_padded(line, LOG_STEP_WIDTH);
  set_window_title(ENGINE_NAME);
  find_video_mode();
  // The depths tried before the one that worked left their complaints.
  forget_allegro_error();
  // The size and depth logged are those of the screen that opened, which can differ from the
  // request logged above.
  log_message("Success!\n    Using device: %s (%dx%dx%d)\n", gfx_driver->name, SCREEN_W, SCREEN_H,
              bitmap_color_depth(screen));
  // Drawn straight onto the screen, because draw_buffer does not exist yet. boot_engine wipes it
  // once ui.dat has been opened.
  textprintf_centre_ex(screen, font, SCREEN_W / 2, SCREEN_H - 32, makecol(255, 255, 255), -1,
                       "%s - Loading interface...", ENGINE_BYLINE);
}

// Must run after the driver is known and before create_frame_buffers, which picks the kind of
// buffer from update_mode.
static void check_driver_quirks() {
  if (std::strcmp(gfx_driver->name, "GDI") == 0 && update_mode > 0) {
    allegro_message("GDI does not support video pages! The game will fallback to double-buffering.");
    log_message("Video paging unsupported in GDI! Falling back...\n");
    update_mode = UPDATE_DBUFFER;
  }
  if (std::strcmp(gfx_driver->name, "DirectDraw overlay") == 0 && update_mode == UPDATE_DBUFFER) {
    allegro_message(
        "You have requested DirectDraw Overlay mode with double-buffering.\nOn some machines, this may "
        "not work properly.\n\nThe game will start normally.\nIf you notice problems with the display, "
        "use page-flipping instead.");
  }
}

static void install_input_and_timers() {
  log_padded("Switching to background task mode...", LOG_STEP_WIDTH);
  // The second mode is tried only if the driver refuses the first. Both keep the game running
  // while it is in the background, but under SWITCH_BACKAMNESIA the contents of video memory may
  // be lost.
  if (set_display_switch_mode(SWITCH_BACKGROUND) == 0 || set_display_switch_mode(SWITCH_BACKAMNESIA) == 0) {
    log_success();
  } else {
    log_nonfatal_failure();
  }
  log_padded("Opening keyboard device...", LOG_STEP_WIDTH);
  if (install_keyboard() != 0) fatal_error("Could not install keyboard!");
  log_success();
  log_padded("Installing timer...", LOG_STEP_WIDTH);
  if (install_timer() != 0) fatal_error("Could not install timer!");
  log_success();
  // Both tick handlers need install_timer to have succeeded. The first interval is given in ticks
  // per second, the second in milliseconds.
  install_int_ex(tick_60hz, BPS_TO_TIMER(60));
  install_int(tick_second, 1000);
  log_message(limit_fps == 1 ? "  FPS will be capped at 60hz.\n" : "  FPS will be uncapped.\n");
}

// The X11 driver keeps video pages below the visible screen and cannot queue
// page requests: say how the pages will be shown.
static void log_page_strategy() {
  const char* how = "pages flipped with show_video_bitmap";
  if (update_mode == UPDATE_TBUFFER) {
    how = (gfx_capabilities & GFX_CAN_TRIPLE_BUFFER) ? "pages queued with request_video_bitmap"
                                                      : "no triple buffering in this driver, pages shown when finished";
  }
  log_message("  Virtual screen %dx%d: %s.\n", FRAME_W, virtual_height_for_pages(update_mode), how);
}

static void create_video_pages(int count, const char* failure) {
  for (int i = 0; i < count; i++) {
    video_page[i] = create_video_bitmap(FRAME_W, FRAME_H);
    if (!video_page[i]) fatal_error(failure);
  }
  // Drawing starts on the last page, index 1 of two or 2 of three, so that the first frame is not
  // drawn on page 0, which usually covers the visible screen.
  draw_buffer = video_page[count - 1];
}

static void create_frame_buffers() {
  if (update_mode == UPDATE_PAGEFLIP) {
    log_padded("Creating two video pages...", LOG_STEP_WIDTH);
    create_video_pages(2, "Could not create both video pages!");
  } else if (update_mode == UPDATE_TBUFFER) {
    log_padded("Creating three video pages...", LOG_STEP_WIDTH);
    create_video_pages(3, "Could not create all three video pages!");
  } else {
    log_padded("Creating memory buffer bitmap...", LOG_STEP_WIDTH);
    // Any update mode other than the two page modes ends up here, including one that
    // check_driver_quirks has just reset.
    draw_buffer = create_frame_buffer();
    if (!draw_buffer) fatal_error("Could not create memory bitmap!");
  }
  log_success();
  if (update_mode != UPDATE_DBUFFER) log_page_strategy();
  log_padded("Creating miscellaneous bitmaps...", LOG_STEP_WIDTH);
  effect_buffer = create_bitmap(FRAME_W, FRAME_H);
  world_buffer = create_bitmap(FRAME_W, FRAME_H);
  if (!effect_buffer || !world_buffer) fatal_error("Could not create miscellaneous bitmaps!");
  log_success();
}

void build_color_tables(const RGB* palette) {
  create_rgb_table(&rgb_table, palette, nullptr);
  // Installed before the loop because create_trans_table uses rgb_map, when there is one, to find
  // nearest colours quickly.
  rgb_map = &rgb_table;
  for (int i = 0; i < 16; i++) {
    // Spreads 16 steps up to full opacity without ever reaching zero: i = 0 gives 255 >> 4 = 15, i
    // = 4 gives 1275 >> 4 = 79, and i = 15 gives 4080 >> 4 = 255.
    int level = (i * 255 + 255) >> 4;
    create_trans_table(&trans_tables[i], palette, level, level, level, nullptr);
  }
  // The table active after boot is the one of level 79, about 31% opacity.
  color_map = &trans_tables[4];
}

static void prepare_palette() {
  // Only an 8-bit screen needs a palette and lookup tables. The palette comes from core_data, so
  // core.dat must be open by now.
  if (bitmap_color_depth(screen) != 8) return;
  log_padded("Performing palette calculations...", LOG_STEP_WIDTH);
  RGB* palette = static_cast<RGB*>(core_data[CORE_PALETTE].dat);
  set_palette(palette);
  // set_palette changes the display's colours; select_palette makes the same palette the one
  // Allegro uses for converting between colour depths.
  select_palette(palette);
  build_color_tables(palette);
  log_message("Done!\n");
}

static void open_sound_device() {
  log_padded("Opening sound device...", LOG_STEP_WIDTH);
  // Allegro takes voice reservations into account only when they are made before install_sound.
  reserve_voices(16, 0);
  if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0) {
    // Scale 0 plays a centred voice as loud as it can go without distortion, rather than turning
    // it down to leave room for the other voices.
    set_volume_per_voice(0);
    log_success();
  } else {
    log_nonfatal_failure();
  }
}

static void log_banner() {
  time_t now = time(nullptr);
  struct tm* local = localtime(&now);
  open_log_file("log.txt");
  log_message("%s\n\nLog time: %s", ENGINE_BYLINE, asctime(local));
  // Choosing the tagline also seeds rand, so this must stay ahead of anything in the game that
  // draws random numbers.
  log_message("\n\nThis game is proudly\npowered by Allegro 4.2.2!\n\n%s", pick_tagline());
}

int boot_engine() {
  log_banner();
  log_padded("\n\n___________________\n\nAttempting to boot PellixEngine:\n\nInitializing Allegro system...",
             LOG_STEP_WIDTH);
  if (allegro_init() != 0) fatal_error("Could not start the Allegro system!");
  log_success();
  set_close_button_callback(on_close_button);
  log_padded("Grabbing config from pellix.ini...", LOG_STEP_WIDTH);
  load_config();
  log_message("Done!\n");
  if (config_file_refused())
    log_message("WARNING: %s is %s, not a regular file: every setting takes its default.\n", CONFIG_FILE_NAME,
                config_file_refused());
  if (config_file_not_settings())
    log_message("WARNING: %s was not read (%s): every setting takes its default.\n", CONFIG_FILE_NAME,
                config_file_not_settings());
  open_video_device();
  check_driver_quirks();
  install_input_and_timers();
  create_frame_buffers();
  // Every conversion, KEEP_TRANS and dithering included: 8-bit pictures keep
  // their transparent pixels.
  set_color_conversion(0x7FFFFFF);
  log_message("Loading core information...\n");
  // Opened after the video mode is set, because Allegro converts a datafile's bitmaps to the
  // current colour depth as it loads them.
  core_data = open_datafile("core.dat");
  prepare_palette();
  open_sound_device();
  set_display_switch_callback(SWITCH_IN, on_switch_in);
  set_display_switch_callback(SWITCH_OUT, on_switch_out);
  log_message("Loading user interface media...\n");
  ui_data = open_datafile("ui.dat");
  clear_to_color(screen, makecol(0, 0, 0));
  log_message("\nGame successfully booted!");
  return 1;
}

void shutdown_engine() {
  log_padded("\n\n___________________\n\nAttempting to shutdown PellixEngine:\n\nDestroying bitmaps...",
             LOG_STEP_WIDTH);
  // Taken by reference so that the null reaches the array itself and no destroyed page is left in
  // it. This has to come before allegro_exit, which closes the graphics driver the pages belong
  // to.
  for (BITMAP*& page : video_page) {
    if (page) destroy_bitmap(page);
    page = nullptr;
  }
  log_padded("Done!\nDeinitializing Allegro...", LOG_STEP_WIDTH);
  allegro_exit();
  log_message("Done!\n\nClosing normally...\n");
}
