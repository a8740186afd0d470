#!/usr/bin/env bash
# Makes docs/controls-disabled.png: the window layer's controls, each kind
# enabled on the left and disabled on the right (push button, radio button,
# check box, edit, static text, list box, combo box), as the Qt presenter
# draws them under a virtual X display (xvfb-run): zoluidemo's scripted run
# pictures its "Controls" dialog. (Grayed menu items are in
# docs/viewer-menu-3d.png, from scripts/screenshot-ui.sh.)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/screenshot-setup.sh
screenshot_setup zoluidemo
shots=$(mktemp -d)
trap 'rm -rf "$windir" "$shots"' EXIT

xvfb-run -a -s "-screen 0 1024x768x24" build/bin/zoluidemo --scripted --screenshots "$shots" >/dev/null
[ -s "$shots/controls.png" ] || { echo "no picture of the controls was saved" >&2; exit 1; }
cp "$shots/controls.png" docs/controls-disabled.png
echo "docs/controls-disabled.png written"
