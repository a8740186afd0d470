#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 60) from the kept seed corpus in tests/fuzz/corpus/. New inputs
# go to build-fuzz/corpus/, never into the repository; a crash fails the run
# and leaves its input as build-fuzz/TARGET-crash-* (replay it with
# build-fuzz/TARGET_fuzz FILE).
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: y4m, profile
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(y4m profile); fi
compiler=${CLANGXX:-clang++}
command -v "$compiler" >/dev/null || { echo "fuzz.sh: $compiler not found (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
launcher=()
if command -v ccache >/dev/null; then launcher=(ccache); fi
flags=(-std=c++20 -g -O1 -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
declare -A sources=(
  [y4m]="tests/fuzz/Y4mSourceFuzz.cpp board/sources/Y4mSource.cpp board/sources/NoSignalSource.cpp platform/base/StopRequest.cpp"
  [profile]="tests/fuzz/ProfileFuzz.cpp platform/base/Profile.cpp platform/base/WindowsDirectory.cpp platform/base/Types.cpp"
)
mkdir -p build-fuzz
for target in "${targets[@]}"; do
  [ -n "${sources[$target]:-}" ] || { echo "fuzz.sh: unknown target $target (y4m, profile)" >&2; exit 2; }
  objects=()
  for source in ${sources[$target]}; do
    object="build-fuzz/obj/${source%.cpp}.o"
    mkdir -p "$(dirname "$object")"
    if [ ! -f "$object" ] || [ "$source" -nt "$object" ] || [ -n "$(find "$(dirname "$source")" -name '*.h' -newer "$object" -print -quit)" ]; then
      "${launcher[@]}" "$compiler" "${flags[@]}" -c "$source" -o "$object"
    fi
    objects+=("$object")
  done
  "$compiler" "${flags[@]}" "${objects[@]}" -lpthread -o "build-fuzz/${target}_fuzz"
  mkdir -p "build-fuzz/corpus/$target"
  echo "=== fuzz $target for ${seconds}s"
  status=0
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "build-fuzz/${target}_fuzz" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/${target}-" "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" \
    >"build-fuzz/${target}.log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|new_units_added)' "build-fuzz/${target}.log" || true
  if [ "$status" -ne 0 ]; then
    grep -E '==[0-9]+==|SUMMARY|Test unit written|runtime error' "build-fuzz/${target}.log" >&2 || true
    echo "fuzz.sh: $target failed (exit $status); the log is build-fuzz/${target}.log" >&2
    exit 1
  fi
done
echo "fuzz.sh: no failure found (${targets[*]}, ${seconds}s each)"
