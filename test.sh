#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the plain build: unit tests, end-to-end tests of the real game, and the
#      benchmark binary's check that play allocates nothing;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer: the unit tests (soak
#      test included) and the end-to-end tests once more with the sanitized game;
#   3. the libFuzzer targets, built with clang, each run for a few seconds
#      from its seed inputs (scripts/fuzz.sh), so that a change that breaks
#      fuzzing fails here and not on the next long fuzzing run;
#   4. ThreadSanitizer: the log and counter tests with writers on several threads.
# Any sanitizer report fails the run.
#
# What can overlap does. The end-to-end tests mostly wait (each game sleeps
# between ticks, each script polls its own display, the keyboard test plays
# for two minutes), so CTest runs them side by side with each other and with
# the unit tests, with more jobs than cores. The sanitizer stages start at
# once in the background, their builds at low priority so that they compile
# while the plain stage builds and waits for its tests, and their tests run
# as soon as their build is done. Each stage's output is printed in order,
# each ending with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

JOBS=$(nproc)
# Test jobs: three per core. The end-to-end tests mostly wait, but each
# starts its own X server and game, and a dozen of those starting at once
# beside a sanitizer build starve each other for minutes on two cores.
TEST_JOBS=$((JOBS * 3))
# A sanitizer report ends the program with status 86, which no test expects:
# the engine's own statuses are 0 and 1 (a fatal error), and a report on the
# fatal path must not pass for the fatal exit.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=0:exitcode=86
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86
export TSAN_OPTIONS=halt_on_error=1

stage() { printf '\n==== %s ====\n' "$*"; }

# Background jobs run in sessions of their own, so that leaving early (a
# failed stage) ends them with everything they started.
BACKGROUND=()
end_background() {
  local pid
  for pid in "${BACKGROUND[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap end_background EXIT

# in_background LOG COMMAND...: runs COMMAND, its output and then its exit
# status into LOG and LOG.status; sets BACKGROUND_PID.
in_background() {
  local log=$1
  shift
  rm -f "$log" "$log.status"
  setsid bash -c '"$@" >"$0" 2>&1; echo $? >"$0.status"' "$log" "$@" &
  BACKGROUND_PID=$!
  BACKGROUND+=("$BACKGROUND_PID")
}

# finish_background PID LOG: waits for the job, prints its output, fails the
# run with it.
finish_background() {
  wait "$1" || true
  cat "$2"
  [ "$(cat "$2.status" 2>/dev/null)" = 0 ]
}

# The builds yield to the tests (nice), the tests do not.
stage_asan() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPELLIX_SANITIZE=ON >/dev/null &&
    nice -n 10 cmake --build build-asan -j"$JOBS" &&
    (cd build-asan && ctest --output-on-failure -j"$TEST_JOBS")
}

stage_tsan() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DPELLIX_TSAN=ON >/dev/null &&
    nice -n 10 cmake --build build-tsan -j"$JOBS" --target pellix_tests &&
    (cd build-tsan && ctest --output-on-failure -R 'ConsoleRing|TimerCallbacks')
}
# Fuzzing: its build and its few seconds a target at low priority, like the
# sanitizer builds.
stage_fuzz() {
  PELLIX_FUZZ_BUILD=build-fuzz nice -n 10 scripts/fuzz.sh "$FUZZ_SECONDS"
}
export -f stage_asan stage_tsan stage_fuzz
FUZZ_SECONDS=3
export JOBS TEST_JOBS FUZZ_SECONDS

in_background stage-asan.log stage_asan
ASAN_JOB=$BACKGROUND_PID
in_background stage-tsan.log stage_tsan
TSAN_JOB=$BACKGROUND_PID
in_background stage-fuzz.log stage_fuzz
FUZZ_JOB=$BACKGROUND_PID

stage "plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLIX_BENCH=ON >/dev/null
cmake --build build -j"$JOBS"
(cd build && ctest --output-on-failure -j"$TEST_JOBS")

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
finish_background "$ASAN_JOB" stage-asan.log

# Before the last CTest stage, so that the output still ends with CTest's
# summary.
stage "libFuzzer targets: $FUZZ_SECONDS s each from their seeds"
finish_background "$FUZZ_JOB" stage-fuzz.log

stage "ThreadSanitizer: log and counters"
finish_background "$TSAN_JOB" stage-tsan.log
