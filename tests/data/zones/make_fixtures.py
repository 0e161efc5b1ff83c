#!/usr/bin/env python3
"""Writes the small zone-file fixtures of this folder.

The tiny 5 x 4 map in every layer encoding Tiled writes (the same grid each
time), the same map with an external tileset, and the picture strips they
name (grey ramps; the reader checks only their declared size, Tiled needs
them to exist to count the tiles). Run it again after changing the map.
"""
import base64
import gzip
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent

# Row-major gids, tileset firstgid 1: gid 1 is local id 0 (always empty).
# The solid tiles lie in the bottom row, clear of every object's box (a map
# with a spawn inside a solid tile is refused).
GIDS = [
    0, 3, 0, 1, 0,
    1, 0, 0, 1, 0,
    0, 1, 3, 0, 1,
    2, 2, 2, 4, 2,
]

TILE_PROPERTIES = """\
  <tile id="0">
   <properties>
    <property name="solid" type="bool" value="true"/>
   </properties>
  </tile>
  <tile id="2">
   <properties>
    <property name="coll_top" type="int" value="64"/>
    <property name="colour" value="red"/>
    <property name="draw_mode" type="int" value="1"/>
    <property name="slope" type="int" value="2"/>
    <property name="solid" type="int" value="0"/>
   </properties>
  </tile>
"""

EMBEDDED_TILESET = """\
 <tileset firstgid="1" name="strip" tilewidth="128" tileheight="128" tilecount="4" columns="4">
  <image source="tiny_strip.png" width="512" height="128"/>
""" + TILE_PROPERTIES + """\
 </tileset>
"""

EXTERNAL_TILESET = """\
 <tileset firstgid="1" source="tilesets/strip.tsx"/>
"""

TSX = """\
<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="strip" tilewidth="128" tileheight="128" tilecount="6" columns="6">
 <image source="strip.png" width="768" height="128"/>
""" + TILE_PROPERTIES + """\
</tileset>
"""


def layer_data(encoding):
    raw = b"".join(struct.pack("<I", gid) for gid in GIDS)
    if encoding == "csv":
        rows = [",".join(str(g) for g in GIDS[r * 5:(r + 1) * 5]) for r in range(4)]
        return '<data encoding="csv">\n' + ",\n".join(rows) + "\n</data>"
    if encoding == "xml":
        return "<data>\n" + "".join(f'   <tile gid="{g}"/>\n' if g else "   <tile/>\n" for g in GIDS) + "  </data>"
    compression = ""
    if encoding == "zlib":
        raw = zlib.compress(raw)
        compression = ' compression="zlib"'
    elif encoding == "gzip":
        raw = gzip.compress(raw, mtime=0)
        compression = ' compression="gzip"'
    text = base64.b64encode(raw).decode()
    return f'<data encoding="base64"{compression}>\n   {text}\n  </data>'


def tmx(tileset, encoding):
    return f"""\
<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" width="5" height="4" tilewidth="128" tileheight="128" infinite="0" nextlayerid="3" nextobjectid="7">
 <properties>
  <property name="colour" value="blue"/>
  <property name="water_level" type="float" value="300.5"/>
 </properties>
{tileset} <layer id="1" name="ground" width="5" height="4">
  {layer_data(encoding)}
 </layer>
 <objectgroup id="2" name="objects">
  <object id="1" name="player" x="200.5" y="300.25">
   <point/>
  </object>
  <object id="2" name="blob" x="256" y="128" width="64" height="32"/>
  <object id="3" name="b2" type="blob" x="100" y="100" width="20" height="10">
   <ellipse/>
  </object>
  <object id="4" name="blob" gid="2" x="384" y="256" width="128" height="128"/>
  <object id="5" name="sign" x="10" y="10">
   <point/>
  </object>
 </objectgroup>
</map>
"""


def png_file(path, width, height, colour_type, rows):
    """A PNG of 8-bit channels (colour type 0 grey, 6 RGBA) from its
    filtered rows."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                     + chunk(b"IEND", b""))


def png(path, width, height):
    rows = b"".join(b"\0" + bytes((x * 2) & 255 for x in range(width)) for _ in range(height))
    png_file(path, width, height, 0, rows)


def rgba_png(path, width, height, pixel):
    """An RGBA PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    png_file(path, width, height, 6, rows)


def tile_pattern(first_tile):
    """Each tile its own colour in 16-pixel steps, with see-through diagonal
    bands (alpha 0); small files that still show a shift of one pixel."""
    def pixel(x, y):
        tile, u = first_tile + x // 128, x % 128
        if (u + y + tile * 16) % 48 < 10:
            return (0, 0, 0, 0)
        return ((tile * 50 + 20) & 255, (u // 16) * 32, (y // 16) * 32, 255)
    return pixel


# The layered map: two tilesets (the second external), scenery behind and in
# front of the collision layer with offsets (one through a group), a
# translucent layer, a hidden one, and an animated tile at its first frame.
# Tiled's tmxrasterizer draws it for the comparison with the engine.
LAYERED_TSX = """\
<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="second" tilewidth="128" tileheight="128" tilecount="3" columns="3">
 <image source="layered_b.png" width="384" height="128"/>
</tileset>
"""


def layered_csv(rows):
    return ",\n".join(",".join(str(g) for g in row) for row in rows)


def layered_layer(layer_id, name, rows, attributes=""):
    return (f' <layer id="{layer_id}" name="{name}" width="6" height="4"{attributes}>\n'
            f'  <data encoding="csv">\n{layered_csv(rows)}\n</data>\n </layer>\n')


LAYERED_TMX = ("""\
<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" width="6" height="4" tilewidth="128" tileheight="128" infinite="0" nextlayerid="9" nextobjectid="2">
 <tileset firstgid="1" name="first" tilewidth="128" tileheight="128" tilecount="4" columns="4">
  <image source="layered_a.png" width="512" height="128"/>
  <tile id="2">
   <animation>
    <frame tileid="2" duration="200"/>
    <frame tileid="3" duration="200"/>
   </animation>
  </tile>
 </tileset>
 <tileset firstgid="5" source="tilesets/layered_second.tsx"/>
""" + layered_layer(1, "far", [[5, 6, 7, 5, 6, 7], [0, 0, 0, 0, 0, 0], [6, 0, 0, 0, 0, 5], [0, 0, 0, 0, 0, 0]],
                    ' offsetx="24" offsety="-16"')
    + layered_layer(2, "tiles", [[0, 0, 0, 0, 0, 0], [0, 3, 0, 0, 4, 0], [2, 2, 0, 2, 2, 2], [2, 2, 2, 2, 2, 2]])
    + """\
 <objectgroup id="3" name="objects">
  <object id="1" name="player" x="300" y="150">
   <point/>
  </object>
 </objectgroup>
""" + layered_layer(4, "near", [[0, 0, 7, 0, 0, 0], [0, 6, 2, 6, 0, 0], [0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0]],
                    ' opacity="0.6"')
    + layered_layer(5, "hidden", [[2, 2, 2, 2, 2, 2], [2, 2, 2, 2, 2, 2], [0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0]],
                    ' visible="0"')
    + ' <group id="6" name="moved" offsetx="8" offsety="40">\n'
    + layered_layer(7, "inside", [[0, 0, 0, 0, 0, 7], [0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0]],
                    ' offsetx="-4"')
    + " </group>\n</map>\n")


def main():
    for encoding in ("csv", "base64", "zlib", "gzip", "xml"):
        (HERE / f"tiny_{encoding}.tmx").write_text(tmx(EMBEDDED_TILESET, encoding))
    (HERE / "external_tsx.tmx").write_text(tmx(EXTERNAL_TILESET, "csv"))
    (HERE / "tilesets" / "strip.tsx").write_text(TSX)
    png(HERE / "tiny_strip.png", 512, 128)
    png(HERE / "tilesets" / "strip.png", 768, 128)
    (HERE / "layered.tmx").write_text(LAYERED_TMX)
    (HERE / "tilesets" / "layered_second.tsx").write_text(LAYERED_TSX)
    rgba_png(HERE / "layered_a.png", 512, 128, tile_pattern(0))
    rgba_png(HERE / "tilesets" / "layered_b.png", 384, 128, tile_pattern(4))


if __name__ == "__main__":
    main()
