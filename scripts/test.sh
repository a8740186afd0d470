#!/usr/bin/env bash
# Builds and runs every test: the normal build (warnings are errors), then the
# whole suite again under ThreadSanitizer and under AddressSanitizer with
# UndefinedBehaviorSanitizer. Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/check-layers.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Qt converts large pictures on pooled threads of its own, which
# ThreadSanitizer cannot see synchronised; checking each of those copies
# against the suppressions made the instrumented viewer 15 times slower, so
# copies made inside libraries built without it are not checked at all.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$PWD/tests/tsan.supp"
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
presets=(default tsan asan)
if [ $# -gt 0 ]; then presets=("$@"); fi
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$jobs" --timeout 300
done
echo "All tests passed (${presets[*]})."
