#!/usr/bin/env bash
# The generated media are made from source reproducibly: make_media (the
# datafiles and the icon) and make_game_media (the sample game's pictures
# and sounds) each run twice into fresh folders write the same bytes, and
# the same bytes as the build's own copies.
# usage: test_media_reproducible.sh TOOLS_FOLDER DATA_FOLDER
set -euo pipefail
TOOLS=$1
DATA=$2
WORK=$(mktemp -d /tmp/pellix-media-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
failures=0
for run in 1 2; do
  "$TOOLS/make_media" "$WORK/data$run" /usr/bin/dat >/dev/null
  "$TOOLS/make_game_media" "$WORK/game$run" >/dev/null
done
# made | its other run | the build's copy
compare() {
  local made=$1 again=$2 built=$3
  if ! cmp -s "$made" "$again"; then echo "FAIL: ${made#$WORK/} differs between two runs"; failures=$((failures + 1)); fi
  if ! cmp -s "$made" "$built"; then echo "FAIL: ${made#$WORK/} differs from the build's $built"; failures=$((failures + 1)); fi
}
count=0
while IFS= read -r -d '' file; do
  rel=${file#$WORK/data1/}
  compare "$file" "$WORK/data2/$rel" "$DATA/$rel"
  count=$((count + 1))
done < <(find "$WORK/data1" -type f -print0)
while IFS= read -r -d '' file; do
  rel=${file#$WORK/game1/}
  compare "$file" "$WORK/game2/$rel" "$DATA/games/brook/$rel"
  count=$((count + 1))
done < <(find "$WORK/game1" -type f -print0)
[ "$count" -ge 16 ] || { echo "FAIL: only $count files were made"; exit 1; }
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all $count generated files are byte for byte the same in two runs and in the build"
