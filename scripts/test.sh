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

case "${KELVOY_WIN_QT:-build}" in build|skip) ;; *)
    echo "test.sh: KELVOY_WIN_QT must be build or skip, not '$KELVOY_WIN_QT'" >&2; exit 2 ;;
esac
# CI's run must include the Windows executable: a skip there is a failure.
if [ "${CI:-}" = true ] && [ "${KELVOY_WIN_QT:-build}" = skip ]; then
    echo "test.sh: KELVOY_WIN_QT=skip is refused under CI=true: the Windows executable must be built and tested" >&2
    exit 1
fi
# A Windows Qt build that cannot even start (a tool missing) fails here,
# before the Linux stage, rather than half an hour later.
if [ "$stages" != linux ] && [ "${KELVOY_WIN_QT:-build}" = build ] && ! "$root/scripts/windows-qt.sh" --check; then
    "$root/scripts/windows-qt.sh" --tools || exit 1
fi
linux=${KELVOY_BUILD_DIR:-$root/build/linux}

if [ "$stages" != windows ]; then
    "$root/scripts/build.sh"
    ctest --test-dir "$linux" --output-on-failure --timeout 1500
fi

if [ "$stages" != linux ]; then
    win=${KELVOY_WIN_BUILD_DIR:-$root/build/win64}
    # The test programs run in a throw-away prefix inside the build tree (the
    # tests' own environment names the same one); its wineserver is stopped
    # however this ends.
    export WINEPREFIX=$win/wineprefix WINEDEBUG=-all
    # A btrfs loop image for the storage test under Wine, where one can be
    # mounted (root and btrfs-progs); unmounted however this ends.
    btrfs=
    if [ "$(id -u)" = 0 ] && command -v mkfs.btrfs >/dev/null; then
        mkdir -p "$win/btrfs"
        if truncate -s 300M "$win/btrfs.img" && mkfs.btrfs -q -f "$win/btrfs.img" >/dev/null 2>&1 &&
           mount -o loop "$win/btrfs.img" "$win/btrfs" 2>/dev/null; then
            btrfs=$win/btrfs
            export KELVOY_TEST_BTRFS=$btrfs
        fi
    fi
    trap 'wineserver -k >/dev/null 2>&1 || true; [ -z "$btrfs" ] || umount "$btrfs" || true' EXIT

    # The Windows GUI (executable, window, engine and their Qt tests) needs the
    # static Qt that scripts/windows-qt.sh builds once into a cache outside the
    # clone: about 16 to 28 minutes on a 2-core machine (see the README). It is
    # built here when missing; a failed build fails this command, since a
    # green run must mean that the Windows executable was built and tested.
    # KELVOY_WIN_QT=skip leaves it out on purpose (only the Qt-free Windows
    # libraries are then tested), and the run says so loudly.
    qt=$("$root/scripts/windows-qt.sh" --prefix)
    with_qt=ON
    if [ "${KELVOY_WIN_QT:-build}" = skip ]; then
        with_qt=OFF
        echo "!!!!!!!! WINDOWS GUI STAGE SKIPPED (KELVOY_WIN_QT=skip): the Windows executable is neither built nor tested, only the Qt-free Windows libraries are. Build the Qt cache with: bash scripts/windows-qt.sh !!!!!!!!"
    elif ! "$root/scripts/windows-qt.sh" --check; then
        echo "Building the Windows Qt into $qt (or adding its licence files): scripts/windows-qt.sh"
        if ! KELVOY_QT_JOBS=$(nproc) nice -n 10 "$root/scripts/windows-qt.sh" >/dev/null ||
           ! "$root/scripts/windows-qt.sh" --check; then
            echo "test.sh: the Windows Qt build failed (its step and log are named above)" >&2
            exit 1
        fi
    fi

    # With Qt: a Release build, the executable users get; without: as before.
    args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DKELVOY_WITH_QT=$with_qt)
    if [ $with_qt = ON ]; then
        args+=(-DCMAKE_PREFIX_PATH="$qt" -DCMAKE_BUILD_TYPE=Release)
    else
        args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    fi
    # The end-to-end run under Wine is driven by a program of the Linux build.
    e2e=$linux/tests/e2e/test_e2e_wine
    if [ $with_qt = ON ]; then
        # The executable's own end-to-end run is never left out quietly.
        if [ ! -x "$e2e" ]; then
            echo "test.sh: the Windows end-to-end run needs $e2e from the Linux stage; run bash scripts/test.sh" >&2
            exit 1
        fi
        args+=(-DKELVOY_WINE_E2E="$e2e")
    fi
    [ ! -f "$win/CMakeCache.txt" ] && command -v ninja >/dev/null && args+=(-G Ninja)
    # Reuse the MMKV sources the Linux build already fetched and checked.
    mmkv=$linux/_deps/mmkv/package/MMKV/Core
    [ -f "$mmkv/MMKVPredef.h" ] && args+=(-DMMKV_SOURCE_DIR="$mmkv")
    cmake -S "$root" -B "$win" "${args[@]}"
    cmake --build "$win" --parallel "$(nproc)"
    # The end-to-end run under Wine keeps its screenshots in the build tree
    # (unless KELVOY_E2E_ARTIFACTS names another folder): the end of the
    # English run, with the summary in the completion box, is the README's
    # Windows picture.
    artifacts=${KELVOY_E2E_ARTIFACTS:-$win/e2e-artifacts}
    # No picture of an earlier run is taken for this one's.
    [ -n "${KELVOY_E2E_ARTIFACTS:-}" ] || rm -rf "$artifacts"
    KELVOY_E2E_ARTIFACTS=$artifacts ctest --test-dir "$win" --output-on-failure --timeout 900
    # The start-up time the end-to-end run measured under Wine.
    grep -h 'start-up under Wine' "$win/Testing/Temporary/LastTest.log" 2>/dev/null | sed 's/^[^:]*: */Windows end to end: /' || true
    if [ -f "$artifacts/wine-run-C.UTF-8.png" ]; then
        echo "Windows end to end: the end of a run under Wine is $artifacts/wine-run-C.UTF-8.png (docs/screenshot-windows.png)"
    fi
    if [ $with_qt = ON ]; then
        KELVOY_WIN_BUILD_DIR=$win "$root/scripts/package-windows.sh"
    fi
fi
