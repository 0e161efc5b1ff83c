// What a zone file draws beside its collision layer: the layers in Tiled's
// order with their scenery cells and pictures, where each tile id's picture
// lies among the tilesets' strips, and the animated tiles.
#include <allegro.h>

#include <cstring>

#include "world/zone.h"

int zone_layer_count = 0;
ZoneLayer zone_layers[ZONE_FILE_MAX_LAYERS];
double zone_parallax_origin_x = 0;
double zone_parallax_origin_y = 0;

// The scenery layers' cells, copied from the zone file.
static uint8_t scenery_cells[ZONE_FILE_MAX_SCENERY][ZONE_MAP_CAPACITY];

// Animations as the zone file gives them, indexed by tile id.
static ZoneFileAnimation animations[MAX_TILES];
static uint8_t frame_tile[ZONE_FILE_MAX_FRAMES];
static int frame_ms[ZONE_FILE_MAX_FRAMES];
// Each animation's whole cycle in milliseconds (0: not animated).
static int64_t cycle_ms[MAX_TILES];

uint8_t tile_shown[MAX_TILES];

static void show_tiles_unanimated() {
  for (int id = 0; id < MAX_TILES; id++) tile_shown[id] = static_cast<uint8_t>(id);
}

bool zone_has_image_layer() {
  for (int i = 0; i < zone_layer_count; i++)
    if (zone_layers[i].kind == ZONE_LAYER_IMAGE) return true;
  return false;
}

static void install_animations(const ZoneFile& file) {
  std::memcpy(frame_tile, file.frame_tile, sizeof frame_tile);
  std::memcpy(frame_ms, file.frame_ms, sizeof frame_ms);
  for (int id = 0; id < MAX_TILES; id++) {
    animations[id] = file.animations[id];
    cycle_ms[id] = 0;
    for (int f = 0; f < animations[id].frame_count; f++) cycle_ms[id] += frame_ms[animations[id].first_frame + f];
  }
}

// Whether a picture has no pixel of its mask colour.
static bool picture_opaque(BITMAP* picture) {
  const int mask = bitmap_mask_color(picture);
  for (int y = 0; y < picture->h; y++)
    for (int x = 0; x < picture->w; x++)
      if (getpixel(picture, x, y) == mask) return false;
  return true;
}

static RLE_SPRITE* image_rle_sprites[ZONE_FILE_MAX_LAYERS];

static void destroy_image_sprites() {
  for (RLE_SPRITE*& sprite : image_rle_sprites) {
    if (sprite) destroy_rle_sprite(sprite);
    sprite = nullptr;
  }
}

void install_zone_layers(const ZoneFile& file, BITMAP* const* pictures) {
  destroy_image_sprites();
  zone_layer_count = file.layer_count;
  for (int i = 0; i < file.layer_count; i++) {
    const ZoneFileLayer& from = file.layers[i];
    ZoneLayer& layer = zone_layers[i];
    layer = ZoneLayer{};
    layer.kind = from.kind;
    layer.visible = from.visible;
    layer.opacity = from.opacity;
    layer.offset_x = from.offset_x;
    layer.offset_y = from.offset_y;
    layer.parallax_x = from.parallax_x;
    layer.parallax_y = from.parallax_y;
    if (from.kind == ZONE_LAYER_SCENERY) {
      std::memcpy(scenery_cells[from.index], file.scenery[from.index], sizeof scenery_cells[0]);
      layer.cells = scenery_cells[from.index];
    } else if (from.kind == ZONE_LAYER_IMAGE) {
      layer.picture = pictures[from.index];
      if (layer.picture) {
        layer.picture_opaque = picture_opaque(layer.picture);
        if (!layer.picture_opaque) image_rle_sprites[i] = layer.picture_rle = get_rle_sprite(layer.picture);
      }
      layer.repeat_x = file.images[from.index].repeat_x;
      layer.repeat_y = file.images[from.index].repeat_y;
    }
  }
  zone_parallax_origin_x = file.parallax_origin_x;
  zone_parallax_origin_y = file.parallax_origin_y;
  install_animations(file);
  show_tiles_unanimated();
}

void clear_zone_layers() {
  destroy_image_sprites();
  zone_layer_count = 0;
  zone_parallax_origin_x = 0;
  zone_parallax_origin_y = 0;
  std::memset(animations, 0, sizeof animations);
  std::memset(cycle_ms, 0, sizeof cycle_ms);
  show_tiles_unanimated();
}

// The frame of an animation at a time into its cycle.
static uint8_t frame_at(const ZoneFileAnimation& animation, int64_t ms) {
  for (int f = 0; f < animation.frame_count; f++) {
    int frame = animation.first_frame + f;
    if (ms < frame_ms[frame]) return frame_tile[frame];
    ms -= frame_ms[frame];
  }
  return frame_tile[animation.first_frame + animation.frame_count - 1];
}

// Milliseconds are whole ticks' worth, truncated: tick t is t * 1000 / 60 ms.
void animate_tiles(int32_t clock) {
  const int64_t ms = static_cast<int64_t>(clock < 0 ? 0 : clock) * 1000 / 60;
  for (int id = 0; id < MAX_TILES; id++) {
    tile_shown[id] = cycle_ms[id] > 0 ? frame_at(animations[id], ms % cycle_ms[id]) : static_cast<uint8_t>(id);
  }
}

// ---- Tile pictures ----

static BITMAP* picture_strip[MAX_TILES];  // null: the zone's strip
// Left edges as a shift from id * TILE_SIZE, so that the start state (all 0)
// is the zone's strip in id order.
static int picture_shift[MAX_TILES];
static BITMAP* sprites[MAX_TILES];
static RLE_SPRITE* rle_sprites[MAX_TILES];
static bool opaque_pictures[MAX_TILES];

BITMAP* tile_picture_strip(int id) { return picture_strip[id] ? picture_strip[id] : zone_tile_strip(); }

int tile_picture_x(int id) { return id * TILE_SIZE + picture_shift[id]; }

void set_tile_pictures(int first_id, int count, BITMAP* strip) {
  for (int i = 0; i < count && first_id + i < MAX_TILES; i++) {
    picture_strip[first_id + i] = strip;
    picture_shift[first_id + i] = -first_id * TILE_SIZE;  // id first_id + i at i * TILE_SIZE
  }
}

static void destroy_tile_sprites() {
  for (int id = 0; id < MAX_TILES; id++) {
    if (rle_sprites[id]) destroy_rle_sprite(rle_sprites[id]);
    if (sprites[id]) destroy_bitmap(sprites[id]);
    rle_sprites[id] = nullptr;
    sprites[id] = nullptr;
    opaque_pictures[id] = false;
  }
}


void reset_tile_pictures() {
  destroy_tile_sprites();
  for (int id = 0; id < MAX_TILES; id++) {
    picture_strip[id] = nullptr;
    picture_shift[id] = 0;
  }
}

BITMAP* tile_sprite(int id) { return sprites[id]; }
bool tile_picture_opaque(int id) { return opaque_pictures[id]; }
RLE_SPRITE* tile_rle_sprite(int id) { return rle_sprites[id]; }

void prepare_tile_sprites() {
  destroy_tile_sprites();
  for (int id = 1; id < tile_count; id++) {
    const TileDef& t = tiles[id];
    BITMAP* strip = tile_picture_strip(id);
    if (t.gfx_right < t.gfx_left || t.gfx_bottom < t.gfx_top || tile_picture_x(id) + TILE_SIZE > strip->w) continue;
    sprites[id] = create_sub_bitmap(strip, tile_picture_x(id) + t.gfx_left, t.gfx_top, t.gfx_right - t.gfx_left + 1,
                                    t.gfx_bottom - t.gfx_top + 1);
    if (!sprites[id]) continue;
    opaque_pictures[id] = picture_opaque(sprites[id]);
    if (!opaque_pictures[id]) rle_sprites[id] = get_rle_sprite(sprites[id]);
  }
}
