// make_game_media <game_dir>
//
// Draws, synthesises and composes the sample game's media into its folder
// in the build: the tile strip and backdrops (PNG) and the music (Ogg
// Vorbis, ProTracker module) beside the maps, the object types' sounds (WAV)
// beside their scripts in objects/. Every file comes
// from fixed seeds, so a rebuild writes the same bytes.
// Exits with status 1 and a message on the first failure.
#include <allegro.h>
#include <loadpng.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "game_media.h"
#include "../media.h"

struct GameMediaFile {
  const char* name;  // relative to the game's folder
  bool (*write)(const std::string& path);
};

static const GameMediaFile GAME_MEDIA_FILES[] = {
    {"tiles.png", write_game_tiles},
    {"sky.png", write_game_sky},
    {"hills.png", write_game_hills},
    {"cave.png", write_game_cave_wall},
    {"objects/stomp.wav", write_stomp_sound},
    {"objects/key.wav", write_key_sound},
    {"objects/gate.wav", write_gate_sound},
    {"meadow.ogg", write_meadow_music},
    {"cave.mod", write_cave_music},
};

static bool make_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "make_game_media: cannot create folder %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_game_media <game_dir>\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "make_game_media: Allegro did not start: %s\n", allegro_error);
    return 1;
  }
  set_color_depth(MEDIA_DEPTH);
  set_color_conversion(COLORCONV_NONE);
  if (!make_folder(dir) || !make_folder(dir + "/objects")) return 1;
  for (const GameMediaFile& file : GAME_MEDIA_FILES)
    if (!file.write(dir + "/" + file.name)) return 1;
  return 0;
}
