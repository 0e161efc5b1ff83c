#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang libclang-rt-dev; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DPELLIX_FUZZ=ON -DPELLIX_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_tile_query fuzz_log
for target in fuzz_tile_query fuzz_log; do
  mkdir -p "build-fuzz/corpus/$target"
  echo "== $target: $SECONDS_PER_TARGET s"
  # The log target writes every input to standard output; keep it quiet.
  build-fuzz/fuzz/$target "build-fuzz/corpus/$target" -max_total_time="$SECONDS_PER_TARGET" \
    -max_len=4096 -print_final_stats=1 >"build-fuzz/$target.out" 2>&1 || { tail -n 60 "build-fuzz/$target.out"; exit 1; }
  grep -E 'stat::number_of_executed_units|Done' "build-fuzz/$target.out" | tail -n 2
done
