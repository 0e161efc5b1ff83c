-- A beetle: walks its floor, turns round at walls and ledges, knocks the
-- player back on contact and falls to a shot (the count "beetles" keeps
-- the score). Its picture is the tileset's walking beetle.
return {
  w = 64, h = 48, gravity = 0x8000, tile = 15,
  sounds = {"stomp.wav"},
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
  touch = function(self, other)
    if other.type ~= "player" then return end
    local away = other.x < self.x and -1 or 1
    other.vx = away * engine.fx(9)
    other.vy = -engine.fx(7)
  end,
  shot = function(self)
    engine.sound("stomp.wav")
    engine.count("beetles", 1)
    engine.remove(self)
  end,
}
