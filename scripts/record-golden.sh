#!/usr/bin/env bash
# Records the golden recording that the unit tests replay headless
# (tests/data/golden.rec): the real game on a virtual X display, the scripted
# tour played over and over for about two minutes, then Alt+F4. Run it again
# only when a change to the simulation is meant (see README: Recordings).
# usage: scripts/record-golden.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build}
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
