-- Walks a string-keyed table and draws random numbers every tick: its
-- state is the same in every run only if both are.
local names = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
               "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa"}
return {
  always_active = true,
  spawn = function(self)
    self.data.scores = {}
    for i, name in ipairs(names) do self.data.scores[name] = i end
    self.data.trail = ""
  end,
  tick = function(self)
    local order = {}
    for name, score in pairs(self.data.scores) do
      self.data.scores[name] = (score * 31 + math.random(1000) + engine.random(7)) % 100003
      order[#order + 1] = name:sub(1, 1)
    end
    self.data.trail = (table.concat(order) .. self.data.trail):sub(1, 64)
  end,
}
