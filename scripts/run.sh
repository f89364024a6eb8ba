#!/usr/bin/env bash
# Sets up, builds and launches Dunmarrow on this machine.
#   scripts/run.sh                     check the launcher data of this machine (APPDATA or the Wine prefix)
#   scripts/run.sh --demo              prepare a throw-away machine with corrupt parts and repair it
#   scripts/run.sh --demo --headless   the same without a desktop, on a private X server; ends with
#                                      a screenshot of the window (scripts/screenshots.sh --demo)
# Builds only what running needs: the executable, and for the demo the fixture
# writer that writes its launcher stores. Build folder: build/linux ($KELVOY_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: scripts/run.sh [--demo [--headless]]"
demo=0
headless=0
for arg in "$@"; do
    case "$arg" in
        --demo) demo=1 ;;
        --headless) headless=1 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
if [ $headless -eq 1 ] && [ $demo -eq 0 ]; then
    echo "run: --headless only goes with --demo; $usage" >&2
    exit 2
fi

# Checked before anything is installed or built: without a display Qt aborts
# with a message that suggests reinstalling the application.
if [ $headless -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it from a desktop session, or watch it repair a demo machine without one: bash scripts/run.sh --demo --headless" >&2
    exit 1
fi

if [ $headless -eq 1 ]; then
    "$root/scripts/bootstrap.sh" headless
else
    "$root/scripts/bootstrap.sh" run
fi

build=${KELVOY_BUILD_DIR:-$root/build/linux}
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
targets=(kelvoy_ui)
[ $demo -eq 0 ] || targets+=(kvstore_fixture_writer)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
exe=$build/kelvoy_ui/kelvoy_ui

if [ $headless -eq 1 ]; then
    exec "$root/scripts/screenshots.sh" --demo "$exe"
elif [ $demo -eq 1 ]; then
    exec "$root/scripts/demo.sh" "$exe"
fi

# Says which application-data folder the tool will use, chosen as the tool
# chooses it (platform/app_data_dir.cpp), and whether any launcher edition's
# data folder is in it: the window itself only reports each edition missing
# data as " invalid".
no_data_hint="every edition will show as \" invalid\"; to watch the tool repair a prepared machine instead: bash scripts/run.sh --demo"
appdata=
if [ -n "${APPDATA:-}" ]; then
    appdata=$APPDATA
    echo "Application-data folder: $appdata (from APPDATA)"
else
    prefix=${WINEPREFIX:-}
    [ -n "$prefix" ] || prefix=${HOME:+$HOME/.wine}
    roaming=$prefix/drive_c/users/${USER:-$(id -un)}/AppData/Roaming
    if [ -z "$prefix" ]; then
        echo "Application-data folder: none found (APPDATA, WINEPREFIX and HOME are unset or empty); $no_data_hint"
    elif [ -d "$roaming" ]; then
        appdata=$roaming
        echo "Application-data folder: $appdata (the Wine prefix's; APPDATA is unset or empty)"
    else
        echo "Application-data folder: none found (APPDATA is unset or empty, and there is no folder $roaming); $no_data_hint"
    fi
fi
if [ -n "$appdata" ]; then
    found=0
    for data in Pellwick/Orvex/1_1/data Pellwick/Orvex/1_2/data \
                Pellwick/Orvex/standalone/14_0/zund_cn/Rm7Qw2Lp9Z/data Larksett/Orvex/1_0/data; do
        if [ -d "$appdata/$data" ]; then
            echo "Launcher data found: $appdata/$data"
            found=1
        fi
    done
    [ $found -eq 1 ] || echo "No launcher data folder in it; $no_data_hint"
fi
exec "$exe"
