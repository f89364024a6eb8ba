#!/usr/bin/env bash
# Writes the download for Windows users: dist/Dunmarrow-<version>-win64.zip
# with the single executable (from the mingw-w64 build with the static Qt,
# symbols stripped), a short text on what it does to the user's files, and
# THIRD-PARTY-NOTICES.txt: the licences of what the executable links, made by
# scripts/third-party-notices.sh from the Qt and the MMKV sources that build
# used (named in its CMakeCache.txt). Without every licence file, no zip.
#   scripts/package-windows.sh      uses build/win64 ($KELVOY_WIN_BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win=${KELVOY_WIN_BUILD_DIR:-$root/build/win64}
exe=$win/kelvoy_ui/kelvoy_ui.exe
version=$(sed -n 's/^project(Dunmarrow VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
if [ ! -f "$exe" ]; then
    echo "package-windows: $exe is missing; build it first (bash scripts/test.sh windows)" >&2
    exit 1
fi

# cache_value NAME: NAME's value in the build's CMakeCache.txt (empty if unset).
cache_value() { sed -n "s|^$1:[A-Z]*=||p" "$win/CMakeCache.txt" | head -n1; }
qt_dir=$(cache_value Qt5_DIR)
if [ -z "$qt_dir" ]; then
    echo "package-windows: $win/CMakeCache.txt names no Qt5_DIR; is it a build with Qt?" >&2
    exit 1
fi
qt_prefix=$(cd "$qt_dir/../../.." && pwd)
# The MMKV/Core folder the build compiled: MMKV_SOURCE_DIR when given, the
# one CMake fetched into the build tree otherwise.
mmkv=$(cache_value MMKV_SOURCE_DIR)
mmkv=${mmkv:-$win/_deps/mmkv/package/MMKV/Core}

name=Dunmarrow-$version-win64
stage=$win/package/$name
rm -rf "$win/package"
rm -f "$root/dist/$name.zip"
mkdir -p "$stage" "$root/dist"
"$root/scripts/third-party-notices.sh" "$stage/THIRD-PARTY-NOTICES.txt" "$qt_prefix" "$mmkv"
x86_64-w64-mingw32-strip -o "$stage/kelvoy_ui.exe" "$exe"
# Windows users open it with Notepad: CR LF line ends.
sed 's/$/\r/' >"$stage/README.txt" <<TEXT
Dunmarrow $version for Windows (64-bit)

Dunmarrow repairs a failed game download of the Orvex launcher. The launcher
downloads the game as ten archive parts; when one is corrupt, unpacking
fails. Dunmarrow finds where each launcher edition installs the game, checks
the ten parts (exact size, then MD5 digest) and deletes only the parts whose
size is right but whose content is not. Start the launcher again afterwards:
it downloads just the deleted parts.

What it does to your files:
- It reads the launcher's settings under %APPDATA% from a private copy and
  never changes them.
- A missing part, or a part whose size is not the expected one (for example
  one still downloading), is left alone.
- A part of the expected size that was read in full and whose digest
  differs is deleted, unless it changed while it was read. A part that
  cannot be opened or read is left alone. Nothing else is deleted or
  changed.
- It writes its own log, log\\kelvoy.log, in the folder that holds
  kelvoy_ui.exe (rotated at 20 MiB, ten old files kept).

How to run it: unpack the zip into a folder you can write to and start
kelvoy_ui.exe. It needs no installation and no administrator rights.

Linux, with the launcher running under Wine: start it in the launcher's Wine
prefix, for example
    WINEPREFIX=~/.wine wine kelvoy_ui.exe

Third-party software: kelvoy_ui.exe contains Qt (GNU LGPL version 3), MMKV,
spdlog, {fmt}, and the mingw-w64 and GCC runtime libraries.
THIRD-PARTY-NOTICES.txt, beside this file, lists them with their licences
and says where the source code of Qt and of Dunmarrow is to be had.
TEXT
(cd "$win/package" && cmake -E tar cf "$root/dist/$name.zip" --format=zip "$name")
echo "$root/dist/$name.zip: $(stat -c %s "$root/dist/$name.zip") bytes, kelvoy_ui.exe $(stat -c %s "$stage/kelvoy_ui.exe") bytes"
