// The layout of the five datafiles, shared by the engine's checks and the
// media tool that packs them (which compiles this file alone).
#include <allegro.h>

#include <cstring>

#include "core/datafiles.h"

// Every entry of the five datafiles in index order, by Allegro type. The
// engine reads all but the DAT_DATA placeholders; the media tool packs the
// files by the same table.
static_assert(CORE_PALETTE == 0, "core.dat order");
static const int CORE_TYPES[] = {DAT_PALETTE};
static_assert(UI_SAMPLE_HITCH == 0 && UI_LOGO == 3 && UI_LOADING_PICTURE == 4 && UI_SAMPLE_BACK == 5 &&
                  UI_SAMPLE_CONFIRM == 6 && UI_FONT == 7 && UI_SAMPLE_CURSOR == 8,
              "ui.dat order");
static const int UI_TYPES[] = {DAT_SAMPLE, DAT_DATA,   DAT_DATA, DAT_RLE_SPRITE, DAT_RLE_SPRITE,
                               DAT_SAMPLE, DAT_SAMPLE, DAT_FONT, DAT_SAMPLE};
static_assert(WORLD_BACKGROUND == 0 && WORLD_TILE_STRIP == 1, "world0.dat order");
static const int WORLD_TYPES[] = {DAT_BITMAP, DAT_BITMAP};
static_assert(ACTORS_SHOT == 1 && ACTORS_SPARK == 2 && ACTORS_WALKER == 3 && ACTORS_BLOB_TEXTURE == 4,
              "actors.dat order");
static const int ACTORS_TYPES[] = {DAT_DATA, DAT_BITMAP, DAT_RLE_SPRITE, DAT_BITMAP, DAT_BITMAP};
static_assert(AUDIO_SAMPLE_JUMP == 1, "audio.dat order");
static const int AUDIO_TYPES[] = {DAT_DATA, DAT_SAMPLE};

#define LAYOUT(name, types) {name, types, static_cast<int>(sizeof types / sizeof types[0])}
const DatafileLayout DATAFILE_LAYOUTS[DATAFILE_COUNT] = {
    LAYOUT("core.dat", CORE_TYPES),     LAYOUT("ui.dat", UI_TYPES),   LAYOUT("world0.dat", WORLD_TYPES),
    LAYOUT("actors.dat", ACTORS_TYPES), LAYOUT("audio.dat", AUDIO_TYPES),
};
#undef LAYOUT

const DatafileLayout* datafile_layout(const char* name) {
  for (const DatafileLayout& layout : DATAFILE_LAYOUTS) {
    if (std::strcmp(layout.name, name) == 0) return &layout;
  }
  return nullptr;
}
