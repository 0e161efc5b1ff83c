// The fixture types of tests/data/scripted played headless: a guard that
// patrols and falls to a shot, a platform the player rides, a spring, a key
// and a gate; and zones whose types have no script or stop compiling.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

#include "core/engine_state.h"
#include "game/zone_load.h"
#include "input/input.h"
#include "progress/progress.h"
#include "scripting/scripted_zone.h"
#include "scripting/scripting.h"

namespace {

constexpr int32_t ONE_PX = 65536;

int32_t bottom_of(const GameObject* obj) { return obj->y + obj->box_offset_y + obj->height / 2; }

// The guard turns at both walls of the floor, and at both ends of the
// shelf instead of walking off it; it never leaves the height it stands at.
TEST(ScriptedTypes, GuardTurnsAtWallsAndLedges) {
  struct Case {
    const char* where;
    int x, y;
    int32_t low_px, high_px;  // the room it has
  } cases[] = {
      {"floor", 400, FLOOR_TOP_PX - 32, 128, 1920},
      {"shelf", 640, SHELF_TOP_PX - 32, SHELF_LEFT_PX, SHELF_RIGHT_PX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ScriptedZone zone;
    zone.write_map(c.x, 100, typed_object(2, "patrol", c.x, c.y));
    zone.load();
    GameObject* guard = find_scripted("patrol");
    ASSERT_NE(guard, nullptr);
    int turns = 0;
    uint8_t facing = guard->facing;
    zone.tick(20);
    const int32_t resting_y = guard->y;
    for (int t = 0; t < 2000; t++) {
      player->x = guard->x;  // the player keeps the guard awake
      zone.tick();
      ASSERT_EQ(guard->active, SLOT_AWAKE);
      ASSERT_EQ(guard->y, resting_y) << "tick " << t;
      ASSERT_GE(guard->x - guard->width / 2, c.low_px * ONE_PX - 2 * ONE_PX) << "tick " << t;
      ASSERT_LE(guard->x + guard->width / 2, c.high_px * ONE_PX + 2 * ONE_PX) << "tick " << t;
      if (guard->facing != facing) turns++;
      facing = guard->facing;
    }
    EXPECT_GE(turns, 2);
  }
}

// A shot fired at the guard ends it and counts; fired the other way, it
// does not.
TEST(ScriptedTypes, ShotEndsTheGuardItHits) {
  struct Case {
    uint8_t facing;
    bool guard_falls;
  } cases[] = {{1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    ScriptedZone zone;
    // Shots slide to a stop on the ground: the guard stands near.
    zone.write_map(600, FLOOR_TOP_PX - 33, typed_object(2, "patrol", 720, FLOOR_TOP_PX - 32));
    zone.load();
    player->facing = c.facing;
    control_state[CONTROL_FIRE] = CONTROL_STATE_HELD;
    zone.tick();
    control_state[CONTROL_FIRE] = CONTROL_STATE_UP;
    zone.tick(90);
    EXPECT_EQ(find_scripted("patrol") == nullptr, c.guard_falls);
    EXPECT_EQ(script_counter("guards"), c.guard_falls ? 1 : 0) << zone.log_text();
  }
}

// The player dropped onto the platform stands on it and goes where it goes,
// turn included.
TEST(ScriptedTypes, PlatformCarriesThePlayer) {
  ScriptedZone zone;
  zone.write_map(1000, 420, typed_object(2, "platform", 1000, 480, "<property name=\"range\" type=\"int\" value=\"64\"/>"));
  zone.load();
  GameObject* platform = find_scripted("platform");
  ASSERT_NE(platform, nullptr);
  zone.tick(30);
  const int32_t offset = player->x - platform->x;
  const int32_t start_x = platform->x;
  bool turned = false;
  for (int t = 0; t < 200; t++) {
    zone.tick();
    const int32_t platform_top = platform->y - platform->height / 2;
    ASSERT_LE(bottom_of(player) - platform_top, 4 * ONE_PX) << "tick " << t;
    ASSERT_GE(bottom_of(player) - platform_top, 0) << "tick " << t;
    ASSERT_EQ(player->x - platform->x, offset) << "tick " << t;
    turned = turned || platform->vx < 0;
  }
  EXPECT_TRUE(turned);
  EXPECT_NE(platform->x, start_x);
}

// The player falling onto the spring is thrown up above where it fell from.
TEST(ScriptedTypes, SpringThrowsThePlayerUp) {
  ScriptedZone zone;
  zone.write_map(1200, 300, typed_object(2, "spring", 1200, FLOOR_TOP_PX - 16));
  zone.load();
  int32_t lowest_vy = 0;
  int32_t highest_after_bounce = INT32_MAX;
  for (int t = 0; t < 120; t++) {
    zone.tick();
    if (player->vy < lowest_vy) lowest_vy = player->vy;
    if (lowest_vy < 0 && player->y < highest_after_bounce) highest_after_bounce = player->y;
  }
  EXPECT_LE(lowest_vy, -13 * ONE_PX) << zone.log_text();
  EXPECT_LT(highest_after_bounce, 420 * ONE_PX);
}

// Walking right, the player is held at the gate until it has the key.
TEST(ScriptedTypes, GateOpensOnlyForTheKey) {
  struct Case {
    bool key;
    bool through;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ScriptedZone zone;
    std::string objects = typed_object(2, "gate", 1200, FLOOR_TOP_PX - 128);
    if (c.key) objects += typed_object(3, "key", 1000, FLOOR_TOP_PX - 16);
    zone.write_map(400, FLOOR_TOP_PX - 33, objects);
    zone.load();
    control_state[CONTROL_RIGHT] = CONTROL_STATE_HELD;
    zone.tick(200);
    EXPECT_EQ(player->x > 1200 * ONE_PX, c.through);
    EXPECT_EQ(script_counter("keys"), c.key ? 1 : 0);
    EXPECT_EQ(find_scripted("gate") == nullptr, c.key);
    if (!c.key) {
      EXPECT_LE(player->x + player->width / 2, (1200 - 16) * ONE_PX);
    }
  }
}

// In a game of several zones, engine.count adds to the game's own counter
// of a kind its maps hold (the items line shows it, a save keeps it): a key
// the save already holds opens the gate, the key in the zone adds to it.
// A kind no map holds stays the zone's own.
TEST(ScriptedTypes, CountsJoinTheGamesItemCounters) {
  struct Case {
    const char* what;
    int32_t saved_keys;
    bool key_in_zone;
    int32_t keys_after;
    bool through;
    const char* line;
  } cases[] = {
      {"saved key", 1, false, 1, true, "coins 0/5   keys 1/2"},
      {"key in the zone", 0, true, 1, true, "coins 0/5   keys 1/2"},
      {"both", 1, true, 2, true, "coins 0/5   keys 2/2"},
      {"none", 0, false, 0, false, "coins 0/5   keys 0/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedZone zone;
    std::string objects = typed_object(2, "gate", 1200, FLOOR_TOP_PX - 128);
    if (c.key_in_zone) objects += typed_object(3, "key", 1000, FLOOR_TOP_PX - 16);
    zone.write_map(400, FLOOR_TOP_PX - 33, objects);
    zone.load();
    const ProgressMap map = {};
    const ProgressKind kinds[] = {{"coins", 5}, {"keys", 2}};
    start_progress_game(&map, 1, kinds, 2);
    GameProgress saved = game_progress();
    saved.counters[1] = c.saved_keys;
    set_game_progress(saved);
    control_state[CONTROL_RIGHT] = CONTROL_STATE_HELD;
    zone.tick(200);
    EXPECT_EQ(player->x > 1200 * ONE_PX, c.through) << zone.log_text();
    EXPECT_EQ(game_progress().counters[1], c.keys_after);
    EXPECT_EQ(script_counter("keys"), c.keys_after);
    char line[128];
    format_counters(line, sizeof line);
    EXPECT_STREQ(line, c.line);
  }
}

// A kind no map of the game holds is counted by the zone alone.
TEST(ScriptedTypes, CountsOfOtherKindsStayTheZones) {
  ScriptedZone zone;
  zone.write_script("tick_counter", "return { tick = function(self) engine.count('ticks', 2) end }\n");
  zone.write_map(600, 300, typed_object(2, "tick_counter", 500, 300));
  zone.load();
  const ProgressMap map = {};
  const ProgressKind kinds[] = {{"coins", 5}};
  start_progress_game(&map, 1, kinds, 1);
  zone.tick(3);
  EXPECT_EQ(script_counter("ticks"), 6);
  EXPECT_EQ(game_progress().counters[0], 0);
  char line[128];
  format_counters(line, sizeof line);
  EXPECT_STREQ(line, "coins 0/5");
}

// engine.spawn from inside a script runs the new object's spawn callback
// there and then; the fields it sets are the object's, and the spawner's
// own fields still come back after its tick.
TEST(ScriptedTypes, SpawnFromAScriptGivesTheNewObjectItsFields) {
  ScriptedZone zone;
  zone.write_script("child", "return { w = 16, h = 16, move = 'ghost',\n"
                             "  spawn = function(self, props) self.vx = props.speed * 65536; self.facing = -1 end,\n"
                             "  tick = function(self) self.y = self.y - 65536 end }\n");
  zone.write_script("parent", "return { spawns = {'child'}, move = 'ghost',\n"
                              "  tick = function(self)\n"
                              "    if not self.data.done then\n"
                              "      local c = engine.spawn('child', engine.px(self.x) + 40, 200, { speed = 3 })\n"
                              "      self.data.done = c ~= nil and c.vx == 3 * 65536\n"
                              "    end\n"
                              "    self.x = self.x + 65536\n"
                              "  end }\n");
  zone.write_map(600, 300, typed_object(2, "parent", 500, 200));
  zone.load();
  GameObject* parent = find_scripted("parent");
  ASSERT_NE(parent, nullptr);
  const int32_t parent_x = parent->x;
  zone.tick(3);
  EXPECT_EQ(zone.log_text().find("Script error"), std::string::npos) << zone.log_text();
  GameObject* child = find_scripted("child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->vx, 3 * ONE_PX);
  EXPECT_EQ(child->facing & 1, 0);
  EXPECT_EQ(parent->x, parent_x + 3 * ONE_PX);
}

// A map object's custom properties reach spawn; props.speed sets the pace.
TEST(ScriptedTypes, PropertiesReachSpawn) {
  ScriptedZone zone;
  zone.write_map(600, 100, typed_object(2, "patrol", 600, FLOOR_TOP_PX - 32, "<property name=\"speed\" type=\"int\" value=\"5\"/>"));
  zone.load();
  GameObject* guard = find_scripted("patrol");
  ASSERT_NE(guard, nullptr);
  zone.tick(10);
  EXPECT_EQ(guard->vx, 5 * ONE_PX);
}

// A type without a script refuses the zone, naming the object, the map and
// the file looked for; F5 keeps the zone playing.
TEST(ScriptedTypes, TypeWithoutScriptRefusesTheZone) {
  ScriptedZone zone;
  zone.write_map(600, 100, typed_object(2, "patrol", 600, FLOOR_TOP_PX - 32));
  zone.load();
  zone.write_map(600, 100, typed_object(7, "ghost_ship", 600, 300));
  EXPECT_FALSE(reload_zone());
  const std::string log = zone.log_text();
  EXPECT_NE(log.find("object 7 in " + zone.map_path + " has the type 'ghost_ship', which has no script (looked for " +
                     zone.folder + "/objects/ghost_ship.lua)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("The current zone stays."), std::string::npos);
  EXPECT_NE(find_scripted("patrol"), nullptr);
}

// F5 with a script that no longer compiles keeps the zone and says where;
// mended, F5 reloads it.
TEST(ScriptedTypes, ReloadKeepsTheZoneWhenAScriptBreaks) {
  ScriptedZone zone;
  zone.write_map(600, 100, typed_object(2, "patrol", 600, FLOOR_TOP_PX - 32));
  zone.load();
  zone.tick(30);
  const int32_t x = find_scripted("patrol")->x;
  zone.write_script("patrol", "return {\n  tick = function(self) self.x = = 1 end,\n}\n");
  EXPECT_FALSE(reload_zone());
  const std::string log = zone.log_text();
  EXPECT_NE(log.find(zone.folder + "/objects/patrol.lua:2:"), std::string::npos) << log;
  ASSERT_NE(find_scripted("patrol"), nullptr);
  EXPECT_EQ(find_scripted("patrol")->x, x);
  zone.tick();
  EXPECT_NE(find_scripted("patrol")->x, x);
  zone.write_script("patrol", "return { w = 48, h = 64 }\n");
  EXPECT_TRUE(reload_zone());
  ASSERT_NE(find_scripted("patrol"), nullptr);
  EXPECT_EQ(find_scripted("patrol")->width, 48 * ONE_PX);
}

}  // namespace

namespace {

// A scripted object's picture is its tile, at the frame of the tile's
// animation by the tick clock (tile 3 for 100 ms, tile 4 for 50 ms); a tile
// object of the map shows its own tile instead of the type's.
TEST(ScriptedTypes, PictureFollowsTheTileAnimation) {
  ScriptedZone zone;
  zone.write_script("lamp", "return { tile = 3 }\n");
  zone.write_map(600, 100,
                 typed_object(2, "lamp", 600, 300) +
                     "  <object id=\"3\" type=\"lamp\" gid=\"3\" x=\"800\" y=\"364\" width=\"128\" height=\"128\"/>\n");
  zone.load();
  GameObject* lamp = find_scripted("lamp");
  ASSERT_NE(lamp, nullptr);
  struct Case {
    int ticks;
    int tile;
  } cases[] = {{0, 3}, {5, 3}, {6, 4}, {8, 4}, {9, 3}, {9 + 6, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    BITMAP* picture = script_object_picture(lamp, c.ticks);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->x_ofs, c.tile * 128);
  }
  GameObject* tile_object = nullptr;
  for (GameObject& obj : objects)
    if (&obj != lamp && obj.active && object_is_scripted(&obj)) tile_object = &obj;
  ASSERT_NE(tile_object, nullptr);
  EXPECT_EQ(script_object_picture(tile_object, 0)->x_ofs, 2 * 128);
  EXPECT_EQ(tile_object->width, 128 * ONE_PX);
}

}  // namespace
