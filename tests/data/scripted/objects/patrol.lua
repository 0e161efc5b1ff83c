-- A guard that walks its floor, turns round at walls and ledges, and falls
-- to a shot (the count "guards" keeps the score).
return {
  w = 48, h = 64, gravity = 0x8000,
  spawn = function(self, props)
    self.data.speed = engine.fx(props.speed or 2)
  end,
  tick = function(self)
    self.vx = self.data.speed * self.facing
    local hit = engine.move(self)
    local ahead = engine.px(self.x) + self.facing * (self.w // 2 + 1)
    local below = engine.px(self.y) + self.h // 2 + 1
    if hit & (engine.LEFT | engine.RIGHT) ~= 0 or engine.tile(ahead, below) == 0 then
      self.facing = -self.facing
    end
  end,
  shot = function(self)
    engine.count("guards", 1)
    engine.remove(self)
  end,
}
