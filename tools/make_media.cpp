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

// The intermediate file packed at each index of each datafile, in the order
// of the engine's own layout table (DATAFILE_LAYOUTS), which gives the types.
struct MediaSources {
  const char* datafile;
  const char* const* files;
  int count;
};

static const char* const CORE_SOURCES[] = {PALETTE_FILE};
static const char* const UI_SOURCES[] = {"hitch.wav",   "unused1.txt", "unused2.txt",  "logo.bmp",  "loading.bmp",
                                         "back.wav",    "confirm.wav", "menufont.pcx", "cursor.wav"};
static const char* const WORLD_SOURCES[] = {"background.bmp", "tiles.bmp"};
static const char* const ACTORS_SOURCES[] = {"unused0.txt", "shot.bmp", "spark.bmp", "walker.bmp", "blob.bmp"};
static const char* const AUDIO_SOURCES[] = {"unused0.txt", "jump.wav"};

#define SOURCES(name, files) {name, files, static_cast<int>(sizeof files / sizeof files[0])}
static const MediaSources MEDIA_SOURCES[DATAFILE_COUNT] = {
    SOURCES("core.dat", CORE_SOURCES),     SOURCES("ui.dat", UI_SOURCES),
    SOURCES("world0.dat", WORLD_SOURCES),  SOURCES("actors.dat", ACTORS_SOURCES),
    SOURCES("audio.dat", AUDIO_SOURCES),
};
#undef SOURCES

// The word dat takes with -t for an Allegro type.
static const char* dat_type_word(int type) {
  switch (type) {
    case DAT_PALETTE: return "PAL";
    case DAT_SAMPLE: return "SAMP";
    case DAT_RLE_SPRITE: return "RLE";
    case DAT_BITMAP: return "BMP";
    case DAT_FONT: return "FONT";
    default: return "DATA";
  }
}

constexpr int MAX_PACK_ENTRIES = 16;

// Pairs the engine's layout of a datafile with the files packed into it.
static bool plan_datafile(const MediaSources& sources, PackEntry* entries, PackedDatafile* plan) {
  const DatafileLayout* layout = datafile_layout(sources.datafile);
  if (!layout || layout->count != sources.count || sources.count > MAX_PACK_ENTRIES) {
    std::fprintf(stderr, "make_media: the sources of %s do not match the engine's layout\n", sources.datafile);
    return false;
  }
  for (int i = 0; i < sources.count; i++) {
    entries[i] = {sources.files[i], dat_type_word(layout->types[i]), layout->types[i]};
  }
  *plan = {sources.datafile, entries, sources.count};
  return true;
}

static bool pack_all(const std::string& dat, const std::string& work, const std::string& out_dir) {
  for (const MediaSources& sources : MEDIA_SOURCES) {
    PackEntry entries[MAX_PACK_ENTRIES];
    PackedDatafile plan;
    if (!plan_datafile(sources, entries, &plan) || !pack_datafile(dat, work, out_dir, plan)) return false;
  }
  return true;
}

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
  if (!pack_all(dat, work, out_dir)) {
    std::fprintf(stderr, "make_media: the intermediate files are kept in %s\n", work.c_str());
    return 1;
  }
  remove_work_folder(work);
  return 0;
}
