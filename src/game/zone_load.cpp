// Loading a zone (the built-in one or a file made in Tiled), reloading its
// file on F5, and logging the zone's end. It sits above the world and the
// objects because it fills both.
#include <allegro.h>
#include <loadpng.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/boot.h"
#include "core/config.h"
#include "core/datafiles.h"
#include "core/fixmath.h"
#include "core/engine_state.h"
#include "core/game_files.h"
#include "core/timing.h"
#include "display/present.h"
#include "log/errors.h"
#include "log/log.h"
#include "music/music.h"
#include "objects/objects.h"
#include "game/zone_load.h"
#include "game/world_game.h"
#include "input/input.h"
#include "progress/progress.h"
#include "render/render.h"
#include "scripting/scripting.h"
#include "world/zone.h"
#include "world/zone_file.h"

// The zone file as last read: large, so static rather than on the stack.
// Only a read that succeeded is ever installed from it.
static ZoneFile zone_file;
// The installed zone came from zone_file (not the built-in map).
static bool zone_from_file = false;

static bool zone_file_configured() { return zone_path[0] != '\0' || zone_path_too_long; }

// The map file of the zone in play: the configured zone file, or in a game
// of several zones the current map of the world.
static const char* zone_source_path() {
  return game_in_play() ? game_map_path(current_game_map()) : zone_path;
}

static void spawn_builtin_objects() {
  player = spawn_object(OBJ_WALKER, fix_from_px(BUILTIN_PLAYER_START_X_PX), fix_from_px(BUILTIN_PLAYER_START_Y_PX));
  spawn_object(OBJ_BLOB, fix_from_px(BUILTIN_BLOB_START_X_PX), fix_from_px(BUILTIN_BLOB_START_Y_PX));
}

static void spawn_file_objects() {
  player = spawn_object(OBJ_WALKER, zone_file.player_x, zone_file.player_y);
  for (int i = 0; i < zone_file.blob_count; i++) spawn_object(OBJ_BLOB, zone_file.blob_x[i], zone_file.blob_y[i]);
  spawn_typed_objects(zone_file);
}

static void spawn_zone_objects() {
  if (zone_from_file) {
    spawn_file_objects();
    // The zoom-in already draws the zone's own water (the built-in zone's
    // water is set by its first tick, as always).
    water_level = zone_settings.water_level;
  } else {
    spawn_builtin_objects();
  }
  if (game_in_play()) {
    int32_t x, y;
    if (take_continue_position(&x, &y)) {
      player->x = x;
      player->y = y;
    }
    install_game_markers(current_game_map(), zone_file);
    settle_player_arrival();
  }
  // The first frame already shows the player.
  update_camera();
}

static void define_zone_tiles() {
  if (zone_from_file) {
    define_tiles(zone_file.tiles, zone_file.tile_count);
  } else {
    define_demo_tiles();
  }
}

// The trim measures each picture; translucent layers draw the trimmed part.
static void trim_zone_tiles() {
  optimize_tiles();
  if (zone_from_file) prepare_tile_sprites();
}

void prepare_zone_gameplay() {
  define_zone_tiles();
  trim_zone_tiles();
  spawn_zone_objects();
}

static void show_loading_picture() {
  RLE_SPRITE* picture = static_cast<RLE_SPRITE*>(ui_data[UI_LOADING_PICTURE].dat);
  acquire_bitmap(draw_buffer);
  clear_to_color(draw_buffer, makecol(0, 0, 0));
  draw_rle_sprite(draw_buffer, picture, FRAME_W / 2 - picture->w / 2, FRAME_H / 2 - picture->h / 2);
  release_bitmap(draw_buffer);
  present_frame(update_mode);
}

// ---------------------------------------------------------------------------
// Zone files

// A pixel of a user's tile picture is transparent when it is magenta (the
// engine's own convention) or mostly transparent in a PNG with alpha.
constexpr int STRIP_ALPHA_OPAQUE = 128;

static bool strip_pixel_transparent(int depth, int colour) {
  if (depth == 32 && geta32(colour) < STRIP_ALPHA_OPAQUE) return true;
  return getr_depth(depth, colour) == 255 && getg_depth(depth, colour) == 0 && getb_depth(depth, colour) == 255;
}

// A 32-bit picture for a 32-bit screen becomes the strip in place, row by
// row: the colours of the general conversion below without a second
// picture or three calls a pixel (a door into a large map converts a
// million pixels while the player waits).
static void convert_rows_32_in_place(BITMAP* picture) {
  const uint32_t mask = MASK_COLOR_32;
  for (int y = 0; y < picture->h; y++) {
    uint32_t* row = reinterpret_cast<uint32_t*>(picture->line[y]);
    for (int x = 0; x < picture->w; x++) {
      const int c = static_cast<int>(row[x]);
      const int r = getr32(c), g = getg32(c), b = getb32(c);
      const bool transparent = geta32(c) < STRIP_ALPHA_OPAQUE || (r == 255 && g == 0 && b == 255);
      row[x] = transparent ? mask : static_cast<uint32_t>(makecol32(r, g, b));
    }
  }
}

// The picture at the current colour depth, transparent pixels turned into
// the mask colour, as the datafile conversion does for the built-in strip:
// a new bitmap, or the picture itself converted in place.
static BITMAP* convert_strip(BITMAP* picture, PALETTE palette) {
  const int depth = bitmap_color_depth(picture);
  if (depth == 32 && get_color_depth() == 32 && is_memory_bitmap(picture)) {
    convert_rows_32_in_place(picture);
    return picture;
  }
  BITMAP* strip = create_bitmap(picture->w, picture->h);
  if (!strip) return nullptr;
  const int mask = bitmap_mask_color(strip);
  if (depth == 8) select_palette(palette);
  for (int y = 0; y < picture->h; y++) {
    for (int x = 0; x < picture->w; x++) {
      const int c = getpixel(picture, x, y);
      const int r = getr_depth(depth, c), g = getg_depth(depth, c), b = getb_depth(depth, c);
      putpixel(strip, x, y, strip_pixel_transparent(depth, c) ? mask : makecol(r, g, b));
    }
  }
  if (depth == 8) unselect_palette();
  return strip;
}

// The PNG file signature.
static const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Loads a picture of the zone file (a tileset's strip or an image layer's
// picture) through the zone files' own reader (a regular file of limited
// size), converted like the tile strip; null with the problem in error.
// Sizes of 0 accept any size.
static BITMAP* load_zone_picture(const char* what, const char* path, int width, int height, char* error,
                                 size_t error_size) {
  std::vector<char> bytes;
  if (!read_limited_file(path, &bytes, error, error_size)) return nullptr;
  if (bytes.size() < sizeof PNG_SIGNATURE || std::memcmp(bytes.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) != 0) {
    std::snprintf(error, error_size, "the %s '%s' is not a PNG file", what, path);
    return nullptr;
  }
  const int conversion = get_color_conversion();
  set_color_conversion(COLORCONV_NONE);
  PALETTE palette;
  BITMAP* picture = load_memory_png(bytes.data(), static_cast<int>(bytes.size()), palette);
  set_color_conversion(conversion);
  if (!picture) {
    std::snprintf(error, error_size, "cannot read the %s '%s' (a damaged PNG)", what, path);
    return nullptr;
  }
  BITMAP* strip = nullptr;
  if (width != 0 && (picture->w != width || picture->h != height)) {
    std::snprintf(error, error_size, "the %s '%s' is %d x %d, not the %d x %d its tileset says", what, path,
                  picture->w, picture->h, width, height);
  } else {
    strip = convert_strip(picture, palette);
    if (!strip) std::snprintf(error, error_size, "out of memory for the %s '%s'", what, path);
  }
  if (strip != picture) destroy_bitmap(picture);
  return strip;
}

void free_zone_pictures(ZonePictures* pictures) {
  for (BITMAP*& strip : pictures->strips) {
    if (strip) destroy_bitmap(strip);
    strip = nullptr;
  }
  for (BITMAP*& image : pictures->images) {
    if (image) destroy_bitmap(image);
    image = nullptr;
  }
}

static bool load_zone_pictures(const ZoneFile& zone, ZonePictures* pictures, char* error, size_t error_size) {
  *pictures = ZonePictures{};
  for (int i = 0; i < zone.tileset_count; i++) {
    const ZoneFileTileset& set = zone.tilesets[i];
    if (set.image_path[0] == '\0') continue;
    pictures->strips[i] =
        load_zone_picture("tileset image", set.image_path, set.image_width, set.image_height, error, error_size);
    if (!pictures->strips[i]) break;
  }
  for (int i = 0; i < zone.image_count && !error[0]; i++) {
    pictures->images[i] = load_zone_picture("image layer picture", zone.images[i].path, 0, 0, error, error_size);
  }
  if (!error[0]) return true;
  free_zone_pictures(pictures);
  return false;
}

// Spawn points must lie on the map, so that the player's start can never
// count as having left it.
static bool spawn_point_on_map(const ZoneFile& zone, int32_t x, int32_t y) {
  const int64_t width = static_cast<int64_t>(zone.columns) * TILE_SIZE * FIX_ONE;
  const int64_t height = static_cast<int64_t>(zone.rows) * TILE_SIZE * FIX_ONE;
  return x >= 0 && x < width && y >= 0 && y < height;
}

// The installed zone's map and tiles, kept aside while a file's stand in
// for the spawn checks.
static int8_t kept_map[ZONE_MAP_CAPACITY];
static TileDef kept_tiles[MAX_TILES];

// Whether the box of an object of the type spawned at (x, y) touches a solid
// tile of the map in place; *column and *row then name the cell.
static bool spawn_box_in_tile(int32_t type, int32_t x, int32_t y, int* column, int* row) {
  GameObject probe = {};
  probe.type = type;
  probe.x = x;
  probe.y = y;
  apply_type_defaults(&probe);
  return find_object_touched_cell(&probe, column, row);
}

// Each spawn's box against the file's own tiles, with the same query the
// game collides with. A spawn inside a wall would be pushed out to wherever
// the push-out finds room (the top of the map, say): refused instead.
static bool spawn_boxes_clear(const ZoneFile& zone, char* error, size_t error_size) {
  const int kept_columns = zone_columns, kept_rows = zone_rows, kept_count = tile_count;
  std::memcpy(kept_map, zone_map, sizeof kept_map);
  std::memcpy(kept_tiles, tiles, sizeof kept_tiles);
  set_zone_size(zone.columns, zone.rows);
  std::memcpy(zone_map, zone.cells, static_cast<size_t>(zone_cell_count()));
  reset_tiles();
  define_tiles(zone.tiles, zone.tile_count);

  int column = 0, row = 0;
  bool clear = true;
  if (spawn_box_in_tile(OBJ_WALKER, zone.player_x, zone.player_y, &column, &row)) {
    std::snprintf(error, error_size, "the player object at %d, %d lies inside the solid tile at column %d, row %d",
                  zone.player_x / FIX_ONE, zone.player_y / FIX_ONE, column, row);
    clear = false;
  }
  for (int i = 0; clear && i < zone.blob_count; i++) {
    if (!spawn_box_in_tile(OBJ_BLOB, zone.blob_x[i], zone.blob_y[i], &column, &row)) continue;
    std::snprintf(error, error_size, "blob object %d at %d, %d lies inside the solid tile at column %d, row %d",
                  i + 1, zone.blob_x[i] / FIX_ONE, zone.blob_y[i] / FIX_ONE, column, row);
    clear = false;
  }

  set_zone_size(kept_columns, kept_rows);
  std::memcpy(zone_map, kept_map, sizeof kept_map);
  std::memcpy(tiles, kept_tiles, sizeof kept_tiles);
  tile_count = kept_count;
  return clear;
}

static bool spawn_points_usable(const ZoneFile& zone, char* error, size_t error_size) {
  if (!spawn_point_on_map(zone, zone.player_x, zone.player_y)) {
    std::snprintf(error, error_size, "the player object lies outside the map");
    return false;
  }
  for (int i = 0; i < zone.blob_count; i++) {
    if (spawn_point_on_map(zone, zone.blob_x[i], zone.blob_y[i])) continue;
    std::snprintf(error, error_size, "blob object %d lies outside the map", i + 1);
    return false;
  }
  return spawn_boxes_clear(zone, error, error_size);
}

bool check_zone_file(const char* path, ZoneFile* zone, ZonePictures* pictures, char* error, size_t error_size) {
  *pictures = ZonePictures{};
  error[0] = '\0';
  if (!read_zone_file(path, zone, error, error_size)) return false;
  if (!spawn_points_usable(*zone, error, error_size)) return false;
  return load_zone_pictures(*zone, pictures, error, error_size);
}

// The world file a game's maps belong to (its folder holds scripts the maps
// share), or null for a single zone file.
static const char* world_file_path() { return world_game_configured() ? zone_path : nullptr; }

// Reads the map file, its pictures and its object types. Nothing of the
// current zone changes; on success *pictures holds the new pictures and the
// types wait for install_zone_file. strict (F5) refuses a script that does
// not compile or run.
static bool read_zone_map(const char* path, bool strict, ZonePictures* pictures, char* error, size_t error_size) {
  *pictures = ZonePictures{};
  if (zone_path_too_long) {
    std::snprintf(error, error_size, "the path is longer than %d characters", ZONE_PATH_MAX);
    return false;
  }
  if (!check_zone_file(path, &zone_file, pictures, error, error_size)) return false;
  // Scripts name their own file and line: the error is theirs alone.
  if (prepare_object_types(zone_file, path, world_file_path(), strict, error, error_size)) return true;
  free_zone_pictures(pictures);
  return false;
}

static bool read_configured_zone(ZonePictures* pictures, bool strict, char* error, size_t error_size) {
  return read_zone_map(zone_source_path(), strict, pictures, error, error_size);
}

static ZonePictures installed_pictures = {};

// Each tileset's tiles take their pictures from its strip: the first
// tileset's is the zone's strip; a later one without an image uses
// world0.dat's strip as the first would.
static void install_tile_pictures() {
  reset_tile_pictures();
  set_zone_tile_strip(installed_pictures.strips[0]);
  BITMAP* builtin = static_cast<BITMAP*>(world_data[WORLD_TILE_STRIP].dat);
  for (int i = 1; i < zone_file.tileset_count; i++) {
    const ZoneFileTileset& set = zone_file.tilesets[i];
    BITMAP* strip = installed_pictures.strips[i] ? installed_pictures.strips[i] : builtin;
    set_tile_pictures(set.first_id, set.tile_count, strip);
  }
}

// Makes the zone just read the current one: map, settings, layers, pictures.
static void install_zone_file(ZonePictures* pictures) {
  set_zone_size(zone_file.columns, zone_file.rows);
  std::memcpy(zone_map, zone_file.cells, static_cast<size_t>(zone_cell_count()));
  zone_settings.player_reset_x = zone_file.player_x;
  zone_settings.player_reset_y = zone_file.player_y;
  zone_settings.water_level = zone_file.water_level;
  zone_settings.open_edges = true;
  // The sprites cut from the old strips go before the strips themselves.
  reset_tile_pictures();
  free_zone_pictures(&installed_pictures);
  installed_pictures = *pictures;
  install_tile_pictures();
  install_zone_layers(zone_file, installed_pictures.images);
  zone_from_file = true;
  install_object_types();
  for (int i = 0; i < zone_file.warning_count; i++)
    log_message("\nWARNING: %s: %s", zone_source_path(), zone_file.warnings[i]);
  // The same music goes on; other music fades out over the change.
  play_zone_music(zone_file.music_path);
}

void reset_zone_loading() {
  zone_from_file = false;
  reset_world_game();
  reset_scripting();
  set_zone_tile_strip(nullptr);
  reset_tile_pictures();
  clear_zone_layers();
  free_zone_pictures(&installed_pictures);
  stop_music();
}

static void read_zone_at_load() {
  if (world_game_configured()) start_world_game();
  use_game_menus(game_in_play());
  log_message("\nReading zone %s...", zone_source_path());
  char error[ZONE_FILE_ERROR_SIZE];
  ZonePictures pictures;
  if (!read_configured_zone(&pictures, false, error, sizeof error))
    fatal_error("Can't load the zone %s: %s!", zone_source_path(), error);
  install_zone_file(&pictures);
}

// ---------------------------------------------------------------------------

void load_zone() {
  // The register lists the files of the game about to be loaded, which its
  // recording keeps.
  clear_game_files_read();
  if (!zone_file_configured()) install_builtin_zone_map();
  restart_ms_counter();
  log_padded("\n\n___________________\n\nLoading Zone. Please Wait...", LOG_STEP_WIDTH);
  show_loading_picture();

  log_message("\nOpening datafiles...\n");
  world_data = open_datafile("world0.dat");
  actors_data = open_datafile("actors.dat");
  audio_data = open_datafile("audio.dat");
  // There is no music yet: the step only announces itself.
  log_padded("\nPreparing music...", LOG_STEP_WIDTH);
  if (zone_file_configured()) read_zone_at_load();

  log_message("\nDefining tiles...");
  define_zone_tiles();
  log_message("\nOptimizing Tiles. This may take a while...");
  trim_zone_tiles();
  log_padded("\nInitializing gameplay...", LOG_STEP_WIDTH);
  spawn_zone_objects();

  // Ticks counted while loading are not played.
  tics = 0;
  pending_ticks = 0;
  game_state = GAME_RUNNING;
  log_message("Done!\n\nZone loaded in %dms.\n\nEntering main game loop.", take_ms_counter());
}

// Replaces the running zone with the file's: tiles, objects and camera start
// afresh; the datafiles stay open.
static void restart_zone_gameplay() {
  reset_tiles();
  define_zone_tiles();
  trim_zone_tiles();
  reset_object_table();
  reset_camera();
  reset_water();
  spawn_zone_objects();
}

bool reload_zone() {
  if (!zone_file_configured()) {
    log_message("\nF5: the built-in zone has no file to reload.");
    return false;
  }
  log_padded("\n\nReloading zone...", LOG_STEP_WIDTH);
  char error[ZONE_FILE_ERROR_SIZE];
  ZonePictures pictures;
  if (!read_configured_zone(&pictures, true, error, sizeof error)) {
    log_message("Failed!\n%s: %s\nThe current zone stays.", zone_source_path(), error);
    return false;
  }
  install_zone_file(&pictures);
  restart_zone_gameplay();
  log_message("Done!\n%s: %d x %d cells, %d tiles, %d %s.", zone_source_path(), zone_columns, zone_rows,
              tile_count, zone_file.blob_count, zone_file.blob_count == 1 ? "blob" : "blobs");
  return true;
}

bool change_zone(const ZoneCarry& carry) {
  restart_ms_counter();
  const char* path = game_map_path(carry.map);
  log_padded("\n\n___________________\n\nLoading Zone. Please Wait...", LOG_STEP_WIDTH);
  log_message("\nReading zone %s...", path);
  char error[ZONE_FILE_ERROR_SIZE];
  ZonePictures pictures;
  if (!read_zone_map(path, false, &pictures, error, sizeof error)) {
    log_message("Failed!\n%s: %s\nThe current zone stays.", path, error);
    return false;
  }
  enter_game_map(carry.map);
  install_zone_file(&pictures);
  restart_zone_gameplay();
  player->x = carry.x;
  player->y = carry.y;
  player->vx = carry.vx;
  player->vy = carry.vy;
  update_camera();
  settle_player_arrival();
  log_message("Done!\n\nZone loaded in %dms.", take_ms_counter());
  return true;
}

static void change_zone_on_request(bool zoom) {
  if (!zone_change_requested) return;
  const uint8_t kind = pending_zone_change();
  const ZoneCarry carry = pending_zone_carry();
  clear_zone_change();
  // Across an edge the camera simply follows; other ways zoom out and in.
  const bool animate = zoom && kind != ZONE_CHANGE_EDGE;
  if (animate) zone_transition(1);
  change_zone(carry);
  if (animate) zone_transition(0);
  pending_ticks = 0;
  // Passing a door and starting anew are points where the game is saved.
  if (kind == ZONE_CHANGE_DOOR || kind == ZONE_CHANGE_RESTART) write_game_save();
}

void reload_zone_on_request(bool zoom) {
  if (take_save_request()) write_game_save();
  change_zone_on_request(zoom);
  if (!zone_reload_requested) return;
  zone_reload_requested = false;
  if (zoom) zone_transition(1);
  reload_zone();
  if (zoom) zone_transition(0);
  // Ticks counted during the reload are not played, as after loading.
  pending_ticks = 0;
}

void unload_zone() {
  // Quitting saves the game where it stands.
  write_game_save();
  stop_music();
  char line[LOG_MESSAGE_SIZE];
  std::snprintf(line, sizeof line,
                "\n\n___________________\n\nGame loop ended after %d tics and %d runtics.\nUnloading Zone...",
                tics.load(), runtics.load());
  log_padded(line, LOG_STEP_WIDTH);
  log_message("Done!");
}
