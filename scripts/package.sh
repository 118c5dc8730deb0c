#!/usr/bin/env bash
# Builds the Debian package of Orvalin from the current tree into build-package/
# (or $ORVALIN_PACKAGE_BUILD_DIR; configured for /usr) and prints its file name.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVALIN_PACKAGE_BUILD_DIR:-$root/build-package}"
"$root/scripts/install-deps.sh" >&2
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Debian's own hardening flags, as its packaging tools would give them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DORVALIN_TESTS=OFF -DORVALIN_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" >&2
(cd "$build" && cpack -G DEB >&2)
ls "$build"/orvalin_*.deb
