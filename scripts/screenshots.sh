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
#
#   scripts/screenshots.sh --demo [path to kelvoy_ui]
#
# The headless demo (what `scripts/run.sh --demo --headless` runs; needs
# scripts/bootstrap.sh headless): one run on the demo machine on the same kind
# of private X server, in the environment's language, with the executable in
# place so its log is the usual one beside it. Lists the parts before and
# after, saves the window with its completion box as demo-screenshot.png beside
# the executable and prints that path, then dismisses the box and closes the
# window. The X server, the tool and the temporary folder are gone however it
# ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=screenshots
if [ "${1:-}" = --demo ]; then
    mode=demo
    shift
fi
exe=$(realpath "${1:-$root/build/linux/kelvoy_ui/kelvoy_ui}")
# shellcheck source=scripts/demo.sh
source "$root/scripts/demo.sh"
writer=$(demo_writer_for "$exe")
[ -x "$exe" ] || { echo "$mode: no executable at $exe (run scripts/build.sh)" >&2; exit 1; }
[ -x "$writer" ] || { echo "$mode: no fixture writer at $writer" >&2; exit 1; }
for tool in Xvfb openbox wmctrl xdotool xprop xwininfo import; do
    command -v "$tool" >/dev/null ||
        { echo "$mode: $tool is missing (scripts/bootstrap.sh headless installs it)" >&2; exit 1; }
done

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

# The ids of the top-level windows whose title is exactly $1, or with -v,
# of those whose title is not $1. wmctrl reports BadWindow when a window
# closes while it reads the list (the box after Return); the next poll asks
# again, so that is silenced.
window_id() {
    local invert=0
    [ "$1" = -v ] && { invert=1; shift; }
    LC_ALL=C.UTF-8 wmctrl -l 2>/dev/null |
        awk -v t="$1" -v invert=$invert '{ id = $1; $1 = $2 = $3 = ""; sub(/^ +/, "")
                                           if (($0 == t) != invert) print id }'
}
has_window() { [ -n "$(window_id "$@")" ]; }
has_no_window() { [ -z "$(window_id "$@")" ]; }
display_known() { [ -s "$work/display" ]; }
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# A free display number, reported by the server itself.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 20 display_known || { echo "$mode: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 20 wm_ready || { echo "$mode: openbox did not start" >&2; exit 1; }

# The tool started by run_and_shoot, where its output goes and the title
# arguments of window_id that find its completion box.
tool=
tool_output=
box_match=()
tool_running() { [ -n "$tool" ] && kill -0 "$tool" 2>/dev/null; }
tool_ended() { ! tool_running; }
box_or_tool_ended() { has_window "${box_match[@]}" || tool_ended; }
tool_failed() {
    echo "$mode: $1; the tool's output:" >&2
    sed 's/^/  /' "$tool_output" >&2
    exit 1
}

# run_and_shoot <demo folder> <executable> <LANG, empty for the environment's>
#               <completion box title, empty for any window but the main one> <output png>
# Runs the executable on the demo machine prepared in <demo folder>, waits for
# its completion box, saves the main window with its frame and the box, then
# dismisses the box, closes the window and waits for the tool to end. Fails
# when the tool ends early, does not get there in time or exits with an error.
run_and_shoot() {
    local dir=$1 tool_exe=$2 lang=$3 box_title=$4 out=$5
    box_match=("$box_title")
    [ -n "$box_title" ] || box_match=(-v Dunmarrow)
    local vars=(APPDATA="$dir/appdata")
    [ -z "$lang" ] || vars=(-u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$lang" "${vars[@]}")
    tool_output=$dir/tool-output.txt
    env "${vars[@]}" "$tool_exe" >"$tool_output" 2>&1 &
    tool=$!
    pids+=("$tool")

    echo "$mode: ${lang:-the tool} started, waiting for the completion box"
    wait_for 900 box_or_tool_ended || tool_failed "no completion box after 15 minutes"
    has_window "${box_match[@]}" || tool_failed "the tool ended before its completion box"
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
    echo "$mode: wrote $out"

    local box status=0
    box=$(window_id "${box_match[@]}" | head -n 1)
    xdotool windowactivate --sync "$box" key --clearmodifiers Return
    wait_for 10 has_no_window "${box_match[@]}" || tool_failed "the completion box did not close"
    wmctrl -i -c "$main"
    wait_for 30 tool_ended || tool_failed "the tool did not end when its window was closed"
    wait "$tool" || status=$?
    [ "$status" -eq 0 ] || tool_failed "the tool exited with status $status"
}

if [ "$mode" = demo ]; then
    dir=$work/demo
    out=$(dirname "$exe")/demo-screenshot.png
    demo_prepare "$dir" "$writer"
    demo_list "$dir"
    echo "Starting the tool on a private X server with APPDATA=$dir/appdata;" \
         "it hashes three 5 GB parts, allow a few minutes."
    run_and_shoot "$dir" "$exe" "" "" "$out"
    demo_list "$dir"
    echo "The tool's log: $(dirname "$exe")/log/kelvoy.log"
    echo "Screenshot of the window and its completion box: $out"
    exit 0
fi

# shoot <LANG> <completion box title> <output png>: a throw-away demo machine
# and a copy of the executable of its own, so the tool's log stays there.
shoot() {
    local dir=$work/$1
    mkdir -p "$dir/app"
    demo_prepare "$dir" "$writer"
    cp "$exe" "$dir/app/kelvoy_ui"
    run_and_shoot "$dir" "$dir/app/kelvoy_ui" "$@"
}

mkdir -p "$root/docs"
shoot en_US.UTF-8 "Launcher decompression error repair tool" "$root/docs/screenshot-en.png"
shoot zh_CN.UTF-8 "启动器解压错误修复工具" "$root/docs/screenshot-zh_CN.png"
