#!/usr/bin/env bash
# Soak run of the viewer on the simulated board: runs zoltvs_devuve for
# SECONDS (default 600) in a scratch Windows directory, samples its resident
# size every INTERVAL seconds (default 10) and reports the resident size
# over the run and the CPU time per second of live video.
#   scripts/measure-viewer.sh [SECONDS] [INTERVAL]
# ZOL_VIEWER names the binary (default build/bin/zoltvs_devuve). Without a
# display the viewer runs on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
interval=${2:-10}
viewer=${ZOL_VIEWER:-build/bin/zoltvs_devuve}
[ -x "$viewer" ] || { echo "no viewer at $viewer (build it first, or set ZOL_VIEWER)" >&2; exit 1; }
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi

windir=$(mktemp -d)
trap 'rm -rf "$windir"' EXIT
export ZOL_WINDIR=$windir
ticks=$(getconf CLK_TCK)

"$viewer" --seconds "$seconds" 2>"$windir/stderr" &
pid=$!
start=$(date +%s.%N)
echo "time_s rss_kib cpu_s"
last_cpu=0
while kill -0 "$pid" 2>/dev/null; do
  if rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null) &&
     cpu=$(awk -v t="$ticks" '{printf "%.2f", ($14 + $15) / t}' "/proc/$pid/stat" 2>/dev/null); then
    now=$(date +%s.%N)
    awk -v n="$now" -v s="$start" -v r="$rss" -v c="$cpu" 'BEGIN {printf "%.0f %s %s\n", n - s, r, c}'
    last_cpu=$cpu
  fi
  sleep "$interval"
done
wait "$pid" && status=0 || status=$?
awk -v n="$(date +%s.%N)" -v s="$start" -v st="$status" -v c="$last_cpu" -v secs="$seconds" 'BEGIN {
  printf "exit status %d after %.0f s; CPU %.2f s at the last sample\n", st, n - s, c
  printf "CPU per second of live video: %.4f s (%.1f %% of one core)\n", c / secs, 100 * c / secs
}'
