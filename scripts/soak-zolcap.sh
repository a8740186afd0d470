#!/usr/bin/env bash
# Soak run of zolcap (by hand, not part of the test command): a stream at the
# full frame rate of a 60-field and of a 50-field standard, each for
# SECONDS (default 600), into a YUV4MPEG2 stream that is thrown away.
# Reports per standard: frames, dropped frames, whether every capture time
# lies on the field clock (round(n * field period) ms for a whole n), how
# many frames came later than one field pair after the previous one, and
# zolcap's resident memory sampled every 10 s. Fails when a frame was
# dropped or a time is off the field clock.
#
#   scripts/soak-zolcap.sh [SECONDS] [BUILD_DIR]
# Uses a fresh temporary Windows directory (the simulated board's test
# pattern) unless ZOL_WINDIR is set.
set -euo pipefail
seconds=${1:-600}
build=${2:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
zolcap="$here/$build/bin/zolcap"
[ -x "$zolcap" ] || { echo "soak: $zolcap is not built" >&2; exit 1; }
if [ -z "${ZOL_WINDIR:-}" ]; then
  ZOL_WINDIR=$(mktemp -d /tmp/zolsoak-XXXXXX)
  export ZOL_WINDIR
  trap 'rm -rf "$ZOL_WINDIR"' EXIT
fi
export QT_QPA_PLATFORM=offscreen
status=0
# standard code, field period in microseconds, name
for run in "1 16683 NTSC(60-field)" "0 20000 PAL(50-field)"; do
  read -r standard period name <<<"$run"
  times="$ZOL_WINDIR/times-$standard.txt"
  log="$ZOL_WINDIR/zolcap-$standard.log"
  rss="$ZOL_WINDIR/rss-$standard.txt"
  : >"$rss"
  "$zolcap" stream --standard "$standard" --seconds "$seconds" --times "$times" -o - \
    >/dev/null 2>"$log" &
  pid=$!
  # Samples every 10 s from the 10th second on (past start-up).
  while kill -0 "$pid" 2>/dev/null; do
    for _ in $(seq 10); do kill -0 "$pid" 2>/dev/null && sleep 1; done
    awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null >>"$rss" || true
  done
  wait "$pid" || { echo "soak: zolcap failed for $name:"; tail -3 "$log"; status=1; continue; }
  summary=$(grep '^zolcap:' "$log" | tail -1)
  # On the field clock: each time is round(n * period / 1000) for a whole n,
  # and consecutive frames are two fields apart.
  clock=$(awk -v p="$period" '
    { n = int($1 * 1000 / p + 0.5); want = int(n * p / 1000 + 0.5)
      if (want != $1) off++
      if (NR > 1 && n - last != 2) gaps++
      last = n }
    END { printf "%d frames, %d off the field clock, %d copied late (more than two fields after the previous)", NR, off, gaps }' "$times")
  memory=$(awk 'NR == 1 {first = $1} {if ($1 > max) max = $1; last = $1}
    END {printf "RSS first %d kB, last %d kB, max %d kB (%d samples)", first, last, max, NR}' "$rss")
  echo "$name: $summary"
  echo "  capture times: $clock"
  echo "  memory: $memory"
  grep -q ', 0 dropped' <<<"$summary" || status=1
  grep -q ' 0 off the field clock' <<<"$clock" || status=1
done
exit $status
