#!/usr/bin/env bash
# Sets the machine up, builds Orvalin and runs every test: the test suite, the same
# suite under AddressSanitizer and UBSan, and a short run of each fuzz target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVALIN_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
# The second, independent Jet reader used by the tests (npm package mdb-reader).
npm ci --prefix "$root/tests/jet/js" --no-audit --no-fund --loglevel=error
"$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600

"$root/scripts/sanitize.sh"
"$root/scripts/fuzz.sh"
