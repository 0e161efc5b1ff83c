-- A platform that glides back and forth over props.range pixels each way
-- at props.speed pixels a tick, and carries the player standing on it.
return {
  w = 128, h = 16, move = "ghost", always_active = true, tile = 17,
  spawn = function(self, props)
    local range = engine.fx(props.range or 128)
    self.data.left, self.data.right = self.x - range, self.x + range
    self.vx = engine.fx(props.speed or 1)
  end,
  tick = function(self)
    if self.x <= self.data.left then
      self.vx = math.abs(self.vx)
    elseif self.x >= self.data.right then
      self.vx = -math.abs(self.vx)
    end
    engine.move(self)
  end,
  touch = function(self, other)
    if other.type ~= "player" or other.vy < 0 then return end
    local top = self.y - engine.fx(self.h // 2)
    other.y = top - engine.fx(other.h // 2)
    other.vy = 0
    other.x = other.x + self.vx
  end,
}
