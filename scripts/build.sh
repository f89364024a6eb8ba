#!/usr/bin/env bash
# Configures and builds the Linux tree into build/linux (or $KELVOY_BUILD_DIR).
#   scripts/build.sh              everything: the tool, its tests and benchmarks
#   scripts/build.sh TARGET...    only those targets (and what they need)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVOY_BUILD_DIR:-$root/build/linux}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] && generator=()
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
