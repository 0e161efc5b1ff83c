// What a script sees is the same in every run: table walks in a fixed key
// order, random numbers from the engine's generator, no addresses; and the
// state digest covers the scripted objects' own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "input/recording.h"
#include "objects/objects.h"
#include "scripting/scripted_zone.h"
#include "scripting/scripting.h"

namespace {

// The digest after some ticks of a zone with the tally type (pairs over a
// string-keyed table and random draws every tick), from a fresh state.
uint64_t tally_digest(unsigned seed, int ticks) {
  ScriptedZone zone;
  zone.write_map(600, 300, typed_object(2, "tally", 500, 300) + typed_object(3, "tally", 700, 300));
  std::srand(seed);
  zone.load();
  zone.tick(ticks);
  return simulation_digest();
}

TEST(ScriptReplay, SameSeedSameDigestInFreshStates) {
  const uint64_t first = tally_digest(7, 120);
  // Each state seeds its string hashes afresh: a raw walk's order differs.
  EXPECT_EQ(tally_digest(7, 120), first);
  EXPECT_NE(tally_digest(8, 120), first);
  EXPECT_NE(tally_digest(7, 121), first);
}

// The digest sees a change deep in an object's own table.
TEST(ScriptReplay, DigestCoversTheObjectsTables) {
  ScriptedZone zone;
  zone.write_script("holder", "return { spawn = function(self) self.data.deep = { inner = { value = 1 } } end,\n"
                              "  touch = function(self) self.data.deep.inner.value = 2 end }\n");
  zone.write_map(600, FLOOR_TOP_PX - 33, typed_object(2, "holder", 100, 300));
  zone.load();
  const uint64_t before = simulation_digest();
  EXPECT_EQ(simulation_digest(), before);
  player->x = find_scripted("holder")->x;
  player->y = find_scripted("holder")->y;
  GameObject* holder = find_scripted("holder");
  const int32_t x = holder->x;
  zone.tick();
  // Only the table changed (the holder does not move).
  EXPECT_EQ(holder->x, x);
  EXPECT_NE(simulation_digest(), before);
}

// Fixed order, no addresses: the text a script builds from pairs, tostring
// and math.random is the same in two fresh states.
TEST(ScriptReplay, ScriptsSeeNoHashOrderOrAddresses) {
  const char* script =
      "return { spawn = function(self)\n"
      "  local t = {}\n"
      "  for i = 1, 40 do t['key' .. i] = i end\n"
      "  t[true] = 0; t[2.5] = 0; t[{}] = 0\n"
      "  local parts = {}\n"
      "  for k in pairs(t) do parts[#parts + 1] = tostring(k) end\n"
      "  local k = next(t)\n"
      "  parts[#parts + 1] = tostring(k) .. tostring({}) .. math.random(100)\n"
      "  engine.log(table.concat(parts, ','))\n"
      "end }\n";
  std::string lines[2];
  for (std::string& line : lines) {
    ScriptedZone zone;
    zone.write_script("lister", script);
    zone.write_map(600, 300, typed_object(2, "lister", 500, 300));
    std::srand(3);
    zone.load();
    const std::string log = zone.log_text();
    const size_t at = log.find("lister.lua:9: ");
    ASSERT_NE(at, std::string::npos) << log;
    line = log.substr(at, log.find('\n', at) - at);
  }
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_NE(lines[0].find("2.5,key1,key10,key11"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("0x"), std::string::npos) << lines[0];
}

// table.sort gives one order in every state: elements the comparator calls
// equal keep the order they had (Lua's own sort picks a random pivot for
// large arrays and leaves them in any order). Sorted by key alone, with
// '<' on numbers, and with a comparator that fails.
TEST(ScriptReplay, SortKeepsEqualElementsInTheirOrder) {
  struct Case {
    const char* what;
    const char* sort;
    const char* says;  // in the log line of the result
  } cases[] = {
      {"by key", "table.sort(t, function(a, b) return a.k < b.k end)", nullptr},
      {"by key, reversed", "table.sort(t, function(a, b) return a.k > b.k end)", nullptr},
      {"numbers", "for i = 1, #t do t[i] = t[i].k * 1000 + t[i].id end\ntable.sort(t)", nullptr},
      {"failing comparator", "table.sort(t, function(a, b) return a.k < nil end)", "attempt to compare"},
  };
  constexpr int N = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = std::string(
        "return { spawn = function(self)\n"
        "  local t = {}\n"
        "  for i = 1, ") + std::to_string(N) + " do t[i] = { k = (i * 7) % 4, id = i } end\n" + c.sort +
        "\n  local h = 0\n"
        "  for i = 1, #t do h = (h * 31 + (type(t[i]) == 'table' and t[i].id or t[i] % 1000)) % 1000000007 end\n"
        "  engine.log('sorted ' .. h)\n"
        "end }\n";
    std::string lines[2];
    for (std::string& line : lines) {
      ScriptedZone zone;
      zone.write_script("sorter", script);
      zone.write_map(600, 300, typed_object(2, "sorter", 500, 300));
      zone.load();
      const std::string log = zone.log_text();
      const size_t at = log.find(c.says ? c.says : "sorted ");
      ASSERT_NE(at, std::string::npos) << log;
      // The loader's "Done!" follows on the same line.
      line = log.substr(at, log.find_first_of(c.says ? "\n" : "\nD", at) - at);
    }
    EXPECT_EQ(lines[0], lines[1]);
    if (c.says) continue;
    // The stable order: by key (reversed for '>'), ties by id.
    std::vector<std::pair<int, int>> expected;
    for (int i = 1; i <= N; i++) expected.push_back({(i * 7) % 4, i});
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
      return std::string(c.what) == "by key, reversed" ? a.first > b.first : a.first < b.first;
    });
    int64_t h = 0;
    for (const auto& e : expected) h = (h * 31 + e.second) % 1000000007;
    EXPECT_EQ(lines[0], "sorted " + std::to_string(h));
  }
}

}  // namespace
