#!/usr/bin/env bash
# The built-in zone as the build exports it (zone0.tmx, tiles.tsx, tiles.png
# beside the datafiles), held to the real Tiled editor: Tiled's own renderer
# draws zone0.tmx and the picture must match the engine's picture of the same
# zone (tools/zone_picture, which says why they may differ by nothing but
# rounding). Then the check itself is checked: copies of the map with one
# cell changed and with its rows upside down must fail, and the one changed
# cell must be the one reported.
#
# The layered fixture (two tilesets, scenery behind and in front, offsets,
# a group, a translucent layer, a hidden layer, an animated tile at its
# first frame) is held to Tiled the same way, and copies that Tiled draws
# differently must fail.
#
# usage: test_zone_tiled.sh DATA_DIR ZONE_PICTURE (the zone_picture tool) ZONES (tests/data/zones)
set -euo pipefail
DATA=$1
ZONE_PICTURE=$2
ZONES=$3

WORK=$(mktemp -d /tmp/pellix-zone-tiled-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$WORK

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for file in zone0.tmx tiles.tsx tiles.png; do
  [ -s "$DATA/$file" ] || fail "the build wrote no $DATA/$file"
done

# Tiled's picture of a map: the tile layer only (its point objects would be
# drawn as markers), at full size.
rasterize() {
  tmxrasterizer --hide-layer objects "$1" "$2" 2>"$WORK/tmxrasterizer.log" ||
    fail "tmxrasterizer could not render $1: $(cat "$WORK/tmxrasterizer.log")"
  [ -s "$2" ] || fail "tmxrasterizer wrote no picture of $1"
}

# compare MAP: zone_picture's verdict on Tiled's picture of MAP; its report
# goes to $WORK/report.txt, its exit status to COMPARED.
compare() {
  rasterize "$1" "$WORK/tiled.png"
  COMPARED=0
  "$ZONE_PICTURE" "$DATA" "$WORK/tiled.png" >"$WORK/report.txt" 2>&1 || COMPARED=$?
}

# ---- The exported zone matches the engine's picture. ----
compare "$DATA/zone0.tmx"
cat "$WORK/report.txt"
[ "$COMPARED" -eq 0 ] || fail "Tiled's picture of zone0.tmx differs from the engine's (status $COMPARED)"

# ---- Faulty copies of the map (beside the tileset they name) fail. ----
cp "$DATA/tiles.tsx" "$DATA/tiles.png" "$WORK/"

# The CSV rows of the tile layer, top to bottom, each without its comma.
awk '/<data encoding="csv">/ {on = 1; next} /<\/data>/ {on = 0} on {sub(/,$/, ""); print}' \
  "$DATA/zone0.tmx" >"$WORK/rows.txt"
[ "$(wc -l <"$WORK/rows.txt")" -eq 16 ] || fail "zone0.tmx: expected 16 CSV rows"

# write_map NAME: zone0.tmx with its rows replaced by $WORK/rows.new.
write_map() {
  awk -v rows="$WORK/rows.new" '
    /<data encoding="csv">/ {print; n = 0; while ((getline line < rows) > 0) lines[n++] = line
      for (i = 0; i < n; i++) print lines[i] (i < n - 1 ? "," : ""); skip = 1; next}
    /<\/data>/ {skip = 0}
    !skip {print}' "$DATA/zone0.tmx" >"$WORK/$1"
}

# expect_fault NAME WHAT: the copy must fail the comparison.
expect_fault() {
  compare "$WORK/$1"
  [ "$COMPARED" -eq 1 ] || fail "$2: the comparison did not fail (status $COMPARED): $(cat "$WORK/report.txt")"
  echo "$2: $(grep -E 'cells differ' "$WORK/report.txt")"
}

# One cell: column 5, row 13 holds the lower half block (gid 3); a full
# block (gid 2) there must be reported, and only that cell.
awk -F, -v OFS=, 'NR == 14 {if ($6 != 3) exit 1; $6 = 2} {print}' "$WORK/rows.txt" >"$WORK/rows.new" ||
  fail "zone0.tmx: column 5, row 13 is not the lower half block"
write_map one_cell.tmx
expect_fault one_cell.tmx "one cell changed"
grep -q '^cell column 5 row 13 ' "$WORK/report.txt" || fail "the changed cell is not reported: $(cat "$WORK/report.txt")"
grep -q '^1 of 512 cells differ$' "$WORK/report.txt" || fail "cells other than the changed one differ"

# The rows in the wrong order, as a map written bottom row first.
tac "$WORK/rows.txt" >"$WORK/rows.new"
write_map upside_down.tmx
expect_fault upside_down.tmx "rows upside down"

# The engine's column-major bytes written in row order, the easy mistake of
# an exporter (cell (c, r) is byte c * 16 + r, not r * 32 + c).
awk -F, '{for (c = 1; c <= NF; c++) cell[(c - 1) * 16 + NR - 1] = $c; columns = NF}
  END {for (r = 0; r < 16; r++) {line = ""
    for (c = 0; c < columns; c++) line = line (c ? "," : "") cell[r * columns + c]; print line}}' \
  "$WORK/rows.txt" >"$WORK/rows.new"
write_map byte_order.tmx
expect_fault byte_order.tmx "column-major bytes as rows"

# ---- The layered fixture. ----
# compare_map TILED_MAP: Tiled draws TILED_MAP, the engine layered.tmx.
compare_map() {
  rasterize "$1" "$WORK/tiled.png"
  COMPARED=0
  "$ZONE_PICTURE" --map "$ZONES/layered.tmx" "$DATA" "$WORK/tiled.png" >"$WORK/report.txt" 2>&1 || COMPARED=$?
}
compare_map "$ZONES/layered.tmx"
cat "$WORK/report.txt"
[ "$COMPARED" -eq 0 ] || fail "Tiled's picture of layered.tmx differs from the engine's (status $COMPARED)"

mkdir -p "$WORK/layered/tilesets"
cp "$ZONES/layered_a.png" "$WORK/layered/"
cp "$ZONES/tilesets/layered_second.tsx" "$ZONES/tilesets/layered_b.png" "$WORK/layered/tilesets/"
# layered_fault WHAT COMMAND...: a copy of layered.tmx made by the command
# (reading the map on its input) must fail.
layered_fault() {
  local what=$1
  shift
  "$@" <"$ZONES/layered.tmx" >"$WORK/layered/fault.tmx"
  cmp -s "$ZONES/layered.tmx" "$WORK/layered/fault.tmx" && fail "$what: the copy is the same map"
  compare_map "$WORK/layered/fault.tmx"
  [ "$COMPARED" -eq 1 ] || fail "$what: the comparison did not fail (status $COMPARED): $(cat "$WORK/report.txt")"
  echo "$what: $(grep -E 'cells differ' "$WORK/report.txt")"
}
layered_fault "translucent layer drawn opaque" sed 's/ opacity="0.6"//'
layered_fault "hidden layer shown" sed 's/ visible="0"//'
layered_fault "group offset left out" sed 's/ offsetx="8" offsety="40"//'
layered_fault "layer offset one pixel off" sed 's/offsetx="24"/offsetx="25"/'
# The layer in front of the objects moved to just behind the collision layer.
layered_fault "front layer drawn behind" awk '
  /<layer id="4" name="near"/ {near = 1}
  near {held = held $0 "\n"; if (/<\/layer>/) near = 0; next}
  {lines[n++] = $0}
  END {for (i = 0; i < n; i++) {if (lines[i] ~ /<layer id="2" name="tiles"/) printf "%s", held; print lines[i]}}'
layered_fault "animated tile at its second frame" sed 's/<frame tileid="2" duration="200"\/>//'

echo "zone0.tmx and layered.tmx in Tiled match the engine's pictures; the faulty copies fail"
