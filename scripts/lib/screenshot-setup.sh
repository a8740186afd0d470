# Sourced by the screenshot scripts: installs what is missing, builds the
# given targets in the default preset, and points the Windows directory at a
# scratch folder removed on exit, so the user's own settings stay untouched.
# Usage: screenshot_setup TARGET...
screenshot_setup() {
  scripts/deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target "$@"
  windir=$(mktemp -d)
  trap 'rm -rf "$windir"' EXIT
  export ZOL_WINDIR=$windir
  mkdir -p docs
}
