#!/usr/bin/env bash
# A map that the Tiled editor re-saves reads to the same zone, in every layer
# encoding: Tiled keeps the encoding of the map it loaded, so each fixture is
# re-saved (headless, tiled --export-map) and both files go through zone_dump.
# Tiled is given the fixture squeezed onto one line, so that the file it
# writes is its own layout (checked: it differs from its input) and not a
# byte copy; the re-saved files must hold the encoding they were meant to.
# usage: test_tiled_resave.sh ZONE_DUMP FIXTURE_FOLDER [--every-map]
# With --every-map, every map of the folder (a game's, CSV as the sample
# game's are) is checked instead of the zone fixtures.
set -euo pipefail
ZONE_DUMP=$1
FIXTURES=$2
EVERY_MAP=${3:-}
command -v tiled >/dev/null || { echo "FAIL: tiled is not installed (scripts/install-deps.sh)"; exit 1; }
WORK=$(mktemp -d /tmp/pellix-tiled-resave-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# Copies beside the originals' pictures and tileset, so that the relative
# paths Tiled writes resolve to the same files.
cp -r "$FIXTURES"/. "$WORK"/
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$WORK/runtime"
failures=0
# fixture | the <data> attributes its re-saved layer must have
while IFS='|' read -r fixture data; do
  resaved="${fixture%.tmx}.resaved.tmx"
  compact="${fixture%.tmx}.compact.tmx"
  tr -d '\n' <"$WORK/$fixture" >"$WORK/$compact"
  (cd "$WORK" && timeout 60 tiled --export-map tmx "$compact" "$resaved" >/dev/null 2>&1) || {
    echo "FAIL: $fixture: tiled --export-map failed"; failures=$((failures + 1)); continue; }
  tag="<data${data:+ $data}>"
  if ! grep -qF "$tag" "$WORK/$resaved"; then
    echo "FAIL: $fixture: Tiled wrote $(grep -o '<data[^>]*>' "$WORK/$resaved" | head -n1), not $tag"
    failures=$((failures + 1))
  fi
  if cmp -s "$WORK/$compact" "$WORK/$resaved"; then
    echo "FAIL: $fixture: Tiled wrote its input back unchanged"; failures=$((failures + 1))
  fi
  lines=$(wc -l <"$WORK/$resaved")
  before=$("$ZONE_DUMP" "$WORK/$fixture") || { echo "FAIL: $fixture refused"; failures=$((failures + 1)); continue; }
  squeezed=$("$ZONE_DUMP" "$WORK/$compact") || { echo "FAIL: $compact refused"; failures=$((failures + 1)); continue; }
  after=$("$ZONE_DUMP" "$WORK/$resaved") || { echo "FAIL: $resaved refused"; failures=$((failures + 1)); continue; }
  if [ "$before" != "$squeezed" ] || [ "$before" != "$after" ]; then
    echo "FAIL: $fixture reads differently after Tiled re-saved it:"
    diff <(echo "$before") <(echo "$after") || true
    failures=$((failures + 1))
  else
    echo "ok: $fixture ($tag; Tiled wrote $lines lines): $(echo "$before" | sed -n 2p)"
  fi
done < <(if [ "$EVERY_MAP" = --every-map ]; then
  for map in "$FIXTURES"/*.tmx; do echo "$(basename "$map")|encoding=\"csv\""; done
else cat <<'CASES'
tiny_csv.tmx|encoding="csv"
tiny_base64.tmx|encoding="base64"
tiny_zlib.tmx|encoding="base64" compression="zlib"
tiny_gzip.tmx|encoding="base64" compression="gzip"
tiny_xml.tmx|
external_tsx.tmx|encoding="csv"
CASES
fi)
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all re-saved maps read to the same zones"
