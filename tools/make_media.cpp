// make_media <out_dir> <path-to-dat>
//
// Draws the pictures, synthesises the sounds and builds the font and the
// palette of the game, then packs them with Allegro's dat tool into the five
// datafiles core.dat, ui.dat, world0.dat, actors.dat and audio.dat in
// <out_dir>. Every entry lands at the index the engine addresses it by.
// The desktop icon, made from the same pictures, goes to <out_dir>/icons.
// The intermediate files live in <out_dir>/media-work while the tool runs;
// each datafile is packed there, checked, and only then moved into place.
// Exits with status 1 and a message on the first failure.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/datafiles.h"
#include "media.h"

struct MediaFile {
  const char* name;
  bool (*write)(const std::string& path);
};

// The indices the engine does not use hold a short note, so that the used
// entries keep their positions.
static bool write_unused_note(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fputs("unused entry\n", f) >= 0;
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_media: could not write %s\n", path.c_str());
  return ok;
}

static const MediaFile MEDIA_FILES[] = {
    {"unused0.txt", write_unused_note},
    {"unused1.txt", write_unused_note},
    {"unused2.txt", write_unused_note},
    {"hitch.wav", write_hitch_sound},
    {"back.wav", write_back_sound},
    {"confirm.wav", write_confirm_sound},
    {"cursor.wav", write_cursor_sound},
    {"jump.wav", write_jump_sound},
    {"menufont.pcx", write_menu_font},
    {"logo.bmp", write_logo},
    {"loading.bmp", write_loading_picture},
    {"background.bmp", write_background},
    {"tiles.bmp", write_tile_strip},
    {"shot.bmp", write_shot},
    {"spark.bmp", write_spark},
    {"walker.bmp", write_walker},
    {"blob.bmp", write_blob},
};

static constexpr char PALETTE_FILE[] = "palette.pcx";

// The palette is fitted to these, so they are written first.
static const char* PALETTE_SOURCES[] = {"background.bmp", "tiles.bmp", "walker.bmp", "shot.bmp",
                                        "spark.bmp",      "blob.bmp",  "logo.bmp",   "loading.bmp"};

static_assert(CORE_PALETTE == 0, "core.dat order");
static const PackEntry CORE_ENTRIES[] = {{PALETTE_FILE, "PAL", DAT_PALETTE}};

static_assert(UI_SAMPLE_HITCH == 0 && UI_LOGO == 3 && UI_LOADING_PICTURE == 4 &&
                  UI_SAMPLE_BACK == 5 && UI_SAMPLE_CONFIRM == 6 && UI_FONT == 7 &&
                  UI_SAMPLE_CURSOR == 8,
              "ui.dat order");
static const PackEntry UI_ENTRIES[] = {
    {"hitch.wav", "SAMP", DAT_SAMPLE},      {"unused1.txt", "DATA", DAT_DATA},
    {"unused2.txt", "DATA", DAT_DATA},      {"logo.bmp", "RLE", DAT_RLE_SPRITE},
    {"loading.bmp", "RLE", DAT_RLE_SPRITE}, {"back.wav", "SAMP", DAT_SAMPLE},
    {"confirm.wav", "SAMP", DAT_SAMPLE},    {"menufont.pcx", "FONT", DAT_FONT},
    {"cursor.wav", "SAMP", DAT_SAMPLE},
};

static_assert(WORLD_BACKGROUND == 0 && WORLD_TILE_STRIP == 1, "world0.dat order");
static const PackEntry WORLD_ENTRIES[] = {
    {"background.bmp", "BMP", DAT_BITMAP},
    {"tiles.bmp", "BMP", DAT_BITMAP},
};

static_assert(ACTORS_SHOT == 1 && ACTORS_SPARK == 2 && ACTORS_WALKER == 3 &&
                  ACTORS_BLOB_TEXTURE == 4,
              "actors.dat order");
static const PackEntry ACTORS_ENTRIES[] = {
    {"unused0.txt", "DATA", DAT_DATA}, {"shot.bmp", "BMP", DAT_BITMAP},
    {"spark.bmp", "RLE", DAT_RLE_SPRITE}, {"walker.bmp", "BMP", DAT_BITMAP},
    {"blob.bmp", "BMP", DAT_BITMAP},
};

static_assert(AUDIO_SAMPLE_JUMP == 1, "audio.dat order");
static const PackEntry AUDIO_ENTRIES[] = {
    {"unused0.txt", "DATA", DAT_DATA},
    {"jump.wav", "SAMP", DAT_SAMPLE},
};

#define PACKED(name, entries) {name, entries, static_cast<int>(sizeof entries / sizeof entries[0])}
static const PackedDatafile DATAFILES[] = {
    PACKED("core.dat", CORE_ENTRIES),     PACKED("ui.dat", UI_ENTRIES),
    PACKED("world0.dat", WORLD_ENTRIES),  PACKED("actors.dat", ACTORS_ENTRIES),
    PACKED("audio.dat", AUDIO_ENTRIES),
};

static const char* WORK_FOLDER = "media-work";

static bool make_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "make_media: cannot create folder %s: %s\n", part.c_str(),
                   std::strerror(errno));
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

static void remove_work_folder(const std::string& work) {
  for (const MediaFile& m : MEDIA_FILES) std::remove((work + "/" + m.name).c_str());
  std::remove((work + "/" + PALETTE_FILE).c_str());
  remove_dat_log(work);
  rmdir(work.c_str());
}

static bool write_media_files(const std::string& work) {
  for (const MediaFile& m : MEDIA_FILES)
    if (!m.write(work + "/" + m.name)) return false;
  const int count = sizeof PALETTE_SOURCES / sizeof PALETTE_SOURCES[0];
  std::string sources[count];
  for (int i = 0; i < count; i++) sources[i] = work + "/" + PALETTE_SOURCES[i];
  return write_palette(work + "/" + PALETTE_FILE, sources, count);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_media <out_dir> <path-to-dat>\n");
    return 2;
  }
  std::string out_dir = argv[1];
  std::string dat = absolute_program(argv[2]);
  std::string work = out_dir + "/" + WORK_FOLDER;
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    std::fprintf(stderr, "make_media: Allegro did not start: %s\n", allegro_error);
    return 1;
  }
  set_color_depth(MEDIA_DEPTH);
  set_color_conversion(COLORCONV_NONE);
  if (dat.find('/') != std::string::npos && access(dat.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "make_media: the dat tool %s is not executable\n", dat.c_str());
    return 1;
  }
  if (!make_folders(work)) return 1;
  remove_dat_log(work);
  if (!write_media_files(work)) return 1;
  if (!write_icons(work, out_dir + "/icons")) return 1;
  for (const PackedDatafile& file : DATAFILES) {
    if (!pack_datafile(dat, work, out_dir, file)) {
      std::fprintf(stderr, "make_media: the intermediate files are kept in %s\n", work.c_str());
      return 1;
    }
  }
  remove_work_folder(work);
  return 0;
}
