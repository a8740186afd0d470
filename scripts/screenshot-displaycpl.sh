#!/usr/bin/env bash
# Makes docs/displaycpl.png: the Display control panel on the board's page,
# under a virtual X display (xvfb-run), pictured by displaycpl itself. Uses a
# scratch Windows directory, so the user's own settings stay untouched.
# BUILD_DIR names another build directory (default: build, the default preset).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ -z "${BUILD_DIR:-}" ]; then
  scripts/deps.sh
  cmake --preset default >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target displaycpl vrtpanel

windir=$(mktemp -d)
trap 'rm -rf "$windir"' EXIT
export ZOL_WINDIR=$windir

mkdir -p docs
rm -f docs/displaycpl.png
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/bin/displaycpl" 'page 1' 'wait 500' "screenshot $PWD/docs/displaycpl.png" ok >/dev/null
[ -s docs/displaycpl.png ] || { echo "no picture was saved" >&2; exit 1; }
echo "docs/displaycpl.png written"
