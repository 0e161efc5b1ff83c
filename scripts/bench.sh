#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs them:
#   1. the allocation check: scripted play after the zone has loaded must not
#      touch the heap (the script fails when it does);
#   2. the timed benchmarks (Google Benchmark) with their summary: frame
#      figures as multiples of the memcpy floor, and the targets;
#   3. instruction counts under callgrind of one tick with the full object
#      table and one live frame (steady across noisy machines);
#   4. the peak resident memory of the real game under Xvfb while it plays.
# usage: scripts/bench.sh [--no-callgrind] [--no-game] [benchmark options...]
#   e.g. scripts/bench.sh --benchmark_filter='tick|compose/32'
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build-bench"
RUN_CALLGRIND=1
RUN_GAME=1
BENCH_ARGS=()
for arg in "$@"; do
  case "$arg" in
    --no-callgrind) RUN_CALLGRIND=0 ;;
    --no-game) RUN_GAME=0 ;;
    *) BENCH_ARGS+=("$arg") ;;
  esac
done

say() { printf '\n== %s\n' "$*"; }

say "Building in Release ($BUILD)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DPELLIX_BENCH=ON -DPELLIX_TESTS=OFF >/dev/null || exit 1
cmake --build "$BUILD" -j2 --target pellix_bench pellix pellix_data x_close >/dev/null || exit 1
BENCH="$BUILD/bench/pellix_bench"
STATUS=0

say "Heap allocations during play"
"$BENCH" --check-allocations || STATUS=1

say "Timed benchmarks ($(date '+%Y-%m-%d %H:%M'), $(nproc) cores)"
"$BENCH" "${BENCH_ARGS[@]}" || STATUS=1

# Instructions of exactly one tick or one frame: the binary switches
# callgrind's instrumentation on around that work only.
callgrind_total() {
  local out
  out=$(mktemp /tmp/pellix-callgrind.XXXXXX)
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$BENCH" "$@" >/dev/null 2>&1
  callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
  rm -f "$out"
}

if [ "$RUN_CALLGRIND" = 1 ]; then
  say "Instruction counts (callgrind)"
  if command -v valgrind >/dev/null; then
    tick_line=$("$BENCH" --one-tick)
    awake=$(echo "$tick_line" | sed -n 's/.*, \([0-9]*\) awake.*/\1/p')
    tick_ir=$(callgrind_total --one-tick)
    echo "one tick, full table: $tick_ir instructions, $awake awake objects:" \
      "$((tick_ir / awake)) per awake object (target 200)"
    for scene in live/start live/player_blob; do
      echo "one 32-bit frame, $scene: $(callgrind_total --one-frame "$scene" 32) instructions"
    done
  else
    echo "valgrind is not installed: skipped"
  fi
fi

# The game's own peak: VmHWM of the real pellix while it plays under Xvfb
# (sparks sprayed, an effect key held, the debug view and the pause menu).
game_memory() {
  E2E_TOOLS="$BUILD/tools"
  source "$ROOT/tests/e2e/lib.sh"
  trap e2e_cleanup EXIT
  e2e_start_xvfb
  e2e_make_run "$BUILD/bench-game-run" "$BUILD/data" $'[graphics]\ndriver = autowin\ndepth = 32\n'
  e2e_start_game "$BUILD/pellix"
  e2e_wait_log "Entering main game loop." 60
  e2e_find_window
  sleep 1
  e2e_down Right z
  sleep 3
  e2e_up z
  e2e_hold v 1
  e2e_up Right
  e2e_key d
  sleep 0.5
  e2e_key Escape
  sleep 1
  grep -E 'VmHWM|VmRSS' "/proc/$E2E_GAME_PID/status"
  local kb
  kb=$(awk '/VmHWM/ { print $2 }' "/proc/$E2E_GAME_PID/status")
  e2e_close_window
  e2e_wait_exit 30
  echo "peak resident memory of the game: $((kb / 1024)) MB (target: under 40 MB)"
  [ "$kb" -lt $((40 * 1024)) ]
}

if [ "$RUN_GAME" = 1 ]; then
  say "Peak resident memory of the running game"
  if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    (game_memory) || STATUS=1
  else
    echo "Xvfb or xdotool is not installed: skipped"
  fi
fi
exit $STATUS
