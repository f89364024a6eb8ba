#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh" test
"$root/scripts/build.sh"
ctest --test-dir "$root/build/linux" --output-on-failure --timeout 1500
