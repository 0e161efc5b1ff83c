/*
 * Builds a throwaway zone on disk and plays it without a window: the constructor fills a temporary
 * folder with scripts, write_script and write_map add to it, load reads it through load_zone, and
 * tick advances the simulation. The zone lives in the engine's globals, so the constructor keeps
 * the old draw buffer and datafile handles and the destructor puts them back. write_map has to
 * come before load, since it sets the zone_path.
 */
#include "scripting/scripted_zone.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <fstream>
#include <sstream>

#include "core/config.h"
#include "core/boot.h"
#include "core/datafiles.h"
#include "core/engine_state.h"
#include "game/zone_load.h"
#include "log/log.h"
#include "scripting/scripting.h"
#include "support/test_support.h"
#include "world/zone.h"

// Files not listed here are missing from the temporary folder. Because zones use copies,
// write_script can replace patrol.lua without touching the source tree.
static const char* const FIXTURE_SCRIPTS[] = {"patrol.lua", "platform.lua", "spring.lua", "key.lua",
                                              "gate.lua",   "tally.lua",    "boing.wav"};

static void copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

ScriptedZone::ScriptedZone() {
  reset_engine_state();
  use_test_media(32);
  std::snprintf(data_path, sizeof data_path, "%s", test_data_dir().c_str());
  folder = make_temp_dir("scripted");
  const std::string objects = folder + "/objects";
  mkdir(objects.c_str(), 0700);
  for (const char* name : FIXTURE_SCRIPTS)
    copy_file(std::string(PELLIX_SOURCE_DIR) + "/tests/data/scripted/objects/" + name, objects + "/" + name);
  log_path = folder + "/log.txt";
  // load_zone shows its picture and opens the zone's datafiles anew.
  saved_draw_buffer = draw_buffer;
  draw_buffer = create_bitmap(FRAME_W, FRAME_H);
  saved_data[0] = world_data;
  saved_data[1] = actors_data;
  saved_data[2] = audio_data;
}

ScriptedZone::~ScriptedZone() {
  if (log_file) std::fclose(log_file);
  log_file = nullptr;
  reset_engine_state();
  DATAFILE** handles[] = {&world_data, &actors_data, &audio_data};
  for (int i = 0; i < 3; i++) {
    // A handle that still equals the saved one was not replaced during the test and belongs to its
    // earlier owner, so only a differing one is unloaded.
    if (*handles[i] != saved_data[i]) unload_datafile(*handles[i]);
    *handles[i] = saved_data[i];
  }
  destroy_bitmap(draw_buffer);
  draw_buffer = saved_draw_buffer;
}

void ScriptedZone::write_script(const std::string& name, const std::string& text) {
  std::ofstream(folder + "/objects/" + name + ".lua") << text;
}

void ScriptedZone::write_map(int player_x, int player_y, const std::string& objects) {
  std::ostringstream cells;
  for (int row = 0; row < 6; row++) {
    for (int column = 0; column < 16; column++) {
      // Cells are 128 pixels wide, so columns 3 to 6 of row 3 span x 384 up to 896 with their top
      // at y 384, matching the SHELF constants.
      const bool shelf = row == 3 && column >= 3 && column <= 6;
      const bool solid = row == 5 || column == 0 || column == 15 || shelf;
      // The commas run on across row ends; only the last of the 96 cells, row 5 column 15, goes
      // without one.
      cells << (solid ? 2 : 0) << (row == 5 && column == 15 ? "" : ",");
    }
    cells << "\n";
  }
  map_path = folder + "/arena.tmx";
  std::ofstream(map_path)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"16\" height=\"6\" "
         "tilewidth=\"128\" tileheight=\"128\" infinite=\"0\">\n"
         " <tileset firstgid=\"1\" name=\"plain\" tilewidth=\"128\" tileheight=\"128\" tilecount=\"6\" columns=\"0\">\n"
         "  <tile id=\"3\"><properties><property name=\"solid\" type=\"bool\" value=\"false\"/></properties>\n"
         "   <animation><frame tileid=\"3\" duration=\"100\"/><frame tileid=\"4\" duration=\"50\"/></animation>\n"
         "  </tile>\n"
         " </tileset>\n"
         " <layer id=\"1\" name=\"tiles\" width=\"16\" height=\"6\">\n  <data encoding=\"csv\">\n"
      << cells.str()
      << "</data>\n </layer>\n <objectgroup id=\"2\" name=\"objects\">\n"
         "  <object id=\"1\" name=\"player\" x=\""
      << player_x << "\" y=\"" << player_y << "\"><point/></object>\n"
      << objects << " </objectgroup>\n</map>\n";
  std::snprintf(zone_path, sizeof zone_path, "%s", map_path.c_str());
}

void ScriptedZone::load() {
  if (log_file) std::fclose(log_file);
  // Opening for writing empties the file, so a second load drops the earlier log, while
  // reload_zone called directly keeps adding to it.
  log_file = std::fopen(log_path.c_str(), "wt");
  load_zone();
}

void ScriptedZone::tick(int count) {
  for (int i = 0; i < count; i++) {
    // The level is set again from the zone's settings before each step, so a value a test puts in
    // water_level does not outlast the next tick.
    water_level = zone_settings.water_level;
    update_activation();
    update_objects();
    update_camera();
  }
}

std::string ScriptedZone::log_text() {
  // The log is read back through a second stream, which sees only what has left this one's buffer.
  std::fflush(log_file);
  std::ifstream in(log_path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The properties text goes in unescaped, so callers pass finished XML elements.
std::string typed_object(int id, const std::string& type, int x, int y, const std::string& properties) {
  std::ostringstream out;
  out << "  <object id=\"" << id << "\" type=\"" << type << "\" x=\"" << x << "\" y=\"" << y << "\">";
  if (!properties.empty()) out << "<properties>" << properties << "</properties>";
  out << "<point/></object>\n";
  return out.str();
}

GameObject* find_scripted(const char* type) {
  for (GameObject& obj : objects) {
    // Any slot that is not free counts, awake or not. With two objects of one type, the earlier
    // slot wins.
    if (obj.active == SLOT_FREE || !object_is_scripted(&obj)) continue;
    if (std::strcmp(script_type_name(obj.type), type) == 0) return &obj;
  }
  return nullptr;
}

int count_scripted() {
  int count = 0;
  for (GameObject& obj : objects) count += obj.active != SLOT_FREE && object_is_scripted(&obj) ? 1 : 0;
  return count;
}
