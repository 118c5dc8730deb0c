#!/usr/bin/env bash
# Builds the Debian package from the current tree and checks it as Debian would:
# lintian finds no error and no warning (any left is overridden in the package,
# with its reason), Depends names only packages whose libraries the programs
# load (beside the two it names on purpose), and the package holds exactly what
# `cmake --install` of the same build puts in place.
#   check-deb.sh PACKAGE_BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1"
deb="$(ORVALIN_PACKAGE_BUILD_DIR="$build" "$root/scripts/package.sh" 2>"$build.log")" ||
  { cat "$build.log" >&2; exit 1; }
echo "package: $deb"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvalin-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

lintian --fail-on error,warning --info "$deb" || fail "lintian"

# The packages that own the libraries each program names (NEEDED); the search
# path is the one the loader takes, as ldd reports it.
dpkg-deb -x "$deb" "$work/root"
declare -A loaded=()
for program in "$work"/root/usr/bin/*; do
  found="$(ldd "$program")"
  while read -r soname; do
    # "NAME => PATH (ADDRESS)", or for the loader itself "PATH (ADDRESS)".
    path="$(awk -v s="$soname" '!done && $1 == s && $2 == "=>" { print $3; done = 1 }
                                !done && $1 ~ ("/" s "$") { print $1; done = 1 }' <<<"$found")"
    [ -n "$path" ] || { fail "$(basename "$program") loads $soname, which ldd cannot find"; continue; }
    owner=""
    # dpkg knows a file by the path its package gave, before or after /usr was merged.
    for candidate in "$path" "$(realpath "$path")" "${path#/usr}"; do
      owner="$(dpkg -S "$candidate" 2>/dev/null | awk -F: 'NR == 1 { print $1 }' || true)"
      [ -n "$owner" ] && break
    done
    if [ -n "$owner" ]; then loaded[$owner]=1; else fail "no package owns $path"; fi
  done < <(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
done
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# Named on purpose: what Qt WebEngine runs (its helper process) and the fonts pages need.
for extra in fonts-noto-cjk libqt6webenginecore6-bin; do loaded[$extra]=1; done
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  name="$(sed -E 's/^ *([^ (|:]+).*/\1/' <<<"$entry")"
  [ -n "${loaded[$name]:-}" ] || fail "Depends names $name, whose libraries neither program loads"
done
if grep -q 'libmdb' <<<"$depends"; then fail "Depends names libmdb, which only the tests use"; fi

# The package's files are those `cmake --install` puts in place for the same build.
DESTDIR="$work/installed" cmake --install "$build" >/dev/null
diff -u --label "cmake --install" --label "$(basename "$deb")" \
  <(cd "$work/installed" && find . \( -type f -o -type l \) | sort) \
  <(dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ { print $6 }' | sort) || fail "the package's files differ from the install"
exit $status
