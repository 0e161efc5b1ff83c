// The zone's music: an Ogg Vorbis file or a tracker module named by the
// zone, streamed into one Allegro voice and looped. Music never touches the
// game: nothing the simulation reads depends on it, so replays stay exact.
// Everything runs on the main thread: one pump per pass of the main loop
// (and per frame of a zone transition) keeps the stream filled.
#pragma once

#include <cstdint>

// The voice's volume, 0 (silent) to MUSIC_VOLUME_MAX (full): the player's
// Music volume setting (core/config.h, in percent), lowered by a fade or
// the pause.
constexpr int MUSIC_VOLUME_MAX = 255;
// How long music fades out when the next zone names another file (or none).
constexpr int MUSIC_FADE_MS = 750;
// While the game is paused the music goes on at this share of its volume.
constexpr int MUSIC_PAUSED_PERCENT = 50;
// Sample frames the audio stream asks for at a time (about 93 ms at 44.1 kHz).
constexpr int MUSIC_STREAM_FRAMES = 4096;

// What the player does when a zone starts, from what plays and what the new
// zone names.
enum MusicChange {
  MUSIC_SILENT,    // nothing plays and nothing is named
  MUSIC_KEEP,      // the same file: it goes on without a break
  MUSIC_START,     // nothing plays: the named file starts at once
  MUSIC_FADE_TO,   // another file plays: it fades out, then the new one starts
  MUSIC_FADE_OUT,  // the new zone names none: what plays fades out
};
// playing_path is null when nothing plays; next_path is "" for none.
MusicChange music_change_for(const char* playing_path, const char* next_path);
// Whether two paths name one file (the same text once normalised, or the
// same file on disk).
bool same_music_file(const char* a, const char* b);
// The volume elapsed_ms into a fade of fade_ms from volume (0 at the end).
int music_fade_volume(int volume, int64_t elapsed_ms, int fade_ms);

// The zone now played names this music file ("" for none); see MusicChange.
// The file is read and its decoder made here (a zone load may allocate; the
// pump does not). A file that cannot be played gives one warning line naming
// it, and silence. Without a sound device files are still checked, silently
// kept, and nothing is heard.
void play_zone_music(const char* path);
// Fills the audio stream and moves the fade on; paused: the game's pause
// menu is up (the music continues quieter).
void pump_music(bool paused);
// The same at a given time on the monotonic clock, in milliseconds (tests).
void pump_music_at(int64_t now_ms, bool paused);
// The file that plays (or fades out), or null.
const char* music_playing();
// The file waiting for the fade to end, or null.
const char* music_waiting();
// The volume the stream was last given (0 .. MUSIC_VOLUME_MAX).
int music_output_volume();
// Stops and frees all music; logs the decoding cost when music played.
void stop_music();
