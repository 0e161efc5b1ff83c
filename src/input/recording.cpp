// Writing, checking and playing recordings (the layout is in recording.h).
#include "input/recording.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/regular_file.h"
#include "core/timing.h"
#include "input/input.h"
#include "scripting/scripting.h"
#include "objects/objects.h"
#include "progress/progress.h"
#include "progress/save_file.h"
#include "world/zone.h"

static const char HEADER_MAGIC[8] = {'P', 'E', 'L', 'L', 'I', 'X', 'R', 'C'};
static const char TRAILER_MAGIC[4] = {'T', 'E', 'N', 'D'};
constexpr size_t HEADER_BYTES = 8 + 2 + 16 + 4 + 1 + 1;
constexpr size_t DIGEST_BYTES = 8;
constexpr size_t TRAILER_BYTES = 4 + 4 + 8 + 4;
constexpr size_t PATH_SIZE = 4096;

constexpr uint8_t REC_KEYS = 0x01;
constexpr uint8_t REC_BUFFERED_KEY = 0x02;
constexpr uint8_t REC_SHIFTS = 0x04;
constexpr uint8_t REC_SWITCHED = 0x08;
constexpr uint8_t REC_RUNTICS_STEP = 0x10;
constexpr uint8_t REC_RUNTICS_SET = 0x20;
constexpr uint8_t REC_FILES = 0x40;  // format 2 only
constexpr uint8_t REC_ALL_FLAGS = 0x3F;
constexpr uint8_t REC_ALL_GAME_FLAGS = REC_ALL_FLAGS | REC_FILES;

static void set_error(char* error, size_t error_size, const char* format, ...) {
  if (!error || error_size == 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(error, error_size, format, args);
  va_end(args);
}

// ---------------------------------------------------------------------------
// State digest

constexpr uint64_t DIGEST_START = 14695981039346656037ull;
constexpr uint64_t DIGEST_PRIME = 1099511628211ull;

static uint64_t digest_value(uint64_t digest, int64_t value) {
  for (int i = 0; i < 8; i++) digest = (digest ^ ((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF)) * DIGEST_PRIME;
  return digest;
}

static uint64_t digest_bytes(uint64_t digest, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) digest = (digest ^ bytes[i]) * DIGEST_PRIME;
  return digest;
}

// Field by field, so that padding never takes part.
static uint64_t digest_object(uint64_t d, const GameObject& o) {
  const int64_t fields[] = {o.sprite, o.render_kind, o.x, o.y, o.vx, o.vy, o.type, o.accel, o.decel, o.max_speed,
                            o.jump_speed, o.ax, o.gravity, o.height, o.width, o.box_offset_y, o.angle, o.active,
                            o.jump_latch, o.on_ground, o.ground_check, o.spin, o.lifetime, o.facing, o.controls,
                            o.move_kind, o.red, o.green, o.blue, o.alpha, o.in_water, o.activation, o.fire_latch};
  for (int64_t f : fields) d = digest_value(d, f);
  return d;
}

// Recordings of games keep the number their root menu had when it was a
// table of its own (any other menu: 4), so they replay unchanged.
static bool root_shows_new_game() {
  for (const MenuItem* item = root_menu; item->submenu || item->label; item++) {
    if (item->submenu == new_game_menu) return item->label != nullptr;
  }
  return false;
}

static int menu_id(const MenuItem* menu) {
  if (menu == root_menu) return root_shows_new_game() ? 4 : 1;
  if (menu == options_menu) return 2;
  if (menu == another_submenu) return 3;
  return menu ? 4 : 0;
}

// Frame composition turns a requested pause (0) into paused (-1) and swaps
// the live-world and pause-overlay views whenever it happens to draw; the
// logic treats 0 and -1 alike. Those differences depend on when frames were
// drawn, so they stay out of the digest.
static int64_t running_state() { return game_state.load() > 0 ? 1 : 0; }

static int64_t logic_view_flags() { return view_flags & ~(VIEW_LIVE_WORLD | VIEW_PAUSE_OVERLAY); }

uint64_t simulation_digest() {
  uint64_t d = DIGEST_START;
  for (const GameObject& o : objects) d = digest_object(d, o);
  d = digest_value(d, player ? player - objects : -1);
  const int64_t state[] = {camera_x, camera_y, camera_lead, water_level, running_state(), logic_view_flags(),
                           active_control, key_hold_ticks, key_repeat_delay, menu_id(current_menu), menu_cursor,
                           menu_depth, menu_id(menu_stack[0]), menu_id(menu_stack[1]), menu_id(menu_stack[2]),
                           demo_number, limit_fps, use_vsync, tile_count};
  for (int64_t v : state) d = digest_value(d, v);
  d = digest_bytes(d, control_state, sizeof control_state);
  d = digest_bytes(d, tiles, sizeof tiles);
  d = digest_bytes(d, zone_map, static_cast<size_t>(zone_cell_count()));
  // A game of several zones adds its progress; other zones digest as always.
  if (game_in_play()) d = digest_value(d, static_cast<int64_t>(progress_digest()));
  // The game's own objects' tables and counters (nothing without them).
  return script_state_digest(d);
}

// ---------------------------------------------------------------------------
// Tick records

// Encodes the changes from previous to tick; returns the byte count.
// With files, REC_FILES is set and the caller writes them after the record.
static size_t encode_tick(const TickInput& previous, const TickInput& tick, bool files, uint8_t* out) {
  uint8_t flags = files ? REC_FILES : 0;
  size_t n = 1;
  uint8_t flipped[INPUT_KEY_COUNT];
  int flipped_count = 0;
  for (int k = 0; k < INPUT_KEY_COUNT; k++) {
    if (tick_key_down(previous, k) != tick_key_down(tick, k)) flipped[flipped_count++] = static_cast<uint8_t>(k);
  }
  if (flipped_count > 0) {
    flags |= REC_KEYS;
    out[n++] = static_cast<uint8_t>(flipped_count);
    std::memcpy(out + n, flipped, flipped_count);
    n += flipped_count;
  }
  if (tick.buffered_key != 0) {
    flags |= REC_BUFFERED_KEY;
    out[n++] = tick.buffered_key & 0xFF;
    out[n++] = (tick.buffered_key >> 8) & 0xFF;
  }
  if (tick.key_shifts != previous.key_shifts) {
    flags |= REC_SHIFTS;
    out[n++] = tick.key_shifts & 0xFF;
    out[n++] = (tick.key_shifts >> 8) & 0xFF;
  }
  if (tick.switched_out != previous.switched_out) {
    flags |= REC_SWITCHED;
    out[n++] = tick.switched_out;
  }
  uint32_t step = static_cast<uint32_t>(tick.runtics) - static_cast<uint32_t>(previous.runtics);
  if (step == 1) {
    flags |= REC_RUNTICS_STEP;
  } else if (step != 0) {
    flags |= REC_RUNTICS_SET;
    uint32_t v = static_cast<uint32_t>(tick.runtics);
    for (int i = 0; i < 4; i++) out[n++] = (v >> (8 * i)) & 0xFF;
  }
  out[0] = flags;
  return n;
}

// Reads little-endian values from a byte range; any read past its end
// marks it failed and gives zero.
struct ByteCursor {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool failed;
  uint64_t take(int bytes) {
    if (size - pos < static_cast<size_t>(bytes)) {
      failed = true;
      pos = size;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v |= static_cast<uint64_t>(data[pos + i]) << (8 * i);
    pos += bytes;
    return v;
  }
};

// The files a loaded recording lists: its game section's, then those its
// tick records name (collected while the body is checked).
static GameFileDigest in_files[RECORDING_MAX_FILES];
static int in_file_count;
static bool in_collect_files;
// The flags the loaded recording's format allows.
static uint8_t in_allowed_flags = REC_ALL_FLAGS;

// A file's path and digest as a recording lists it; false on a path that is
// empty, too long or holds a zero byte, or on more files than a recording
// may list (with the reason in error).
static bool take_file(ByteCursor* in, char* error, size_t error_size) {
  const size_t length = static_cast<size_t>(in->take(2));
  if (in->failed) return true;  // reported by the caller as a cut
  if (length == 0 || length >= GAME_FILE_PATH_SIZE) {
    set_error(error, error_size, "bad file name length %zu at byte %zu", length, in->pos - 2);
    return false;
  }
  if (in->size - in->pos < length) {
    in->failed = true;
    in->pos = in->size;
    return true;
  }
  const char* text = reinterpret_cast<const char*>(in->data + in->pos);
  if (std::memchr(text, '\0', length)) {
    set_error(error, error_size, "bad file name at byte %zu", in->pos);
    return false;
  }
  in->pos += length;
  const uint64_t digest = in->take(8);
  if (in->failed || !in_collect_files) return true;
  if (in_file_count == RECORDING_MAX_FILES) {
    set_error(error, error_size, "lists more than %d files", RECORDING_MAX_FILES);
    return false;
  }
  GameFileDigest& file = in_files[in_file_count++];
  std::memcpy(file.path, text, length);
  file.path[length] = '\0';
  file.digest = digest;
  return true;
}

// Applies one tick record to *tick (which holds the previous tick's input).
// Returns false with the error set on a malformed record.
static bool decode_tick(ByteCursor* in, TickInput* tick, char* error, size_t error_size) {
  size_t start = in->pos;
  uint8_t flags = static_cast<uint8_t>(in->take(1));
  if (flags & ~in_allowed_flags) {
    set_error(error, error_size, "unknown tick flags 0x%02x at byte %zu", flags, start);
    return false;
  }
  if ((flags & REC_RUNTICS_STEP) && (flags & REC_RUNTICS_SET)) {
    set_error(error, error_size, "contradictory runtics flags at byte %zu", start);
    return false;
  }
  tick->buffered_key = 0;
  if (flags & REC_KEYS) {
    int count = static_cast<int>(in->take(1));
    if (count == 0 || count > INPUT_KEY_COUNT) {
      set_error(error, error_size, "bad key count %d at byte %zu", count, start);
      return false;
    }
    for (int i = 0; i < count; i++) {
      int k = static_cast<int>(in->take(1));
      if (k >= INPUT_KEY_COUNT) {
        set_error(error, error_size, "bad key code %d at byte %zu", k, start);
        return false;
      }
      set_tick_key(tick, k, !tick_key_down(*tick, k));
    }
  }
  if (flags & REC_BUFFERED_KEY) tick->buffered_key = static_cast<int>(in->take(2));
  if (flags & REC_SHIFTS) tick->key_shifts = static_cast<int>(in->take(2));
  if (flags & REC_SWITCHED) {
    int s = static_cast<int>(in->take(1));
    if (s > 1) {
      set_error(error, error_size, "bad switch flag %d at byte %zu", s, start);
      return false;
    }
    tick->switched_out = static_cast<uint8_t>(s);
  }
  if (flags & REC_RUNTICS_STEP) tick->runtics = static_cast<int32_t>(static_cast<uint32_t>(tick->runtics) + 1u);
  if (flags & REC_RUNTICS_SET) tick->runtics = static_cast<int32_t>(static_cast<uint32_t>(in->take(4)));
  if (flags & REC_FILES) {
    const int count = static_cast<int>(in->take(1));
    if (count == 0 && !in->failed) {
      set_error(error, error_size, "bad file count 0 at byte %zu", start);
      return false;
    }
    for (int i = 0; i < count && !in->failed; i++)
      if (!take_file(in, error, error_size)) return false;
  }
  if (in->failed) {
    set_error(error, error_size, "tick record cut short at byte %zu", start);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writing

static FILE* out_file = nullptr;
static char out_path[PATH_SIZE];
static char out_temp_path[PATH_SIZE + 8];
static char out_buffer[1 << 16];
static uLong out_crc;
static bool out_failed;
static TickInput out_previous;
static int out_ticks;
// A game's recording: the register's digests as the recording last listed
// them, to find files read since.
static bool out_lists_files;
static uint64_t out_file_digests[GAME_FILES_MAX];
static int out_file_count;

static void write_bytes(const void* data, size_t size) {
  if (!out_file) return;
  if (std::fwrite(data, 1, size, out_file) != size) out_failed = true;
  out_crc = crc32(out_crc, static_cast<const Bytef*>(data), static_cast<uInt>(size));
}

static void write_le(uint64_t v, int bytes) {
  uint8_t b[8];
  for (int i = 0; i < bytes; i++) b[i] = (v >> (8 * i)) & 0xFF;
  write_bytes(b, bytes);
}

// Hands everything written so far to the system, so that a game killed
// later leaves PATH.part whole up to this point (the system writes it out
// even when the process dies). Called after the start digest and every
// checkpoint digest: a cut .part then ends on a digest.
static void write_out() {
  if (std::fflush(out_file) != 0) out_failed = true;
}

bool recording_in_progress() { return out_file != nullptr; }

int recorded_ticks() { return out_ticks; }

// The working folder and the recording's folder, absolute and normalised,
// while a game is recorded: the recording names its files from its folder.
static char out_working_folder[PATH_SIZE];
static char out_folder[PATH_SIZE];

// The recording's folder, absolute; false when the working folder is unknown.
static bool note_recording_folder(const char* path) {
  char folder[PATH_SIZE], joined[PATH_SIZE];
  if (!getcwd(out_working_folder, sizeof out_working_folder)) return false;
  folder_of(path, folder, sizeof folder);
  return join_path(out_working_folder, folder, joined, sizeof joined) &&
         normalise_path(joined, out_folder, sizeof out_folder);
}

// A path the game read (from the working folder) as the recording names it:
// from the recording's folder. A path that cannot be put so stays as it is.
static void path_from_recording(const char* path, char* out, size_t out_size) {
  char joined[PATH_SIZE], absolute[PATH_SIZE];
  if (!join_path(out_working_folder, path, joined, sizeof joined) ||
      !normalise_path(joined, absolute, sizeof absolute) || !relative_path(out_folder, absolute, out, out_size))
    std::snprintf(out, out_size, "%s", path);
}

static void write_path(const char* path) {
  char named[GAME_FILE_PATH_SIZE];
  path_from_recording(path, named, sizeof named);
  const size_t length = std::strlen(named);
  write_le(length, 2);
  write_bytes(named, length);
}

static void write_file_entry(const GameFileDigest& file) {
  write_path(file.path);
  write_le(file.digest, 8);
}

static void note_files_listed() {
  out_file_count = game_files_read_count();
  for (int i = 0; i < out_file_count; i++) out_file_digests[i] = game_file_read(i).digest;
}

static void write_game_section(const RecordingGame& game) {
  write_path(game.zone);
  write_le(game.start_save_size, 4);
  if (game.start_save_size > 0) write_bytes(game.start_save, game.start_save_size);
  write_le(static_cast<uint64_t>(game_files_read_count()), 2);
  for (int i = 0; i < game_files_read_count(); i++) write_file_entry(game_file_read(i));
  note_files_listed();
}

static bool game_section_fits(const RecordingGame& game, char* error, size_t error_size) {
  char zone[GAME_FILE_PATH_SIZE];
  path_from_recording(game.zone, zone, sizeof zone);
  const size_t zone_length = std::strlen(game.zone);
  if (zone_length == 0 || zone_length > ZONE_PATH_MAX || std::strlen(zone) > ZONE_PATH_MAX) {
    set_error(error, error_size, "the zone setting is empty or too long");
    return false;
  }
  if (game.start_save_size > SAVE_MAX_BYTES) {
    set_error(error, error_size, "the save the game continued from is larger than %zu bytes", SAVE_MAX_BYTES);
    return false;
  }
  return true;
}

// The register's entries that are new or changed since the recording last
// listed them (at most 255 a record; the rest follow in the next).
static int files_read_since(int* changed) {
  int count = 0;
  for (int i = 0; i < game_files_read_count() && count < 255; i++) {
    if (i < out_file_count && out_file_digests[i] == game_file_read(i).digest) continue;
    changed[count++] = i;
  }
  return count;
}

bool start_recording(const char* path, const RecordingHeader& header, char* error, size_t error_size,
                     const RecordingGame* game) {
  if (game && !note_recording_folder(path)) {
    set_error(error, error_size, "cannot tell the working folder: %s", std::strerror(errno));
    return false;
  }
  if (game && !game_section_fits(*game, error, error_size)) return false;
  if (std::strlen(path) >= PATH_SIZE) {
    set_error(error, error_size, "the path is too long");
    return false;
  }
  std::snprintf(out_path, sizeof out_path, "%s", path);
  std::snprintf(out_temp_path, sizeof out_temp_path, "%s.part", path);
  out_file = std::fopen(out_temp_path, "wb");
  if (!out_file) {
    set_error(error, error_size, "cannot create %s: %s", out_temp_path, std::strerror(errno));
    return false;
  }
  setvbuf(out_file, out_buffer, _IOFBF, sizeof out_buffer);
  out_crc = crc32(0L, Z_NULL, 0);
  out_failed = false;
  out_ticks = 0;
  std::memset(&out_previous, 0, sizeof out_previous);
  write_bytes(HEADER_MAGIC, sizeof HEADER_MAGIC);
  write_le(game ? RECORDING_GAME_FORMAT_VERSION : RECORDING_FORMAT_VERSION, 2);
  write_bytes(header.engine_version, sizeof header.engine_version);
  write_le(header.seed, 4);
  write_le(header.limit_fps, 1);
  write_le(header.use_vsync, 1);
  out_lists_files = game != nullptr;
  if (game) write_game_section(*game);
  write_le(simulation_digest(), 8);
  write_out();
  return true;
}

void record_tick(const TickInput& tick) {
  if (!out_file) return;
  uint8_t record[1 + 1 + INPUT_KEY_COUNT + 2 + 2 + 1 + 4];
  static int changed[GAME_FILES_MAX];
  const int files = out_lists_files ? files_read_since(changed) : 0;
  write_bytes(record, encode_tick(out_previous, tick, files > 0, record));
  if (files > 0) {
    write_le(static_cast<uint64_t>(files), 1);
    for (int i = 0; i < files; i++) {
      const int index = changed[i];
      write_file_entry(game_file_read(index));
      while (out_file_count <= index) out_file_digests[out_file_count++] = 0;
      out_file_digests[index] = game_file_read(index).digest;
    }
  }
  out_previous = tick;
  out_ticks++;
  if (out_ticks % RECORDING_CHECKPOINT_TICKS == 0) {
    write_le(simulation_digest(), 8);
    write_out();
  }
}

bool finish_recording(char* error, size_t error_size) {
  if (!out_file) return false;
  write_bytes(TRAILER_MAGIC, sizeof TRAILER_MAGIC);
  write_le(static_cast<uint32_t>(out_ticks), 4);
  write_le(simulation_digest(), 8);
  write_le(out_crc, 4);
  bool ok = !out_failed && std::fflush(out_file) == 0;
  ok = std::fclose(out_file) == 0 && ok;
  out_file = nullptr;
  if (!ok) {
    set_error(error, error_size, "cannot write %s: %s", out_temp_path, std::strerror(errno));
    std::remove(out_temp_path);
    return false;
  }
  if (std::rename(out_temp_path, out_path) != 0) {
    set_error(error, error_size, "cannot rename %s to %s: %s", out_temp_path, out_path, std::strerror(errno));
    std::remove(out_temp_path);
    return false;
  }
  return true;
}

void discard_recording() {
  if (!out_file) return;
  std::fclose(out_file);
  out_file = nullptr;
  std::remove(out_temp_path);
}

// ---------------------------------------------------------------------------
// Reading

static uint8_t in_bytes[RECORDING_MAX_BYTES];
static size_t in_size;
static RecordingHeader in_header;
static int in_ticks;
static size_t in_body_start;
static size_t in_body_end;
static uint64_t in_start_digest;
static uint64_t in_final_digest;
static bool in_cut;  // the recording was cut: no end marker, kept up to its last digest
// Format 2's game section: the zone setting, and the save the game
// continued from (offset and size in in_bytes).
static bool in_has_game;
// Format 3: the paths are named from the recording's folder.
static bool in_paths_from_folder;
static char in_zone[ZONE_PATH_MAX + 1];
static size_t in_save_at;
static size_t in_save_size;

static ByteCursor play_cursor;
static TickInput play_tick;
static int play_ticks;
static uint64_t play_checkpoint;  // the digest stored after the tick just played, if any
static bool play_has_checkpoint;

const RecordingHeader& loaded_recording_header() { return in_header; }
int loaded_recording_ticks() { return in_ticks; }
int playback_ticks_played() { return play_ticks; }

static bool check_header(ByteCursor* in, char* error, size_t error_size) {
  if (std::memcmp(in->data, HEADER_MAGIC, sizeof HEADER_MAGIC) != 0) {
    set_error(error, error_size, "not a PellixEngine recording");
    return false;
  }
  in->pos = sizeof HEADER_MAGIC;
  unsigned version = static_cast<unsigned>(in->take(2));
  if (version < RECORDING_FORMAT_VERSION || version > RECORDING_GAME_FORMAT_VERSION) {
    set_error(error, error_size, "recording format version %u, this engine reads versions %u to %u", version,
              RECORDING_FORMAT_VERSION, RECORDING_GAME_FORMAT_VERSION);
    return false;
  }
  in_has_game = version >= RECORDING_GAME_FIRST_FORMAT_VERSION;
  in_paths_from_folder = version == RECORDING_GAME_FORMAT_VERSION;
  in_allowed_flags = in_has_game ? REC_ALL_GAME_FLAGS : REC_ALL_FLAGS;
  std::memcpy(in_header.engine_version, in->data + in->pos, sizeof in_header.engine_version);
  in->pos += sizeof in_header.engine_version;
  if (in_header.engine_version[sizeof in_header.engine_version - 1] != '\0' ||
      std::strcmp(in_header.engine_version, RECORDING_ENGINE_VERSION) != 0) {
    in_header.engine_version[sizeof in_header.engine_version - 1] = '\0';
    set_error(error, error_size, "recorded by engine version \"%s\", this is %s", in_header.engine_version,
              RECORDING_ENGINE_VERSION);
    return false;
  }
  in_header.seed = static_cast<uint32_t>(in->take(4));
  in_header.limit_fps = static_cast<uint8_t>(in->take(1));
  in_header.use_vsync = static_cast<uint8_t>(in->take(1));
  if (in_header.limit_fps > 1 || in_header.use_vsync > 1) {
    set_error(error, error_size, "bad settings in the header");
    return false;
  }
  return true;
}

// Format 2's game section, after the header.
static bool check_game_section(ByteCursor* in, char* error, size_t error_size) {
  const size_t zone_length = static_cast<size_t>(in->take(2));
  if (!in->failed && (zone_length == 0 || zone_length > ZONE_PATH_MAX || in->size - in->pos < zone_length)) {
    set_error(error, error_size, "bad zone setting in the game section");
    return false;
  }
  if (!in->failed) {
    std::memcpy(in_zone, in->data + in->pos, zone_length);
    in_zone[zone_length] = '\0';
    in->pos += zone_length;
    if (std::strlen(in_zone) != zone_length) {
      set_error(error, error_size, "bad zone setting in the game section");
      return false;
    }
  }
  in_save_size = static_cast<size_t>(in->take(4));
  in_save_at = in->pos;
  if (!in->failed && (in_save_size > SAVE_MAX_BYTES || in->size - in->pos < in_save_size)) {
    set_error(error, error_size, "bad starting progress in the game section");
    return false;
  }
  if (!in->failed) in->pos += in_save_size;
  const int count = static_cast<int>(in->take(2));
  for (int i = 0; i < count && !in->failed; i++)
    if (!take_file(in, error, error_size)) return false;
  if (in->failed) {
    set_error(error, error_size, "truncated in its game section");
    return false;
  }
  return true;
}

static bool check_trailer(char* error, size_t error_size) {
  const uint8_t* trailer = in_bytes + in_size - TRAILER_BYTES;
  if (std::memcmp(trailer, TRAILER_MAGIC, sizeof TRAILER_MAGIC) != 0) {
    set_error(error, error_size, "truncated: no end marker");
    return false;
  }
  ByteCursor t = {trailer, TRAILER_BYTES, sizeof TRAILER_MAGIC, false};
  uint64_t ticks = t.take(4);
  in_final_digest = t.take(8);
  uLong stored_crc = static_cast<uLong>(t.take(4));
  uLong crc = crc32(crc32(0L, Z_NULL, 0), in_bytes, static_cast<uInt>(in_size - 4));
  if (crc != stored_crc) {
    set_error(error, error_size, "corrupted: checksum mismatch");
    return false;
  }
  if (ticks > static_cast<uint64_t>(in_size)) {
    set_error(error, error_size, "corrupted: %llu ticks cannot fit", static_cast<unsigned long long>(ticks));
    return false;
  }
  in_ticks = static_cast<int>(ticks);
  return true;
}

// Walks every tick record and checkpoint; the count must match the trailer.
static bool check_body(char* error, size_t error_size) {
  ByteCursor in = {in_bytes, in_body_end, in_body_start, false};
  in_start_digest = in.take(8);
  TickInput tick;
  std::memset(&tick, 0, sizeof tick);
  int ticks = 0;
  while (in.pos < in_body_end) {
    if (!decode_tick(&in, &tick, error, error_size)) return false;
    ticks++;
    if (ticks % RECORDING_CHECKPOINT_TICKS == 0) in.take(8);
    if (in.failed) {
      set_error(error, error_size, "digest of tick %d cut short", ticks);
      return false;
    }
  }
  if (in.failed || ticks != in_ticks) {
    set_error(error, error_size, "holds %d ticks, its end marker says %d", ticks, in_ticks);
    return false;
  }
  return true;
}

// Whether the bytes end in an end marker whose checksum holds: a finished
// recording (also when it was renamed to .part).
static bool has_sound_trailer() {
  if (in_size < in_body_start + DIGEST_BYTES + TRAILER_BYTES) return false;
  const uint8_t* trailer = in_bytes + in_size - TRAILER_BYTES;
  if (std::memcmp(trailer, TRAILER_MAGIC, sizeof TRAILER_MAGIC) != 0) return false;
  ByteCursor t = {trailer, TRAILER_BYTES, TRAILER_BYTES - 4, false};
  return crc32(crc32(0L, Z_NULL, 0), in_bytes, static_cast<uInt>(in_size - 4)) == static_cast<uLong>(t.take(4));
}

// A recording whose game ended without finishing it (killed, crashed): the
// header, the start digest and whatever ticks and digests reached the file,
// perhaps ending inside a record. The part up to the last whole digest is
// kept; that digest serves as the final one. A record that is malformed
// before the end is damage, not a cut, and is refused.
static bool check_cut_body(char* error, size_t error_size) {
  ByteCursor in = {in_bytes, in_size, in_body_start, false};
  in_start_digest = in.take(8);
  in_body_end = in.pos;
  in_final_digest = in_start_digest;
  TickInput tick;
  std::memset(&tick, 0, sizeof tick);
  int ticks = 0;
  char reason[RECORDING_ERROR_SIZE];
  int files_at_digest = in_file_count;
  while (in.pos < in_size) {
    const bool decoded = decode_tick(&in, &tick, reason, sizeof reason);
    if (in.failed) break;  // cut inside this record
    if (!decoded) {
      set_error(error, error_size, "damaged before its cut: %s", reason);
      return false;
    }
    ticks++;
    if (ticks % RECORDING_CHECKPOINT_TICKS != 0) continue;
    const uint64_t digest = in.take(8);
    if (in.failed) break;  // cut inside this digest
    in_body_end = in.pos;
    in_final_digest = digest;
    in_ticks = ticks;
    files_at_digest = in_file_count;
  }
  // Files read in ticks past the last digest are not played.
  in_file_count = files_at_digest;
  in_cut = true;
  return true;
}

// The body's checks, collecting the files its records list.
static bool check_loaded_body(bool allow_cut, char* error, size_t error_size) {
  if (allow_cut && !has_sound_trailer()) return check_cut_body(error, error_size);
  in_body_end = in_size - TRAILER_BYTES;
  return check_trailer(error, error_size) && check_body(error, error_size);
}

static bool check_loaded(bool allow_cut, char* error, size_t error_size) {
  in_ticks = 0;
  in_cut = false;
  in_has_game = false;
  in_file_count = 0;
  in_allowed_flags = REC_ALL_FLAGS;
  const size_t smallest = HEADER_BYTES + DIGEST_BYTES + (allow_cut ? 0 : TRAILER_BYTES);
  if (in_size < smallest) {
    if (in_size >= sizeof HEADER_MAGIC && std::memcmp(in_bytes, HEADER_MAGIC, sizeof HEADER_MAGIC) != 0) {
      set_error(error, error_size, "not a PellixEngine recording");
    } else {
      set_error(error, error_size, "truncated: %zu bytes", in_size);
    }
    return false;
  }
  ByteCursor in = {in_bytes, in_size, 0, false};
  in_collect_files = true;
  bool ok = check_header(&in, error, error_size) && (!in_has_game || check_game_section(&in, error, error_size));
  in_body_start = in.pos;
  ok = ok && check_loaded_body(allow_cut, error, error_size);
  in_collect_files = false;
  if (!ok) {
    in_ticks = 0;
    in_cut = false;
    in_has_game = false;
    in_file_count = 0;
    return false;
  }
  rewind_playback();
  return true;
}

bool parse_recording(const uint8_t* data, size_t size, char* error, size_t error_size, bool allow_cut) {
  in_size = 0;
  in_has_game = false;
  in_file_count = 0;
  if (size > RECORDING_MAX_BYTES) {
    set_error(error, error_size, "larger than %zu bytes", RECORDING_MAX_BYTES);
    return false;
  }
  if (size > 0) std::memcpy(in_bytes, data, size);  // an empty input may come with no pointer
  in_size = size;
  return check_loaded(allow_cut, error, error_size);
}

static bool named_part(const char* path) {
  const size_t length = std::strlen(path);
  return length >= 5 && std::strcmp(path + length - 5, ".part") == 0;
}

// A path of a format-3 recording at path (named from its folder) as seen
// from the working folder, as the game names the files it reads; false when
// it does not fit.
static bool from_recording_folder(const char* path, char* named, size_t named_size) {
  char working[PATH_SIZE], folder[PATH_SIZE], at[PATH_SIZE], joined[PATH_SIZE], absolute[PATH_SIZE];
  char relative[PATH_SIZE];
  if (!getcwd(working, sizeof working)) return false;
  folder_of(path, folder, sizeof folder);
  if (!join_path(working, folder, at, sizeof at) || !join_path(at, named, joined, sizeof joined) ||
      !normalise_path(joined, absolute, sizeof absolute))
    return false;
  const char* result = relative_path(working, absolute, relative, sizeof relative) ? relative : absolute;
  if (std::strlen(result) >= named_size) return false;
  std::snprintf(named, named_size, "%s", result);
  return true;
}

static bool name_paths_from_working_folder(const char* path, char* error, size_t error_size) {
  if (!in_has_game || !in_paths_from_folder) return true;
  bool ok = from_recording_folder(path, in_zone, sizeof in_zone);
  for (int i = 0; i < in_file_count && ok; i++) ok = from_recording_folder(path, in_files[i].path, sizeof in_files[i].path);
  if (!ok) set_error(error, error_size, "its files cannot be named from the working folder (the paths are too long)");
  return ok;
}

bool load_recording(const char* path, char* error, size_t error_size) {
  in_size = 0;
  in_ticks = 0;
  in_cut = false;
  in_has_game = false;
  in_file_count = 0;
  const char* not_regular;
  FILE* f = open_regular_file(path, &not_regular);
  if (!f && not_regular) {
    set_error(error, error_size, "cannot open: it is %s, not a regular file", not_regular);
    return false;
  }
  if (!f) {
    set_error(error, error_size, "cannot open: %s", std::strerror(errno));
    return false;
  }
  size_t got = std::fread(in_bytes, 1, sizeof in_bytes, f);
  bool too_large = got == sizeof in_bytes && std::fgetc(f) != EOF;
  bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) {
    set_error(error, error_size, "cannot read: %s", std::strerror(errno));
    return false;
  }
  if (too_large) {
    set_error(error, error_size, "larger than %zu bytes", RECORDING_MAX_BYTES);
    return false;
  }
  in_size = got;
  return check_loaded(named_part(path), error, error_size) && name_paths_from_working_folder(path, error, error_size);
}

bool loaded_recording_cut() { return in_cut; }

bool loaded_recording_game(RecordingGame* game) {
  if (!in_has_game) return false;
  game->zone = in_zone;
  game->start_save = in_bytes + in_save_at;
  game->start_save_size = in_save_size;
  return true;
}

int loaded_recording_file_count() { return in_file_count; }
const GameFileDigest& loaded_recording_file(int index) { return in_files[index]; }

bool check_recorded_files(char* error, size_t error_size) {
  for (int i = 0; i < in_file_count; i++) {
    const GameFileDigest& file = in_files[i];
    uint64_t digest;
    if (!digest_game_file(file.path, &digest)) {
      set_error(error, error_size, "the game file %s is missing", file.path);
      return false;
    }
    if (digest != file.digest) {
      set_error(error, error_size, "the game file %s is not the one it was recorded with", file.path);
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Playing

void rewind_playback() {
  play_cursor = {in_bytes, in_body_end, in_body_start + DIGEST_BYTES, false};
  std::memset(&play_tick, 0, sizeof play_tick);
  play_ticks = 0;
  play_has_checkpoint = false;
}

bool next_playback_tick(TickInput* tick) {
  if (play_ticks >= in_ticks) return false;
  // The body was checked when it was loaded.
  if (!decode_tick(&play_cursor, &play_tick, nullptr, 0)) return false;
  play_ticks++;
  play_has_checkpoint = play_ticks % RECORDING_CHECKPOINT_TICKS == 0;
  if (play_has_checkpoint) play_checkpoint = play_cursor.take(8);
  *tick = play_tick;
  return true;
}

bool check_playback_start() { return simulation_digest() == in_start_digest; }

bool check_playback_digest(bool* checked) {
  *checked = false;
  bool ok = true;
  if (play_has_checkpoint) {
    *checked = true;
    ok = play_checkpoint == simulation_digest();
  }
  if (ok && play_ticks == in_ticks) {
    *checked = true;
    ok = in_final_digest == simulation_digest();
  }
  return ok;
}
