#!/usr/bin/env bash
# Builds the project and runs the viewer on the simulated board. Without a
# display the viewer says so in one line; run it then as
#   xvfb-run -a scripts/run.sh
# Arguments go to the viewer (see build/bin/zoltvs_devuve --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec build/bin/zoltvs_devuve "$@"
