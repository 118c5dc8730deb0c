#!/usr/bin/env bash
# Builds the Debian package of Orvalin into build-package/ (configured for /usr)
# and prints its file name.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVALIN_PACKAGE_BUILD_DIR:-$root/build-package}"
"$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DORVALIN_TESTS=OFF -DORVALIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >&2
(cd "$build" && cpack -G DEB >&2)
ls "$build"/orvalin_*.deb
