#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the plain build: unit tests, end-to-end tests of the real game, and the
#      benchmark binary's check that play allocates nothing;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer: the unit tests (soak
#      test included) and the end-to-end tests once more with the sanitized game;
#   3. ThreadSanitizer: the log and counter tests with writers on several threads.
# Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

JOBS=$(nproc)
# A sanitizer report ends the program with status 86, which no test expects:
# the engine's own statuses are 0 and 1 (a fatal error), and a report on the
# fatal path must not pass for the fatal exit.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=0:exitcode=86
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86
export TSAN_OPTIONS=halt_on_error=1

stage() { printf '\n==== %s ====\n' "$*"; }

stage "plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLIX_BENCH=ON >/dev/null
cmake --build build -j"$JOBS"
(cd build && ctest --output-on-failure -j"$JOBS")

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPELLIX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$JOBS"
(cd build-asan && ctest --output-on-failure -j"$JOBS")

stage "ThreadSanitizer: log and counters"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DPELLIX_TSAN=ON >/dev/null
cmake --build build-tsan -j"$JOBS" --target pellix_tests
(cd build-tsan && ctest --output-on-failure -R 'ConsoleRing|TimerCallbacks')
