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
targets=(kelvoy_ui)
[ $demo -eq 0 ] || targets+=(kvstore_fixture_writer)
"$root/scripts/build.sh" "${targets[@]}"
exe=$build/kelvoy_ui/kelvoy_ui

if [ $headless -eq 1 ]; then
    exec "$root/scripts/screenshots.sh" --demo "$exe"
elif [ $demo -eq 1 ]; then
    exec "$root/scripts/demo.sh" "$exe"
fi

# Says which application-data folder the tool will use, chosen as the tool
# chooses it (platform/app_data_dir_posix.cpp): the window itself reports each
# launcher edition without data only as " invalid". Which editions it finds
# there, the tool writes to its log.
no_data_hint="without launcher data every edition shows as \" invalid\"; to watch the tool repair a prepared machine instead: bash scripts/run.sh --demo"
if [ -n "${APPDATA:-}" ]; then
    echo "Application-data folder: $APPDATA (from APPDATA)"
else
    prefix=${WINEPREFIX:-}
    [ -n "$prefix" ] || prefix=${HOME:+$HOME/.wine}
    roaming=$prefix/drive_c/users/${USER:-$(id -un)}/AppData/Roaming
    if [ -z "$prefix" ]; then
        echo "Application-data folder: none found (APPDATA, WINEPREFIX and HOME are unset or empty); $no_data_hint"
    elif [ -d "$roaming" ]; then
        echo "Application-data folder: $roaming (the Wine prefix's; APPDATA is unset or empty); $no_data_hint"
    else
        echo "Application-data folder: none found (APPDATA is unset or empty, and there is no folder $roaming); $no_data_hint"
    fi
fi
exec "$exe"
