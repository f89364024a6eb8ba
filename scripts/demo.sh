#!/usr/bin/env bash
# Shows Dunmarrow repairing a throw-away machine.
#
#   scripts/demo.sh <path to kelvoy_ui>      (what `scripts/run.sh --demo` runs)
#
# Prepares, in a temporary folder, the launcher data of a CN edition (1_1) and
# of the global edition, written as real MMKV stores by the test fixture
# writer, and two game folders whose archive parts are missing, of the wrong
# size, or of the exact catalogue size but corrupt. The parts are sparse files,
# so they use no disk. The tool is pointed at the folder through APPDATA and
# its window opens; it finds both games, hashes the exact-size parts (about
# half a minute each) and deletes exactly those. When the window is closed the
# script lists what is left and removes the folder.
#
# Sourcing this file only defines demo_prepare, which scripts/screenshots.sh
# uses for the same layout.
set -euo pipefail

# demo_prepare <folder> <fixture writer>: builds the layout under <folder>:
#   <folder>/appdata   the application-data folder to hand over as APPDATA
#   <folder>/games/cn  and <folder>/games/global, the two install folders
demo_prepare() {
    local dir=$1 writer=$2
    local appdata=$dir/appdata cn=$dir/games/cn global=$dir/games/global
    local cn_data=$appdata/Pellwick/Orvex/1_1/data
    local global_data=$appdata/Larksett/Orvex/1_0/data
    mkdir -p "$cn_data" "$global_data" "$cn" "$global"

    printf '{"persistentInstallPath":"%s"}' "$cn" |
        "$writer" "$cn_data" gamedata.dat zund_cn - >/dev/null
    printf '{"persistentInstallPath":"%s"}' "$global" |
        "$writer" "$global_data" gamedata.dat zund_global - >/dev/null

    # CN edition: 001 corrupt (deleted), 002 one MiB short (kept),
    # 010 corrupt (deleted), the rest missing.
    truncate -s 5384437760 "$cn/tamsbrook_1.0.0_V.zip.001"
    truncate -s 5383389184 "$cn/tamsbrook_1.0.0_V.zip.002"
    truncate -s 5375110635 "$cn/tamsbrook_1.0.0_V.zip.010"
    # Global edition: 001 one byte too long (kept), 004 corrupt (deleted).
    truncate -s 5384437761 "$global/Quenmarch_1.0.0_V.zip.001"
    truncate -s 5384437760 "$global/Quenmarch_1.0.0_V.zip.004"
}

# The fixture writer (target kvstore_fixture_writer, which scripts/run.sh --demo
# builds) lands in tests/kvstore/ of the tool's build tree.
demo_writer_for() {
    local exe_dir
    exe_dir=$(cd "$(dirname "$1")" && pwd)
    echo "${KELVOY_FIXTURE_WRITER:-$exe_dir/../tests/kvstore/kvstore_fixture_writer}"
}

demo_list() {
    local dir=$1
    echo "Archive parts now in $dir/games:"
    (cd "$dir/games" && find . -type f -printf '  %p  %s bytes\n' | sort)
}

demo_main() {
    local exe=${1:?usage: scripts/demo.sh <path to kelvoy_ui>}
    local writer
    writer=$(demo_writer_for "$exe")
    if [ ! -x "$writer" ]; then
        echo "demo: fixture writer not found at $writer (build the target kvstore_fixture_writer, or set KELVOY_FIXTURE_WRITER)" >&2
        exit 1
    fi
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        echo "demo: no display (DISPLAY and WAYLAND_DISPLAY are unset); run it from a desktop session, or without one: bash scripts/run.sh --demo --headless" >&2
        exit 1
    fi

    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/dunmarrow-demo.XXXXXX")
    demo_dir=$dir
    trap 'rm -rf "$demo_dir"' EXIT
    demo_prepare "$dir" "$writer"
    demo_list "$dir"
    echo "Starting the tool with APPDATA=$dir/appdata; close its window when it has finished."

    local status=0
    APPDATA="$dir/appdata" "$exe" || status=$?
    demo_list "$dir"
    echo "The tool's log: $(dirname "$exe")/log/kelvoy.log"
    return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    demo_main "$@"
fi
