// Prints what the zone-file reader makes of a Tiled map: its size, a digest
// of its grid (and the grid itself when it is small), the tile definitions,
// the tileset picture, the drawn layers, animations and warnings, the spawn
// positions and the game's objects (markers, named points, typed objects). A map goes through the
// game's own checks (game/zone_load.h: spawns, the picture's real size and
// format), so it exits 1 with the game's message whenever the game would
// refuse the map.
//   zone_dump MAP.tmx
#include <allegro.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>

#include "game/zone_load.h"
#include "world/zone_file.h"

// Grids up to this many columns are printed cell by cell.
constexpr int ZONE_DUMP_GRID_COLUMNS = 40;

static ZoneFile zone;

static void print_grid() {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(zone.cells), static_cast<uInt>(zone.columns * zone.rows));
  printf("size %d x %d\ncells crc32 %08lx\n", zone.columns, zone.rows, crc);
  if (zone.columns > ZONE_DUMP_GRID_COLUMNS) return;
  for (int row = 0; row < zone.rows; row++) {
    printf("row %3d:", row);
    for (int column = 0; column < zone.columns; column++) printf(" %3d", zone.cells[column * zone.rows + row]);
    printf("\n");
  }
}

static void print_tiles() {
  printf("tiles %d\n", zone.tile_count);
  for (int id = 0; id < zone.tile_count; id++) {
    const ZoneFileTile& t = zone.tiles[id];
    printf("tile %3d: solid %d box %d..%d x %d..%d slope %d draw_mode %d\n", id, t.solid, t.coll_top, t.coll_bottom,
           t.coll_left, t.coll_right, t.slope, t.draw_mode);
  }
  printf("image '%s' %d x %d\n", zone.image_path, zone.image_width, zone.image_height);
}

static void print_layers() {
  for (int i = 0; i < zone.tileset_count; i++) {
    const ZoneFileTileset& t = zone.tilesets[i];
    printf("tileset %d: first %d count %d image '%s' %d x %d\n", i, t.first_id, t.tile_count, t.image_path,
           t.image_width, t.image_height);
  }
  for (int id = 0; id < zone.tile_count; id++) {
    const ZoneFileAnimation& a = zone.animations[id];
    if (a.frame_count == 0) continue;
    printf("animation %d:", id);
    for (int f = a.first_frame; f < a.first_frame + a.frame_count; f++) printf(" %d/%dms", zone.frame_tile[f], zone.frame_ms[f]);
    printf("\n");
  }
  printf("parallax origin %g %g\n", zone.parallax_origin_x, zone.parallax_origin_y);
  for (int i = 0; i < zone.layer_count; i++) {
    const ZoneFileLayer& l = zone.layers[i];
    printf("layer %d '%s': kind %d visible %d opacity %d offset %d %d parallax %g %g", i, l.name, l.kind, l.visible,
           l.opacity, l.offset_x, l.offset_y, l.parallax_x, l.parallax_y);
    if (l.kind == ZONE_LAYER_SCENERY) {
      uLong crc = crc32(0L, Z_NULL, 0);
      crc = crc32(crc, zone.scenery[l.index], static_cast<uInt>(zone.columns * zone.rows));
      printf(" cells crc32 %08lx", crc);
    } else if (l.kind == ZONE_LAYER_IMAGE) {
      const ZoneFileImage& image = zone.images[l.index];
      printf(" image '%s' repeat %d %d", image.path, image.repeat_x, image.repeat_y);
    }
    printf("\n");
  }
  for (int i = 0; i < zone.warning_count; i++) printf("warning %s\n", zone.warnings[i]);
}

static void print_objects() {
  printf("player %d %d\nblobs %d\n", zone.player_x, zone.player_y, zone.blob_count);
  for (int i = 0; i < zone.blob_count; i++) printf("blob %d %d\n", zone.blob_x[i], zone.blob_y[i]);
  printf("water_level %d\n", zone.water_level);
  printf("music '%s'\n", zone.music_path);
  for (int i = 0; i < zone.marker_count; i++) {
    const ZoneMarker& m = zone.markers[i];
    printf("marker %d '%s': box %d %d %d %d kind '%s' to '%s' at '%s' touch %d\n", m.type, m.name, m.left, m.top,
           m.width, m.height, m.kind, m.to, m.at, m.touch);
  }
  for (int i = 0; i < zone.named_count; i++) printf("named '%s' %d %d\n", zone.named[i].name, zone.named[i].x, zone.named[i].y);
  for (int i = 0; i < zone.typed_count; i++) {
    const ZoneFileTypedObject& o = zone.typed[i];
    printf("object %d '%s' of type '%s' at %d %d size %d x %d tile %d", o.id, o.name, o.type, o.x, o.y, o.width_px,
           o.height_px, o.tile);
    for (int k = 0; k < o.property_count; k++)
      printf(" %s=%s(%d)", o.properties[k].name, o.properties[k].value, o.properties[k].kind);
    printf("\n");
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: zone_dump MAP.tmx\n");
    return 2;
  }
  // Headless Allegro for the picture check: no display is needed.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    fprintf(stderr, "zone_dump: Allegro did not start: %s\n", allegro_error);
    return 1;
  }
  set_color_depth(32);
  char error[ZONE_FILE_ERROR_SIZE];
  ZonePictures pictures;
  if (!check_zone_file(argv[1], &zone, &pictures, error, sizeof error)) {
    fprintf(stderr, "%s: %s\n", argv[1], error);
    return 1;
  }
  free_zone_pictures(&pictures);
  print_grid();
  print_tiles();
  print_layers();
  print_objects();
  return 0;
}
