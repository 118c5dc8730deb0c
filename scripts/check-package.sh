#!/usr/bin/env bash
# Installs the Debian package with apt (removing an earlier install first), starts
# Orvalin as its desktop entry says (Exec, from an empty home folder) on a virtual display, and checks
# that the window opens with the bundled catalogue. Leaves a screenshot beside the
# package, then removes the package again. Needs root or sudo.
#   scripts/check-package.sh [PACKAGE.deb]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="$(realpath "${1:-$("$root/scripts/package.sh")}")"
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"

echo "Depends: $(dpkg-deb -f "$deb" Depends)"
$sudo apt-get remove -y -qq orvalin >/dev/null 2>&1 || true
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
trap '$sudo apt-get remove -y -qq orvalin >/dev/null 2>&1 || true' EXIT

# The installed catalogue loads with the installed settings, papers and all.
# Found from any working folder, as the program looks through XDG_DATA_DIRS.
papers="$(cd "$(mktemp -d)" && HOME="$PWD" orvalin-catalogue show | grep -c '^    ')"
echo "installed catalogue: $papers papers"
[ "$papers" -gt 0 ] || { echo "FAIL: no paper in the installed catalogue" >&2; exit 1; }

desktop=/usr/share/applications/orvalin.desktop
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
display=$(( 150 + $$ % 50 ))
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" ${app:-} 2>/dev/null || true; $sudo apt-get remove -y -qq orvalin >/dev/null 2>&1 || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
home="$(mktemp -d)"
(cd "$home" && HOME="$home" exec $exec_line) >/dev/null 2>&1 &
app=$!
window=""
for _ in $(seq 100); do window="$(xdotool search --name '^Orvalin V2.0 预览版 build 20101022 永久免费的读报软件$' 2>/dev/null | head -1)" && [ -n "$window" ] && break; sleep 0.2; done
[ -n "$window" ] || { echo "FAIL: no window" >&2; exit 1; }
# Open the first root and parent; the first paper is then selected.
xdotool windowfocus --sync "$window" key --delay 100 Down Right Down Right Down
sleep 2
shot="${deb%.deb}.png"
import -window "$window" "$shot"
echo "window shown; screenshot: $shot"
kill "$app"
rm -rf "$home"
