#!/usr/bin/env bash
# Records the golden recordings that the unit tests replay headless:
# - tests/data/golden.rec (GoldenReplay): the real game on a virtual X
#   display, the scripted tour of the built-in zone played over and over for
#   about two minutes, then Alt+F4;
# - tests/data/brook.rec (SampleGame): the sample game played from its start
#   to its finish by the steering script of tests/game/test_sample_game.cpp,
#   headless, in a few seconds.
# Run it again only when a change to the simulation (or to the sample game,
# or to the recording format) is meant (see README: Recordings).
# usage: scripts/record-golden.sh [BUILD_DIR] [tour|game]   (default: build, both)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build}
WHICH=${2:-both}

record_sample_game() {
  PELLIX_RECORD_SAMPLE_GAME="$ROOT/tests/data/brook.rec" "$ROOT/$BUILD/tests/pellix_tests" \
    --gtest_filter='SampleGame.TheScriptedPlayThroughReachesTheFinishAndReplaysAlike' | grep -F "play-through:"
  echo "tests/data/brook.rec: $(stat -c %s "$ROOT/tests/data/brook.rec") bytes"
}

if [ "$WHICH" = game ]; then record_sample_game; exit 0; fi

E2E_TOOLS="$ROOT/$BUILD/tools"
source "$ROOT/tests/e2e/lib.sh"
source "$ROOT/tests/e2e/tour.sh"
trap e2e_cleanup EXIT
set +e
e2e_make_run "$(mktemp -d /tmp/pellix-golden-XXXXXX)" "$ROOT/$BUILD/data" $'[graphics]\ndriver = autowin\ndepth = 32\n'
e2e_start_xvfb
(cd "$E2E_RUN" && HOME="$E2E_RUN/home" exec "$ROOT/$BUILD/pellix" --record golden.rec >stdout.txt 2>stderr.txt) &
E2E_GAME_PID=$!
e2e_wait_log "Entering main game loop." 60
e2e_find_window
sleep 1.5
end=$((SECONDS + 115))
while [ $SECONDS -lt $end ]; do e2e_tour; done
e2e_alt_f4
e2e_wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "the recorded game exited with status $E2E_STATUS"
cp "$E2E_RUN/golden.rec" "$ROOT/tests/data/golden.rec"
grep -F "Recording saved" "$E2E_RUN/log.txt"
echo "tests/data/golden.rec: $(stat -c %s "$ROOT/tests/data/golden.rec") bytes"
set -e
[ "$WHICH" = tour ] || record_sample_game
