#!/usr/bin/env bash
# Builds the static Qt 5.15 for mingw-w64 that the Windows executable and its
# tests link against, from Debian's own source package, once; later runs find
# the cache and return at once.
#
#   scripts/windows-qt.sh            build the cache unless it is there; prints its folder
#   scripts/windows-qt.sh --prefix   print the cache folder (exists or not), build nothing
#   scripts/windows-qt.sh --check    exit 0 when the cache is there with its
#                                    licence files, 1 otherwise
#   scripts/windows-qt.sh --tools    exit 0 when every command the build runs is
#                                    installed; otherwise name the missing ones
#
# Cache: ${KELVOY_QT_CACHE:-~/.cache/dunmarrow}/qt-5.15.8-mingw64-static-<key>,
# where <key> hashes the source version, the configure flags and $recipe (the
# parts built), so a change to any of them builds a new cache beside the old.
# The work folder (sources, objects, logs) is <cache root>/work-<key>; each
# step leaves a stamp there, so an interrupted build resumes at the step that
# failed. The result is installed into a temporary folder and renamed into
# place only when complete: a half-built cache is never seen. After a
# successful install the work folder (about 1.4 GB) is removed.
#
# The cache keeps the licence files of the source it was built from in
# licenses/ (Qt's LICENSE.* and Debian's copyright file, which covers the
# third-party code Qt bundles): scripts/package-windows.sh puts them into the
# download. A cache built before they were kept gets them on the next run,
# which then fetches, verifies and extracts the source again but builds
# nothing.
#
# Steps: fetch (apt, through a private configuration: the system's apt sources
# are never touched), verify (the .dsc checksums), extract (dpkg-source, with
# Debian's patches), configure (qmake and its tools for the build machine, the
# rest for mingw-w64), build, install. A failing step stops the script with
# the step's name and its log file; a missing tool stops it before the first.
#
# Environment: KELVOY_QT_JOBS (make -j, default 2), KELVOY_QT_CACHE,
# KELVOY_QT_MIRROR (default: the first Debian URI of the system's apt sources).
set -euo pipefail

qt_version=5.15.8
package=qtbase-opensource-src
root=$(cd "$(dirname "$0")/.." && pwd)
cache_root=${KELVOY_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dunmarrow}
jobs=${KELVOY_QT_JOBS:-2}

# Debian's +dfsg source lacks wintab.h, which only the platform plugin's tablet
# support needs. No OpenGL, D-Bus, ICU, SQL, JPEG: the tool uses none of them.
configure_flags=(
    -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32-
    -platform linux-g++
    -static -release -opensource -confirm-license
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -qt-zlib -qt-libpng -no-libjpeg -qt-pcre -qt-harfbuzz
    -no-sql-sqlite -no-sql-odbc -no-feature-sql
    -no-feature-tabletevent
)
# What the tool and its tests link: the modules (with the platform-support
# libraries the plugins need) and the plugins, as folders under src/.
# (moc, rcc and uic are build-machine tools: the modules depend on the first
# two, Qt's CMake files insist on the third.) winmain: qtmain, for WinMain.
tools=(tools/moc tools/rcc tools/uic)
modules=(winmain corelib gui widgets testlib platformsupport)
plugins=(plugins/platforms/windows plugins/platforms/offscreen
         plugins/styles/windowsvista plugins/imageformats/ico)
recipe=1   # bump when the parts above or the steps below change
# Kept in <cache>/licenses, from the source's top folder; debian/copyright is
# kept as debian-copyright. Not part of the key: adding them needs no rebuild.
licence_files=(LICENSE.LGPLv3 LICENSE.LGPL3 LICENSE.GPL3 LICENSE.GPL2 LICENSE.GPL3-EXCEPT)

key=$(printf '%s\n' "$qt_version" "$recipe" "${configure_flags[@]}" | sha256sum | cut -c1-12)
prefix=$cache_root/qt-$qt_version-mingw64-static-$key

# Every command the steps run, and the package that brings it on Debian 12
# (scripts/bootstrap.sh test installs them all).
declare -A tool_package=(
    [apt-get]=apt [dpkg-source]=dpkg-dev [perl]=perl [make]=make [g++]=g++
    [x86_64-w64-mingw32-gcc-posix]=gcc-mingw-w64-x86-64-posix
    [x86_64-w64-mingw32-g++-posix]=g++-mingw-w64-x86-64-posix
    [sha256sum]=coreutils [flock]=util-linux [awk]=mawk [xz]=xz-utils [patch]=patch
)
check_tools() {
    local t missing=()
    for t in "${!tool_package[@]}"; do
        command -v "$t" >/dev/null || missing+=("$t (package ${tool_package[$t]})")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "windows-qt: missing tools: ${missing[*]}; install them with: bash scripts/bootstrap.sh test" >&2
    return 1
}

has_licences() {
    local f
    for f in "${licence_files[@]}" debian-copyright; do
        [ -s "$prefix/licenses/$f" ] || return 1
    done
}
built() { [ -f "$prefix/lib/cmake/Qt5/Qt5Config.cmake" ]; }

case "${1:-}" in
    --prefix) echo "$prefix"; exit 0 ;;
    --tools) check_tools; exit ;;
    --check) built && has_licences; exit ;;
    "") ;;
    *) echo "usage: $0 [--prefix|--check|--tools]" >&2; exit 2 ;;
esac

if built && has_licences; then
    echo "$prefix"
    exit 0
fi
# A cache without its licence files: only the source is needed again.
licences_only=false
if built; then licences_only=true; fi

check_tools || exit 1
work=$cache_root/work-$key
logs=$work/logs
mkdir -p "$logs"
# One build per work folder at a time; a second run waits for none.
exec 9>"$work/lock"
if ! flock -n 9; then
    echo "windows-qt: another run is building in $work; wait for it to end" >&2
    exit 1
fi
started=$(date +%s)
# Whatever fails outside a step still says where.
trap 'echo "windows-qt: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

# run STEP COMMAND...: runs the command with its output in the step's log;
# on failure names the step and the log and stops.
run() {
    local step=$1; shift
    local log=$logs/$step.log
    echo "windows-qt: $step (log: $log)" >&2
    if ! "$@" >>"$log" 2>&1; then
        echo "windows-qt: step '$step' failed; see $log" >&2
        tail -n 20 "$log" | sed 's/^/    /' >&2
        exit 1
    fi
}
done_step() { [ -f "$work/$1.stamp" ]; }
mark() { date -u +%FT%TZ >"$work/$1.stamp"; }

# --- fetch --------------------------------------------------------------------
# A private apt configuration: its own source list (deb-src only), index folder
# and download cache. apt checks the Release signature with the system's
# Debian keyring and every downloaded file against the signed index.
apt_dir=$work/apt
# The system's Debian mirror, from a deb822 .sources file or a one-line
# sources.list entry (a debootstrap root has only the latter).
system_mirror() {
    {
        sed -n 's/^URIs:[[:space:]]*\(http[^ ]*\/debian\)[[:space:]]*$/\1/p' /etc/apt/sources.list.d/*.sources
        sed -n 's/^deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]\{1,\}\)\{0,1\}\(http[^ ]*\/debian\)\/\{0,1\}[[:space:]].*/\2/p' \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list
    } 2>/dev/null | head -n1 || true
}
mirror=${KELVOY_QT_MIRROR:-$(system_mirror)}
mirror=${mirror:-http://deb.debian.org/debian}
apt_opts=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
    -o Dir::State::status="$apt_dir/status"
    -o APT::Sandbox::User="$(id -un)"
)
fetch() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/dl"
    : >"$apt_dir/status"
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
        echo "deb-src [signed-by=$keyring] $mirror bookworm main"
        echo "deb-src [signed-by=$keyring] $mirror bookworm-updates main"
    } >"$apt_dir/sources.list"
    apt-get "${apt_opts[@]}" update
    (cd "$work/dl" && apt-get "${apt_opts[@]}" source --download-only "$package")
}
if ! done_step fetch; then
    rm -rf "$work/dl"
    run fetch fetch
    mark fetch
fi
dsc=$(ls "$work"/dl/${package}_${qt_version}*.dsc 2>/dev/null | tail -n1)
if [ -z "$dsc" ]; then
    echo "windows-qt: step 'fetch' left no ${package}_${qt_version} .dsc in $work/dl; see $logs/fetch.log" >&2
    exit 1
fi

# --- verify -------------------------------------------------------------------
verify() {
    local want=0 ok=0 sum size name
    while read -r sum size name; do
        [ -n "$name" ] || continue
        want=$((want + 1))
        echo "$sum  $work/dl/$name" | sha256sum -c - || return 1
        [ "$(stat -c %s "$work/dl/$name")" = "$size" ] || { echo "$name: size differs from $size"; return 1; }
        ok=$((ok + 1))
    done < <(awk '/^Checksums-Sha256:/{on=1; next} /^[^ ]/{on=0} on' "$dsc")
    echo "$ok of $want files match $(basename "$dsc")"
    [ "$want" -gt 0 ] && [ "$ok" -eq "$want" ]
}
if ! done_step verify; then
    run verify verify
    mark verify
fi

# --- extract ------------------------------------------------------------------
src=$work/src
if ! done_step extract; then
    rm -rf "$src"
    # dpkg-source checks the .dsc checksums again and applies Debian's patches.
    run extract dpkg-source -x "$dsc" "$src"
    mark extract
fi

# copy_licences DIR: the licence files of the extracted source into DIR.
copy_licences() {
    local dir=$1 f
    mkdir -p "$dir" || return 1
    for f in "${licence_files[@]}"; do
        cp "$src/$f" "$dir/$f" || return 1
    done
    cp "$src/debian/copyright" "$dir/debian-copyright"
}

if $licences_only; then
    # Into a temporary folder beside, then renamed: never half there.
    add_licences() {
        rm -rf "$prefix/licenses.tmp"
        copy_licences "$prefix/licenses.tmp" || return 1
        rm -rf "$prefix/licenses"
        mv -T "$prefix/licenses.tmp" "$prefix/licenses"
    }
    run licences add_licences
    rm -rf "$work"
    echo "windows-qt: added the licence files to $prefix" >&2
    echo "$prefix"
    exit 0
fi

# --- configure ----------------------------------------------------------------
# The posix-thread compilers under the names CROSS_COMPILE expects (the
# unsuffixed names follow the alternatives system, often the win32 model).
compilers=$work/bin
mkdir -p "$compilers"
for t in gcc g++; do
    ln -sfn "/usr/bin/x86_64-w64-mingw32-$t-posix" "$compilers/x86_64-w64-mingw32-$t"
done
ln -sfn /usr/bin/x86_64-w64-mingw32-g++-posix "$compilers/x86_64-w64-mingw32-c++"
export PATH=$compilers:$PATH

obj=$work/obj
if ! done_step configure; then
    rm -rf "$obj"
    mkdir -p "$obj"
    configure() { cd "$obj" && "$src/configure" -prefix "$prefix" "${configure_flags[@]}"; }
    run configure configure
    mark configure
fi

# --- build --------------------------------------------------------------------
# Only the parts listed above: the qmake-generated Makefiles of src/ know the
# order (tools before modules, modules before the plugins' dependencies).
build() {
    cd "$obj"
    make sub-src-qmake_all || return 1
    cd "$obj/src"
    local m
    for m in "${tools[@]#tools/}" "${modules[@]}"; do
        make -j"$jobs" "sub-$m" || return 1
    done
    for m in "${plugins[@]}"; do
        make -C "$obj/src/$m" -j"$jobs" || return 1
    done
}
if ! done_step build; then
    run build build
    mark build
fi

# --- install ------------------------------------------------------------------
# Into a temporary root (INSTALL_ROOT keeps the prefix baked into qmake and the
# CMake files), then renamed into place.
install_qt() {
    local stage=$work/stage m
    rm -rf "$stage"
    cd "$obj"
    make sub-qmake-qmake-aux-pro-install_subtargets install_syncqt install_mkspecs INSTALL_ROOT="$stage" || return 1
    for m in "${tools[@]}" "${modules[@]}" "${plugins[@]}"; do
        make -C "$obj/src/$m" install INSTALL_ROOT="$stage" || return 1
    done
    # The bundled third-party libraries of a static Qt have no install rule of
    # their own, yet every Qt program links them.
    local lib
    for lib in qtharfbuzz qtpcre2 qtfreetype qtlibpng; do
        [ -f "$obj/lib/lib$lib.a" ] || continue
        cp "$obj/lib/lib$lib.a" "$obj/lib/$lib.prl" "$stage$prefix/lib/" || return 1
    done
    [ -f "$stage$prefix/lib/cmake/Qt5/Qt5Config.cmake" ] || { echo "no Qt5Config.cmake installed"; return 1; }
    copy_licences "$stage$prefix/licenses" || return 1
    printf 'source %s\nconfigure %s\n' "$(basename "$dsc")" "${configure_flags[*]}" >"$stage$prefix/dunmarrow-qt.txt"
    rm -rf "$prefix.tmp"
    mkdir -p "$(dirname "$prefix")"
    mv "$stage$prefix" "$prefix.tmp"
    mv -T "$prefix.tmp" "$prefix"
    rm -rf "$stage"
}
run install install_qt

echo "windows-qt: built $prefix in $(( $(date +%s) - started ))s ($(du -sh "$prefix" | cut -f1))" >&2
rm -rf "$work"
echo "$prefix"
