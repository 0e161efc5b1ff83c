#!/usr/bin/env bash
# Trouble with the log file never stops the game: it boots, plays and quits
# with status 0, and the log still reaches the output that works.
#   read_only_folder: the run folder is read-only for the player (the game runs
#     as the unprivileged user nobody: root ignores permission bits), so
#     log.txt cannot be created: standard output has the whole log.
#   log_is_a_folder: log.txt is a directory: likewise.
#   disk_full: log.txt leads to /dev/full, where every write fails: likewise.
#   stdout_full: standard output is /dev/full: log.txt has the whole log.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin "$@"

UNPRIVILEGED=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

# start_game PREFIX...: e2e_start_game with a command prefix, and standard
# output and error kept outside the run folder.
start_game() {
  (cd "$E2E_RUN" && HOME="$E2E_RUN/home" exec "$@" "$E2E_GAME" >"$OUT" 2>"$E2E_RUN.stderr.txt") &
  E2E_GAME_PID=$!
}

# The game is up when its window shows and its log (in $OUT) says so.
wait_for_play() {
  e2e_wait 90 "the main loop" grep -qF "Entering main game loop." "$1"
  e2e_find_window
  e2e_wait_live
  e2e_close_window
  e2e_wait_exit 90
  [ "$E2E_STATUS" -eq 0 ] || e2e_fail "$name: exit status $E2E_STATUS, expected 0"
}

complete_log() {
  python3 "$E2E_LIB_DIR/check_transcript.py" zone "$1" || e2e_fail "$name: the boot is not all in $1"
  python3 "$E2E_LIB_DIR/check_transcript.py" shutdown "$1" || e2e_fail "$name: the shutdown is not all in $1"
}

CONFIG=$'[graphics]\ndriver = autowin\ndepth = 32\n'

# The run folder read-only: the game, the data and the settings readable.
name=read_only_folder
e2e_make_run "$E2E_BASE/$E2E_NAME-$name" "$E2E_DATA" "$CONFIG"
OUT="$E2E_RUN.stdout.txt"
chmod -R a+rX "$E2E_RUN"
chmod 0555 "$E2E_RUN"
"${UNPRIVILEGED[@]}" test -r "$E2E_RUN/data/core.dat" -a -x "$E2E_GAME" -a ! -w "$E2E_RUN" ||
  e2e_fail "$name: the user nobody must read the game and its data but not write the run folder"
start_game "${UNPRIVILEGED[@]}"
wait_for_play "$OUT"
[ ! -e "$E2E_RUN/log.txt" ] || e2e_fail "$name: log.txt was created"
complete_log "$OUT"
chmod 0755 "$E2E_RUN"
echo "ok $name"

name=log_is_a_folder
e2e_make_run "$E2E_BASE/$E2E_NAME-$name" "$E2E_DATA" "$CONFIG"
OUT="$E2E_RUN.stdout.txt"
mkdir "$E2E_RUN/log.txt"
start_game
wait_for_play "$OUT"
[ -d "$E2E_RUN/log.txt" ] || e2e_fail "$name: log.txt is no longer a folder"
complete_log "$OUT"
echo "ok $name"

name=disk_full
e2e_make_run "$E2E_BASE/$E2E_NAME-$name" "$E2E_DATA" "$CONFIG"
OUT="$E2E_RUN.stdout.txt"
ln -s /dev/full "$E2E_RUN/log.txt"
start_game
wait_for_play "$OUT"
complete_log "$OUT"
echo "ok $name"

# Standard output fails instead; the log file must still be complete.
name=stdout_full
e2e_make_run "$E2E_BASE/$E2E_NAME-$name" "$E2E_DATA" "$CONFIG"
OUT=/dev/full
start_game
wait_for_play "$E2E_RUN/log.txt"
complete_log "$E2E_RUN/log.txt"
echo "ok $name"
echo "PASS $E2E_NAME"
