#!/usr/bin/env python3
"""Reads what the game shows in a screenshot (binary PPM, from `import`).

usage: screen.py FONT_GLYPHS COMMAND SHOT [args]
       screen.py --serve   (the same requests, tab-separated, one a line)
  text SHOT X Y [R G B]   the text drawn in Allegro's 8x8 font at (X, Y)
  hud SHOT                 the debug overlay's top lines, one a line
  live SHOT                exit status 0 when the debug overlay's tick count is
                           readable, in a window of the frame's size or in a
                           bigger (fullscreen) window with the frame centred
  console SHOT             the console's 60 lines, top to bottom
  colour SHOT [X0 Y0 X1 Y1]   mean R G B of the picture (or of the box, ends excluded)
  count SHOT R G B         pixels of exactly that colour (+-8 a channel)
  dark SHOT                pixels with a channel below 25, below the overlay's top
                           lines and above its bottom lines (rows 60 to 430)
  shift BEFORE AFTER       horizontal scroll (pixels) that best maps BEFORE onto AFTER
  differ A B [X0 Y0 X1 Y1]   fraction of pixels that differ by more than 24
Text is read by matching each 8x8 cell against the font's glyphs: a pixel is
ink when it is within 60 of the text colour (default white) in every channel.
"""
import sys

HUD_ROWS = [0, 10, 18, 26, 34, 42, 52]


def load_glyphs(path):
    glyphs = {}
    for line in open(path):
        parts = line.split()
        glyphs[tuple(int(b, 16) for b in parts[1:])] = chr(int(parts[0]))
    return glyphs


def load_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6", "not a binary PPM"
    w, h, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    assert maxval == 255
    return w, h, data[pos + 1:]


def pixel(img, x, y):
    w, h, px = img
    i = (y * w + x) * 3
    return px[i], px[i + 1], px[i + 2]


def read_text(img, glyphs, x0, y0, colour=(255, 255, 255), max_chars=80):
    w, h, _ = img
    out = []
    for c in range(max_chars):
        x = x0 + 8 * c
        if x + 8 > w or y0 + 8 > h:
            break
        rows = []
        for y in range(8):
            bits = 0
            for dx in range(8):
                p = pixel(img, x + dx, y0 + y)
                if all(abs(p[k] - colour[k]) <= 60 for k in range(3)):
                    bits |= 1 << (7 - dx)
            rows.append(bits)
        out.append(glyphs.get(tuple(rows), "\0"))
    text = "".join(out)
    return text.split("\0")[0].rstrip()


def box_of(img, args):
    w, h, _ = img
    return tuple(int(v) for v in args[:4]) if len(args) >= 4 else (0, 0, w, h)


def mean_colour(img, box):
    x0, y0, x1, y1 = box
    totals, n = [0, 0, 0], 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            p = pixel(img, x, y)
            for k in range(3):
                totals[k] += p[k]
            n += 1
    return [t / max(1, n) for t in totals]


def count_colour(img, rgb):
    w, h, px = img
    count = 0
    for i in range(0, len(px), 3):
        if abs(px[i] - rgb[0]) <= 8 and abs(px[i + 1] - rgb[1]) <= 8 and abs(px[i + 2] - rgb[2]) <= 8:
            count += 1
    return count


def count_dark(img):
    w, h, px = img
    count = 0
    for y in range(60, min(h, 431)):
        row = (y * w) * 3
        for i in range(row, row + w * 3, 3):
            if px[i] < 25 or px[i + 1] < 25 or px[i + 2] < 25:
                count += 1
    return count


def best_shift(a, b, max_shift=320):
    """dx such that b(x) ~ a(x + dx), over sampled rows away from the overlay."""
    w, h, _ = a
    rows = range(120, h - 60, 17)
    best, best_err = 0, None
    for dx in range(-max_shift, max_shift + 1):
        err = 0
        for y in rows:
            for x in range(max(0, -dx), min(w, w - dx), 4):
                pa, pb = pixel(a, x + dx, y), pixel(b, x, y)
                err += abs(pa[0] - pb[0]) + abs(pa[1] - pb[1]) + abs(pa[2] - pb[2])
        samples = len(rows) * len(range(max(0, -dx), min(w, w - dx), 4))
        err /= max(1, samples)
        if best_err is None or err < best_err:
            best, best_err = dx, err
    return best


def differ(a, b, box):
    x0, y0, x1, y1 = box
    changed = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            pa, pb = pixel(a, x, y), pixel(b, x, y)
            if max(abs(pa[k] - pb[k]) for k in range(3)) > 24:
                changed += 1
    return changed / max(1, (x1 - x0) * (y1 - y0))


def run(glyphs, command, args):
    img = load_ppm(args[0])
    if command == "text":
        colour = tuple(int(v) for v in args[3:6]) if len(args) >= 6 else (255, 255, 255)
        print(read_text(img, glyphs, int(args[1]), int(args[2]), colour))
    elif command == "hud":
        for y in HUD_ROWS:
            print(read_text(img, glyphs, 0, y))
    elif command == "live":
        w, h, _ = img
        origins = {(0, 0), (max(0, (w - 640) // 2), max(0, (h - 480) // 2))}
        sys.exit(0 if any(read_text(img, glyphs, x, y + 10).startswith("Tics: ") for x, y in origins) else 1)
    elif command == "console":
        for k in range(60):
            print(read_text(img, glyphs, 0, k * 8))
    elif command == "colour":
        print(" ".join("%.1f" % v for v in mean_colour(img, box_of(img, args[1:]))))
    elif command == "count":
        print(count_colour(img, tuple(int(v) for v in args[1:4])))
    elif command == "dark":
        print(count_dark(img))
    elif command == "shift":
        print(best_shift(img, load_ppm(args[1])))
    elif command == "differ":
        print("%.4f" % differ(img, load_ppm(args[1]), box_of(img, args[2:])))
    else:
        sys.exit("unknown command " + command)


def serve():
    """Answers requests from standard input, one a line: the arguments
    separated by tabs. Each answer is the output, then a line of ASCII RS
    followed by the exit status. One process serves a whole test, so that a
    poll does not pay for starting Python each time."""
    import contextlib
    import io
    import traceback
    glyph_cache = {}
    for request in sys.stdin:
        argv = request.rstrip("\n").split("\t")
        out = io.StringIO()
        status = 0
        try:
            if argv[0] not in glyph_cache:
                glyph_cache[argv[0]] = load_glyphs(argv[0])
            with contextlib.redirect_stdout(out):
                run(glyph_cache[argv[0]], argv[1], argv[2:])
        except SystemExit as e:
            status = e.code if isinstance(e.code, int) else 1
        except Exception:
            traceback.print_exc()
            status = 1
        sys.stdout.write(out.getvalue())
        sys.stdout.write("\x1e%d\n" % status)
        sys.stdout.flush()


def main():
    if sys.argv[1:] == ["--serve"]:
        serve()
    else:
        run(load_glyphs(sys.argv[1]), sys.argv[2], sys.argv[3:])


if __name__ == "__main__":
    main()
