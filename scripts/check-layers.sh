#!/usr/bin/env bash
# Fails when a source file includes what its folder may not include.
#
# Dependencies point down: programs and deliverables -> capture core ->
# platform's window and display layers -> board -> platform's base. Every
# folder has an allow-list below: the project folders (or single headers) it
# may include with quotes, and the libraries it may include with angle
# brackets. A file is held to the rule of the longest folder or file name
# that contains it; a source file in no rule's folder fails too, so a new
# folder is placed in the layers before it builds.
#
# The compiler refuses most wrong-way includes on its own (each target sees
# the include roots of its own folder and of what it links only, see
# cmake/ZolTargets.cmake); this check also covers headers in the system's
# include directories (SQLite, libyuv, FFmpeg), finer grains than a folder
# (single vendor headers), and the public headers.
#
# Usage: scripts/check-layers.sh [TREE]   (default: this repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# Libraries by angle-bracket include. "system" is the C++ and C standard
# library, POSIX and Linux headers and the compiler's intrinsics; every
# other header must belong to a library some rule allows.
libraries='
system     ^[a-z_0-9]+$|^(sys|linux|asm|arpa|netinet|net)/[a-z_0-9/]+\.h$|^[a-z0-9]*intrin\.h$|^(assert|complex|ctype|errno|fenv|float|inttypes|iso646|limits|locale|math|setjmp|signal|stdalign|stdarg|stdatomic|stdbool|stddef|stdint|stdio|stdlib|stdnoreturn|string|tgmath|threads|time|uchar|wchar|wctype|unistd|fcntl|dlfcn|pthread|poll|spawn|sched|strings|link|dirent|termios|syslog|pwd|grp|netdb|semaphore|elf|execinfo|cpuid|getopt|libgen|fnmatch|glob|ftw|malloc|alloca|endian|byteswap|err|sysexits|stdio_ext|utime|ucontext|regex|wordexp|langinfo|iconv|nl_types|search|aio|mqueue|paths|ifaddrs|memory)\.h$
qt         ^Q[A-Za-z0-9]+$|^Qt[A-Za-z]+/
sqlite     ^sqlite3\.h$
libyuv     ^libyuv(\.h$|/)
ffmpeg     ^lib(avformat|avcodec|avutil|avfilter|avdevice|swscale|swresample)/
gstreamer  ^(gst|glib|gobject|gio)/|^glib(-object)?\.h$|^gmodule\.h$
gtest      ^(gtest|gmock)/
benchmark  ^benchmark/
'

# folder-or-file | what it may include with quotes | libraries
rules='
platform/base               | platform/base                                        | system sqlite
platform/ui                 | platform/ui platform/base platform/display/DirectDraw.h | system
platform/display            | platform/display platform/ui platform/base           | system libyuv
platform/qt                 | platform/qt platform/ui platform/base                | system qt
board                       | board platform/base                                  | system
board/include               | board/include                                        | system
board/ZolApi32/ZolApi32.h   | -                                                    | system
board/Linecap32/Linecap32.h | -                                                    | system
board/Linecap32             | board/Linecap32                                      | system
board/ZolTuner/ZolTuner.h   | -                                                    | system
capture_core                | capture_core platform/base platform/display platform/ui board/ZolApi32/ZolApi32.h board/Linecap32/Linecap32.h | system
viewer                      | viewer capture_core platform/base platform/display platform/ui platform/qt board/ZolApi32/ZolApi32.h zoltv/Version.h | system
driver_support              | driver_support capture_core platform/base platform/display platform/ui board/ZolApi32/ZolApi32.h board/ZolTuner/ZolTuner.h board/include | system
driver_support/include      | driver_support/include board/include                 | system
display_panel               | display_panel platform/base platform/ui              | system
hosts                       | hosts platform/base driver_support/include board/include | system gstreamer
hosts/common                | hosts/common platform/base zoltv/Version.h                           | system
hosts/zolcap                | hosts/zolcap hosts/common driver_support/include board/include zoltv/Version.h | system ffmpeg
hosts/gst                   | hosts/gst hosts/common driver_support/include board/include zoltv/Version.h | system gstreamer
hosts/zolreg                | hosts/zolreg hosts/common platform/base zoltv/Version.h              | system
hosts/zolprobe              | hosts/zolprobe hosts/common capture_core platform/base platform/display platform/ui board zoltv/Version.h | system
hosts/displaycpl            | hosts/displaycpl hosts/common platform/base platform/ui platform/qt board zoltv/Version.h | system
hosts/uidemo                | hosts/uidemo platform/base platform/ui platform/qt zoltv/Version.h   | system
tests                       | *                                                    | system qt sqlite libyuv ffmpeg gstreamer gtest
bench                       | *                                                    | system libyuv ffmpeg gstreamer benchmark
'

folders=(platform board capture_core viewer driver_support display_panel hosts tests bench)
present=()
for folder in "${folders[@]}"; do [ -d "$folder" ] && present+=("$folder"); done
# Every include line: file:line:text.
includes=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' --include='*.cc' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${present[@]}" 2>/dev/null || true)
# Source files in no rule's folder (an include-free file counts as well).
sources=$(find "${present[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.cc' \) | sort)

status=0
awk -v rules="$rules" -v libraries="$libraries" -v sources="$sources" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
# The rule of the longest key that is path itself or a folder above it.
function rule_of(path,    k, best) {
  best = ""
  for (k in quoted)
    if ((path == k || index(path, k "/") == 1) && length(k) > length(best)) best = k
  return best
}
function may_quote(key, target,    n, i, list) {
  n = split(quoted[key], list, " ")
  for (i = 1; i <= n; i++) {
    if (list[i] == "*") return 1
    if (target == list[i] || index(target, list[i] "/") == 1) return 1
  }
  return 0
}
function may_angle(key, target,    n, i, list, name) {
  n = split(angled[key], list, " ")
  for (i = 1; i <= n; i++) if (target ~ pattern[list[i]]) return 1
  return 0
}
function library_of(target,    name) {
  for (name in pattern) if (target ~ pattern[name]) return name
  return ""
}
function fail(message) { print message; failed = 1 }
BEGIN {
  n = split(libraries, lines, "\n")
  for (i = 1; i <= n; i++) {
    line = trim(lines[i]); if (line == "") continue
    split(line, parts, /[ \t]+/); pattern[parts[1]] = parts[2]
  }
  n = split(rules, lines, "\n")
  for (i = 1; i <= n; i++) {
    line = trim(lines[i]); if (line == "") continue
    split(line, parts, "|")
    key = trim(parts[1]); q = trim(parts[2])
    quoted[key] = (q == "-") ? "" : q
    angled[key] = trim(parts[3])
    gsub(/[ \t]+/, " ", quoted[key]); gsub(/[ \t]+/, " ", angled[key])
  }
  n = split(sources, lines, "\n")
  for (i = 1; i <= n; i++)
    if (lines[i] != "" && rule_of(lines[i]) == "")
      fail(lines[i] ": no rule of scripts/check-layers.sh covers this folder")
}
{
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2); lineno = rest; sub(/:.*/, "", lineno)
  text = substr(rest, length(lineno) + 2)
  where = file ":" lineno
  key = rule_of(file)
  if (key == "") next  # reported above
  if (match(text, /"[^"]*"/)) {
    target = substr(text, RSTART + 1, RLENGTH - 2)
    if (index(target, "/") == 0)
      fail(where ": \"" target "\": write includes from the project root (\"folder/File.h\")")
    else if (!may_quote(key, target))
      fail(where ": includes \"" target "\"; " key "/ may include: " (quoted[key] == "" ? "nothing of the project" : quoted[key]))
  } else if (match(text, /<[^>]*>/)) {
    target = substr(text, RSTART + 1, RLENGTH - 2)
    if (!may_angle(key, target)) {
      library = library_of(target)
      if (library == "")
        fail(where ": includes <" target ">, a header of no library scripts/check-layers.sh knows")
      else
        fail(where ": includes <" target "> (" library "); " key "/ may use: " angled[key])
    }
  }
}
END { exit failed }
' <<<"$includes" || status=1

if [ $status -eq 0 ]; then echo "Layers: every include points down."; fi
exit $status
