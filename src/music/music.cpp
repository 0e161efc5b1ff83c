#include "music/music.h"

#include <allegro.h>
#include <aldumb.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/game_files.h"
#include "log/log.h"
#include "music/music_file.h"
#include "music/music_module.h"
#include "music/music_ogg.h"

// DUMB renders at this rate; Allegro resamples every voice to the card's.
constexpr int MUSIC_MODULE_RATE = 44100;
// A module summing several loud channels clips at DUMB's full volume.
constexpr float MUSIC_MODULE_GAIN = 0.5f;
constexpr int MUSIC_PAN_CENTRE = 128;

enum MusicKind { MUSIC_KIND_NONE, MUSIC_KIND_OGG, MUSIC_KIND_MODULE };

// One music file ready to play: its decoder and its voice.
struct MusicTrack {
  MusicKind kind;
  char path[GAME_FILE_PATH_SIZE];
  OggMusic ogg;
  AUDIOSTREAM* stream;
  DUH* duh;
  AL_DUH_PLAYER* player;
  bool started;
};

// Two slots: the music that plays (or fades) and the next zone's, waiting
// for the fade to end. Slots never move (vorbisfile keeps a pointer to its
// file's record), so the roles swap instead.
static MusicTrack tracks[2];
static int current_slot = 0;
static bool fading = false;
static int64_t fade_start_ms = -1;
static int output_volume = -1;
// The cost of the music, logged when it stops: time spent in the pump and
// the time music was playing.
static int64_t pump_us = 0;
static int64_t first_pump_ms = -1;
static int64_t last_pump_ms = -1;

static MusicTrack& current() { return tracks[current_slot]; }
static MusicTrack& waiting() { return tracks[1 - current_slot]; }

// ---- Decisions ----

bool same_music_file(const char* a, const char* b) {
  char na[GAME_FILE_PATH_SIZE], nb[GAME_FILE_PATH_SIZE];
  if (normalise_path(a, na, sizeof na) && normalise_path(b, nb, sizeof nb) && std::strcmp(na, nb) == 0) return true;
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

MusicChange music_change_for(const char* playing_path, const char* next_path) {
  const bool named = next_path && next_path[0];
  if (!playing_path) return named ? MUSIC_START : MUSIC_SILENT;
  if (!named) return MUSIC_FADE_OUT;
  return same_music_file(playing_path, next_path) ? MUSIC_KEEP : MUSIC_FADE_TO;
}

int music_fade_volume(int volume, int64_t elapsed_ms, int fade_ms) {
  if (elapsed_ms <= 0) return volume;
  if (elapsed_ms >= fade_ms) return 0;
  return static_cast<int>(volume * (fade_ms - elapsed_ms) / fade_ms);
}

// ---- Tracks ----

static bool sound_ready() { return digi_driver && digi_driver->id != DIGI_NONE; }

static void close_track(MusicTrack* track) {
  if (track->stream) stop_audio_stream(track->stream);
  if (track->player) al_stop_duh(track->player);
  if (track->duh) unload_duh(track->duh);
  close_ogg_music(&track->ogg);
  track->stream = nullptr;
  track->player = nullptr;
  track->duh = nullptr;
  track->kind = MUSIC_KIND_NONE;
  track->path[0] = '\0';
  track->started = false;
}

// The voice is made at load, silent and stopped, so that starting the music
// later allocates nothing.
static void make_voice(MusicTrack* track) {
  if (!sound_ready()) return;
  if (track->kind == MUSIC_KIND_OGG) {
    track->stream = play_audio_stream(MUSIC_STREAM_FRAMES, 16, track->ogg.channels == 2, track->ogg.rate, 0,
                                      MUSIC_PAN_CENTRE);
    if (track->stream) voice_stop(track->stream->voice);
  } else {
    track->player = al_start_duh(track->duh, 2, 0, 0.0f, MUSIC_STREAM_FRAMES, MUSIC_MODULE_RATE);
    if (track->player) al_pause_duh(track->player);
  }
}

static bool open_track(const char* path, MusicTrack* track) {
  char error[MUSIC_ERROR_SIZE] = "";
  char warning[MUSIC_ERROR_SIZE] = "";
  if (std::strlen(path) >= sizeof track->path) {
    fail_with_reason(error, sizeof error, "the path is too long");
  } else if (music_name_ends_with(path, ".ogg")) {
    if (open_ogg_music(path, &track->ogg, error, sizeof error, warning, sizeof warning)) track->kind = MUSIC_KIND_OGG;
  } else {
    track->duh = load_music_module(path, error, sizeof error);
    if (track->duh) track->kind = MUSIC_KIND_MODULE;
  }
  if (track->kind == MUSIC_KIND_NONE) {
    log_message("\nWARNING: %s: %s; the zone plays without music.", path, error);
    return false;
  }
  if (warning[0]) log_message("\nWARNING: %s: %s.", path, warning);
  std::snprintf(track->path, sizeof track->path, "%s", path);
  make_voice(track);
  return true;
}

static void set_track_volume(MusicTrack* track, int volume) {
  if (track->stream) voice_set_volume(track->stream->voice, volume);
  if (track->player) al_duh_set_volume(track->player, MUSIC_MODULE_GAIN * volume / MUSIC_VOLUME_MAX);
}

static void fill_track(MusicTrack* track) {
  if (track->stream) {
    while (void* buffer = get_audio_stream_buffer(track->stream)) {
      decode_ogg_music(&track->ogg, static_cast<unsigned char*>(buffer), MUSIC_STREAM_FRAMES);
      free_audio_stream_buffer(track->stream);
    }
  }
  if (track->player) al_poll_duh(track->player);
}

static void start_track(MusicTrack* track) {
  track->started = true;
  // The new voice gets its volume at the next pump.
  output_volume = -1;
  if (track->stream) {
    fill_track(track);
    voice_start(track->stream->voice);
  }
  if (track->player) al_resume_duh(track->player);
}

// ---- The player ----

void play_zone_music(const char* path) {
  // A file that waited for a fade is dropped: this zone decides afresh.
  close_track(&waiting());
  const char* playing = current().kind != MUSIC_KIND_NONE ? current().path : nullptr;
  switch (music_change_for(playing, path)) {
    case MUSIC_SILENT:
      return;
    case MUSIC_KEEP:
      // Back in a zone of the music that was fading out: it comes back.
      fading = false;
      return;
    case MUSIC_START:
      if (open_track(path, &current())) start_track(&current());
      return;
    case MUSIC_FADE_TO:
      open_track(path, &waiting());
      break;
    case MUSIC_FADE_OUT:
      break;
  }
  if (!fading) {
    fading = true;
    fade_start_ms = -1;
  }
}

static void finish_fade() {
  fading = false;
  close_track(&current());
  current_slot = 1 - current_slot;
  if (current().kind != MUSIC_KIND_NONE) start_track(&current());
}

static int volume_now(int64_t now_ms, bool paused) {
  int volume = clamp_volume(music_volume) * MUSIC_VOLUME_MAX / VOLUME_PERCENT_MAX;
  if (fading) volume = music_fade_volume(volume, now_ms - fade_start_ms, MUSIC_FADE_MS);
  if (paused) volume = volume * MUSIC_PAUSED_PERCENT / 100;
  return volume;
}

void pump_music_at(int64_t now_ms, bool paused) {
  if (current().kind == MUSIC_KIND_NONE && !fading) return;
  // A fade is timed from the first pump after the load, so the time spent
  // reading the next zone does not cut it short.
  if (fading && fade_start_ms < 0) fade_start_ms = now_ms;
  if (fading && now_ms - fade_start_ms >= MUSIC_FADE_MS) finish_fade();
  if (current().kind == MUSIC_KIND_NONE) return;
  const int volume = volume_now(now_ms, paused);
  if (volume != output_volume) {
    set_track_volume(&current(), volume);
    output_volume = volume;
  }
  fill_track(&current());
}


static int64_t monotonic_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void pump_music(bool paused) {
  if (current().kind == MUSIC_KIND_NONE && !fading) return;
  const int64_t start_us = monotonic_us();
  pump_music_at(start_us / 1000, paused);
  pump_us += monotonic_us() - start_us;
  if (first_pump_ms < 0) first_pump_ms = start_us / 1000;
  last_pump_ms = start_us / 1000;
}

const char* music_playing() { return current().kind != MUSIC_KIND_NONE ? current().path : nullptr; }
const char* music_waiting() { return waiting().kind != MUSIC_KIND_NONE ? waiting().path : nullptr; }
int music_output_volume() { return output_volume; }

void stop_music() {
  if (first_pump_ms >= 0 && last_pump_ms > first_pump_ms)
    log_message("\nMusic: %lld ms of decoding in %lld s of play.", static_cast<long long>(pump_us / 1000),
                static_cast<long long>((last_pump_ms - first_pump_ms) / 1000));
  close_track(&tracks[0]);
  close_track(&tracks[1]);
  current_slot = 0;
  fading = false;
  fade_start_ms = -1;
  output_volume = -1;
  pump_us = 0;
  first_pump_ms = last_pump_ms = -1;
}
