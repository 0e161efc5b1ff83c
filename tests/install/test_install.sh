#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the installed game as a player
# starts it: from an unrelated folder, with a fresh home. It must run in its
# per-user folder (settings, log), read the installed data, enter the zone and
# quit with status 0 through the close button. Also: the installed files, the
# desktop entry and AppStream data validate, the player's own settings are
# kept, and a per-user folder that cannot be made ends the game with status 1
# and a clear message.
#
# usage: test_install.sh BUILD_DIR TOOLS_DIR (the folder of x_close)
set -euo pipefail
BUILD=$1
E2E_TOOLS=$2
HERE=$(cd "$(dirname "$0")" && pwd)
E2E_DIR=$HERE/../e2e
source "$E2E_DIR/lib.sh"
source "$HERE/install_lib.sh"

install_into_temp_prefix "$BUILD"

# ---- The installed files. ----
[ -x "$PREFIX/bin/pellix" ] || e2e_fail "no executable bin/pellix"
for dat in core ui world0 actors audio; do
  cmp -s "$BUILD/data/$dat.dat" "$PREFIX/share/pellix/$dat.dat" || e2e_fail "share/pellix/$dat.dat missing or not the built one"
done
# The built-in zone as Tiled files, where users start their own zones.
for file in tiles.png tiles.tsx zone0.tmx; do
  cmp -s "$BUILD/data/$file" "$PREFIX/share/pellix/$file" || e2e_fail "share/pellix/$file missing or not the built one"
done
desktop=$(ls "$PREFIX"/share/applications/*.desktop)
metainfo=$(ls "$PREFIX"/share/metainfo/*.metainfo.xml)
desktop-file-validate "$desktop" || e2e_fail "desktop-file-validate refused $desktop"
appstreamcli validate --no-net "$metainfo" || e2e_fail "appstreamcli refused $metainfo"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
for size in 256 128 64 32; do
  icon=$PREFIX/share/icons/hicolor/${size}x${size}/apps/$icon_name.png
  file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || e2e_fail "icon $icon: $(file -b "$icon" 2>&1)"
done
# The entry starts the game; its action, the sample game.
[ "$(sed -n 's/^Exec=//p' "$desktop")" = $'pellix\npellix --game brook' ] ||
  e2e_fail "the desktop entry does not start pellix and the sample game: $(grep '^Exec=' "$desktop")"
# The sample game, as built, where --game finds it.
(cd "$BUILD/data/games/brook" && find . -type f | sort) >"$WORK/built-game.txt"
(cd "$PREFIX/share/pellix/games/brook" && find . -type f | sort) >"$WORK/installed-game.txt"
cmp -s "$WORK/built-game.txt" "$WORK/installed-game.txt" ||
  e2e_fail "share/pellix/games/brook holds other files: $(diff "$WORK/built-game.txt" "$WORK/installed-game.txt")"
while read -r file; do
  cmp -s "$BUILD/data/games/brook/$file" "$PREFIX/share/pellix/games/brook/$file" || e2e_fail "games/brook/$file is not the built one"
done <"$WORK/built-game.txt"
grep -qx "./brook.world" "$WORK/installed-game.txt" || e2e_fail "no games/brook/brook.world installed"
man --warnings -l "$PREFIX/share/man/man6/pellix.6.gz" >/dev/null 2>"$WORK/man.log" && [ ! -s "$WORK/man.log" ] ||
  e2e_fail "manual page: $(cat "$WORK/man.log")"

# ---- First start: from an unrelated folder that holds a settings file and
# data of its own, which the installed game must not use. ----
PLAYER_HOME=$WORK/home
ELSEWHERE=$WORK/elsewhere
mkdir -p "$PLAYER_HOME" "$ELSEWHERE/data"
printf '[engine]\ndatapath = nowhere/\n' >"$ELSEWHERE/pellixwin.ini"
cat >"$PLAYER_HOME/.asoundrc" <<'ASOUND'
pcm.!default { type plug slave.pcm "null" }
ASOUND
E2E_RUN=$PLAYER_HOME/.local/share/pellix  # where lib.sh looks for log.txt

# The game's exit status must not end this script (set -e) before it is checked.
wait_exit() { e2e_wait_exit "$1" || true; }

start_installed() {
  (cd "$ELSEWHERE" && exec env -u XDG_DATA_HOME HOME="$PLAYER_HOME" "$PREFIX/bin/pellix" \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  E2E_GAME_PID=$!
}

e2e_start_xvfb
start_installed
e2e_wait_log "Entering main game loop." 60
e2e_find_window
e2e_close_window
wait_exit 60
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS, expected 0 (stderr: $(cat "$WORK/stderr.txt"))"

[ ! -e "$ELSEWHERE/log.txt" ] || e2e_fail "log.txt was written to the working folder"
[ "$(cat "$ELSEWHERE/pellixwin.ini")" = $'[engine]\ndatapath = nowhere/' ] || e2e_fail "the working folder's settings changed"
[ "$(stat -c %a "$E2E_RUN")" = 700 ] || e2e_fail "the per-user folder is not private: $(stat -c %a "$E2E_RUN")"
real_data=$(cd "$PREFIX/share/pellix" && pwd -P)/
grep -qxF "datapath = $real_data" "$E2E_RUN/pellixwin.ini" || e2e_fail "default settings do not name $real_data: $(cat "$E2E_RUN/pellixwin.ini")"
transcript() { python3 "$E2E_DIR/check_transcript.py" "$1" "$E2E_RUN/log.txt" requested=640x480x0 mode=640x480x16; }
transcript zone || e2e_fail "boot and zone transcript of the installed game differs"
transcript shutdown || e2e_fail "shutdown transcript of the installed game differs"
cmp -s "$E2E_RUN/log.txt" "$WORK/stdout.txt" || e2e_fail "standard output differs from log.txt"
! grep -q "^pellix: " "$WORK/stderr.txt" || e2e_fail "a complaint on stderr: $(cat "$WORK/stderr.txt")"

# ---- Later starts read the player's settings as they are: a data path the
# player broke gives the engine's fatal message naming it, status 1. ----
printf '[engine]\ndatapath = %s/gone/\n' "$WORK" >"$E2E_RUN/pellixwin.ini"
start_installed
e2e_dismiss_message_boxes
wait_exit 60
[ "$E2E_STATUS" -eq 1 ] || e2e_fail "exit status $E2E_STATUS with a broken data path, expected 1"
e2e_log_has "Could not read from $WORK/gone/core.dat!" || e2e_fail "the player's data path was not used"
grep -qxF "datapath = $WORK/gone/" "$E2E_RUN/pellixwin.ini" || e2e_fail "the player's settings were overwritten"

# ---- A per-user folder that cannot be made: a clear message, status 1. ----
touch "$WORK/blocker"
set +e
(cd "$ELSEWHERE" && XDG_DATA_HOME="$WORK/blocker" HOME="$PLAYER_HOME" "$PREFIX/bin/pellix" \
  >"$WORK/stdout.txt" 2>"$WORK/stderr.txt")
status=$?
set -e
[ "$status" -eq 1 ] || e2e_fail "exit status $status when the folder cannot be made, expected 1"
grep -qF "pellix: cannot make the folder $WORK/blocker" "$WORK/stderr.txt" ||
  e2e_fail "no clear message: $(cat "$WORK/stderr.txt")"
[ ! -s "$WORK/stdout.txt" ] || e2e_fail "the game started although its folder could not be made"
echo "PASS test_install"
