// A zone file with objects of the game's own types, written to a temporary
// folder with its scripts, loaded the way the game loads it and played
// headless tick by tick.
#pragma once

#include <string>

#include "objects/objects.h"

// The floor of every test map: cells of row 5 (y 640 .. 767) and the walls
// of columns 0 and 15 are solid; a shelf fills row 3 from column 3 to 6.
constexpr int FLOOR_TOP_PX = 640;
constexpr int SHELF_TOP_PX = 384;
constexpr int SHELF_LEFT_PX = 384;
constexpr int SHELF_RIGHT_PX = 896;

class ScriptedZone {
 public:
  // A fresh folder; the scripts of tests/data/scripted/objects are copied
  // into its objects/ folder.
  ScriptedZone();
  ~ScriptedZone();
  // Writes objects/NAME.lua.
  void write_script(const std::string& name, const std::string& text);
  // Writes the map with the player at (player_x, player_y) pixels and the
  // given <object> elements, and points the zone setting at it.
  void write_map(int player_x, int player_y, const std::string& objects);
  // load_zone as at boot (datafiles of the test media).
  void load();
  // One running tick of gameplay (the objects, contacts and camera).
  void tick(int count = 1);
  // The log written since load.
  std::string log_text();
  std::string folder;
  std::string map_path;

 private:
  std::string log_path;
  struct BITMAP* saved_draw_buffer;
  struct DATAFILE* saved_data[3];
};

// "<object ...>" for a map: a point object of the type at x, y pixels with
// optional properties ("<property .../>" elements).
std::string typed_object(int id, const std::string& type, int x, int y, const std::string& properties = "");
// The first awake object of the scripted type, or null.
GameObject* find_scripted(const char* type);
int count_scripted();
