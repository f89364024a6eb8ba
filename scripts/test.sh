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

    # The Windows GUI (executable, window, engine and their Qt tests) needs the
    # static Qt that scripts/windows-qt.sh builds once into a cache outside the
    # clone. Without the cache: KELVOY_WIN_QT=build builds it, =skip does not,
    # and the default builds it only when it can finish within CI's limit
    # (KELVOY_CI_MINUTES, 90, counted from this script's start, with
    # $qt_minutes for the build and $win_minutes for this stage).
    # Measured on the project's 2-core machine, from nothing to the installed
    # cache with make -j2: 28 minutes idle, 38 while other builds and tests
    # ran. With the stage itself that fits in CI's 90 minutes only when the
    # Linux stage has left an hour, so the estimate keeps a margin.
    qt_minutes=45      # cold Qt build, 2 cores shared with other work
    win_minutes=15     # this stage with the cache
    qt=$("$root/scripts/windows-qt.sh" --prefix)
    if ! "$root/scripts/windows-qt.sh" --check; then
        left=$(( ${KELVOY_CI_MINUTES:-90} - SECONDS / 60 ))
        case "${KELVOY_WIN_QT:-auto}" in
            build) want=yes ;;
            skip) want=no ;;
            *) [ "$left" -ge $(( qt_minutes + win_minutes )) ] && want=yes || want=no ;;
        esac
        why="building it takes about $qt_minutes min, $left min are left"
        [ "${KELVOY_WIN_QT:-auto}" = skip ] && why="KELVOY_WIN_QT=skip"
        if [ "$want" = yes ]; then
            echo "Building the Windows Qt (about $qt_minutes min): scripts/windows-qt.sh"
            # A failed build is reported below as a skipped stage; its log is named here.
            KELVOY_QT_JOBS=$(nproc) nice -n 10 "$root/scripts/windows-qt.sh" >/dev/null ||
                why="scripts/windows-qt.sh failed (see the step and log above)"
        fi
    fi
    with_qt=OFF
    if "$root/scripts/windows-qt.sh" --check; then
        with_qt=ON
    else
        echo "!!!!!!!! WINDOWS GUI STAGE SKIPPED: no Windows Qt at $qt ($why); only the Qt-free Windows libraries are tested. Build the cache with: bash scripts/windows-qt.sh !!!!!!!!"
    fi

    # With Qt: a Release build, the executable users get; without: as before.
    args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DKELVOY_WITH_QT=$with_qt)
    if [ $with_qt = ON ]; then
        args+=(-DCMAKE_PREFIX_PATH="$qt" -DCMAKE_BUILD_TYPE=Release)
    else
        args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    fi
    # The end-to-end run under Wine is driven by a program of the Linux build.
    e2e=${KELVOY_BUILD_DIR:-$root/build/linux}/tests/e2e/test_e2e_wine
    if [ $with_qt = ON ]; then
        [ -x "$e2e" ] || echo "!!!!!!!! WINDOWS END-TO-END RUN SKIPPED: $e2e is missing (run the Linux stage first: bash scripts/test.sh) !!!!!!!!"
        [ -x "$e2e" ] && args+=(-DKELVOY_WINE_E2E="$e2e") || args+=(-DKELVOY_WINE_E2E=)
    fi
    [ ! -f "$win/CMakeCache.txt" ] && command -v ninja >/dev/null && args+=(-G Ninja)
    # Reuse the MMKV sources the Linux build already fetched and checked.
    mmkv=$root/build/linux/_deps/mmkv/package/MMKV/Core
    [ -f "$mmkv/MMKVPredef.h" ] && args+=(-DMMKV_SOURCE_DIR="$mmkv")
    cmake -S "$root" -B "$win" "${args[@]}"
    cmake --build "$win" --parallel "$(nproc)"
    ctest --test-dir "$win" --output-on-failure --timeout 900
    if [ $with_qt = ON ]; then
        KELVOY_WIN_BUILD_DIR=$win "$root/scripts/package-windows.sh"
    fi
fi
