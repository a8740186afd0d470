#!/usr/bin/env bash
# Runs the viewer live on the simulated board and reports what it costs, per
# thread: CPU as a share of one core and context switches per video field,
# the product's threads and the simulated board's (named "brd-...") apart,
# and the resident size at the start and end of the measured span (sampled
# every INTERVAL seconds in between, so a soak run shows whether it is flat).
#
# Usage: scripts/measure-viewer.sh [--standard pal|ntsc] [--warmup S] [--xvfb]
#                                  [SECONDS [INTERVAL]]
#   SECONDS            the measured span (600); the viewer runs WARMUP longer
#   INTERVAL           seconds between resident-size samples (10)
#   --standard NAME    pal (PAL B/G/I, 50 fields/s; default) or ntsc (59.94)
#   --warmup S         seconds left out at the start, while the viewer starts
#                      and switches to the standard (3)
#   --xvfb             run under xvfb-run instead of the display there is
#                      (without any display the viewer runs on Qt's
#                      offscreen platform)
# ZOL_VIEWER names the binary (default build/bin/zoltvs_devuve). The viewer
# runs with a scratch Windows directory, so the user's settings stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=600
interval=10
warmup=3
standard=pal
xvfb=0
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --standard) [ $# -ge 2 ] || { echo "measure-viewer: --standard needs pal or ntsc" >&2; exit 2; }
                standard=$2; shift 2 ;;
    --warmup) [ $# -ge 2 ] || { echo "measure-viewer: --warmup needs seconds" >&2; exit 2; }
              warmup=$2; shift 2 ;;
    --xvfb) xvfb=1; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ {sub(/^# ?/, ""); print; next} NR > 1 {exit}' "$0"; exit 0 ;;
    -*) echo "measure-viewer: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
[ ${#positional[@]} -le 2 ] || { echo "measure-viewer: too many arguments (see --help)" >&2; exit 2; }
[ ${#positional[@]} -ge 1 ] && seconds=${positional[0]}
[ ${#positional[@]} -ge 2 ] && interval=${positional[1]}
for value in "$seconds" "$interval" "$warmup"; do
  [[ "$value" =~ ^[0-9]+$ ]] || { echo "measure-viewer: '$value' is not a whole number of seconds" >&2; exit 2; }
done
[ "$seconds" -gt 0 ] && [ "$interval" -gt 0 ] ||
  { echo "measure-viewer: SECONDS and INTERVAL must be above 0" >&2; exit 2; }
# The standard is chosen from the viewer's menu ("Video In" > "TV Standard").
case "$standard" in
  pal) command=40007; fields_per_second=50 ;;
  ntsc) command=40003; fields_per_second=59.94 ;;
  *) echo "measure-viewer: unknown standard '$standard' (pal or ntsc)" >&2; exit 2 ;;
esac

viewer=${ZOL_VIEWER:-build/bin/zoltvs_devuve}
[ -x "$viewer" ] || { echo "measure-viewer: no viewer at $viewer (build it first, or set ZOL_VIEWER)" >&2; exit 1; }
if [ "$xvfb" = 1 ]; then
  command -v xvfb-run >/dev/null || { echo "measure-viewer: xvfb-run is not installed" >&2; exit 1; }
  unset QT_QPA_PLATFORM
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

windir=$(mktemp -d)
pid=
finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$windir"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export ZOL_WINDIR=$windir
# The viewer is closed with SIGTERM (as the close box closes it) once the
# span is measured; its own limit is only a backstop, generous because on a
# busy machine the measuring itself may be late.
run_seconds=$((2 * (seconds + warmup) + 60))
args=(--seconds "$run_seconds" --command "$command")
if [ "$xvfb" = 1 ]; then
  # The viewer's own process id, not xvfb-run's, is the one measured.
  xvfb-run -a sh -c 'echo $$ > "$0"; exec "$@"' "$windir/pid" "$viewer" "${args[@]}" \
    2>"$windir/stderr" &
  job=$!
  for _ in $(seq 100); do [ -s "$windir/pid" ] && break; sleep 0.1; done
  pid=$(cat "$windir/pid" 2>/dev/null || true)
  [ -n "$pid" ] || { echo "measure-viewer: the viewer did not start under xvfb-run" >&2; exit 1; }
else
  "$viewer" "${args[@]}" 2>"$windir/stderr" &
  pid=$!
  job=$pid
fi

status=0
python3 -u - "$pid" "$seconds" "$interval" "$warmup" "$fields_per_second" "$standard" <<'PY' || status=$?
import os, signal, sys, time

# Ctrl-C ends the measuring quietly; the shell then closes the viewer.
signal.signal(signal.SIGINT, lambda *_: os._exit(130))

pid, seconds, interval, warmup = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
fields_per_second, standard = float(sys.argv[5]), sys.argv[6]
ticks = os.sysconf("SC_CLK_TCK")

def rss_kib():
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"): return int(line.split()[1])
    return 0

def threads():
    """tid -> (name, cpu ticks, voluntary switches, involuntary switches)."""
    seen = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f: stat = f.read()
            with open(f"/proc/{pid}/task/{tid}/status") as f: status = f.read()
        except OSError:
            continue  # ended between the listing and the read
        # The name sits in parentheses and may itself hold spaces or ')'.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        cpu = int(fields[11]) + int(fields[12])  # utime, stime
        switches = {}
        for line in status.splitlines():
            key, _, value = line.partition(":")
            if key.endswith("ctxt_switches"): switches[key] = int(value)
        seen[int(tid)] = (name, cpu, switches.get("voluntary_ctxt_switches", 0),
                          switches.get("nonvoluntary_ctxt_switches", 0))
    return seen

def alive():
    return os.path.exists(f"/proc/{pid}/task")

time.sleep(warmup)
if not alive(): sys.exit("measure-viewer: the viewer ended during the warm-up")
before, rss_start, start = threads(), rss_kib(), time.monotonic()
print(f"{'time_s':>7} {'rss_kib':>9}")
print(f"{0:7.0f} {rss_start:9d}")
samples = [rss_start]
end = start + seconds
while True:
    now = time.monotonic()
    if now >= end: break
    time.sleep(min(interval, end - now))
    if not alive(): sys.exit("measure-viewer: the viewer ended before the measured span did")
    if time.monotonic() < end - 0.5:
        samples.append(rss_kib())
        print(f"{time.monotonic() - start:7.0f} {samples[-1]:9d}")
after, rss_end = threads(), rss_kib()
elapsed = time.monotonic() - start
samples.append(rss_end)
print(f"{elapsed:7.0f} {rss_end:9d}")

fields = elapsed * fields_per_second
rows = []
for tid, (name, cpu, vol, invol) in after.items():
    _, cpu0, vol0, invol0 = before.get(tid, (name, 0, 0, 0))  # a new thread counts from 0
    rows.append((name, tid, (cpu - cpu0) / ticks, vol - vol0, invol - invol0, tid not in before))
ended = [(before[t][0], t) for t in before if t not in after]
rows.sort(key=lambda r: (r[0].startswith("brd-"), -r[2], r[0]))

print()
print(f"{standard.upper()}, {elapsed:.1f} s measured after {warmup} s of warm-up, "
      f"{fields:.0f} fields ({fields_per_second} per second)")
print(f"{'thread':<16} {'tid':>8} {'cpu_%':>7} {'vol/field':>10} {'invol/field':>12}")
groups = {"product": [0.0, 0, 0, 0], "board": [0.0, 0, 0, 0]}
for name, tid, cpu_s, vol, invol, new in rows:
    group = groups["board" if name.startswith("brd-") else "product"]
    group[0] += cpu_s; group[1] += vol; group[2] += invol; group[3] += 1
    mark = " (started during the run)" if new else ""
    print(f"{name:<16} {tid:>8} {100 * cpu_s / elapsed:7.2f} {vol / fields:10.2f} "
          f"{invol / fields:12.2f}{mark}")
for name, tid in ended:
    print(f"{name:<16} {tid:>8} ended during the run; its share is not counted")
print()
for label, key in (("product threads", "product"), ("board threads (brd-*)", "board")):
    cpu_s, vol, invol, count = groups[key]
    print(f"{label}: {count} threads, {100 * cpu_s / elapsed:.2f} % of one core, "
          f"{(vol + invol) / fields:.2f} context switches per field "
          f"({vol / fields:.2f} voluntary, {invol / fields:.2f} involuntary)")
print(f"resident size: {rss_start} KiB at the start, {rss_end} KiB at the end "
      f"({rss_end - rss_start:+d} KiB; lowest {min(samples)}, highest {max(samples)})")
PY
kill -TERM "$pid" 2>/dev/null || true
wait "$job" && viewer_status=0 || viewer_status=$?
pid=
if [ "$viewer_status" != 0 ]; then
  echo "measure-viewer: the viewer exited with status $viewer_status; its standard error:" >&2
  tail -20 "$windir/stderr" >&2
  [ "$status" != 0 ] || status=1
fi
exit "$status"
