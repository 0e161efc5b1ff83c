// Ogg Vorbis files encoded with Debian's libvorbisenc, for the music the
// tools make. The stream's serial number is fixed and the encoder is given
// the same samples every time, so every build writes the same bytes.
#pragma once

#include <string>
#include <vector>

struct OggTag {
  const char* key;
  const char* value;
};

// Encodes the mono samples (-1..1 at `rate` Hz) into `channels` identical
// channels at the variable-bit-rate quality (-0.1..1), with the comments
// given (e.g. LOOPSTART and LOOPLENGTH). False when the file cannot be
// written or the encoder refuses the settings.
bool write_ogg_file(const std::string& path, int rate, int channels, const std::vector<float>& samples,
                    const std::vector<OggTag>& tags, float quality);
