#!/usr/bin/env bash
# Writes the download for Windows users, into dist/:
#   Dunmarrow-<version>-win64.zip          the single executable (from the
#       mingw-w64 build with the static Qt, symbols stripped), README.txt (what
#       it does to the user's files, the first start of an unsigned program,
#       how to check the download, the licences, how to rebuild it with
#       another Qt) and THIRD-PARTY-NOTICES.txt: the licences of what the
#       executable links, made by scripts/third-party-notices.sh from the Qt
#       and the MMKV sources that build used (named in its CMakeCache.txt).
#       Without every licence file, no zip.
#   Dunmarrow-<version>-win64.zip.sha256   its SHA-256, as sha256sum writes it
#   Dunmarrow-<version>-source.tar.gz      the source of that build: the tree
#       at HEAD (git archive), with the scripts that build the static Qt and
#       the executable; what Qt's LGPL asks for, so that a user can link the
#       program with another Qt. Its .sha256 beside it.
#
#   scripts/package-windows.sh                 uses build/win64 ($KELVOY_WIN_BUILD_DIR)
#   scripts/package-windows.sh --source-only   only the source archive and its .sha256
#
# Outside a git work tree (a tree unpacked from the source archive) there is
# no HEAD to archive: the zip is written, the source archive is not, and the
# script says so. A tree with changes that are not committed is archived as
# HEAD, with a warning: the archive then is not the exact source of the exe.
set -euo pipefail
me=package-windows
root=$(cd "$(dirname "$0")/.." && pwd)
win=${KELVOY_WIN_BUILD_DIR:-$root/build/win64}
exe=$win/kelvoy_ui/kelvoy_ui.exe
source_only=false
case "${1:-}" in
    --source-only) source_only=true ;;
    "") ;;
    *) echo "usage: $0 [--source-only]" >&2; exit 2 ;;
esac
version=$(sed -n 's/^project(Dunmarrow VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "$me: no version in CMakeLists.txt" >&2; exit 1; }
dist=$root/dist
mkdir -p "$dist"

# write_sha256 FILE: FILE.sha256 beside it, in sha256sum's format (the bare
# file name, so "sha256sum -c" works in the folder that holds both).
write_sha256() {
    (cd "$(dirname "$1")" && sha256sum "$(basename "$1")") >"$1.sha256"
}

# The source archive: the tree at HEAD under Dunmarrow-<version>-source/.
# Sets commit (HEAD's id, or empty when there is no git work tree).
source_name=Dunmarrow-$version-source
source_archive=$dist/$source_name.tar.gz
commit=
write_source() {
    rm -f "$source_archive" "$source_archive.sha256"
    if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "$me: $root is no git work tree; no source archive written (the zip's README.txt names none)" >&2
        return 0
    fi
    commit=$(git -C "$root" rev-parse HEAD)
    if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
        echo "$me: warning: the tree has changes that are not committed; $source_name.tar.gz holds HEAD ($commit), not them" >&2
    fi
    git -C "$root" archive --format=tar.gz --prefix="$source_name/" -o "$source_archive" HEAD
    # What rebuilding the executable needs must be in it.
    local listing f missing=()
    listing=$(tar -tzf "$source_archive")
    for f in CMakeLists.txt LICENSE cmake/toolchain-mingw64.cmake cmake/Mmkv.cmake \
             scripts/bootstrap.sh scripts/windows-qt.sh scripts/package-windows.sh \
             scripts/third-party-notices.sh kelvoy_ui/CMakeLists.txt kelvoy_ui/resources/kelvoy_ui.rc; do
        grep -qxF "$source_name/$f" <<<"$listing" || missing+=("$f")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "$me: the source archive lacks ${missing[*]}; removed" >&2
        rm -f "$source_archive"
        exit 1
    fi
    write_sha256 "$source_archive"
    echo "$source_archive: $(stat -c %s "$source_archive") bytes, commit $commit"
}

if $source_only; then
    write_source
    exit 0
fi

if [ ! -f "$exe" ]; then
    echo "$me: $exe is missing; build it first (bash scripts/test.sh windows)" >&2
    exit 1
fi

# cache_value NAME: NAME's value in the build's CMakeCache.txt (empty if unset).
cache_value() { sed -n "s|^$1:[A-Z]*=||p" "$win/CMakeCache.txt" | head -n1; }
qt_dir=$(cache_value Qt5_DIR)
if [ -z "$qt_dir" ]; then
    echo "$me: $win/CMakeCache.txt names no Qt5_DIR; is it a build with Qt?" >&2
    exit 1
fi
qt_prefix=$(cd "$qt_dir/../../.." && pwd)
# The MMKV/Core folder the build compiled: MMKV_SOURCE_DIR when given, the
# one CMake fetched into the build tree otherwise.
mmkv=$(cache_value MMKV_SOURCE_DIR)
mmkv=${mmkv:-$win/_deps/mmkv/package/MMKV/Core}

name=Dunmarrow-$version-win64
stage=$win/package/$name
zip=$dist/$name.zip
rm -rf "$win/package"
rm -f "$zip" "$zip.sha256"
mkdir -p "$stage"
"$root/scripts/third-party-notices.sh" "$stage/THIRD-PARTY-NOTICES.txt" "$qt_prefix" "$mmkv"
x86_64-w64-mingw32-strip -o "$stage/kelvoy_ui.exe" "$exe"
write_source
if [ -n "$commit" ]; then
    source_text="$source_name.tar.gz, published beside this zip, holds the source
of this build (commit $commit),
with the scripts that build the static Qt and the program."
else
    source_text="The source of this build is to be had from whoever gave you this
download, or from the project's repository."
fi
# README.txt: written as a Windows user reads it, with @NAME@ filled in below.
# Windows users open it with Notepad: CR LF line ends.
readme=$(cat <<'TEXT'
Dunmarrow @VERSION@ for Windows (64-bit)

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
- It writes its own log, log\kelvoy.log, in the folder that holds
  kelvoy_ui.exe (rotated at 20 MiB, ten old files kept).

How to run it: unpack the zip into a folder you can write to and start
kelvoy_ui.exe. It needs no installation and no administrator rights.

The first start: kelvoy_ui.exe is not signed, so Windows may stop its first
start with a blue window, "Windows protected your PC" (Microsoft Defender
SmartScreen prevented an unrecognized app from starting). Check the
download first (below); then click "More info", check that the app is
kelvoy_ui.exe from "Unknown publisher", and click "Run anyway". Windows
remembers the choice for this file.

Checking the download: the zip's SHA-256 is published beside it, in
@ZIP@.sha256. In PowerShell, in the folder that holds the zip:
    Get-FileHash .\@ZIP@ -Algorithm SHA256
(or, in a Command Prompt: certutil -hashfile @ZIP@ SHA256)
The hash shown must equal the one in the .sha256 file (letter case does
not matter). On Linux: sha256sum -c @ZIP@.sha256

Linux, with the launcher running under Wine: start it in the launcher's Wine
prefix, for example
    WINEPREFIX=~/.wine wine kelvoy_ui.exe

Licences: Dunmarrow's own code is under the MIT licence (its text is at the
end of this file). kelvoy_ui.exe also contains Qt (GNU LGPL version 3),
MMKV (BSD 3-Clause), spdlog and {fmt} (MIT), and the mingw-w64 and GCC
runtime libraries. THIRD-PARTY-NOTICES.txt, beside this file, lists them
with their licences and says where the source code of Qt is to be had.

Rebuilding kelvoy_ui.exe with another Qt: Qt is linked into kelvoy_ui.exe
statically, and the LGPL lets you link the program with another (for
example a modified) Qt.
@SOURCE_TEXT@
On Debian 12 (amd64), with access to Debian's archive and to npm (MMKV
1.3.0 is fetched with npm when the build is configured):
    tar -xzf @SOURCE@.tar.gz
    cd @SOURCE@
    bash scripts/bootstrap.sh test
    bash scripts/windows-qt.sh
    cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DKELVOY_BUILD_TESTS=OFF \
          -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
          -DCMAKE_PREFIX_PATH="$(bash scripts/windows-qt.sh --prefix)"
    cmake --build build/win64
The program is then build/win64/kelvoy_ui/kelvoy_ui.exe. bootstrap.sh
installs the compilers (mingw-w64 among them) with apt; windows-qt.sh builds
the static Qt 5.15.8 this download uses, from Debian's own source package,
into ~/.cache/dunmarrow (about half an hour on two cores;
THIRD-PARTY-NOTICES.txt names the exact source version and its configure
flags). To use your own Qt instead, skip windows-qt.sh and point
CMAKE_PREFIX_PATH at the install folder of a static Qt 5.15 built for
mingw-w64 (x86_64-w64-mingw32, posix threads) with the windows platform
plugin, the windowsvista style and the ico image reader. The source's
docs/building.md says more.

Dunmarrow's licence (LICENSE in its source):

TEXT
)
readme=${readme//@VERSION@/$version}
readme=${readme//@ZIP@/$name.zip}
readme=${readme//@SOURCE@/$source_name}
readme=${readme//@SOURCE_TEXT@/$source_text}
{ printf '%s\n\n' "$readme"; cat "$root/LICENSE"; } | sed 's/$/\r/' >"$stage/README.txt"
(cd "$win/package" && cmake -E tar cf "$zip" --format=zip "$name")
write_sha256 "$zip"
echo "$zip: $(stat -c %s "$zip") bytes, kelvoy_ui.exe $(stat -c %s "$stage/kelvoy_ui.exe") bytes"
echo "$zip.sha256: $(cut -d' ' -f1 "$zip.sha256")"
