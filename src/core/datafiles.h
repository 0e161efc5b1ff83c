// The five datafiles and the meaning of every entry the engine uses.
#pragma once

struct DATAFILE;

extern DATAFILE* core_data;
extern DATAFILE* ui_data;
extern DATAFILE* world_data;
extern DATAFILE* actors_data;
extern DATAFILE* audio_data;

// Entry indices.
constexpr int CORE_PALETTE = 0;
constexpr int UI_SAMPLE_HITCH = 0;
constexpr int UI_LOGO = 3;
constexpr int UI_LOADING_PICTURE = 4;
constexpr int UI_SAMPLE_BACK = 5;
constexpr int UI_SAMPLE_CONFIRM = 6;
constexpr int UI_FONT = 7;
constexpr int UI_SAMPLE_CURSOR = 8;
constexpr int WORLD_BACKGROUND = 0;
constexpr int WORLD_TILE_STRIP = 1;
constexpr int ACTORS_SHOT = 1;
constexpr int ACTORS_SPARK = 2;
constexpr int ACTORS_WALKER = 3;
constexpr int ACTORS_BLOB_TEXTURE = 4;
constexpr int AUDIO_SAMPLE_JUMP = 1;

// The layout of one datafile: the Allegro type id of every entry in index
// order. DAT_DATA marks a placeholder that the engine never reads.
struct DatafileLayout {
  const char* name;
  const int* types;
  int count;
};
constexpr int DATAFILE_COUNT = 5;
extern const DatafileLayout DATAFILE_LAYOUTS[DATAFILE_COUNT];
// The layout of the datafile with this name; null for a name the engine
// does not load.
const DatafileLayout* datafile_layout(const char* name);

// Loads data_path + name with its 40-column log line; never returns null
// (a file that cannot be read ends the program through fatal_error).
DATAFILE* open_datafile(const char* name);

// Ends the program through fatal_error unless every entry the engine uses
// exists with its layout's type (and the pictures have usable sizes). A name
// without a layout is checked for shapes only.
void verify_datafile(const char* name, const DATAFILE* data);

// Stops the ui.dat sample at the index and plays it again from the start
// (volume 255, centre pan, normal pitch, no loop).
void play_ui_sound(int index);
