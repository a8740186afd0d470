#!/usr/bin/env bash
# Makes docs/viewer.png: the viewer running on the simulated board under a
# virtual X display (xvfb-run), view size "&Full" (768 x 576), pictured by
# the viewer itself a few seconds into live video. Uses a scratch Windows
# directory, so the user's own settings stay untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/screenshot-setup.sh
screenshot_setup zoltvs_devuve zolreg
key='HKCU\Software\Ruk Solvenar\ZOL TV S3'
build/bin/zolreg add "$key" /v OutputFormat /t REG_DWORD /d 1 /f >/dev/null

mkdir -p docs
rm -f docs/viewer.png
xvfb-run -a -s "-screen 0 1024x768x24" \
  build/bin/zoltvs_devuve --seconds 4 --snapshot "$PWD/docs/viewer.png"
[ -s docs/viewer.png ] || { echo "no picture was saved" >&2; exit 1; }
echo "docs/viewer.png written"
