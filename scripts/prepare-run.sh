#!/usr/bin/env bash
# Makes BUILD/run, the folder Orvalin runs in: database/data.mdb built from the
# bundled catalogue with the setting's password. The settings (orvalin.conf) lie
# beside the programs in BUILD/bin, where they find them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
mkdir -p "$build/run/database"
"$build/bin/orvalin-catalogue" build "$root/catalogue/default" -o "$build/run/database/data.mdb"
