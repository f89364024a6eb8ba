#!/usr/bin/env bash
# Regenerates the README's screenshots, docs/screenshot-en.png and
# docs/screenshot-zh_CN.png: the window after a run on the demo machine
# (scripts/demo.sh), with its completion box, in English and in Simplified
# Chinese. Runs on a private X server (Xvfb with openbox), so it works without
# a desktop; needs the test tools (scripts/bootstrap.sh test) and a build.
#
#   scripts/screenshots.sh [path to kelvoy_ui]    (default: build/linux/kelvoy_ui/kelvoy_ui)
#
# Each language hashes three 5 GB sparse parts: allow a few minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$root/build/linux/kelvoy_ui/kelvoy_ui}")
# shellcheck source=scripts/demo.sh
source "$root/scripts/demo.sh"
writer=$(demo_writer_for "$exe")
[ -x "$exe" ] || { echo "screenshots: no executable at $exe (run scripts/build.sh)" >&2; exit 1; }
[ -x "$writer" ] || { echo "screenshots: no fixture writer at $writer" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dunmarrow-shots.XXXXXX")
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}

# The id of the top-level window whose title is exactly $1.
window_id() {
    LC_ALL=C.UTF-8 wmctrl -l | awk -v t="$1" '{ id = $1; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == t) print id }'
}
has_window() { [ -n "$(window_id "$1")" ]; }
has_no_window() { [ -z "$(window_id "$1")" ]; }
display_known() { [ -s "$work/display" ]; }
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# A free display number, reported by the server itself.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 20 display_known || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 20 wm_ready || { echo "screenshots: openbox did not start" >&2; exit 1; }

# shoot <LANG> <completion box title> <output png>
shoot() {
    local lang=$1 box_title=$2 out=$3
    local dir=$work/$lang
    mkdir -p "$dir/app"
    demo_prepare "$dir" "$writer"
    # A copy of its own, so the tool's log stays in the throw-away folder.
    cp "$exe" "$dir/app/kelvoy_ui"
    env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$lang" APPDATA="$dir/appdata" \
        "$dir/app/kelvoy_ui" >/dev/null 2>&1 &
    local tool=$!
    pids+=("$tool")
    echo "screenshots: $lang run started, waiting for the completion box"
    wait_for 900 has_window "$box_title" || { echo "screenshots: no completion box ($lang)" >&2; exit 1; }
    sleep 1

    # The main window with its frame: the client geometry grown by the
    # frame extents that the window manager announces.
    local main geometry extents
    main=$(window_id Dunmarrow)
    geometry=$(xwininfo -id "$main" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                                             /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}')
    extents=$(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r x y w h <<<"$geometry"
    read -r left right top bottom <<<"${extents:-0 0 0 0}"
    import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" +repage "$out"
    echo "screenshots: wrote $out"

    local box
    box=$(window_id "$box_title")
    xdotool windowactivate --sync "$box" key --clearmodifiers Return
    wait_for 10 has_no_window "$box_title"
    wmctrl -i -c "$main"
    wait "$tool"
}

mkdir -p "$root/docs"
shoot en_US.UTF-8 "Launcher decompression error repair tool" "$root/docs/screenshot-en.png"
shoot zh_CN.UTF-8 "启动器解压错误修复工具" "$root/docs/screenshot-zh_CN.png"
