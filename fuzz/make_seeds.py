#!/usr/bin/env python3
"""Writes the seed inputs of the libFuzzer targets: OUT_DIR/<target>/*.

Each target starts from inputs that already reach its deeper checks:
the zone fixtures of tests/data/zones (whole files, and their layer data in
the frame of each encoding), the test game's world file and map entries,
small valid recordings (no ticks, every kind
of tick record, a digest checkpoint), log text with format directives,
object and tile records laid out the way the targets read them, and the
fixture object-type scripts of tests/data/scripted, the music fixtures
tools/make_music wrote (MUSIC_DIR: Ogg files and a module of each kind),
and settings files with the changes the write-back makes.

usage: fuzz/make_seeds.py OUT_DIR [MUSIC_DIR]
"""
import pathlib
import re
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
ZONES = ROOT / "tests" / "data" / "zones"
SCRIPTS = ROOT / "tests" / "data" / "scripted" / "objects"

# The engine version a recording names (CMakeLists.txt's project version).
VERSION = re.search(r"project\(PellixEngine VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


def zone_file_seeds():
    """First byte: 0 the whole file, 1..4 layer data as csv, base64, zlib, gzip."""
    frames = {"csv": 1, "base64": 2, "zlib": 3, "gzip": 4}
    seeds = {}
    for path in sorted(ZONES.glob("*.tmx")) + sorted(ZONES.glob("tilesets/*.tsx")):
        text = path.read_bytes()
        seeds["file_" + path.stem] = b"\x00" + text
        data = re.search(rb"<data([^>]*)>(.*?)</data>", text, re.S)
        if not data or b"encoding" not in data.group(1):
            continue
        attributes = data.group(1).decode()
        kind = "zlib" if "zlib" in attributes else "gzip" if "gzip" in attributes else \
            "csv" if "csv" in attributes else "base64"
        seeds["layer_" + kind] = bytes([frames[kind]]) + data.group(2)
    return seeds


def world_file_seeds():
    """First byte: even, the whole file; odd, one more map entry of a world."""
    seeds = {}
    for path in sorted((ROOT / "tests" / "data" / "games").glob("*/*.world")):
        seeds["file_" + path.stem] = b"\x00" + path.read_bytes()
    seeds["entry"] = b'\x01{"fileName":"b.tmx","height":640,"width":1280,"x":1280,"y":0}'
    seeds["entry_below"] = b'\x01{"fileName":"sub/c.tmx","x":0,"y":640}'
    return seeds


def listed_file(path, digest):
    return struct.pack("<H", len(path)) + path + struct.pack("<Q", digest)


def game_section(zone, save, files):
    """Format 2's section: the zone setting, the starting save, the files read."""
    section = struct.pack("<H", len(zone)) + zone + struct.pack("<I", len(save)) + save
    return section + struct.pack("<H", len(files)) + b"".join(listed_file(p, d) for p, d in files)


def recording(ticks, checkpoint_every=60, game=None, game_version=3):
    """A valid recording of tick records (bytes each), with made-up digests;
    with a game section, in format 3 (or game_version)."""
    version = game_version if game is not None else 1
    body = bytearray(b"PELLIXRC" + struct.pack("<H", version) + VERSION.encode().ljust(16, b"\0"))
    body += struct.pack("<IBB", 4242, 1, 0)
    if game is not None:
        body += game
    body += struct.pack("<Q", 0x1234567890ABCDEF)
    for n, record in enumerate(ticks, 1):
        body += record
        if n % checkpoint_every == 0:
            body += struct.pack("<Q", n * 0x9E3779B97F4A7C15 & (2**64 - 1))
    body += b"TEND" + struct.pack("<IQ", len(ticks), 0xFEDCBA0987654321)
    body += struct.pack("<I", zlib.crc32(bytes(body)))
    return bytes(body)


def recording_seeds():
    """First byte: bit 0 asks the target to reseal the CRC; these are valid already."""
    every_kind = [
        bytes([0x01, 2, 77, 82]),          # two keys flip
        bytes([0x02]) + struct.pack("<H", (59 << 8) | 27),  # a buffered key
        bytes([0x04]) + struct.pack("<H", 0x0201),          # shift flags
        bytes([0x08, 1]), bytes([0x08, 0]),                 # switched out and in
        bytes([0x10]),                                      # runtics + 1
        bytes([0x20]) + struct.pack("<i", -5),              # runtics set
        bytes([0x00]),
    ]
    walk = [bytes([0x11, 1, 83])] + [bytes([0x10])] * 70 + [bytes([0x11, 1, 83])]
    return {
        "no_ticks": b"\x00" + recording([]),
        "every_record": b"\x00" + recording(every_kind),
        "walk_past_a_digest": b"\x00" + recording(walk),
        "walk_resealed": b"\x01" + recording(walk),
        # A game continued from a save, its files, and a map read in play.
        "game_first_format": b"\x00" + recording(
            [bytes([0x11, 1, 83]), bytes([0x50, 1]) + listed_file(b"g/b.tmx", 3)] + [bytes([0x10])] * 60,
            game=game_section(b"g/w.world", b"PELLIXSV", [(b"g/w.world", 1), (b"g/a.tmx", 2)]), game_version=2),
        "game": b"\x00" + recording(
            [bytes([0x11, 1, 83]), bytes([0x50, 1]) + listed_file(b"g/b.tmx", 3)] + [bytes([0x10])] * 60,
            game=game_section(b"g/w.world", b"PELLIXSV", [(b"g/w.world", 1), (b"g/a.tmx", 2)])),
    }


def log_seeds():
    return {
        "line": b"Loading Zone. Please Wait...",
        "directives": b"%s %d %n %99999d %%\\n",
        "breaks": b"a\nb\r\n\n\nc" * 20,
        "long": b"x" * 600,
    }


def tile(solid, top, bottom, left, right, slope, draw_mode):
    return bytes([solid, top, bottom, left, right, slope, draw_mode])


# The demonstration tiles: empty, block, lower half, the four slopes.
TILES = [tile(0, 0, 127, 0, 127, 0, 0), tile(1, 0, 127, 0, 127, 0, 1), tile(1, 64, 127, 0, 127, 0, 2),
         tile(1, 0, 127, 0, 127, 1, 2), tile(1, 0, 127, 0, 127, 2, 2), tile(1, 0, 127, 0, 127, 3, 2),
         tile(1, 0, 127, 0, 127, 4, 2)]


def px(n):
    """n pixels in 16.16, as the big-endian word the targets read."""
    return struct.pack(">i", n * 65536)


def tile_query_seeds():
    tiles = bytes([len(TILES)]) + b"".join(TILES)
    cells = [(5 * 16 + 6, 1), (6 * 16 + 6, 3), (7 * 16 + 6, 4), (6 * 16 + 7, 2)]  # column-major, 16 rows
    sparse = bytes([len(cells)]) + b"".join(struct.pack(">H", c) + bytes([i]) for c, i in cells)
    seeds = {}
    for mode in range(8):
        box = px(700) + px(900) + px(700) + px(900) + bytes([mode])
        spawn = px(800) + px(830) + px(30) + px(60) + px(2)
        seeds["mode%d" % mode] = tiles + sparse + box + spawn
    return seeds


# GameObject as the compiler lays it out (x86-64): field offsets and formats.
OBJECT_FIELDS = [
    (0, "<H", "sprite"), (2, "<B", "render_kind"), (4, "<i", "x"), (8, "<i", "y"), (12, "<i", "vx"),
    (16, "<i", "vy"), (20, "<i", "type"), (24, "<i", "accel"), (28, "<i", "decel"), (32, "<i", "max_speed"),
    (36, "<i", "jump_speed"), (40, "<i", "ax"), (44, "<i", "gravity"), (48, "<i", "height"), (52, "<i", "width"),
    (56, "<i", "box_offset_y"), (60, "<i", "angle"), (64, "<B", "active"), (66, "<B", "on_ground"),
    (72, "<i", "lifetime"), (76, "<B", "facing"), (78, "<B", "move_kind"), (84, "<B", "activation"),
]
OBJECT_SIZE = 88


def game_object(**values):
    record = bytearray(OBJECT_SIZE)
    for offset, form, name in OBJECT_FIELDS:
        if name in values:
            struct.pack_into(form, record, offset, values[name])
    return bytes(record)


def objects_seeds():
    tiles = bytes([len(TILES)]) + b"".join(TILES)
    no_cells = bytes([0])  # the built-in map as it is
    walker = game_object(sprite=3, render_kind=1, x=200 << 16, y=760 << 16, type=0, accel=0x4000, decel=0x4000,
                         max_speed=0xA0000, jump_speed=-0xE8000, gravity=0x8000, height=0x3C0000, width=0x1E0000,
                         box_offset_y=0x20000, active=2, facing=1, move_kind=0, activation=0)
    spark = game_object(sprite=2, render_kind=2, x=260 << 16, y=700 << 16, vx=0x30000, vy=-0x40000, type=1,
                        gravity=0x8000, height=0x40000, width=0x40000, active=2, lifetime=90, move_kind=2)
    blob = game_object(sprite=4, render_kind=4, x=800 << 16, y=1000 << 16, type=4, height=0x1000000,
                       width=0x1000000, active=2, move_kind=4, activation=1)
    objects = bytes([2]) + struct.pack(">H", 0) + walker + struct.pack(">H", 1) + spark + struct.pack(">H", 7) + blob
    world = px(-1) + struct.pack(">i", 100) + px(0) + px(520) + px(0)
    seeds = {}
    for name, controls in {"standing": [0] * 7, "walking_and_jumping": [1, 0, 0, 1, 1, 0, 0]}.items():
        ticks = bytes([3]) + bytes(controls) * 4
        seeds[name] = tiles + no_cells + objects + world + ticks
    return seeds


def save_file_seeds():
    """The save target's two frames: odd first byte, the body after a valid
    header (the target adds the checksum; bit 1: the first format version);
    even, raw bytes from the magic on."""
    return {
        "framed_empty": b"\x01",
        "framed_fields": b"\x01" + bytes(range(32)),
        "raw_magic": b"\x00PELLIXSV\x02\x00",
        "framed_first_format": b"\x03" + bytes(range(32)),
    }


def script_seeds():
    """The fixture object types, each as the fuzzed type's whole script."""
    return {path.stem: path.read_bytes() for path in sorted(SCRIPTS.glob("*.lua"))}


def music_seeds(music_dir):
    """First byte: 0 loop tags (8 bytes of length, then one comment a line),
    1 Ogg, 2 Ogg with its pages resealed, 3..6 .mod, .s3m, .xm, .it."""
    length = struct.pack(">Q", 2 * 44100)
    seeds = {
        "tags_loop": b"\x00" + length + b"TITLE=x\nLOOPSTART=100\nLOOPLENGTH=2000",
        "tags_start_only": b"\x00" + length + b"loopstart=44099",
        "tags_bad": b"\x00" + length + b"LOOPSTART=12x\nLOOPLENGTH=999999999999999999",
    }
    if music_dir:
        for path in sorted(pathlib.Path(music_dir).glob("*.ogg")):
            seeds["ogg_" + path.stem] = b"\x01" + path.read_bytes()
            seeds["ogg_resealed_" + path.stem] = b"\x02" + path.read_bytes()
        for frame, ending in enumerate(["mod", "s3m", "xm", "it"], 3):
            for path in sorted(pathlib.Path(music_dir).glob("*." + ending)):
                seeds["module_" + path.name] = bytes([frame]) + path.read_bytes()
    return seeds


def settings_seeds():
    """Seven bytes of changes (frame cap and vsync, the two volumes, the
    screen mode, an action, its new key and its new pad button), then the
    settings file."""
    shipped = (ROOT / "pellixwin.ini").read_bytes()
    controls = (b"[controls]\nleft = A\nright = d\njump = UP\nup = SPACE\nfire = NONE\ngrey = F5\n"
                b"jump_button = 3\nfire_button = NONE\n")
    odd = (b"# a comment = with an equals\r\n[Graphics]\r\nLimitFPS=no\r\n[sound]\nmusic_volume = loud\n"
           b"[graphics]\nvsync = yes\n  [ controls ]  \nJump = x\nunknown key = kept\n[sound")
    return {
        "shipped_no_change": bytes([1, 100, 100, 0, 4, 57, 0]) + shipped,
        "shipped_changed": bytes([2, 30, 70, 1, 0, 30, 5]) + shipped,
        "controls": bytes([3, 100, 0, 2, 5, 44, 7]) + shipped + controls,
        "odd_lines": bytes([0, 55, 45, 0, 12, 32, 1]) + odd,
        "empty": bytes([1, 100, 100, 1, 0, 0, 0]),
    }


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[-1])
    out = pathlib.Path(sys.argv[1])
    music_dir = sys.argv[2] if len(sys.argv) == 3 else None
    targets = {
        "fuzz_zone_file": zone_file_seeds(),
        "fuzz_world_file": world_file_seeds(),
        "fuzz_recording": recording_seeds(),
        "fuzz_log": log_seeds(),
        "fuzz_tile_query": tile_query_seeds(),
        "fuzz_objects": objects_seeds(),
        "fuzz_script": script_seeds(),
        "fuzz_save_file": save_file_seeds(),
        "fuzz_music": music_seeds(music_dir),
        "fuzz_settings": settings_seeds(),
    }
    for target, seeds in targets.items():
        folder = out / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
