#!/usr/bin/env bash
# Makes the pictures of the viewer's menus and message box in docs/: the
# viewer under a virtual X display of 1280 x 1024 (xvfb-run), with its
# "VideoIn" > "&Format" and "&View" > "3D" menus opened by mouse and keys
# (xdotool: viewer-menus.png, viewer-menu-3d.png), at its narrowest view
# with the menu bar wrapped (viewer-narrow.png), and failing to start with
# its message box, which waits for the user there and is centred on the
# whole screen (messagebox-centred.png, half size). The pictures are grabs of the X screen
# (xwd), so popups are in them as a user sees them. Uses a scratch Windows
# directory, so the user's own settings stay untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/screenshot-setup.sh
screenshot_setup zoltvs_devuve zolreg
mkdir -p docs

# Runs inside the virtual display: $1 is what to picture.
if [ "${1:-}" = "--inside" ]; then
  grab() {  # grab FILE [pamcut arguments]: the screen, or a part of it
    local file=$1; shift
    local screen window
    screen=$(mktemp)
    xwd -root -silent | xwdtopnm 2>/dev/null > "$screen"
    # Popup menus may use a visual of another depth, which a grab of the
    # root leaves undefined: every window is grabbed on its own and pasted
    # in the order of creation, popups last.
    for window in $(xdotool search --onlyvisible --name '.*' | sort -n); do
      eval "$(xdotool getwindowgeometry --shell "$window")"
      ((WIDTH < 1280)) || continue
      xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmpaste - "$X" "$Y" "$screen" > "$screen.new"
      mv "$screen.new" "$screen"
    done
    { if (($#)); then pamcut "$@"; else pamscale 0.5; fi; } < "$screen" | pnmtopng > "$file"
    rm -f "$screen"
  }
  window() { xdotool search --sync --onlyvisible --name "$1" | head -1; }
  case $2 in
    menus)
      build/bin/zoltvs_devuve --seconds 10 &
      viewer=$!
      main=$(window 'VEZI Demo')
      sleep 2
      eval "$(xdotool getwindowgeometry --shell "$main")"
      left=$X top=$Y
      # "Video&In" is the bar's second item: "&File" takes its first 36 pixels.
      xdotool mousemove $((left + 60)) $((top + 9)) click 1
      sleep 1
      xdotool key Down Down Down Right
      sleep 0.5
      grab docs/viewer-menus.png -left $((left - 8)) -top $((top - 8)) -width 420 -height 345
      # "&View" > "3D": the two grayed items.
      xdotool key Escape Escape
      sleep 0.3
      xdotool mousemove $((left + 108)) $((top + 9)) click 1
      sleep 0.5
      xdotool key Down Down Right
      sleep 0.5
      grab docs/viewer-menu-3d.png -left $((left - 8)) -top $((top - 8)) -width 420 -height 160
      kill -TERM "$viewer"
      wait "$viewer" || true
      ;;
    narrow)
      # Capture at 1/8 (96 x 72 pixels): the menu bar wraps onto three rows.
      build/bin/zolreg add 'HKCU\Software\Ruk Solvenar\ZOL TV S3' /v InputFormat /t REG_DWORD /d 8 /f >/dev/null
      build/bin/zoltvs_devuve --seconds 10 &
      viewer=$!
      main=$(window 'VEZI Demo')
      sleep 2
      eval "$(xdotool getwindowgeometry --shell "$main")"
      grab docs/viewer-narrow.png -left $((X - 8)) -top $((Y - 8)) -width $((WIDTH + 16)) -height $((HEIGHT + 16))
      kill -TERM "$viewer"
      wait "$viewer" || true
      ;;
    box)
      printf '[Board]\nFourccBlit=0\n' > "$ZOL_WINDIR/zolsim.ini"
      build/bin/zoltvs_devuve &
      viewer=$!
      box=$(window 'ZOLTV_DEVUVE')
      sleep 1
      grab docs/messagebox-centred.png
      xdotool windowfocus --sync "$box" key Return
      wait "$viewer"
      ;;
  esac
  exit 0
fi

for what in menus narrow box; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside "$what"
done
echo "docs/viewer-menus.png, viewer-menu-3d.png, viewer-narrow.png and messagebox-centred.png written"
