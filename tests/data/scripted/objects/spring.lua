-- A spring: whatever lands on it is thrown up high.
return {
  w = 64, h = 32,
  sounds = {"boing.wav"},
  touch = function(self, other)
    if other.vy >= 0 then
      other.vy = -engine.fx(14)
      engine.sound("boing.wav")
    end
  end,
}
