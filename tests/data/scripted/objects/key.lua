-- A key: the player picks it up (the count "keys").
return {
  w = 32, h = 32,
  touch = function(self, other)
    if other.type == "player" then
      engine.count("keys", 1)
      engine.remove(self)
    end
  end,
}
