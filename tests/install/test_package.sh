#!/usr/bin/env bash
# The Debian package: cpack builds it, lintian finds no error, its Depends
# name the package of every shared library the game needs, apt-get installs
# it, the installed desktop entry and AppStream data validate, the installed
# game runs, and apt-get removes every file again. Needs root (ctest label
# "root"); refuses to touch a pellix package that is already installed.
#
# usage: test_package.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
APT=(apt-get -y -q -o DPkg::Lock::Timeout=300)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "installing a package needs root (skip this test with ctest -LE root)"
if dpkg-query -W -f='${Status}' pellix 2>/dev/null | grep -q "ok installed"; then
  fail "a pellix package is already installed here; remove it first (apt-get remove pellix)"
fi

WORK=$(mktemp -d /tmp/pellix-package-XXXXXX)
INSTALLED=0
finish() {
  if [ "$INSTALLED" -eq 1 ]; then "${APT[@]}" remove pellix >/dev/null 2>&1 || true; fi
  rm -rf "$WORK"
}
trap finish EXIT

# ---- Build and inspect the package. ----
(cd "$BUILD" && cpack -G DEB -B "$WORK" >"$WORK/cpack.log" 2>&1) || fail "cpack: $(tail -n 20 "$WORK/cpack.log")"
debs=("$WORK"/pellix_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single pellix_*.deb: ${debs[*]}"
DEB=${debs[0]}

lintian --fail-on error "$DEB" >"$WORK/lintian.log" 2>&1 || fail "lintian: $(cat "$WORK/lintian.log")"
cat "$WORK/lintian.log"

depends=$(dpkg-deb -f "$DEB" Depends)
dpkg-deb -x "$DEB" "$WORK/root"
game=$WORK/root/usr/games/pellix
[ -x "$game" ] || fail "the package has no /usr/games/pellix"
for lib in $(objdump -p "$game" | awk '$1 == "NEEDED" {print $2}'); do
  path=$(ldd "$game" | awk -v lib="$lib" '$1 == lib {print $3}')
  [ -n "$path" ] || fail "ldd cannot resolve $lib"
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null) ||
    fail "no package owns $path"
  owner=${owner%%:*}
  [[ ", $depends" == *", $owner "* || ", $depends," == *", $owner,"* ]] || fail "Depends ($depends) lacks $owner, which holds $lib"
done

# ---- Install it as a player would. ----
(cd "$WORK" && "${APT[@]}" install "./$(basename "$DEB")" >"$WORK/apt.log" 2>&1) || fail "apt-get install: $(tail -n 20 "$WORK/apt.log")"
INSTALLED=1
dpkg-query -W -f='${Status}' pellix | grep -q "ok installed" || fail "dpkg does not list pellix as installed"
dpkg -L pellix >"$WORK/files"
for file in /usr/games/pellix /usr/share/pellix/core.dat /usr/share/pellix/ui.dat /usr/share/pellix/world0.dat \
  /usr/share/pellix/actors.dat /usr/share/pellix/audio.dat /usr/share/pellix/tiles.png \
  /usr/share/pellix/tiles.tsx /usr/share/pellix/zone0.tmx /usr/share/man/man6/pellix.6.gz \
  /usr/share/doc/pellix/copyright /usr/share/doc/pellix/changelog.gz /usr/share/icons/hicolor/256x256/apps/pellix.png; do
  grep -qxF "$file" "$WORK/files" && [ -f "$file" ] || fail "$file is not installed by the package"
done
desktop=$(grep '^/usr/share/applications/.*\.desktop$' "$WORK/files")
metainfo=$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' "$WORK/files")
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused $metainfo"

# The installed game starts, recognises itself as installed and says clearly
# why it stops when its per-user folder cannot be made (no display needed).
touch "$WORK/blocker"
set +e
(cd "$WORK" && XDG_DATA_HOME=$WORK/blocker /usr/games/pellix >"$WORK/out" 2>"$WORK/err")
status=$?
set -e
[ "$status" -eq 1 ] || fail "the installed game ended with status $status, expected 1: $(cat "$WORK/err")"
grep -qF "pellix: cannot make the folder $WORK/blocker" "$WORK/err" || fail "installed game: $(cat "$WORK/err")"

# ---- Remove it: nothing of it stays. ----
"${APT[@]}" remove pellix >"$WORK/apt.log" 2>&1 || fail "apt-get remove: $(tail -n 20 "$WORK/apt.log")"
INSTALLED=0
! dpkg-query -W -f='${Status}' pellix 2>/dev/null | grep -q "ok installed" || fail "pellix is still installed"
while read -r file; do
  [ -d "$file" ] || [ ! -e "$file" ] || fail "$file is still there after the removal"
done <"$WORK/files"
[ ! -e /usr/share/pellix ] || fail "/usr/share/pellix is still there after the removal"
echo "PASS test_package"
