#!/usr/bin/env bash
# Runs the benchmark programs and writes their figures into
# docs/benchmarks.md: for each program a table of medians, each beside its
# baseline (memcpy, libyuv, libswscale, a bare wake-up, ...) with the ratio.
# Only the parts between the page's "bench-report" markers are replaced; the
# text around them is written by hand. The figures are never edited by hand:
# run this again instead.
#
# Usage: scripts/bench-report.sh [--build DIR] [--repetitions N] [--page FILE]
#                                [PROGRAM...]
#   --build DIR        the build whose build/bin/*_bench programs run (build)
#   --repetitions N    repetitions of each benchmark (9); medians are taken
#   --page FILE        the page to update (docs/benchmarks.md)
#   PROGRAM...         only these programs (all by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
repetitions=9
page=docs/benchmarks.md
programs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --repetitions) repetitions=$2; shift 2 ;;
    --page) page=$2; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "bench-report: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) programs+=("$1"); shift ;;
  esac
done
all=(driver_support_bench blit_bench board_bench field_service_bench vbi_bench view3d_bench
     viewer_bench)
if [ ${#programs[@]} -eq 0 ]; then programs=("${all[@]}"); fi
[ -f "$page" ] || { echo "bench-report: no page $page" >&2; exit 1; }

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
export QT_QPA_PLATFORM=offscreen
for program in "${programs[@]}"; do
  binary="$build/bin/$program"
  if [ ! -x "$binary" ]; then
    echo "bench-report: $binary not built; its table is left as it is" >&2
    continue
  fi
  echo "== $program" >&2
  # The benchmarks that need a Windows directory make their own; the rest
  # must not touch the user's.
  mkdir -p "$results/windir-$program"
  ZOL_WINDIR="$results/windir-$program" "$binary" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_format=json \
    --benchmark_out="$results/$program.json" --benchmark_out_format=json >/dev/null
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$page" "$results" "$repetitions" "$load_before" "$load_after" <<'PY'
import json, os, re, sys, datetime, platform

page, results, repetitions, load_before, load_after = sys.argv[1:]

# For each program: (subject pattern, baseline name, measure, target). The
# baseline name may use the pattern's groups ({1}, {2}); the measure is the
# time the program's own clock reports ("cpu", "real") or a counter.
CONVERSION_TARGETS = {"Luma": "1.1", "FirstByte": "1.1", "Uyvy": "1.05", "Yvu9": "1.5",
                      "LumaTable": "8", "YuvIndex8": "8", "Word16": "8"}
PAIRS = {
    "driver_support_bench": [
        (r"Fast/Bgr24/(\d+)/(\d+)", "LibYuvBgr24/{1}/{2}", "cpu", "1 (no slower than libyuv)"),
        (r"Fast/Bgr24/(\d+)/(\d+)", "SwScaleBgr24/{1}/{2}", "cpu", ""),
        (r"Fast/(?!Memcpy)(\w+)/(\d+)/(\d+)", "Fast/Memcpy/{2}/{3}", "cpu", CONVERSION_TARGETS),
        (r"Scalar/(\w+)/(\d+)/(\d+)", "Fast/{1}/{2}/{3}", "cpu", ""),
        (r"Fast/Uyvy/(\d+)/(\d+)", "Rows/Memcpy/{1}/{2}", "cpu", ""),
        (r"Fast/Uyvy/(\d+)/(\d+)", "Block/StoreCopy/{1}/{2}", "cpu", ""),
        (r"(Rows/Memcpy|Block/StoreCopy)/(\d+)/(\d+)", "Fast/Memcpy/{2}/{3}", "cpu", ""),
        (r"Fast/YuvIndex8/(\d+)/(\d+)", "Gather/Byte/{1}/{2}", "cpu", "1.2"),
        (r"Fast/Word16/(\d+)/(\d+)", "Gather/Word/{1}/{2}", "cpu", "1.2"),
        (r"Fast/Word16/(\d+)/(\d+)", "Gather/WordVector/{1}/{2}", "cpu", ""),
        (r"Gather/(\w+)/(\d+)/(\d+)", "Fast/Memcpy/{2}/{3}", "cpu", ""),
        (r"StreamFrame/(?!FieldCopyOnly)(\w+)", "StreamFrame/FieldCopyOnly", "cpu", ""),
    ],
    "blit_bench": [
        (r"Ours/(\d+)/(\d+)", "LibYuvBest/{1}/{2}", "cpu", "1 (at or below libyuv's best)"),
        (r"Ours/(\d+)/(\d+)", "LibYuv/{1}/{2}", "cpu", ""),
        (r"Ours/(\d+)/(\d+)", "SwScale/{1}/{2}", "cpu", ""),
        (r"Ours/(\d+)/(\d+)", "Memcpy/{1}/{2}", "cpu", ""),
        (r"OursScalar/(\d+)/(\d+)", "Ours/{1}/{2}", "cpu", ""),
        (r"OursAvx2/(\d+)/(\d+)", "LibYuvBest/{1}/{2}", "cpu", ""),
        (r"GrabCopy/(\d+)", "MemcpyKeptBytes/{1}", "cpu", ""),
    ],
    "board_bench": [
        (r"BM_EngineField", "BM_MemcpyField", "cpu", ""),
        (r"BM_DeviceMemoryCopy", "BM_MemcpyField", "cpu", ""),
    ],
    "field_service_bench": [
        (r"BM_FieldService(Thread|Timer)", "BM_EventWakeFloor", "p50_us", ""),
        (r"BM_FieldService(Thread|Timer)", "BM_EventWakeFloor", "p99_us", ""),
    ],
    "vbi_bench": [
        (r"BM_OnFieldCopy/(\d+)", "BM_MemcpyVbiLines/{1}", "cpu", ""),
        (r"BM_SynthesizeField", "BM_MemcpyWaveLines", "cpu", ""),
    ],
    "view3d_bench": [
        (r"BM_OnField_FullScreenOutput", "BM_OnField_OverlayOutput", "real", ""),
    ],
    "viewer_bench": [
        (r"BM_StartToFirstPicture", "BM_CopyPalFrame_memcpy", "real", ""),
    ],
}
STANDARD = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
            "repetitions", "threads", "aggregate_name", "aggregate_unit", "iterations",
            "real_time", "cpu_time", "time_unit", "repetition_index", "label", "error_occurred",
            "error_message"}
TO_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}

def short(name):
    # Names without the suffixes the library adds for fixed settings.
    return re.sub(r"/(iterations:\d+|repeats:\d+|real_time|manual_time|min_time:[\d.]+)", "", name)

def duration(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale: return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"

def value(run, measure):
    if measure in ("cpu", "real"):
        return run[measure + "_time"] * TO_NS[run.get("time_unit", "ns")]
    return run.get(measure)

def shown(run, measure):
    v = value(run, measure)
    if v is None: return "—"
    return duration(v) if measure in ("cpu", "real") else f"{v:.3g} µs"

def counters(run):
    extra = {k: v for k, v in run.items() if k not in STANDARD and isinstance(v, (int, float))}
    return ", ".join(f"{k} {v:.3g}" for k, v in sorted(extra.items()))

def table(program, runs):
    medians = {short(r["run_name"]): r for r in runs if r.get("aggregate_name") == "median"}
    reps = sorted({r.get("repetitions", 0) for r in medians.values()})
    lines = [f"Medians of {', '.join(map(str, reps))} repetitions."
             if reps else "No medians (the program reported no aggregates).", "",
             "| benchmark | measure | median | baseline | baseline median | ratio | target | counters |",
             "|---|---|---|---|---|---|---|---|"]
    paired = set()
    for name, run in medians.items():
        for pattern, baseline, measure, target in PAIRS.get(program, []):
            m = re.fullmatch(pattern, name)
            if not m: continue
            base_name = baseline
            for i, g in enumerate(m.groups(), 1): base_name = base_name.replace("{%d}" % i, g)
            base = medians.get(base_name)
            if base is None: continue
            if isinstance(target, dict): target = target.get(m.group(1), "")
            a, b = value(run, measure), value(base, measure)
            ratio = f"{a / b:.2f}" if a is not None and b else "—"
            label = measure + " time" if measure in ("cpu", "real") else measure
            lines.append(f"| `{name}` | {label} | {shown(run, measure)} | `{base_name}` | "
                         f"{shown(base, measure)} | {ratio} | {target} | {counters(run)} |")
            paired.update({name, base_name})
    for name, run in medians.items():
        if name in paired: continue
        measure = "real" if re.search(r"/(real|manual)_time", run["run_name"]) else "cpu"
        lines.append(f"| `{name}` | {measure} time | {shown(run, measure)} | | | | | {counters(run)} |")
    return "\n".join(lines)

text = open(page).read()
def replace(key, body):
    global text
    pattern = re.compile(r"(<!-- bench-report:begin %s -->\n).*?(<!-- bench-report:end %s -->)"
                         % (re.escape(key), re.escape(key)), re.S)
    if not pattern.search(text):
        print(f"bench-report: {page} has no markers for {key}; not written", file=sys.stderr)
        return
    text = pattern.sub(lambda m: m.group(1) + body + "\n" + m.group(2), text)

context = None
for program in PAIRS:
    path = os.path.join(results, program + ".json")
    if not os.path.exists(path): continue
    data = json.load(open(path))
    context = context or data.get("context", {})
    replace(program, table(program, data.get("benchmarks", [])))

if context is not None:
    cpus = context.get("num_cpus", os.cpu_count())
    mhz = context.get("mhz_per_cpu", 0)
    model = ""
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"): model = line.split(":", 1)[1].strip(); break
    except OSError: pass
    run = (f"Written by `scripts/bench-report.sh` on {datetime.date.today().isoformat()}: "
           f"{cpus} CPUs ({model or 'unknown model'}, {mhz} MHz), load average "
           f"{load_before} before the run and {load_after} after it. ")
    busy = max(float(x) for x in (load_before + " " + load_after).split())
    if busy > 0.5 * cpus:
        run += ("The machine was shared and busy while these ran, so absolute times are "
                "inflated and noisy; ratios within one program, whose subject and baseline "
                "ran side by side, are the figures to read.")
    else:
        run += "The machine was otherwise idle."
    if context.get("library_build_type") == "debug":
        run += " (The benchmark library itself is a debug build.)"
    replace("run", run)
open(page, "w").write(text)
PY
echo "bench-report: $page written" >&2
