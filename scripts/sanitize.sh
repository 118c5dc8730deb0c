#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (or $ORVALIN_ASAN_BUILD_DIR) and runs them; any finding fails the run.
# Tests labelled webengine (or $ORVALIN_SANITIZE_EXCLUDE_LABEL, a ctest label regex) are left out:
# the web engine's own processes do not run under the sanitizers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVALIN_ASAN_BUILD_DIR:-$root/build-asan}"
exclude="${ORVALIN_SANITIZE_EXCLUDE_LABEL:-webengine}"
jobs="${ORVALIN_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh"
# The second Jet reader some tests run (npm package mdb-reader).
if [ ! -d "$root/tests/jet/js/node_modules/mdb-reader" ]; then
  npm ci --prefix "$root/tests/jet/js" --no-audit --no-fund --loglevel=error
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVALIN_SANITIZE=ON -DORVALIN_TESTS=ON -DORVALIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# A finding exits with 86, so a test that expects a program to fail with status 1
# cannot mistake a sanitizer's exit for the failure it wanted.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=86:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:detect_invalid_pointer_pairs=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="exitcode=86${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 -LE "$exclude"
