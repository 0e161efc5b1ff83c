#!/usr/bin/env python3
"""Checks log.txt against the engine's exact log text.

usage: check_transcript.py boot|zone|shutdown LOG [key=value ...]
  keys: driver (the configured driver word), requested (WxHxD as logged),
        device (the regex of the driver name), mode (WxHxD of the screen),
        fps (capped|uncapped), update (0|1|2), palette (0|1)
Variable parts (log time, tagline, sound result, load time, tick counts) are
matched by pattern; everything else must be equal character for character.
"""
import re
import sys

W = 40


def step(text):
    """A step text padded with spaces to 40 columns on its last line."""
    last = text.rsplit("\n", 1)[-1]
    return text + " " * max(0, W - len(last))


def opening(name):
    return step("  Opening %s..." % name) + "Success!\n"


def boot(o):
    fps = "  FPS will be capped at 60hz.\n" if o["fps"] == "capped" else "  FPS will be uncapped.\n"
    buffers = {
        "0": re.escape(step("Creating memory buffer bitmap...") + "Success!\n"),
        "1": re.escape(step("Creating two video pages...") + "Success!\n") + r"  Virtual screen 640x960: [^\n]*\n",
        "2": re.escape(step("Creating three video pages...") + "Success!\n") + r"  Virtual screen 640x1440: [^\n]*\n",
    }[o["update"]]
    palette = step("Performing palette calculations...") + "Done!\n" if o["palette"] == "1" else ""
    parts = [
        re.escape("PellixEngine 0.0.4.16 by Tessamir\n\nLog time: "), r"\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n",
        re.escape("\n\nThis game is proudly\npowered by Allegro 4.2.2!\n\n"), r"(?s:.*?)",
        re.escape(step("\n\n___________________\n\nAttempting to boot PellixEngine:\n\nInitializing Allegro system...")
                  + "Success!\n" + step("Grabbing config from pellix.ini...") + "Done!\n"
                  + step("Opening video device...\n  Requested driver setting: %s (%s)\n  Attempting to find a mode..."
                         % (o["driver"], o["requested"])) + "Success!\n    Using device: "),
        o["device"], re.escape(" (%s)\n" % o["mode"]),
        re.escape(step("Switching to background task mode...") + "Success!\n"
                  + step("Opening keyboard device...") + "Success!\n"
                  + step("Installing timer...") + "Success!\n" + fps),
        buffers,
        re.escape(step("Creating miscellaneous bitmaps...") + "Success!\n" + "Loading core information...\n"
                  + opening("core.dat") + palette + step("Opening sound device...")),
        "(?:" + re.escape("Success!\n") + "|" + re.escape("FAILURE!\n  Non-fatal error. Continuing anyway...") + ")",
        re.escape("Loading user interface media...\n" + opening("ui.dat") + "\nGame successfully booted!"),
    ]
    return "".join(parts)


def zone(o):
    return boot(o) + "".join([
        re.escape(step("\n\n___________________\n\nLoading Zone. Please Wait...") + "\nOpening datafiles...\n"
                  + opening("world0.dat") + opening("actors.dat") + opening("audio.dat")
                  + step("\nPreparing music...") + "\nDefining tiles..."
                  + "\nOptimizing Tiles. This may take a while..." + step("\nInitializing gameplay...")
                  + "Done!\n\nZone loaded in "), r"\d+", re.escape("ms.\n\nEntering main game loop."),
    ])


def shutdown(o):
    return "".join([
        re.escape("\n\n___________________\n\nGame loop ended after "), r"\d+", re.escape(" tics and "), r"\d+",
        re.escape(step(" runtics.\nUnloading Zone...") + "Done!"
                  + step("\n\n___________________\n\nAttempting to shutdown PellixEngine:\n\nDestroying bitmaps...")
                  + "Done!" + step("\nDeinitializing Allegro...") + "Done!\n\nClosing normally...\n"),
    ])


def main():
    what, path = sys.argv[1], sys.argv[2]
    o = {"driver": "autowin", "requested": "640x480x32", "device": "X11 window", "mode": "640x480x32",
         "fps": "capped", "update": "0", "palette": "0"}
    for arg in sys.argv[3:]:
        key, value = arg.split("=", 1)
        o[key] = value
    text = open(path, encoding="latin-1").read()
    # Focus changes may log at any time; they are not part of the transcript.
    text = re.sub(r"\nSwitched (?:into|out of) program\.\.\.", "", text)
    if what == "shutdown":
        ok = re.search(shutdown(o) + r"\Z", text) is not None
    else:
        pattern = boot(o) if what == "boot" else zone(o)
        ok = re.match(pattern, text) is not None
    if not ok:
        print("log.txt does not match the %s transcript; the log reads:\n%s" % (what, text), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
