# Helpers of the installation tests: a staged `cmake --install` of the build in
# $ORVALO_BUILD_DIR, as a packager or `make install DESTDIR=...` does it.

: "${ORVALO_BUILD_DIR:?ORVALO_BUILD_DIR must name the configured and built tree}"

desktop_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Installs into the staging folder $1 with the prefix $2; the files land in $1$2.
# The library folder below the prefix, as the build was configured: "lib" or
# "lib/<multiarch>"; the sound module is installed in its orvalo/.
install_libdir() {
  sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$ORVALO_BUILD_DIR/CMakeCache.txt"
}

install_staged() {
  local root=$1 prefix=$2 log
  log=$(mktemp)
  if ! DESTDIR=$root cmake --install "$ORVALO_BUILD_DIR" --prefix "$prefix" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    desktop_fail "cmake --install with prefix $prefix failed"
  fi
  rm -f "$log"
}

# The value of key $2 in the group [Desktop Entry] of desktop entry $1.
desktop_key() {
  awk -v key="$2" '
    /^\[/ { inside = ($0 == "[Desktop Entry]"); next }
    inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$1"
}
