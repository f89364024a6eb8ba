#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the Linux tree, then the
# Windows side cross-built with mingw-w64 and run under Wine.
#   scripts/test.sh            both
#   scripts/test.sh linux      the Linux tree only
#   scripts/test.sh windows    the Windows side only
# Build folders: build/linux and build/win64 ($KELVOY_BUILD_DIR, $KELVOY_WIN_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stages=${1:-all}
case "$stages" in all|linux|windows) ;; *) echo "usage: $0 [all|linux|windows]" >&2; exit 2 ;; esac

"$root/scripts/bootstrap.sh" test

if [ "$stages" != windows ]; then
    "$root/scripts/build.sh"
    ctest --test-dir "$root/build/linux" --output-on-failure --timeout 1500
fi

if [ "$stages" != linux ]; then
    win=${KELVOY_WIN_BUILD_DIR:-$root/build/win64}
    # The test programs run in a throw-away prefix inside the build tree (the
    # tests' own environment names the same one); its wineserver is stopped
    # however this ends.
    export WINEPREFIX=$win/wineprefix WINEDEBUG=-all
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

    args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DKELVOY_WITH_QT=OFF
          -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    [ ! -f "$win/CMakeCache.txt" ] && command -v ninja >/dev/null && args+=(-G Ninja)
    # Reuse the MMKV sources the Linux build already fetched and checked.
    mmkv=$root/build/linux/_deps/mmkv/package/MMKV/Core
    [ -f "$mmkv/MMKVPredef.h" ] && args+=(-DMMKV_SOURCE_DIR="$mmkv")
    cmake -S "$root" -B "$win" "${args[@]}"
    cmake --build "$win" --parallel "$(nproc)"
    ctest --test-dir "$win" --output-on-failure --timeout 600
fi
