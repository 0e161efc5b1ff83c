#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs them:
#   1. the allocation check: scripted play after the zone has loaded must not
#      touch the heap (the script fails when it does);
#   2. the timed benchmarks (Google Benchmark) with their summary: frame
#      figures as multiples of the memcpy floor, and the targets;
#   3. instruction counts under callgrind of one tick with the full object
#      table and one live frame (steady across noisy machines);
#   4. the peak resident memory of the real game under Xvfb while it plays;
#   5. the game's CPU share under Xvfb in the default configuration (standing,
#      sparks sprayed, V held, paused; 10 s each) and tick_latency, the delay
#      from the 60 Hz tick to the start of the logic phase;
#   6. the standing game beside Debian's alex4 (another Allegro 4 platformer)
#      idling in its title menu on the same X server over the same 10 s; the
#      game must use no more of a core (alex4 is installed when missing).
# usage: scripts/bench.sh [--no-callgrind] [--no-game] [--game-cpu-only] [benchmark options...]
#   e.g. scripts/bench.sh --benchmark_filter='tick|compose/32'
#   BENCH_GAME=path/to/pellix scripts/bench.sh --game-cpu-only measures another
#   build of the game (the data and tick_latency stay those of build-bench).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build-bench"
RUN_CALLGRIND=1
RUN_GAME=1
RUN_BENCH=1
BENCH_ARGS=()
for arg in "$@"; do
  case "$arg" in
    --no-callgrind) RUN_CALLGRIND=0 ;;
    --no-game) RUN_GAME=0 ;;
    --game-cpu-only) RUN_BENCH=0 RUN_CALLGRIND=0 ;;
    *) BENCH_ARGS+=("$arg") ;;
  esac
done

say() { printf '\n== %s\n' "$*"; }

say "Building in Release ($BUILD)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DPELLIX_BENCH=ON -DPELLIX_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target pellix_bench pellix pellix_data x_close font_probe tick_latency >/dev/null
BENCH="$BUILD/bench/pellix_bench"
STATUS=0

if [ "$RUN_BENCH" = 1 ]; then
  say "Heap allocations during play"
  "$BENCH" --check-allocations || STATUS=1

  say "Timed benchmarks ($(date '+%Y-%m-%d %H:%M'), $(nproc) cores)"
  "$BENCH" "${BENCH_ARGS[@]}" || STATUS=1
fi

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
  e2e_wait_live 60
  # Three seconds of walking and spraying, then V held for one.
  e2e_down Right z
  sleep 3
  e2e_up z
  e2e_hold v 1
  e2e_up Right
  e2e_key d
  e2e_key Escape
  e2e_wait 30 "the pause" game_paused
  grep -E 'VmHWM|VmRSS' "/proc/$E2E_GAME_PID/status"
  local kb
  kb=$(awk '/VmHWM/ { print $2 }' "/proc/$E2E_GAME_PID/status")
  e2e_close_window
  e2e_wait_exit 30
  echo "peak resident memory of the game: $((kb / 1024)) MB (target: under 40 MB)"
  [ "$kb" -lt $((40 * 1024)) ]
}

# The overlay's run-tick count stands still: the game is paused.
game_paused() {
  local a b
  e2e_shot p1 && a=$(e2e_hud p1 Tics) && sleep 0.1 && e2e_shot p2 && b=$(e2e_hud p2 Tics) &&
    [ -n "$a" ] && [ "${a#*Runtics: }" = "${b#*Runtics: }" ]
}

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# cpu_percent PID... : the CPU time of each process over the same 10 s of
# wall time, in % of one core, one figure per line.
cpu_percent() {
  local t0 t1 pid
  local -a c0=() c1=()
  t0=$(date +%s%N)
  for pid in "$@"; do c0+=("$(cpu_ticks "$pid")"); done
  sleep 10
  for pid in "$@"; do c1+=("$(cpu_ticks "$pid")"); done
  t1=$(date +%s%N)
  for i in "${!c0[@]}"; do
    python3 -c "print('%.1f' % (100.0 * (${c1[$i]} - ${c0[$i]}) / $(getconf CLK_TCK) / (($t1 - $t0) / 1e9)))"
  done
}

# cpu_share WHAT: the game's CPU time over 10 s of wall time, in % of one core.
cpu_share() { printf '%-28s %5s %% of one core\n' "$1:" "$(cpu_percent "$E2E_GAME_PID")"; }

ALEX4=/usr/games/alex4

# Debian's alex4, installed when missing (as root, or through sudo).
ensure_alex4() {
  [ -x "$ALEX4" ] && return 0
  local as_root=()
  [ "$(id -u)" = 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y alex4 >/dev/null || return 1
  [ -x "$ALEX4" ]
}

# The standing game and alex4 idling in its title menu, measured over the
# same 10 s on the same X server, three times; alex4 keeps its settings in a
# home folder of its own and plays its sound into a file as the game does. Fails when the game's share is above alex4's in the
# sum of the three runs (single 10 s windows on a shared machine are noisy).
compare_with_alex4() {
  if ! ensure_alex4; then
    echo "alex4 could not be installed: comparison skipped"
    return 0
  fi
  # The same sound set-up as the game's: a WAV capture instead of a card.
  mkdir -p "$E2E_RUN/alex4-home"
  sed 's|sound.wav|alex4.wav|' "$E2E_RUN/home/.asoundrc" >"$E2E_RUN/alex4-home/.asoundrc"
  (cd "$E2E_RUN/alex4-home" && HOME="$E2E_RUN/alex4-home" exec "$ALEX4" >/dev/null 2>&1) &
  local alex4_pid=$!
  e2e_wait 60 "the alex4 window" xdotool search --name '^Alex 4$'
  # Past its logo fade into the title menu.
  sleep 5
  local game_sum=0 alex4_sum=0 figures
  for run in 1 2 3; do
    figures=$(cpu_percent "$E2E_GAME_PID" "$alex4_pid")
    printf 'run %d: standing game %5s %%, alex4 idling %5s %% of one core\n' "$run" $figures
    game_sum=$(python3 -c "print($game_sum + $(echo "$figures" | sed -n 1p))")
    alex4_sum=$(python3 -c "print($alex4_sum + $(echo "$figures" | sed -n 2p))")
  done
  # alex4 ignores SIGTERM.
  kill -KILL "$alex4_pid" 2>/dev/null || true
  wait "$alex4_pid" 2>/dev/null || true
  echo "sum of the three runs: game $game_sum %, alex4 $alex4_sum % (target: game at most alex4)"
  python3 -c "import sys; sys.exit(0 if $game_sum <= $alex4_sum else 1)"
}

# The game in the repository's default configuration (pellixwin.ini), 10 s in
# each state, then tick_latency on the same display.
game_cpu() {
  local game=${BENCH_GAME:-$BUILD/pellix}
  E2E_TOOLS="$BUILD/tools"
  source "$ROOT/tests/e2e/lib.sh"
  trap e2e_cleanup EXIT
  e2e_start_xvfb
  e2e_make_run "$BUILD/bench-cpu-run" "$BUILD/data" "$(cat "$ROOT/pellixwin.ini")"
  e2e_start_game "$game"
  e2e_wait_log "Entering main game loop." 60
  e2e_find_window
  e2e_wait_live 60
  e2e_wait_player_still
  echo "game: $game; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  cpu_share "standing"
  local compared=0
  compare_with_alex4 || compared=1
  e2e_down z
  cpu_share "spraying sparks (Z held)"
  e2e_up z
  e2e_wait 60 "the sparks to expire" sparks_gone
  e2e_down v
  cpu_share "blend effect V held"
  e2e_up v
  e2e_key Escape
  e2e_wait 30 "the pause" game_paused
  cpu_share "paused in the menu"
  e2e_close_window
  e2e_wait_exit 30
  echo "tick_latency (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
  "$BUILD/tools/tick_latency" 10
  return $compared
}

sparks_gone() { e2e_shot sparks && [ "$(e2e_hud sparks Objects)" = 2 ]; }

if [ "$RUN_GAME" = 1 ] && [ "$RUN_BENCH" = 1 ]; then
  say "Peak resident memory of the running game"
  if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    (game_memory) || STATUS=1
  else
    echo "Xvfb or xdotool is not installed: skipped"
  fi
fi
if [ "$RUN_GAME" = 1 ]; then
  say "CPU share of the running game (targets: at most 10 % standing, 25 % with an effect held, standing at most alex4 idling)"
  if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    (game_cpu) || STATUS=1
  else
    echo "Xvfb or xdotool is not installed: skipped"
  fi
fi
exit $STATUS
