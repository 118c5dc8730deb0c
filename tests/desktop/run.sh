#!/usr/bin/env bash
# Runs one of the desktop tests (TEST.py) against the built programs in BIN_DIR:
# wayland_test.py under a headless weston, atspi_test.py in a D-Bus session of its
# own with the accessibility bus. Exits 77 (skipped) when the desktop pieces are missing.
set -euo pipefail
test=$1
bin_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3 # Debian's, where python3-pyatspi lives

skip() { echo "skipped: $*" >&2; exit 77; }
[ -x "$python" ] || skip "no $python"
case "$test" in
  wayland_test.py)
    command -v weston >/dev/null || skip "weston is not installed (scripts/install-deps.sh installs it)"
    [ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit)" ] ||
      skip "qt6-wayland is not installed (scripts/install-deps.sh installs it)"
    # A D-Bus session of its own where there is one to start, to press 工具 through AT-SPI.
    if command -v dbus-run-session >/dev/null && [ -x /usr/libexec/at-spi-bus-launcher ]; then
      exec dbus-run-session -- "$python" "$here/$test" "$bin_dir" "${@:3}"
    fi
    exec "$python" "$here/$test" "$bin_dir" "${@:3}"
    ;;
  atspi_test.py)
    command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing (package dbus)"
    [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed (scripts/install-deps.sh installs it)"
    "$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed (scripts/install-deps.sh installs it)"
    command -v Xvfb >/dev/null || skip "Xvfb is missing (package xvfb)"
    exec dbus-run-session -- "$python" "$here/$test" "$bin_dir" "${@:3}"
    ;;
  *) echo "unknown test $test" >&2; exit 2 ;;
esac
