#!/usr/bin/env bash
# Runs the viewer's 3D view for 10 seconds under a virtual X display
# (xvfb-run) with the view's page log ([View3D] PageLog in ruk.ini) and the
# board's scan-out log ([Display] ScanoutLog in zolsim.ini), and checks the
# two field by field; both are numbered by the board's field clock:
#   - every field the board showed in the mode shows the page the view
#     filled in the previous field of its parity (or, right after a
#     resynchronisation, the start page of its parity), as the view last
#     wrote it (a write logged in field F lands in F, or in F + 1 when the
#     view is interrupted between reading the clock and writing), never a
#     torn page
#     (one a blit was still filling), never a blank, black or fault picture
#     once the view has set its pages;
#   - each start, and the F4 pressed on the way, is followed by exactly 60
#     skipped fields before the pages rotate again (2, 3, 4, 0, 1, ...);
#   - leaving (Esc) shows page 0 in normal display (bit 13 of 0x84 clear),
#     and the desktop after it shows no fault.
# Uses a scratch Windows directory, so the user's own settings stay
# untouched; the viewer and zolreg are taken from the build, not built.
#
# Usage: scripts/check-view3d-logs.sh [--bin DIR] [--keep DIR] [--resyncs N|any]
#        scripts/check-view3d-logs.sh --logs PAGELOG SCANOUTLOG [--resyncs N]
#   --bin DIR   where zoltvs_devuve and zolreg are (default: build/bin)
#   --keep DIR  copy both logs to DIR afterwards
#   --resyncs   synchronisations the run must show (default 2; any: at least one)
#   --logs      only check two logs written earlier
# Exit status: 0 the logs agree; 1 they do not, or the run failed; 2 wrong
# usage; 77 skipped: no X server can be started here (the reason is printed).
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
# A path given relative to where the script was started.
from_start() { case $1 in /*) echo "$1" ;; *) echo "$here/$1" ;; esac; }

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }

bin=build/bin
keep=
pagelog=
scanlog=
resyncs=
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$(from_start "${2:?--bin needs a directory}"); shift 2 ;;
    --keep) keep=$(from_start "${2:?--keep needs a directory}"); shift 2 ;;
    --logs)
      pagelog=$(from_start "${2:?--logs needs two files}")
      scanlog=$(from_start "${3:?--logs needs two files}")
      shift 3 ;;
    --resyncs) resyncs=${2:?--resyncs needs a number}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "check-view3d-logs.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

# check PAGELOG SCANOUTLOG RESYNCS: the field-by-field comparison. RESYNCS
# is how many synchronisations the run must show (empty: at least one).
check() {
  awk -v resyncs="$3" '
    function fail(text) { print "check-view3d-logs: " text > "/dev/stderr"; failures++ }
    # Bit 13 of a control word printed as 0x%08X.
    function alternate(control) { return index("2367ABEF", substr(control, length(control) - 3, 1)) > 0 }

    # ---- the page log (first file): the view
    FILENAME == ARGV[1] {
      if ($1 == "pages") {
        if (++sessions > 1) { fail("the page log holds more than one session"); next }
        for (i = 0; i < 5; i++) {
          offset[i] = $(i + 2)
          if (offset[i] == "0x000000") fail("page " i " is at board offset 0")
          for (j = 0; j < i; j++) if (offset[j] == offset[i]) fail("pages " j " and " i " share " offset[i])
        }
        next
      }
      if (NF == 2 && $2 == "resync") {
        ++runs
        ev[++events] = $1; evkind[events] = "resync"
        filledIn[runs, 0] = filledIn[runs, 1] = 0
        started[runs] = 0
        next
      }
      if (NF == 3 && $3 == "skip") { ++skips; next }
      if (NF == 5) {
        field = $1; parity = $2; page = $3; base = $4
        if (runs == 0) { fail("field " field " handled before any resync"); next }
        if (!started[runs]) {
          started[runs] = 1
          if (skips != 60) fail("run " runs " starts at field " field " after " skips " skipped fields, not 60")
          wanted = 2
        } else wanted = (lastPage + 1) % 5
        if (page != wanted) fail("field " field " filled page " page ", not " wanted)
        # The base written shows the page the previous field of this
        # parity filled, or the start page (0 or 1) right after a resync.
        shows = filledIn[runs, parity] ? offset[lastFilled[parity]] : offset[parity]
        if (base != shows) fail("field " field " wrote base " base " for parity " parity ", not " shows)
        lastFilled[parity] = page; filledIn[runs, parity] = 1; lastPage = page
        handled[runs]++
        skips = 0
        ev[++events] = field; evkind[events] = "write"; evparity[events] = parity; evbase[events] = base
        next
      }
      fail("page log line " FNR " not understood: " $0)
      next
    }

    # ---- the scan-out log (second file): the board
    $2 == "mode" {
      if ($3 == "desktop") {
        if (inMode && held) finalLine()
        inMode = 0
      } else {
        if (!match($3, /^640x480x16@[0-9]+$/)) fail("the view set mode " $3 ", not 640x480x16")
        if (++modes > 1) fail("more than one mode change into a mode")
        inMode = 1
      }
      next
    }
    NF >= 4 {
      if (!inMode) {
        if ($NF == "desktop") { desktopFaults++; if (desktopFaults == 1) fail("desktop field " $1 " shown with 0x84 " $3 " (" $4 ")") }
        next
      }
      # The fields are checked one behind, so the last of the mode (the
      # one Leave ends) is checked for what Leave leaves behind.
      if (held) fieldLine()
      for (i = 1; i <= NF; i++) line[i] = $i
      lineFields = NF
      held = 1
      next
    }
    { fail("scan-out log line " FNR " not understood: " $0) }

    # Brings the registers the view wrote up to field f. A write logged in
    # field F lands in F, or in F + 1 when the view was interrupted between
    # reading the field clock and writing: in field F itself the base
    # written before is shown as well.
    function write(p, base, f) { before[p] = current[p]; current[p] = base; writtenIn[p] = f }
    function apply(f) {
      while (next_ < events && ev[next_ + 1] <= f) {
        next_++
        if (evkind[next_] == "resync") {
          synced = 1; resyncsSeen++
          write(0, offset[0], ev[next_]); write(1, offset[1], ev[next_])
        } else write(evparity[next_], evbase[next_], ev[next_])
      }
    }
    function fieldLine(   f, p, faults, i) {
      f = line[1]; p = line[2]; faults = ""
      for (i = 5; i <= lineFields; i++) faults = faults " " line[i]
      apply(f)
      fields++
      if (faults ~ /torn/) { torn++; fail("field " f " showed a torn page (" line[4] ")") }
      if (faults ~ /blank|control/) fail("field " f " was shown" faults " (0x84 " line[3] ")")
      if (!synced) return
      checked++
      if (faults ~ /nopage/) fail("field " f " showed no page at base " line[4])
      if (!alternate(line[3])) fail("field " f " was shown with bit 13 of 0x84 clear (" line[3] ")")
      if (line[4] != current[p] && !(writtenIn[p] == f && line[4] == before[p]))
        fail("field " f " (parity " p ") showed " line[4] ", not " current[p])
    }
    function finalLine(   f, faults, i) {
      f = line[1]; faults = ""
      for (i = 5; i <= lineFields; i++) faults = faults " " line[i]
      fields++
      if (faults != "") fail("the last field of the mode, " f ", was shown" faults)
      if (alternate(line[3])) fail("leaving left bit 13 of 0x84 set (" line[3] ")")
      if (line[4] != offset[0]) fail("leaving showed " line[4] ", not page 0 at " offset[0])
      held = 0
    }

    END {
      if (sessions != 1) fail("the page log names no pages")
      if (modes != 1) fail("the scan-out log shows no mode change")
      if (inMode) fail("the mode was never left")
      if (held) finalLine()
      if (resyncs != "" && runs != resyncs) fail(runs " synchronisations, not " resyncs)
      if (runs == 0) fail("no synchronisation at all")
      for (r = 1; r <= runs; r++) if (handled[r] < 30) fail("run " r " handled only " handled[r] + 0 " fields")
      if (resyncsSeen != runs) fail("only " resyncsSeen " of " runs " synchronisations fell in the mode")
      if (failures > 0) { print "check-view3d-logs: " failures " faults found" > "/dev/stderr"; exit 1 }
      printf "check-view3d-logs: %d fields shown, %d checked against the page log, %d runs of", fields, checked, runs
      for (r = 1; r <= runs; r++) printf " %d", handled[r]
      printf " handled fields, each after 60 skipped ones; no torn page\n"
    }
  ' "$1" "$2"
}

if [ -n "$pagelog" ]; then
  for log in "$pagelog" "$scanlog"; do
    [ -r "$log" ] || { echo "check-view3d-logs.sh: $log cannot be read" >&2; exit 2; }
  done
  check "$pagelog" "$scanlog" "$resyncs"
  exit
fi

for program in zoltvs_devuve zolreg; do
  if [ ! -x "$bin/$program" ]; then
    echo "check-view3d-logs.sh: $bin/$program is missing; build it first (cmake --build --preset default)" >&2
    exit 1
  fi
done
if ! command -v xvfb-run >/dev/null; then
  echo "check-view3d-logs.sh: skipped: xvfb-run is not installed, so no X server can be started" >&2
  exit 77
fi
screen=(-s "-screen 0 1280x1024x24")
if ! xvfb-run -a "${screen[@]}" true >/dev/null 2>&1; then
  echo "check-view3d-logs.sh: skipped: xvfb-run cannot start an X server here" >&2
  exit 77
fi

windir=$(mktemp -d)
trap 'rm -rf "$windir"' EXIT
export ZOL_WINDIR=$windir
key='HKCU\Software\Ruk Solvenar\ZOL TV S3'
"$bin/zolreg" add "$key" /v TVStandard /t REG_DWORD /d 0 /f >/dev/null
printf '[View3D]\nPageLog=pages.log\n' >"$windir/ruk.ini"
printf '[Display]\nScanoutLog=scanout.log\n' >"$windir/zolsim.ini"

# Start 3D at 1 s; F4 at 4 s; Esc at 8 s; closed at 10 s. F15 (126) is a
# key the view ignores: a second of waiting.
status=0
xvfb-run -a "${screen[@]}" env -u QT_QPA_PLATFORM "$bin/zoltvs_devuve" --seconds 10 --command 40027 \
  --key 126 --key 126 --key 115 --key 126 --key 126 --key 126 --key 27 || status=$?
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp -f "$windir/pages.log" "$windir/scanout.log" "$keep/" 2>/dev/null || true
fi
if [ $status -ne 0 ]; then
  echo "check-view3d-logs.sh: the viewer ended with status $status" >&2
  exit 1
fi
for log in pages.log scanout.log; do
  [ -s "$windir/$log" ] || { echo "check-view3d-logs.sh: the run wrote no $log" >&2; exit 1; }
done
# Two synchronisations: the start and the F4. An instrumented build's view
# can be too slow for the one-a-second keys to arrive in time
# (--resyncs any: at least one).
case ${resyncs:-2} in
  any) resyncs= ;;
  *) resyncs=${resyncs:-2} ;;
esac
check "$windir/pages.log" "$windir/scanout.log" "$resyncs"
