#!/usr/bin/env bash
# Fails when a source file includes across the layers the wrong way.
# Dependencies point down: system code -> platform's display and window
# layers -> board -> platform's base. So:
#   - platform/ never includes board/ (the board is a driver behind the
#     device interfaces of platform/base/Devices.h);
#   - board/ never includes system code, nor the platform's upper half;
#   - the platform's base (platform/base/) includes only itself;
#   - display_panel/ shares nothing with the other deliverables.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
# check FOLDER PATTERN WHY: every #include "..." in FOLDER matching PATTERN is an error.
check() {
  local folder=$1 pattern=$2 why=$3 hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
           "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)" "$folder" 2>/dev/null || true)
  if [ -n "$hits" ]; then
    echo "$why:"
    echo "$hits" | sed 's/^/  /'
    status=1
  fi
}
check platform 'board/' "platform/ includes board/"
check board 'capture_core/|viewer/|driver_support/|display_panel/|hosts/' "board/ includes system code"
check board 'platform/(ui|qt|display)/' "board/ includes the platform's upper half"
base_hits=$(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' platform/base \
              | grep -vE '#[[:space:]]*include[[:space:]]*"platform/base/[A-Za-z0-9_]+\.h"' || true)
stray=$(find platform -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \))
if [ -n "$stray" ]; then
  echo "source files directly in platform/ (the base belongs in platform/base/):"
  echo "$stray" | sed 's/^/  /'
  status=1
fi
if [ -n "$base_hits" ]; then
  echo "the platform's base includes beyond itself:"
  echo "$base_hits" | sed 's/^/  /'
  status=1
fi
check display_panel 'capture_core/|viewer/|driver_support/|board/' "display_panel/ includes another deliverable or the board"
if [ $status -eq 0 ]; then echo "Layers: every include points down."; fi
exit $status
