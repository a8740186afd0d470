#!/usr/bin/env bash
# The build holds the layers itself (cmake/ZolTargets.cmake):
#  - a source compiled with its own target's flags cannot include a header of
#    a layer its target does not link, and can include those it does;
#  - every shared library of the build links with --no-undefined, and a
#    shared library made by the same rules with an undefined reference fails
#    to link while one without links.
# Usage: ZolTargetsTest.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# compile_as SOURCE INCLUDE: preprocesses a file holding only the include
# with the command the build uses for SOURCE (a file of the project).
compile_as() {
  python3 - "$build_dir/compile_commands.json" "$source_dir/$1" "$2" "$work" <<'PY'
import json, shlex, subprocess, sys
database, source, include, work = sys.argv[1:]
entry = next((e for e in json.load(open(database)) if e["file"] == source), None)
if entry is None:
    print("no compile command for " + source); sys.exit(2)
probe = work + "/probe" + (".c" if source.endswith(".c") else ".cpp")
open(probe, "w").write(include + "\n")
args, skip = [], False
for a in shlex.split(entry["command"]):
    if skip: skip = False; continue
    if a in ("-o", "-MF", "-MT", "-MQ"): skip = True; continue
    if a in ("-c", "-MD", "-MMD", source): continue
    args.append(a)
result = subprocess.run(args + ["-E", probe, "-o", "/dev/null"], cwd=entry["directory"],
                        capture_output=True, text=True)
sys.exit(0 if result.returncode == 0 else 1)
PY
}

# source of the target | include | whether it compiles
cases='
capture_core/VideoInput.cpp      | #include "board/Board.h"                   | refused
capture_core/VideoInput.cpp      | #include "viewer/ViewerApp.h"              | refused
capture_core/VideoInput.cpp      | #include "driver_support/FrameGrabber.h"   | refused
capture_core/VideoInput.cpp      | #include <QImage>                          | refused
capture_core/VideoInput.cpp      | #include "board/ZolApi32/ZolApi32.h"        | compiles
capture_core/VideoInput.cpp      | #include "platform/display/DirectDraw.h"   | compiles
board/display/BlitEngine.cpp     | #include "platform/display/DirectDraw.h"   | refused
board/display/BlitEngine.cpp     | #include "platform/ui/Window.h"            | refused
board/display/BlitEngine.cpp     | #include "capture_core/VideoInput.h"       | refused
board/display/BlitEngine.cpp     | #include "platform/base/Devices.h"         | compiles
platform/ui/Window.cpp           | #include "hosts/common/Options.h"          | refused
platform/ui/Window.cpp           | #include "board/Board.h"                   | refused
platform/base/Threads.cpp        | #include "platform/ui/Window.h"            | refused
viewer/ViewerApp.cpp             | #include "driver_support/FrameGrabber.h"   | refused
viewer/ViewerApp.cpp             | #include "display_panel/BoardPage.h"       | refused
viewer/ViewerApp.cpp             | #include "board/Board.h"                   | refused
viewer/ViewerApp.cpp             | #include "capture_core/VideoInput.h"       | compiles
display_panel/BoardPage.cpp      | #include "viewer/ViewerApp.h"              | refused
display_panel/BoardPage.cpp      | #include "board/Board.h"                   | refused
driver_support/Exports.cpp       | #include "board/Board.h"                   | refused
driver_support/Exports.cpp       | #include "viewer/ViewerApp.h"              | refused
hosts/zolcap/main.cpp            | #include "capture_core/VideoInput.h"       | refused
hosts/zolcap/main.cpp            | #include "board/Board.h"                   | refused
hosts/zolcap/main.cpp            | #include "driver_support/include/ZolVrtHW.h" | compiles
'
while IFS='|' read -r source include expected; do
  source=$(echo "$source" | xargs); [ -n "$source" ] || continue
  include=$(echo "$include" | sed 's/^ *//; s/ *$//'); expected=$(echo "$expected" | xargs)
  if compile_as "$source" "$include"; then got=compiles; else
    status=$?; [ $status -eq 2 ] && { fail "no compile command for $source"; continue; }
    got=refused
  fi
  if [ "$got" = "$expected" ]; then echo "ok: $source: $include $got"
  else fail "$source: $include $got, expected $expected"; fi
done <<<"$cases"

# Every shared library and module of the build links with --no-undefined.
links=$(ninja -C "$build_dir" -t commands | grep -E '(^| )-shared( |$)' || true)
[ -n "$links" ] || fail "no shared library link found in $build_dir"
missing=$(grep -v -- '-Wl,--no-undefined' <<<"$links" | sed -E 's/.* -o ([^ ]+).*/\1/' || true)
if [ -n "$missing" ]; then fail "linked without --no-undefined: $missing"
else echo "ok: $(wc -l <<<"$links") shared libraries link with --no-undefined"; fi

# The same rules on a project of two shared libraries, one of which calls a
# function defined nowhere.
mkdir -p "$work/project"
cat > "$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(UndefinedProbe CXX)
include("$source_dir/cmake/ZolTargets.cmake")
add_library(resolved SHARED resolved.cpp)
add_library(unresolved SHARED unresolved.cpp)
CMAKE
echo 'int Answer() { return 42; }' > "$work/project/resolved.cpp"
printf 'int Elsewhere();\nint Answer() { return Elsewhere(); }\n' > "$work/project/unresolved.cpp"
if ! cmake -S "$work/project" -B "$work/build" -G Ninja >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"; fail "the probe project does not configure"
else
  if cmake --build "$work/build" --target resolved >"$work/resolved.log" 2>&1; then
    echo "ok: a shared library without undefined references links"
  else
    cat "$work/resolved.log"; fail "a shared library without undefined references does not link"
  fi
  if cmake --build "$work/build" --target unresolved >"$work/unresolved.log" 2>&1; then
    fail "a shared library with an undefined reference linked"
  elif grep -q 'undefined reference' "$work/unresolved.log"; then
    echo "ok: a shared library with an undefined reference fails to link"
  else
    cat "$work/unresolved.log"; fail "the unresolved library failed for another reason"
  fi
fi
exit $((failures > 0))
