// The sample game's media: the tile strip, the sky and backdrop pictures,
// the object types' sounds and the zones' music, each drawn or synthesised
// from fixed seeds so that every build writes the same bytes.
#pragma once

#include <string>

// Tile ids of the sample game's strip (tiles.png), as tiles.tsx and the maps
// name them: the picture's squares from the left, 128 x 128 pixels each.
enum GameTile {
  GT_EMPTY, GT_GRASS, GT_EARTH, GT_ROCK, GT_PLANK, GT_CRYSTAL_A, GT_CRYSTAL_B, GT_FLOWER_A,
  GT_FLOWER_B, GT_BUSH, GT_TRUNK, GT_CANOPY, GT_FENCE, GT_TORCH_A, GT_TORCH_B, GT_BEETLE_A,
  GT_BEETLE_B, GT_PLATFORM, GT_KEY, GT_GATE, GT_BRICK, GT_TUFT, GT_SIGN, GT_REEDS,
  GT_COUNT
};

// Each writes one file (PNG, WAV, Ogg Vorbis or module) and returns false
// after printing why.
bool write_game_tiles(const std::string& path);
bool write_game_sky(const std::string& path);
bool write_game_hills(const std::string& path);
bool write_game_cave_wall(const std::string& path);
bool write_stomp_sound(const std::string& path);
bool write_key_sound(const std::string& path);
bool write_gate_sound(const std::string& path);
bool write_meadow_music(const std::string& path);
bool write_cave_music(const std::string& path);
