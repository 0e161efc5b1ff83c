#!/usr/bin/env python3
"""Checks that every source folder includes only its own and lower layers.

The engine's folders form a stack: the log and the core at the bottom, the
whole-program sequence (game) at the top. An include that reaches up the
stack (or any include cycle between folders) fails this test.
"""
import pathlib
import re
import sys

LAYERS = ["log", "core", "music", "display", "world", "objects", "progress", "scripting", "input", "render", "game"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)


def violations(src):
    rank = {name: i for i, name in enumerate(LAYERS)}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in rank:
            yield f"{path}: folder {folder!r} is not in the layer list"
            continue
        for target in INCLUDE.findall(path.read_text()):
            if target in rank and rank[target] > rank[folder]:
                yield f"{path}: {folder} includes the higher layer {target}"


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    found = list(violations(src))
    for line in found:
        print(line)
    print(f"{len(found)} layer violations in {src}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
