-- A gate of iron bars that holds the player back until a key has been
-- picked up; then it opens (and is gone).
return {
  w = 32, h = 128, move = "ghost", always_active = true, tile = 19,
  sounds = {"gate.wav"},
  tick = function(self)
    if engine.count("keys", 0) > 0 then
      engine.sound("gate.wav")
      engine.log("The gate opens.")
      engine.remove(self)
    end
  end,
  touch = function(self, other)
    if other.type ~= "player" then return end
    local gap = engine.fx(self.w // 2 + other.w // 2)
    if other.x < self.x then other.x = self.x - gap else other.x = self.x + gap end
    other.vx = 0
  end,
}
