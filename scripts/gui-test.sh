#!/usr/bin/env bash
# The viewer from a real X keyboard: zoltvs_devuve under a virtual X display
# (xvfb-run), typed into with xdotool as a user types, no mouse at all.
#
#  1. "Manual ..." by its access keys (Alt+I, F, Up, Return) and by F10 and
#     the arrows (F10, Right, Down, Down, Down, Right, Up, Return), each with
#     a size typed right behind it; the main window must take that size.
#  2. Type-ahead, 30 times in a row: the capture size is set back to 1/2
#     (Alt+I, F, 2), then "Manual ..." is opened and
#     Tab Tab Tab 3 2 0 Tab 2 4 0 Return typed at once, with no delay between
#     the keys; every run must give 320 x 240.
#  3. The 3D view (NTSC, View > 3D > Start 3D by keys): F4 resynchronises and
#     keeps the full screen, Alt+F4 leaves it for the window.
#  4. Alt+F4 on the main window closes the viewer, which ends with status 0.
#
# Usage: scripts/gui-test.sh BUILD/bin/zoltvs_devuve (ctest runs it). Exit
# status 0 passed, 1 failed, 77 skipped: only when no X server can be
# started here. Uses a scratch Windows directory.
set -euo pipefail
viewer=${1:?usage: scripts/gui-test.sh path/to/zoltvs_devuve}
screen="-screen 0 1280x1024x24"

if [ "${2:-}" != --inside ]; then
  if ! command -v xvfb-run >/dev/null || ! xvfb-run -a -s "$screen" true >/dev/null 2>&1; then
    echo "SKIPPED: no X server can be started here (xvfb-run and Xvfb, from scripts/deps.sh); the keyboard test needs one"
    exit 77
  fi
  command -v xdotool >/dev/null || { echo "gui-test: xdotool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
  exec xvfb-run -a -s "$screen" "$0" "$viewer" --inside
fi

# Inside the virtual display: Qt must use it, not the offscreen platform the
# test command sets for everything else.
unset QT_QPA_PLATFORM
windir=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$windir"
}
trap cleanup EXIT
export ZOL_WINDIR=$windir
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$viewer" &
pid=$!
main=$(timeout 30 xdotool search --sync --onlyvisible --name 'VEZI Demo' | head -1) || {
  echo "FAIL: the main window did not appear"
  exit 1
}

# The main window as X shows it: the client area (view and a 20-pixel status
# bar) under a one-row menu bar of 19 pixels, no frame without a window
# manager. Waits up to 15 seconds for WIDTH x HEIGHT of the view.
view_size() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  echo "${WIDTH}x$((HEIGHT - 19 - 20))"
}
wait_for_view() {
  local wanted=$1 seen
  for _ in $(seq 150); do
    seen=$(view_size)
    [ "$seen" = "$wanted" ] && return 0
    sleep 0.1
  done
  echo "$seen"
  return 1
}
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

wait_for_view 384x288 >/dev/null || fail "the viewer did not start at 384x288 (PAL, 1/2): $(view_size)"

# 1. "Manual ..." both ways, the size typed right behind the keys.
xdotool key --delay 0 alt+i f Up Return Tab Tab Tab 3 2 0 Tab 2 4 0 Return
seen=$(wait_for_view 320x240) || fail "Alt+I, F, Up, Return and 320 x 240 gave $seen"
xdotool key --delay 0 F10 Right Down Down Down Right Up Return Tab Tab Tab 3 5 2 Tab 2 6 4 Return
seen=$(wait_for_view 352x264) || fail "F10, Right, Down, Down, Down, Right, Up, Return and 352 x 264 gave $seen"

# 2. Type-ahead, 30 runs: back to 1/2 each time, so a lost key shows.
lost=0
for run in $(seq 30); do
  xdotool key --delay 0 alt+i f 2
  seen=$(wait_for_view 384x288) || { fail "run $run: Alt+I, F, 2 gave $seen, not 384x288"; continue; }
  xdotool key --delay 0 alt+i f Up Return Tab Tab Tab 3 2 0 Tab 2 4 0 Return
  seen=$(wait_for_view 320x240) || { fail "run $run: the typed 320 x 240 gave $seen"; lost=$((lost + 1)); }
done
echo "type-ahead: $((30 - lost)) of 30 runs gave the typed size"

# 3. The 3D view: NTSC (its 240-line fields), then View > 3D > Start 3D.
xdotool key --delay 0 alt+i t n
wait_for_view 320x240 >/dev/null || fail "Alt+I, T, N (NTSC) gave $(view_size)"
xdotool key --delay 0 alt+v Down Right Return
for _ in $(seq 100); do visible 'zoltv full screen' && break; sleep 0.1; done
if visible 'zoltv full screen'; then
  sleep 1
  xdotool key F4
  sleep 1.5
  visible 'zoltv full screen' || fail "F4 left the 3D view; it only resynchronises"
  xdotool key alt+F4
  for _ in $(seq 100); do visible 'zoltv full screen' || break; sleep 0.1; done
  visible 'zoltv full screen' && fail "Alt+F4 did not leave the 3D view"
  for _ in $(seq 100); do visible 'VEZI Demo' && break; sleep 0.1; done
  visible 'VEZI Demo' || fail "the main window did not come back after the 3D view"
else
  fail "Alt+V, Down, Right, Return did not start the 3D view"
fi

# 4. Alt+F4 on the main window: closed as the close box closes it.
sleep 0.5
xdotool key alt+F4
status=0
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  fail "Alt+F4 did not close the viewer"
else
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the viewer closed by Alt+F4 ended with status $status"
fi

if [ "$failures" -ne 0 ]; then
  echo "gui-test: $failures failure(s)"
  exit 1
fi
echo "gui-test: passed (both ways into \"Manual ...\", 30 type-ahead runs, Alt+F4 out of the 3D view and the viewer)"
