// Ogg Vorbis music through vorbisfile: decoded from memory in small pieces
// as the audio stream asks for them, looping between the LOOPSTART and
// LOOPLENGTH comments (in samples) or over the whole file.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The part of the file that repeats, in sample frames: [start, end).
struct OggLoop {
  int64_t start;
  int64_t end;
};

// The loop a file's comments ask for ("KEY=value" strings, keys in any case)
// within a file of total frames. Without LOOPSTART or LOOPLENGTH the whole
// file loops; LOOPSTART alone loops from there to the end; LOOPLENGTH alone
// from the start. Tags that are not whole numbers or do not fit inside the
// file give the whole file and false, with the reason in warning.
bool ogg_loop_from_comments(const char* const* comments, int count, int64_t total, OggLoop* loop, char* warning,
                            size_t warning_size);

struct OggMusic {
  std::vector<unsigned char> data;  // the whole file
  size_t read_pos;                  // vorbisfile's position in data
  OggVorbis_File vf;
  bool open;
  int channels;
  int rate;
  int64_t total;     // frames
  int64_t position;  // the next frame decode_ogg_music gives
  OggLoop loop;
  bool failed;  // the data broke while playing: silence from then on
};

// Reads and opens the file at path. False with the reason in error (the
// record is then closed). A loop that could not be honoured leaves a reason
// in warning ("" when none).
bool open_ogg_music(const char* path, OggMusic* music, char* error, size_t error_size, char* warning,
                    size_t warning_size);
// The same for a file already in music->data (read and checked by the
// caller); the record must not be open.
bool open_ogg_music_data(OggMusic* music, char* error, size_t error_size, char* warning, size_t warning_size);
// Fills out with frames sample frames (unsigned 16-bit, the file's channels,
// as Allegro's audio streams take them), going back to the loop's start at
// its end. Data that breaks while playing gives silence for the rest.
void decode_ogg_music(OggMusic* music, unsigned char* out, long frames);
// Frees the decoder and the file's bytes.
void close_ogg_music(OggMusic* music);
