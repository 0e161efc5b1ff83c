#!/usr/bin/env bash
# zone_dump refuses what the game refuses, with the game's own message and
# exit status 1: a spawn outside the map or inside a wall, a tileset picture
# whose real size differs from its tileset's word, a picture that is not a
# PNG, a FIFO (within a time limit); the fixture itself is read (status 0),
# and a game's maps print their markers.
# usage: test_zone_dump.sh ZONE_DUMP FIXTURE_FOLDER
set -euo pipefail
ZONE_DUMP=$1
FIXTURES=$2
WORK=$(mktemp -d /tmp/pellix-zone-dump-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cp -r "$FIXTURES"/. "$WORK"/
mkfifo "$WORK/fifo.tmx"
printf 'not a picture' >"$WORK/text.png"
# A variant of tiny_csv.tmx with one sed edit, named $1.
variant() { sed "$2" "$WORK/tiny_csv.tmx" >"$WORK/$1"; }
variant outside.tmx 's/x="200.5" y="300.25"/x="200.5" y="-3"/'
variant in_floor.tmx 's/x="200.5" y="300.25"/x="200.5" y="460"/'
variant wide_picture.tmx 's/width="512" height="128"/width="640" height="128"/; s/tilecount="4" columns="4"/tilecount="5" columns="5"/'
variant not_png.tmx 's/tiny_strip.png/text.png/'
failures=0
# map | the message zone_dump must print
while IFS='|' read -r map message; do
  status=0
  output=$(timeout 20 "$ZONE_DUMP" "$WORK/$map" 2>&1) || status=$?
  if [ "$status" -ne 1 ] || [[ "$output" != *"$message"* ]]; then
    echo "FAIL: $map: status $status, output: $output"
    failures=$((failures + 1))
  else
    echo "ok: $map: $output"
  fi
done <<'CASES'
outside.tmx|the player object lies outside the map
in_floor.tmx|the player object at 200, 460 lies inside the solid tile at column 1, row 3
wide_picture.tmx|tiny_strip.png' is 512 x 128, not the 640 x 128 its tileset says
not_png.tmx|text.png' is not a PNG file
fifo.tmx|fifo.tmx' is a FIFO, not a regular file
CASES
"$ZONE_DUMP" "$WORK/tiny_csv.tmx" >/dev/null || { echo "FAIL: tiny_csv.tmx refused"; failures=$((failures + 1)); }
# The markers of a game's map as the game reads them (boxes in 16.16): the
# fixture game's east.tmx (a checkpoint, a gem placed from the coin template,
# a door) and cellar.tmx (a door back, a coin, the finish).
GAME=$FIXTURES/../games/trio
expect_markers() {
  local map=$1 expected=$2 output
  output=$("$ZONE_DUMP" "$GAME/$map" | grep '^marker ' | sed "s|$GAME/||")
  if [ "$output" != "$expected" ]; then
    echo "FAIL: the markers of $map:"
    diff <(echo "$expected") <(echo "$output") || true
    failures=$((failures + 1))
  else
    echo "ok: the markers of $map"
  fi
}
expect_markers east.tmx "marker 2 'camp': box 19660800 25165824 4194304 8388608 kind '' to '' at '' touch 0
marker 3 'coin': box 32768000 30801920 2097152 2097152 kind 'gem' to '' at '' touch 0
marker 1 'down': box 58982400 25165824 16515072 8388608 kind '' to 'cellar.tmx' at 'arrival' touch 0"
expect_markers cellar.tmx "marker 1 'up': box 13107200 25165824 4194304 8388608 kind '' to 'east.tmx' at 'down' touch 0
marker 3 'coin': box 39321600 30801920 2097152 2097152 kind 'coin' to '' at '' touch 0
marker 4 'goal': box 65536000 25165824 4194304 8388608 kind '' to '' at '' touch 0"
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "zone_dump refuses what the game refuses"
