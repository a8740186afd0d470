#!/usr/bin/env bash
# scripts/check-layers.sh against wrong-way includes planted in a copy of the
# tree: the copy as it is passes, and each planted include alone fails the
# check, with the offending file named.
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
check="$source_dir/scripts/check-layers.sh"
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for folder in platform board capture_core viewer driver_support display_panel hosts tests bench; do
  cp -r "$source_dir/$folder" "$copy/"
done

failures=0
if ! out=$("$check" "$copy" 2>&1); then
  echo "FAIL: the unchanged tree does not pass:"; echo "$out"; exit 1
fi

# file | line planted at its end | why it is wrong
cases='
capture_core/VideoInput.cpp            | #include "board/Board.h"                   | the capture core reaching into the board
capture_core/KernelChannel.cpp         | #include "board/Linecap32/LinecapObservation.h" | the capture core past the vendor interfaces
capture_core/VbiCapture.h              | #include <QImage>                          | Qt outside the presenter
viewer/ViewerApp.cpp                   | #include <sqlite3.h>                       | SQLite outside the registry
viewer/MainWindow.cpp                  | #include "driver_support/FrameGrabber.h"   | one deliverable including another
display_panel/BoardPage.cpp            | #include "viewer/ViewerApp.h"              | one deliverable including another
driver_support/include/ZolVrtHW.h      | #include "board/Board.h"                   | the public header including the board
board/display/BlitEngine.cpp           | #include "platform/display/DirectDraw.h"   | the board reaching the display layer
platform/ui/Window.cpp                 | #include "hosts/common/Options.h"          | the platform including a host
platform/display/DeviceIo.cpp          | #include "board/Board.h"                   | the platform including the board
platform/base/Threads.cpp              | #include "platform/ui/Window.h"            | the base including the layers above the board
board/capture/CaptureEngine.cpp        | #include "capture_core/VideoInput.h"       | the board including system code
capture_core/RegisterBlock.cpp         | #include <libyuv.h>                        | libyuv outside the display layer
viewer/ViewSize.cpp                    | #include <libavformat/avformat.h>          | FFmpeg outside zolcap
capture_core/VideoInput.h              | #include <gst/gst.h>                       | GStreamer outside its element
board/Board.cpp                        | #include <QWidget>                         | Qt in the board
hosts/zolcap/main.cpp                  | #include "capture_core/VideoInput.h"       | an outside driver past the public header
display_panel/BoardPage.cpp            | #include "BoardPage.h"                     | an include not written from the project root
board/Board.cpp                        | #include <curl/curl.h>                     | a library no rule knows
'
while IFS='|' read -r file line why; do
  file=$(echo "$file" | xargs); [ -n "$file" ] || continue
  line=$(echo "$line" | sed 's/^ *//; s/ *$//'); why=$(echo "$why" | sed 's/^ *//; s/ *$//')
  cp "$copy/$file" "$copy/$file.kept"
  echo "$line" >> "$copy/$file"
  if out=$("$check" "$copy" 2>&1); then
    echo "FAIL: passed with $file: $line ($why)"; failures=$((failures + 1))
  elif ! grep -q "^$file:" <<<"$out"; then
    echo "FAIL: $file: $line ($why) failed without naming the file:"; echo "$out"
    failures=$((failures + 1))
  else
    echo "ok: $why ($file)"
  fi
  mv "$copy/$file.kept" "$copy/$file"
done <<<"$cases"

# A source file where no rule places it (the base belongs in platform/base/).
touch "$copy/platform/Stray.cpp"
if "$check" "$copy" >/dev/null 2>&1; then
  echo "FAIL: passed with a source file directly in platform/"; failures=$((failures + 1))
else
  echo "ok: a source file in no rule's folder"
fi
rm "$copy/platform/Stray.cpp"

exit $((failures > 0))
