#!/usr/bin/env bash
# Sets the machine up, builds Orvalin and shows the bundled catalogue.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVALIN_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

# The program looks for database/data.mdb in its working folder.
run="$build/run"
mkdir -p "$run/database"
"$build/bin/orvalin-catalogue" build "$root/catalogue/default" -o "$run/database/data.mdb"
cd "$run"
# Until the window exists: the catalogue tree exactly as the reader loads it.
"$build/bin/orvalin-catalogue" show
