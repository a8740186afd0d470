#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 60) from the kept seed corpus in tests/fuzz/corpus/. New inputs
# go to build-fuzz/corpus/, never into the repository; a crash, hang, leak or
# sanitizer report fails the run and leaves its input as
# build-fuzz/TARGET-crash-* (or -timeout-*, -leak-*, -oom-*; replay it with
# build-fuzz/TARGET_fuzz FILE).
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: y4m, profile, exports
# The Y4M and profile targets compile their few sources here. The exports
# target needs the whole driver library: the project is configured a second
# time in build-fuzz/lib with clang and ZOL_FUZZ=ON (tests/fuzz/CMakeLists.txt)
# and its inputs that once failed (tests/fuzz/corpus/exports-crashes/) run
# first, so a fault that comes back fails at once.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(y4m profile exports); fi
compiler=${CLANGXX:-clang++}
command -v "$compiler" >/dev/null || { echo "fuzz.sh: $compiler not found (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
ccompiler=${compiler/clang++/clang}
launcher=()
if command -v ccache >/dev/null; then launcher=(ccache); fi
jobs=${FUZZ_JOBS:-2}
flags=(-std=c++20 -g -O1 -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
declare -A sources=(
  [y4m]="tests/fuzz/Y4mSourceFuzz.cpp board/sources/Y4mSource.cpp board/sources/NoSignalSource.cpp platform/base/StopRequest.cpp platform/base/Threads.cpp platform/base/Faults.cpp platform/base/Types.cpp"
  [profile]="tests/fuzz/ProfileFuzz.cpp platform/base/Profile.cpp platform/base/WindowsDirectory.cpp platform/base/Types.cpp"
)
# Per target: the corpus directories after build-fuzz/corpus/TARGET, and the
# libFuzzer options beside the common ones. An exports input runs a few dozen
# calls; one that takes 20 s has hung.
declare -A corpora=(
  [y4m]="tests/fuzz/corpus/y4m"
  [profile]="tests/fuzz/corpus/profile"
  [exports]="tests/fuzz/corpus/exports tests/fuzz/corpus/exports-crashes"
)
declare -A options=([y4m]="" [profile]="" [exports]="-timeout=20 -malloc_limit_mb=1024")

build_exports() {
  local cache=build-fuzz/lib/CMakeCache.txt
  if [ ! -f "$cache" ] || ! grep -q "^ZOL_FUZZ:BOOL=ON" "$cache"; then
    cmake -S . -B build-fuzz/lib -G Ninja -DCMAKE_BUILD_TYPE=None \
      -DCMAKE_C_COMPILER="$ccompiler" -DCMAKE_CXX_COMPILER="$compiler" \
      ${launcher:+-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache} \
      "-DCMAKE_C_FLAGS=-g -O1 -fsanitize=fuzzer-no-link" "-DCMAKE_CXX_FLAGS=-g -O1 -fsanitize=fuzzer-no-link" \
      -DZOL_SANITIZE=address -DZOL_WITH_QT=OFF -DZOL_WITH_BENCH=OFF -DZOL_FUZZ=ON >/dev/null
  fi
  cmake --build build-fuzz/lib --target exports_fuzz -j "$jobs" >build-fuzz/exports-build.log 2>&1 ||
    { tail -20 build-fuzz/exports-build.log >&2; echo "fuzz.sh: building exports_fuzz failed" >&2; exit 1; }
  ln -sf lib/bin/exports_fuzz build-fuzz/exports_fuzz
}

mkdir -p build-fuzz
for target in "${targets[@]}"; do
  if [ "$target" = exports ]; then
    build_exports
  else
    [ -n "${sources[$target]:-}" ] || { echo "fuzz.sh: unknown target $target (y4m, profile, exports)" >&2; exit 2; }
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
  fi
  mkdir -p "build-fuzz/corpus/$target"
  echo "=== fuzz $target for ${seconds}s"
  status=0
  # shellcheck disable=SC2086  # the corpus and option lists split on purpose
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "build-fuzz/${target}_fuzz" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    ${options[$target]} -artifact_prefix="build-fuzz/${target}-" "build-fuzz/corpus/$target" ${corpora[$target]} \
    >"build-fuzz/${target}.log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "build-fuzz/${target}.log" || true
  if [ "$status" -ne 0 ]; then
    grep -E '==[0-9]+==|SUMMARY|Test unit written|runtime error|^exports_fuzz:' "build-fuzz/${target}.log" >&2 || true
    echo "fuzz.sh: $target failed (exit $status); the log is build-fuzz/${target}.log" >&2
    exit 1
  fi
done
echo "fuzz.sh: no failure found (${targets[*]}, ${seconds}s each)"
