#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while, one after
# the other, starting from its seed inputs (fuzz/make_seeds.py) and the corpus
# earlier runs left in the build folder. Any sanitizer report (undefined
# behaviour included) stops a run and leaves the input that caused it in the
# build folder (crash-*); the script then shows the report and fails.
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 60, all)
#   PELLIX_FUZZ_BUILD: the build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(fuzz_tile_query fuzz_objects fuzz_log fuzz_recording fuzz_zone_file fuzz_world_file fuzz_save_file fuzz_script fuzz_music fuzz_settings)
BUILD=${PELLIX_FUZZ_BUILD:-build-fuzz}
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DPELLIX_FUZZ=ON -DPELLIX_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
# The music target starts from the generated music fixtures.
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]}" pellix_music_fixtures
rm -rf "$BUILD/seeds"
python3 fuzz/make_seeds.py "$BUILD/seeds" "$BUILD/tools/music"
for target in "${TARGETS[@]}"; do
  # A target without seeds of its own starts from an empty folder.
  mkdir -p "$BUILD/corpus/$target" "$BUILD/seeds/$target"
  echo "== $target: $SECONDS_PER_TARGET s"
  # Music files are larger than the other inputs: the Ogg fixtures' headers
  # alone take a few kB.
  max_len=4096
  [ "$target" != fuzz_music ] || max_len=65536
  # The log target writes every input to standard output; keep it quiet.
  (cd "$BUILD" && "fuzz/$target" "corpus/$target" "seeds/$target" -max_total_time="$SECONDS_PER_TARGET" \
    -max_len=$max_len -print_final_stats=1 >"$target.out" 2>&1) || { tail -n 60 "$BUILD/$target.out"; exit 1; }
  grep -E 'stat::number_of_executed_units|Done' "$BUILD/$target.out" | tail -n 2
done
