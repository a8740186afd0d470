#!/usr/bin/env bash
# Makes docs/view3d-marker.png, docs/view3d-live.png and docs/view3d-back.png:
# the viewer under a virtual X display (xvfb-run) with NTSC selected,
# "Start 3D " chosen from the menu by --command 40027; pictured by the viewer
# itself in the marker-strip second after F4, a few seconds into live
# video, and back in its window after Esc. Uses a scratch Windows directory,
# so the user's own settings stay untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/screenshot-setup.sh
screenshot_setup zoltvs_devuve zolreg
key='HKCU\Software\Ruk Solvenar\ZOL TV S3'
build/bin/zolreg add "$key" /v TVStandard /t REG_DWORD /d 0 /f >/dev/null
build/bin/zolreg add "$key" /v OutputFormat /t REG_DWORD /d 1 /f >/dev/null

mkdir -p docs
run() {  # picture, seconds, options...
  local picture=$1 seconds=$2
  shift 2
  rm -f "docs/$picture"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/bin/zoltvs_devuve --seconds "$seconds" --snapshot "$PWD/docs/$picture" "$@"
  [ -s "docs/$picture" ] || { echo "docs/$picture was not saved" >&2; exit 1; }
  echo "docs/$picture written"
}
# Start 3D at 1 s, F4 at 2 s: the picture at 3 s shows one of the start
# pages. The screen shows the two by turns, so where `convert` can turn the
# PNG into a PPM the picture is taken again until it caught the one with the
# marker strip (a red line at the top of the page, scaled to 1280 x 960).
marked() {
  convert docs/view3d-marker.png ppm:- 2>/dev/null | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields = data.split(maxsplit=4)
width = int(fields[1])
pixels = fields[4]
r, g, b = pixels[(32 * width + 640) * 3:(32 * width + 640) * 3 + 3]
sys.exit(0 if r > 200 and g < 60 and b < 60 else 1)'
}
for attempt in 1 2 3 4 5 6; do
  run view3d-marker.png 3 --command 40027 --key 115
  command -v convert >/dev/null || break
  if marked; then break; fi
done
# F15 (code 126) is a key the viewer ignores: one second of waiting.
run view3d-live.png 4 --command 40027
run view3d-back.png 5 --command 40027 --key 126 --key 27
