// Sounds of the game's own object types: WAV through Allegro, Ogg Vorbis
// decoded whole with vorbisfile (effects are short; a stream would be late).
#include "scripting/script_sounds.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/game_files.h"
#include "core/sound_effects.h"
#include "scripting/scripting.h"

// Turns the names in a type table's 'sounds' list into Allegro samples and plays them later by
// name. load_type_sounds checks each name, joins it to the folder and has the file decoded by its
// suffix, then stores name and sample at the same index of ScriptSounds. That struct owns the
// samples and must have a valid count before the first load. Several types may load into one
// struct, which is why names already present are skipped. Playing looks the name up again, and
// free_script_sounds ends the samples' life.
constexpr int SOUND_VOLUME = 255;
// Longer decoded sounds are refused: effects, not music.
constexpr long OGG_MAX_FRAMES = 44100L * 30;

static bool has_suffix(const char* name, const char* suffix) {
  const size_t n = std::strlen(name), m = std::strlen(suffix);
  // The strict n > m keeps the pointer inside the name and also refuses a bare ".wav". Case
  // matters, so "HIT.WAV" does not match.
  return n > m && std::strcmp(name + n - m, suffix) == 0;
}

// Sound names are plain file names beside the script.
static bool sound_name_usable(const char* name) {
  // At most 31 characters pass, so a name and its terminator fit a names slot uncut and find_sound
  // can match it later.
  if (std::strlen(name) >= SCRIPT_SOUND_NAME_SIZE || name[0] == '.') return false;
  for (const char* c = name; *c; c++) {
    // No slash or backslash is allowed, so a name cannot lead out of the script's folder.
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' ||
                    *c == '-' || *c == '.';
    if (!ok) return false;
  }
  return has_suffix(name, ".wav") || has_suffix(name, ".ogg");
}

static int find_sound(const ScriptSounds* sounds, const char* name) {
  for (int i = 0; i < sounds->count; i++) {
    if (std::strcmp(sounds->names[i], name) == 0) return i;
  }
  return -1;
}

// Files are read as every game file is (a regular file, never a FIFO that
// would block the load, of at most 8 MB; its digest goes into recordings)
// before the decoder opens them.
// vorbisfile's refusals of a file, in words.
static const char* ogg_open_problem(int code) {
  switch (code) {
    case OV_EREAD: return "it cannot be read";
    case OV_ENOTVORBIS: return "it holds no Ogg Vorbis stream";
    case OV_EVERSION: return "its Vorbis version is not supported";
    case OV_EBADHEADER: return "its Vorbis headers are broken";
    default: return "it holds no Ogg Vorbis stream vorbisfile can open";
  }
}

SAMPLE* load_ogg_sample(const char* path, char* problem, size_t problem_size) {
  OggVorbis_File vf;
  const int opened = ov_fopen(path, &vf);
  if (opened != 0) {
    std::snprintf(problem, problem_size, "%s", ogg_open_problem(opened));
    return nullptr;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  const ogg_int64_t frames = ov_pcm_total(&vf, -1);
  SAMPLE* sample = nullptr;
  // ov_info can return null, which is reported as 0 channels.
  if (!info || (info->channels != 1 && info->channels != 2)) {
    // The limit counts frames, not seconds: 1,323,000 frames are 30 s at 44.1 kHz but 60 s at
    // 22.05 kHz. A negative error code from ov_pcm_total is refused here too.
    std::snprintf(problem, problem_size, "it has %d channels (1 or 2 are played)", info ? info->channels : 0);
  } else if (frames <= 0 || frames > OGG_MAX_FRAMES) {
    std::snprintf(problem, problem_size, "its length is not 1 to %ld frames", OGG_MAX_FRAMES);
  } else {
    sample = create_sample(16, info->channels == 2, static_cast<int>(info->rate), static_cast<int>(frames));
    if (!sample) std::snprintf(problem, problem_size, "no memory for it");
  }
  if (sample) {
    char* out = static_cast<char*>(sample->data);
    // Two bytes per channel and frame: the longest stereo sound takes 1,323,000 * 2 * 2 =
    // 5,292,000 bytes, which fits the int that ov_read takes.
    const long total = static_cast<long>(frames) * info->channels * 2;
    long done = 0;
    int section = 0;
    while (done < total) {
      // Unsigned 16-bit little-endian, as Allegro's samples hold it.
      const long n = ov_read(&vf, out + done, static_cast<int>(total - done), 0, 2, 0, &section);
      if (n <= 0) break;
      done += n;
    }
    // A stream cut short or broken inside plays up to where it broke.
    if (done < total) std::memset(out + done, 0x00, static_cast<size_t>(total - done));
  }
  // Also closes the file ov_fopen opened; refusals after a successful open come through here as
  // well.
  ov_clear(&vf);
  return sample;
}

static SAMPLE* load_sound_file(const char* path, char* problem, size_t problem_size) {
  std::vector<char> bytes;
  // The bytes are not used further; the decoders open the path themselves.
  if (!read_game_file(path, SCRIPT_FILE_MAX_BYTES * 8, &bytes, problem, problem_size)) return nullptr;
  if (has_suffix(path, ".ogg")) return load_ogg_sample(path, problem, problem_size);
  SAMPLE* sample = load_sample(path);
  if (!sample) std::snprintf(problem, problem_size, "it is not a WAV file Allegro can read");
  return sample;
}

bool load_type_sounds(lua_State* L, int table, const char* folder, ScriptSounds* sounds, char* error,
                      size_t error_size) {
  const int kind = lua_getfield(L, table, "sounds");
  bool ok = kind == LUA_TNIL || kind == LUA_TTABLE;
  if (!ok) std::snprintf(error, error_size, "%s?:0: the type's 'sounds' must be a list of file names", folder);
  for (lua_Integer i = 1; ok && kind == LUA_TTABLE; i++) {
    // The list ends at its first nil, so entries after a gap are not loaded.
    if (lua_rawgeti(L, -1, i) == LUA_TNIL) {
      lua_pop(L, 1);
      break;
    }
    // An entry that is not a string or number becomes an empty name, which sound_name_usable
    // refuses. The pointer is used only until the pop below.
    const char* name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    char path[ZONE_FILE_PATH_SIZE + SCRIPT_SOUND_NAME_SIZE];
    if (!join_path(folder, name, path, sizeof path)) path[0] = '\0';
    if (!sound_name_usable(name)) {
      std::snprintf(error, error_size, "%s:0: a sound must be a .wav or .ogg file name beside the script", path);
      ok = false;
    } else if (find_sound(sounds, name) < 0) {
      char problem[ZONE_FILE_ERROR_SIZE] = "";
      SAMPLE* sample = nullptr;
      if (sounds->count == SCRIPT_SOUND_LIMIT) {
        std::snprintf(problem, sizeof problem, "a zone has at most %d sounds", SCRIPT_SOUND_LIMIT);
      } else {
        sample = load_sound_file(path, problem, sizeof problem);
      }
      if (!sample) {
        std::snprintf(error, error_size, "%s:0: the sound cannot be played: %s", path, problem);
        // Sounds stored before the failure stay in the struct for free_script_sounds to destroy.
        ok = false;
      } else {
        std::snprintf(sounds->names[sounds->count], SCRIPT_SOUND_NAME_SIZE, "%s", name);
        sounds->samples[sounds->count++] = sample;
      }
    }
    lua_pop(L, 1);
  }
  // Takes off the 'sounds' value, leaving the Lua stack as it was on entry on success and failure
  // alike.
  lua_pop(L, 1);
  return ok;
}

bool play_sound_by_name(const ScriptSounds* sounds, const char* name) {
  const int i = find_sound(sounds, name);
  if (i < 0) return false;
  play_effect(sounds->samples[i], SOUND_VOLUME);
  return true;
}

void free_script_sounds(ScriptSounds* sounds) {
  // The reset after this loop sets the count to 0, so a second call destroys nothing.
  for (int i = 0; i < sounds->count; i++) destroy_sample(sounds->samples[i]);
  *sounds = ScriptSounds{};
}
