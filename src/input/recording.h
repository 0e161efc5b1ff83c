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
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/input_source.h"

constexpr uint16_t RECORDING_FORMAT_VERSION = 1;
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

// ---- Writing. Nothing is allocated once the recording has started.
// Opens PATH.part and writes the header and the start digest.
bool start_recording(const char* path, const RecordingHeader& header, char* error, size_t error_size);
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
bool load_recording(const char* path, char* error, size_t error_size);
// The same checks on bytes in memory (copied into the recording buffer);
// allow_cut reads them as a .part file.
bool parse_recording(const uint8_t* data, size_t size, char* error, size_t error_size, bool allow_cut = false);
// Whether the loaded recording was cut (see load_recording).
bool loaded_recording_cut();
const RecordingHeader& loaded_recording_header();
int loaded_recording_ticks();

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
