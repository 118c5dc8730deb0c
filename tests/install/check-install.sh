#!/usr/bin/env bash
# Installs the build into an empty prefix and checks what a desktop needs of it:
# every file in place, the desktop entry and the metainfo valid, the manual pages
# clean, and the installed catalogue readable with the installed settings.
#   check-install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/orvalin-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
fail() { echo "FAIL: $*" >&2; status=1; }
for f in bin/orvalin bin/orvalin-catalogue share/orvalin/database/data.mdb etc/xdg/orvalin/orvalin.conf \
         share/applications/orvalin.desktop share/metainfo/example.orvalin.Orvalin.metainfo.xml \
         share/icons/hicolor/scalable/apps/orvalin.svg share/man/man1/orvalin.1.gz share/man/man1/orvalin-catalogue.1.gz \
         share/doc/orvalin/copyright share/doc/orvalin/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 32 48 64; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/orvalin.png"
  [ "$(identify -format '%wx%h %[channels]' "$icon" 2>/dev/null)" = "${size}x${size} srgba" ] ||
    fail "$icon is not a ${size}x${size} image with alpha"
done

desktop-file-validate "$prefix/share/applications/orvalin.desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Network;News;Qt;' "$prefix/share/applications/orvalin.desktop" || fail "Categories"
grep -qx 'StartupWMClass=orvalin' "$prefix/share/applications/orvalin.desktop" || fail "StartupWMClass"
appstreamcli validate --no-net "$prefix/share/metainfo/example.orvalin.Orvalin.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$prefix/share/metainfo/example.orvalin.Orvalin.metainfo.xml" ||
  fail "the metainfo does not give the licence"
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings="$(gzip -dc "$page" | preconv | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "$page: $warnings"
done

if grep -q '^Path=' "$prefix/share/applications/orvalin.desktop"; then
  fail "the desktop entry fixes a working folder; the catalogue is found through XDG_DATA_DIRS"
fi

# The installed catalogue opens with the installed settings' password, found
# from any working folder once PREFIX/share is one of XDG_DATA_DIRS.
elsewhere="$(mktemp -d "${TMPDIR:-/tmp}/orvalin-elsewhere.XXXXXX")"
trap 'rm -rf "$prefix" "$elsewhere"' EXIT
out="$(cd "$elsewhere" && HOME="$elsewhere" XDG_DATA_HOME= XDG_DATA_DIRS="$prefix/share" \
       XDG_CONFIG_HOME="$prefix/none" XDG_CONFIG_DIRS="$prefix/etc/xdg" "$prefix/bin/orvalin-catalogue" show)" ||
  fail "the installed catalogue does not load"
[ "$(printf '%s\n' "$out" | grep -c '^    ')" -ge 300 ] || fail "the installed catalogue holds fewer than 300 papers"
exit $status
