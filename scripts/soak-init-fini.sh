#!/usr/bin/env bash
# Soak run of libZolVrtHW.so's life cycle (by hand, not part of the test
# command): an outside driver (build/bin/init-fini-soak) runs CYCLES
# (default 1000) cycles of Init, a three-frame stream into two buffers and
# Fini in one process, and reports the process's resident memory, open
# descriptors and threads before the first cycle, every 100 cycles and after
# the last, with the change per cycle over the run and over its second half
# (the simulated board keeps the latest 1024 decoder calls for tests, which
# fill during the first hundred cycles or so). Fails when a call answered
# wrongly, or when the descriptors or threads at the end differ from the
# start.
#
#   scripts/soak-init-fini.sh [CYCLES] [BUILD_DIR]
#   scripts/soak-init-fini.sh --help
# Uses a fresh temporary Windows directory unless ZOL_WINDIR is set. The
# board's settle after acquisition stops is shortened to 10 ms
# ([Driver] StopSettleMs) so a thousand cycles take minutes, not half an
# hour; SETTLE_MS=500 gives the real wait.
set -euo pipefail
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
cycles=${1:-1000}
build=${2:-build}
settle=${SETTLE_MS:-10}
case $cycles in '' | *[!0-9]*) echo "soak: CYCLES must be a whole number, not \"$cycles\"" >&2; exit 2 ;; esac
here=$(cd "$(dirname "$0")/.." && pwd)
soak="$here/$build/bin/init-fini-soak"
[ -x "$soak" ] || { echo "soak: $soak is not built (cmake --build --preset default --target init-fini-soak)" >&2; exit 1; }
if [ -z "${ZOL_WINDIR:-}" ]; then
  ZOL_WINDIR=$(mktemp -d /tmp/zolsoak-XXXXXX)
  export ZOL_WINDIR
  trap 'rm -rf "$ZOL_WINDIR"' EXIT
fi
printf '[Driver]\nStopSettleMs=%s\n' "$settle" >"$ZOL_WINDIR/zolsim.ini"
export QT_QPA_PLATFORM=offscreen
output="$ZOL_WINDIR/soak.txt"
started=$(date +%s)
"$soak" --cycles "$cycles" --every 100 | tee "$output"
elapsed=$(($(date +%s) - started))
awk -v seconds="$elapsed" -v half=$((cycles / 2)) '
  $1 == "start" { rss0 = $5; fd0 = $8; th0 = $10 }
  $1 == "after" && !mid && $3 >= half { mid = $3; rssm = $5 }
  $1 == "end"   { rss1 = $5; fd1 = $8; th1 = $10; n = $3 }
  END {
    if (n == 0) exit 1
    printf "%d cycles in %d s: resident %d -> %d kB (%+.2f kB per cycle), descriptors %d -> %d, threads %d -> %d\n",
           n, seconds, rss0, rss1, (rss1 - rss0) / n, fd0, fd1, th0, th1
    if (mid > 0 && n > mid)
      printf "second half (cycles %d to %d): resident %d -> %d kB (%+.3f kB per cycle)\n",
             mid, n, rssm, rss1, (rss1 - rssm) / (n - mid)
    exit (fd0 == fd1 && th0 == th1) ? 0 : 1
  }' "$output"
