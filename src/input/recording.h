// Recordings of play: a header (format, engine version, random seed, the
// settings the menu can change), one compact record per logic tick of what
// the engine read during it, a digest of the game's state before the first
// tick, after every 60th tick and at the end, and a CRC-32 of the whole.
//
// File layout (little-endian):
//   header   "PELLIXRC", u16 format version, char[16] engine version,
//            u32 random seed, u8 limit_fps, u8 use_vsync
//   body     u64 start digest, then the tick records; after every 60th
//            tick one u64 digest
//   trailer  "TEND", u32 tick count, u64 final digest, u32 CRC-32 of every
//            byte before it
// A tick record is one flag byte and what its flags announce, each a change
// from the previous tick (all keys up, no shift flags, switched in, runtics 0
// before the first): REC_KEYS u8 n and n key codes that flipped;
// REC_BUFFERED_KEY u16; REC_SHIFTS u16; REC_SWITCHED u8; REC_RUNTICS_STEP
// (runtics + 1) or REC_RUNTICS_SET i32.
//
// A game played from a zone setting (a zone file or a world) is recorded in
// format 2: format 1 with a game section between the header and the start
// digest, so that a replay loads the same game from the same progress and
// refuses files that changed:
//   u16 n and the zone setting (n bytes); u32 n and the save the game
//   continued from (n bytes; 0: it started afresh); u16 n and the n files
//   read before the first tick, each u16 length, the path, u64 digest.
// Its tick records may also carry REC_FILES, last: u8 n (1 to 255) and n
// files first read (or read again with other contents) since the previous
// record, in the same form. The built-in zone keeps format 1 byte for byte.
// Format 3 is format 2 with the zone setting and every file named relative
// to the recording's own folder, so that a replay started in any working
// folder finds the game beside the recording; format 2 (paths relative to
// the working folder it was made in) is still read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game_files.h"
#include "input/input_source.h"

constexpr uint16_t RECORDING_FORMAT_VERSION = 1;
// What a game's recording is written in, and the first game format, still read.
constexpr uint16_t RECORDING_GAME_FORMAT_VERSION = 3;
constexpr uint16_t RECORDING_GAME_FIRST_FORMAT_VERSION = 2;
// Files a recording may list; more are refused as damage.
constexpr int RECORDING_MAX_FILES = 512;
constexpr const char* RECORDING_ENGINE_VERSION = "0.0.4.16";
constexpr int RECORDING_CHECKPOINT_TICKS = 60;
// Larger files are refused before anything is read (about 70 hours of play).
constexpr size_t RECORDING_MAX_BYTES = 16u << 20;
constexpr size_t RECORDING_ERROR_SIZE = 256;

struct RecordingHeader {
  char engine_version[16];
  uint32_t seed;
  uint8_t limit_fps;
  uint8_t use_vsync;
};

// A digest (64-bit FNV-1a) of what the simulation is made of: the object
// table, the camera, the water level, the game state and view flags, the
// controls and their repeat, the menu position and values, the tile table
// and the zone map.
uint64_t simulation_digest();

// What a recording of a game played from a zone setting keeps beside the
// input: the setting, and the save the game continued from.
struct RecordingGame {
  const char* zone;
  const uint8_t* start_save;
  size_t start_save_size;  // 0: the game started afresh
};

// ---- Writing. Nothing is allocated once the recording has started.
// Opens PATH.part and writes the header and the start digest; with a game,
// in format 2 with its section and the files read so far (the register of
// core/game_files), and each later tick's record the files read since.
bool start_recording(const char* path, const RecordingHeader& header, char* error, size_t error_size,
                     const RecordingGame* game = nullptr);
// After each tick: its input, and every 60th tick the state digest. The file
// is written out after the start digest and after each later digest, so a
// game killed at any moment leaves PATH.part whole up to its last digest.
void record_tick(const TickInput& tick);
// Writes the trailer with the final digest and renames PATH.part to PATH.
bool finish_recording(char* error, size_t error_size);
// Removes an unfinished PATH.part (a game that did not end normally).
void discard_recording();
bool recording_in_progress();
// Ticks recorded so far (or in the recording just finished).
int recorded_ticks();

// ---- Reading. Checks the whole file before anything plays: on failure the
// error names what is wrong (the caller adds the file name). A file named
// *.part without a sound end marker is the recording of a game that died
// (killed, crashed): it is read up to its last whole digest, which then
// counts as its final one, and loaded_recording_cut() says so. A FIFO or a
// device is refused without waiting on it.
// The zone setting and the files of a format-3 recording come out named as
// seen from the working folder (joined to the recording's folder).
bool load_recording(const char* path, char* error, size_t error_size);
// The same checks on bytes in memory (copied into the recording buffer);
// allow_cut reads them as a .part file. Paths stay as the bytes hold them.
bool parse_recording(const uint8_t* data, size_t size, char* error, size_t error_size, bool allow_cut = false);
// Whether the loaded recording was cut (see load_recording).
bool loaded_recording_cut();
const RecordingHeader& loaded_recording_header();
int loaded_recording_ticks();
// The loaded recording's game section (format 2); false for format 1, whose
// replay plays the zone the settings name, as it always did.
bool loaded_recording_game(RecordingGame* game);
// The files the loaded recording lists, in the order the game read them.
int loaded_recording_file_count();
const GameFileDigest& loaded_recording_file(int index);
// Compares each listed file with the file now at its path, in that order:
// false with the first one that is missing or differs named in error.
bool check_recorded_files(char* error, size_t error_size);

// ---- Playing the loaded recording, tick by tick from the start.
void rewind_playback();
// The input of the next tick; false after the last.
bool next_playback_tick(TickInput* tick);
// After a played tick: compares the state digest when the recording holds
// one for this tick (the start, every 60th tick, the end). Returns false on
// a difference. *checked tells whether a digest was compared.
bool check_playback_digest(bool* checked);
// The start digest, compared before the first tick.
bool check_playback_start();
int playback_ticks_played();
