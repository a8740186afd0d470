#!/usr/bin/env bash
# Builds the project and runs it on the simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ -x build/bin/zoltvs_devuve ]; then
  exec build/bin/zoltvs_devuve "$@"
fi
exec build/bin/zolprobe --seconds 3 "$@"
