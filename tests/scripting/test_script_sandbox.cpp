// What a type script may not do: each hostile script ends in one logged
// error with its file and line, its objects are removed (the type switched
// off after its third failure) and the game plays on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "objects/objects.h"
#include "scripting/scripted_zone.h"
#include "scripting/scripting.h"

namespace {

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

struct Hostile {
  const char* name;
  const char* body;  // the tick function's body, from line 2 of the script
  int line;          // where the error is reported
  const char* says;
};

// The script: line 1 opens the table, the body starts on line 2.
std::string hostile_script(const char* body) {
  return std::string("return { tick = function(self)\n") + body + "\nend }\n";
}

const Hostile HOSTILE[] = {
    {"io.open", "io.open('/etc/passwd')", 2, "global 'io'"},
    {"os.execute", "os.execute('true')", 2, "global 'os'"},
    {"require", "require('os')", 2, "global 'require'"},
    {"dofile", "dofile('/etc/passwd')", 2, "global 'dofile'"},
    {"binary load", "assert(load('\\27LuaT\\0\\25\\147\\r\\n\\26\\n'))", 2, "binary"},
    {"string.dump", "string.dump(function() end)", 2, "field 'dump'"},
    {"debug", "debug.sethook()", 2, "global 'debug'"},
    {"collectgarbage", "collectgarbage('stop')", 2, "only \"count\""},
    {"endless loop", "local n = 0\nwhile true do n = n + 1 end", 3, "budget"},
    {"endless loop under pcall", "while true do pcall(function() while true do end end) end", 2, "budget"},
    // Loop-free code: the calls are charged to the budget, which runs out
    // before the frames reach the memory cap or Lua's own stack limit.
    {"endless recursion", "local function f() return 1 + f() end\nf()", 2, "budget"},
    {"endless tail calls", "local function f() return f() end\nf()", 2, "budget"},
    {"exponential recursion", "local function f(n) f(n + 1) f(n + 1) end\nf(1)", 2, "budget"},
    {"backward goto", "::again::\ngoto again", 3, "budget"},
    {"repeat", "repeat local a = 1 until false", 2, "budget"},
    {"numeric for", "for i = 1, math.maxinteger do end", 2, "budget"},
    {"generic for", "for k in function() return 1 end do end", 2, "budget"},
    // Lua runs finalizers with every hook off: a looping one would never stop.
    {"finalizer", "setmetatable({}, {__gc = function() while true do end end})\n"
                  "local s = 'x'\nwhile true do s = s .. s end", 2, "__gc"},
    {"gigabyte string", "local s = 'x'\nwhile true do s = s .. s end", 3, "out of memory"},
    {"gigabyte rep", "local s = string.rep('x', 1 << 30)", 2, "budget"},
    {"empty rep", "local s = string.rep('', 1 << 50, '')\nwhile true do end", 3, "budget"},
    {"exponential pattern", "string.find(string.rep('a', 40), 'a*a*a*a*a*a*a*a*a*a*a*b')", 2, "budget"},
    {"table.move", "table.move({}, 1, 1 << 50, 2)", 2, "budget"},
    {"looping coroutine", "coroutine.wrap(function() while true do end end)()", 2, "budget"},
    {"coroutine ignored", "local co = coroutine.create(function() while true do end end)\ncoroutine.resume(co)\n"
                          "local after = 1", 4, "budget"},
    {"error object", "error({})", 2, "error object is a table value"},
    {"address format", "local s = string.format('%p', {})", 2, "'%p' is not available"},
};

TEST(ScriptSandbox, HostileScriptsAreStoppedWithFileAndLine) {
  for (const Hostile& h : HOSTILE) {
    SCOPED_TRACE(h.name);
    ScriptedZone zone;
    zone.write_script("bad", hostile_script(h.body));
    std::string objects;
    for (int i = 0; i < 4; i++) objects += typed_object(2 + i, "bad", 500 + 100 * i, 300);
    zone.write_map(600, 300, objects);
    zone.load();
    const auto start = std::chrono::steady_clock::now();
    zone.tick(3);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string log = zone.log_text();
    const std::string where = "Script error: " + zone.folder + "/objects/bad.lua:" + std::to_string(h.line) + ":";
    EXPECT_EQ(count_of(log, where), 3) << log;
    EXPECT_NE(log.find(h.says), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "Object type 'bad' switched off after 3 errors."), 1) << log;
    EXPECT_EQ(count_scripted(), 0);
    // A runaway that escapes the budget (a backtracking pattern) runs for
    // hours. Three calls stopped by the budget take a tenth of a second
    // here (a few million instructions each) and four seconds in a
    // sanitizer build on a busy machine; filling the memory cap three times
    // takes about two seconds, several times that in a sanitizer build.
    const bool stopped_by_budget = std::string(h.says) == "budget";
    EXPECT_LT(seconds, stopped_by_budget ? 30.0 : 90.0);
    ASSERT_NE(player, nullptr);
    zone.tick(3);
    EXPECT_EQ(count_of(zone.log_text(), "Script error:"), 3);
  }
}

// A zone whose scripts have no loops runs under a call hook; code with a
// loop that arrives later through load is counted from then on, also in a
// coroutine made before it came.
TEST(ScriptSandbox, LoopsArrivingThroughLoadAreCounted) {
  const char* bodies[] = {
      "load('local n = 0 while true do n = n + 1 end')()",
      "local co = coroutine.wrap(function(f) f() end)\nco(load('while true do end'))",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    ScriptedZone zone;
    zone.write_script("bad", hostile_script(body));
    zone.write_map(600, 300, typed_object(2, "bad", 500, 300) + typed_object(3, "patrol", 700, FLOOR_TOP_PX - 32));
    zone.load();
    const auto start = std::chrono::steady_clock::now();
    zone.tick(2);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(count_of(zone.log_text(), "ran over its budget"), 1) << zone.log_text();
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(find_scripted("bad"), nullptr);
    EXPECT_NE(find_scripted("patrol"), nullptr);
  }
}

// Without loops, each call is charged the length of the longest function a
// script can call: a long table of data in the chunk's own body (run once,
// at load) does not make a tick of many small calls run over its budget.
TEST(ScriptSandbox, LongDataDoesNotMakeCallsDearer) {
  std::string data;
  for (int i = 0; i < 6000; i++) data += std::to_string(i % 100) + ",";
  std::string calls;
  for (int i = 0; i < 400; i++) calls += "n = n + step(1) ";
  ScriptedZone zone;
  zone.write_script("busy", "local data = {" + data + "}\n"
                            "local function step(x) return x end\n"
                            "return { tick = function(self)\n"
                            "  local n = 0 " + calls + "\n"
                            "  self.data.n = n + #data\n"
                            "end }\n");
  zone.write_map(600, 300, typed_object(2, "busy", 500, 300));
  zone.load();
  zone.tick(2);
  EXPECT_EQ(zone.log_text().find("Script error"), std::string::npos) << zone.log_text();
  EXPECT_NE(find_scripted("busy"), nullptr);
}

// A script that does not compile at load writes one line with its file and
// line, and the zone plays without its type.
TEST(ScriptSandbox, SyntaxErrorSwitchesTheTypeOff) {
  ScriptedZone zone;
  zone.write_script("bad", "return {\n  tick = function(self) x = = 1 end,\n}\n");
  zone.write_map(600, 300, typed_object(2, "bad", 500, 300) + typed_object(3, "patrol", 700, FLOOR_TOP_PX - 32));
  zone.load();
  zone.tick(10);
  const std::string log = zone.log_text();
  EXPECT_EQ(count_of(log, "Script error: " + zone.folder + "/objects/bad.lua:2:"), 1) << log;
  EXPECT_EQ(count_of(log, "Object type 'bad' switched off."), 1) << log;
  EXPECT_EQ(count_scripted(), 1);
  EXPECT_NE(find_scripted("patrol"), nullptr);
}

// After a script ran out of memory, the heap recovers: the others play on.
TEST(ScriptSandbox, MemoryCapLeavesOtherTypesRunning) {
  ScriptedZone zone;
  zone.write_script("hog", hostile_script("self.data.s = string.rep('x', 1 << 20)\nwhile true do self.data.s = self.data.s .. self.data.s end"));
  zone.write_map(600, 300, typed_object(2, "hog", 500, 300) + typed_object(3, "patrol", 700, FLOOR_TOP_PX - 32));
  zone.load();
  zone.tick(3);
  EXPECT_NE(zone.log_text().find("out of memory"), std::string::npos);
  GameObject* guard = find_scripted("patrol");
  ASSERT_NE(guard, nullptr);
  const int32_t x = guard->x;
  zone.tick(5);
  EXPECT_NE(guard->x, x);
  EXPECT_LT(script_memory_used(), size_t{4} << 20);
}

// A value a script leaves in self that the engine cannot hold is the
// script's error, not the engine's.
TEST(ScriptSandbox, BadSelfFieldsAreScriptErrors) {
  const char* bodies[] = {"self.x = 'left'", "self.vy = 1 << 40", "self.facing = nil"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    ScriptedZone zone;
    zone.write_script("bad", hostile_script(body));
    zone.write_map(600, 300, typed_object(2, "bad", 500, 300));
    zone.load();
    zone.tick();
    EXPECT_EQ(count_of(zone.log_text(), "Script error: " + zone.folder + "/objects/bad.lua:1: self."), 1)
        << zone.log_text();
    EXPECT_EQ(count_scripted(), 0);
  }
}

}  // namespace

namespace {

// A spawn callback run from inside another script's call (engine.spawn)
// is a call of its own; the spawner's call keeps its budget after it, with
// its code looping or not.
TEST(ScriptSandbox, BudgetHoldsAfterASpawnInsideACall) {
  const char* spawners[] = {
      "engine.spawn('child', 300, 200)\nlocal function f() return f() end\nf()",
      "engine.spawn('child', 300, 200)\nwhile true do end",
  };
  for (const char* body : spawners) {
    SCOPED_TRACE(body);
    ScriptedZone zone;
    zone.write_script("child", "return { move = 'ghost', spawn = function(self) self.data.born = true end }\n");
    zone.write_script("bad", std::string("return { spawns = {'child'}, tick = function(self)\n") + body + "\nend }\n");
    zone.write_map(600, 300, typed_object(2, "bad", 500, 300));
    zone.load();
    const auto start = std::chrono::steady_clock::now();
    zone.tick(1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(count_of(zone.log_text(), "ran over its budget"), 1) << zone.log_text();
    EXPECT_LT(seconds, 30.0);
    EXPECT_EQ(find_scripted("bad"), nullptr);
    EXPECT_NE(find_scripted("child"), nullptr);
  }
}

}  // namespace

namespace {

// engine.move reads self's fields before it moves: a bad one is the
// script's error at the line of the call, named with its problem, and the
// zone's other objects move on.
TEST(ScriptSandbox, BadFieldsGivenToMoveAreErrorsAtTheCall) {
  const struct {
    const char* body;
    const char* says;
  } CASES[] = {
      {"self.x = 'left'\nengine.move(self)", "bad.lua:3: x must be an integer from -2147483648 to 2147483647, not string"},
      {"self.vy = 1 << 40\nengine.move(self)", "bad.lua:3: vy must be an integer from -2147483648 to 2147483647, not a larger one"},
      {"self.facing = 0.5\nengine.move(self)", "bad.lua:3: facing must be an integer from -2147483648 to 2147483647, not number"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.body);
    ScriptedZone zone;
    zone.write_script("bad", hostile_script(c.body));
    zone.write_map(600, 300, typed_object(2, "bad", 500, 300) + typed_object(3, "patrol", 700, FLOOR_TOP_PX - 32));
    zone.load();
    GameObject* guard = find_scripted("patrol");
    ASSERT_NE(guard, nullptr);
    const int32_t x = guard->x;
    zone.tick(4);
    EXPECT_EQ(count_of(zone.log_text(), std::string("Script error: ") + zone.folder + "/objects/" + c.says), 1)
        << zone.log_text();
    EXPECT_EQ(find_scripted("bad"), nullptr);
    EXPECT_NE(guard->x, x);
  }
}

}  // namespace

namespace {

// The table a type script returns is read for its fields (w, h, tick, ...)
// as Lua reads it: an __index table lends its callbacks, an __index
// function runs as the script's code under the budget, and one that fails
// or never returns switches the type off with one line instead of ending
// or stopping the game.
TEST(ScriptSandbox, TheTypesTableIsReadThroughItsMetatable) {
  const struct {
    const char* script;
    const char* says;  // empty: the type plays
  } CASES[] = {
      {"local base = { tick = function(self) self.x = self.x + 65536 end }\n"
       "return setmetatable({ move = 'ghost' }, {__index = base})\n", ""},
      {"return setmetatable({}, {__index = function(t, k)\n  error('boom')\nend})\n", "odd.lua:2: boom"},
      {"return setmetatable({}, {__index = function(t, k)\n  while true do end\nend})\n",
       "odd.lua:2: ran over its budget"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.script);
    ScriptedZone zone;
    zone.write_script("odd", c.script);
    zone.write_map(600, 300, typed_object(2, "odd", 500, 300) + typed_object(3, "patrol", 700, FLOOR_TOP_PX - 32));
    zone.load();
    GameObject* odd = find_scripted("odd");
    const int32_t x = odd ? odd->x : 0;
    zone.tick(2);
    const std::string log = zone.log_text();
    if (c.says[0]) {
      EXPECT_EQ(count_of(log, "Script error: " + zone.folder + "/objects/" + c.says), 1) << log;
      EXPECT_EQ(count_of(log, "Object type 'odd' switched off."), 1) << log;
      EXPECT_EQ(find_scripted("odd"), nullptr);
    } else {
      EXPECT_EQ(log.find("Script error"), std::string::npos) << log;
      ASSERT_NE(odd, nullptr);
      EXPECT_EQ(odd->x, x + 2 * 65536);  // two ticks of one pixel
    }
    EXPECT_NE(find_scripted("patrol"), nullptr);
  }
}

}  // namespace
