#!/usr/bin/env bash
# Sets up, builds and launches Dunmarrow on this machine.
#   scripts/run.sh           check the launcher data of this machine (APPDATA or the Wine prefix)
#   scripts/run.sh --demo    prepare a throw-away machine with corrupt parts and repair it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh" run
"$root/scripts/build.sh"
exe="$root/build/linux/kelvoy_ui/kelvoy_ui"
if [ "${1:-}" = "--demo" ]; then
    exec "$root/scripts/demo.sh" "$exe"
fi
exec "$exe"
