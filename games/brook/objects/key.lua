-- A key: the player picks it up (the count "keys"), which opens the gates.
return {
  w = 32, h = 32, tile = 18,
  sounds = {"key.wav"},
  touch = function(self, other)
    if other.type == "player" then
      engine.sound("key.wav")
      engine.count("keys", 1)
      engine.remove(self)
    end
  end,
}
