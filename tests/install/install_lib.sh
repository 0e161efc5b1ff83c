# The install tests' shared start: cmake --install into a temporary prefix,
# without replacing the build's record of a real installation. Needs lib.sh.
# install_into_temp_prefix BUILD_DIR: sets WORK and PREFIX, and a trap that
# ends the games, restores the record and removes WORK.
install_into_temp_prefix() {
  INSTALL_BUILD=$1
  WORK=$(mktemp -d /tmp/pellix-install-XXXXXX)
  # cmake --install records its files in the build's install_manifest.txt,
  # the list a player uninstalls with: a test's temporary install must not
  # replace the record of a real one.
  INSTALL_MANIFEST=$INSTALL_BUILD/install_manifest.txt
  [ ! -e "$INSTALL_MANIFEST" ] || cp -p "$INSTALL_MANIFEST" "$WORK/manifest.saved"
  trap install_finish EXIT
  PREFIX=$WORK/prefix
  cmake --install "$INSTALL_BUILD" --prefix "$PREFIX" >"$WORK/install.log"
}

install_finish() {
  e2e_cleanup || true
  if [ -e "$WORK/manifest.saved" ]; then cp -p "$WORK/manifest.saved" "$INSTALL_MANIFEST"; else rm -f "$INSTALL_MANIFEST"; fi
  rm -rf "$WORK"
}
