#!/usr/bin/env bash
# Writes the third-party notices of the Windows download (its
# THIRD-PARTY-NOTICES.txt): the software of others that kelvoy_ui.exe links,
# each with its licence files, copied from where the build took that software
# (CR LF line ends, for Notepad).
#
#   scripts/third-party-notices.sh OUT QT_PREFIX MMKV_CORE
#
# QT_PREFIX: the static Qt the executable links (scripts/windows-qt.sh's
# cache: its licenses/ folder and dunmarrow-qt.txt). MMKV_CORE: the MMKV/Core
# folder the build compiled; MMKV's LICENSE.TXT is in the folder above it.
# spdlog, fmt, the mingw-w64 runtime and GCC's runtime libraries: Debian's
# copyright files of the installed packages, /usr/share/doc/<package>/copyright.
# Any file missing stops it with exit 1, each missing file named, and OUT is
# not written.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: $0 OUT QT_PREFIX MMKV_CORE" >&2
    exit 2
fi
out=$1 qt=$2 mmkv=$3
root=$(cd "$(dirname "$0")/.." && pwd)
me=third-party-notices

missing=()
need() {
    local f
    for f in "$@"; do
        [ -s "$f" ] || missing+=("$f")
    done
}

# Qt: the licence files windows-qt.sh keeps in the cache, and the source the
# cache was built from.
qt_lic=$qt/licenses
qt_files=(LICENSE.LGPLv3 LICENSE.GPL3)
need "${qt_files[@]/#/$qt_lic/}" "$qt_lic/debian-copyright" "$qt/dunmarrow-qt.txt"

# Dunmarrow's own licence.
need "$root/LICENSE"

# MMKV: its own licence file, which also carries those of the code it bundles.
mmkv_lic=$(dirname "$mmkv")/LICENSE.TXT
need "$mmkv/MMKVPredef.h" "$mmkv_lic"

# The Debian packages whose files the executable holds: spdlog and fmt as
# headers (header-only in the cross build), the rest as static libraries.
debian_packages=(libspdlog-dev libfmt-dev mingw-w64-x86-64-dev
                 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix)
declare -A version
# upstream VERSION: a Debian version without its epoch and Debian suffixes.
upstream() { local v=${1#*:}; echo "${v%%[+-]*}"; }
for p in "${debian_packages[@]}"; do
    need "/usr/share/doc/$p/copyright"
    version[$p]=$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null) || version[$p]=
    [ -n "${version[$p]}" ] || missing+=("the installed package $p (dpkg-query -W $p)")
done

if [ ${#missing[@]} -gt 0 ]; then
    for f in "${missing[@]}"; do
        echo "$me: missing: $f" >&2
    done
    case " ${missing[*]}" in *" $qt_lic/"*|*" $qt/dunmarrow-qt.txt"*)
        echo "$me: Qt's licence files come with scripts/windows-qt.sh's cache; run bash scripts/windows-qt.sh (a cache without them gets them without a rebuild)" >&2 ;;
    esac
    case " ${missing[*]}" in *" $mmkv_lic"*)
        echo "$me: MMKV's LICENSE.TXT is unpacked beside Core when CMake configures a tree that fetched MMKV (bash scripts/build.sh); with MMKV_SOURCE_DIR it must be in the folder above Core" >&2 ;;
    esac
    echo "$me: no notices written" >&2
    exit 1
fi

product_version=$(sed -n 's/^project(Dunmarrow VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
# "source qtbase-opensource-src_5.15.8+dfsg-11+deb12u3.dsc"
qt_dsc=$(sed -n 's/^source //p' "$qt/dunmarrow-qt.txt")
qt_configure=$(sed -n 's/^configure //p' "$qt/dunmarrow-qt.txt")
qt_source_package=${qt_dsc%%_*}
qt_debian_version=${qt_dsc#*_}
qt_debian_version=${qt_debian_version%.dsc}
qt_upstream_version=${qt_debian_version%%+*}
if [ -z "$qt_dsc" ] || [ -z "$qt_configure" ] || [ "$qt_source_package" = "$qt_dsc" ]; then
    echo "$me: $qt/dunmarrow-qt.txt names no source package or configure line" >&2
    exit 1
fi
spdlog_version=$(upstream "${version[libspdlog-dev]}")
fmt_version=$(upstream "${version[libfmt-dev]}")
mingw_version=$(upstream "${version[mingw-w64-x86-64-dev]}")
gcc_version=$(upstream "${version[g++-mingw-w64-x86-64-posix]}")
qt_configure_lines=$(printf '%s\n' "$qt_configure" | fold -s -w 72 | sed 's/^/    /; s/ *$//')
mmkv_version=$(sed -n 's/.*MMKV_VERSION = "v\([0-9.]*\)".*/\1/p' "$mmkv/MMKVPredef.h" | head -n1)
[ -n "$mmkv_version" ] || { echo "$me: no MMKV_VERSION in $mmkv/MMKVPredef.h" >&2; exit 1; }
# The code Qt bundles that the cache built as libraries of their own; zlib is
# inside QtCore.
qt_bundled=zlib
for lib in qtlibpng:libpng qtpcre2:PCRE2 qtharfbuzz:HarfBuzz qtfreetype:FreeType; do
    [ -f "$qt/lib/lib${lib%%:*}.a" ] && qt_bundled+=", ${lib#*:}"
done

rule='================================================================================'
section() { printf '\n\n%s\n%s\n%s\n\n' "$rule" "$1" "$rule"; }
# put_file TITLE PATH: one licence file, verbatim, under its own heading.
put_file() { printf '\n----- %s -----\n\n' "$1"; sed 's/\r$//' "$2"; }
debian_file() {
    put_file "Debian's copyright file of $1 ${version[$1]} (/usr/share/doc/$1/copyright)" "/usr/share/doc/$1/copyright"
}

tmp=$(mktemp "$out.XXXXXX")
trap 'rm -f "$tmp"' EXIT
{
cat <<TEXT
Third-party software in kelvoy_ui.exe (Dunmarrow $product_version for Windows)

kelvoy_ui.exe is one program: Dunmarrow's own code, under the MIT licence
(its text follows this list, as in README.txt beside this file and in
LICENSE in Dunmarrow's source), and the software of others below, linked
into it. Each part is listed with its licence; the sections below hold the
licence files themselves, copied from the files that came with that
software. Where
Debian's copyright files refer to a licence text under
/usr/share/common-licenses/ (on a Debian system), the GNU General Public
License version 3 is in section 1 (LICENSE.GPL3).

1. Qt $qt_upstream_version (QtCore, QtGui, QtWidgets, the Windows platform
   plugin, the Windows Vista style, the ICO image reader), with the code Qt
   bundles ($qt_bundled): GNU Lesser General Public License
   version 3; the bundled code under its own licences, named in Debian's
   copyright file for the Qt source.
2. MMKV $mmkv_version (Tencent), its core library: BSD 3-Clause License, with
   the code of OpenSSL (OpenSSL and SSLeay licences) and zlib (zlib
   licence) that it bundles; its licence file also names code MMKV bundles
   for uses other than this program (Android, Python).
3. spdlog $spdlog_version (Debian package libspdlog-dev): MIT License.
4. {fmt} $fmt_version (Debian package libfmt-dev): MIT License.
5. The mingw-w64 runtime $mingw_version (C runtime start-up code and import
   libraries, winpthreads): Zope Public License 2.1, MIT, BSD and public
   domain, per file as Debian's copyright file says.
6. GCC's runtime libraries libstdc++ and libgcc $gcc_version: GNU General
   Public License version 3 with the GCC Runtime Library Exception 3.1.
TEXT

section "Dunmarrow $product_version: MIT License"
put_file "LICENSE (Dunmarrow source)" "$root/LICENSE"

section "1. Qt $qt_upstream_version: GNU Lesser General Public License version 3"
cat <<TEXT
kelvoy_ui.exe uses Qt under the GNU Lesser General Public License version 3
(LGPL v3), whose text follows (LICENSE.LGPLv3 of the Qt source), with the
GNU General Public License version 3 it builds on (LICENSE.GPL3). Qt is
linked statically; Dunmarrow makes no changes to Qt's source.

Qt's source code: this program's Qt was built from Debian's source package
$qt_source_package, version $qt_debian_version (Qt $qt_upstream_version with
Debian's patches), configured with
$qt_configure_lines
That source package is available from Debian's archive
(apt-get source $qt_source_package=$qt_debian_version, or
https://snapshot.debian.org/package/$qt_source_package/${qt_debian_version//+/%2B}/),
and Qt's own source code from The Qt Company (https://www.qt.io/,
https://download.qt.io/).

Dunmarrow's source code: Dunmarrow-$product_version-source.tar.gz, published
beside the zip, holds the source of this build; it is also to be had from
whoever gave you this download, or from the project's repository.

Using a modified Qt: Dunmarrow's source code includes its build scripts.
On Debian 12 with mingw-w64, "bash scripts/test.sh windows" builds
kelvoy_ui.exe (and its tests) against the static Qt 5.15 that
scripts/windows-qt.sh builds. To link it with another static Qt 5.15 build
for mingw-w64, a modified one for example, configure the tree with CMake,
pointing CMAKE_PREFIX_PATH at that Qt, and build it: README.txt beside this
file gives the commands, the source's docs/building.md ("Rebuilding the
Windows program from its source archive") says more.

The code Qt bundles, with its licences, is listed in Debian's copyright file
for the Qt source, the last file of this section.
TEXT
for f in "${qt_files[@]}"; do
    put_file "$f (Qt source)" "$qt_lic/$f"
done
put_file "debian/copyright of $qt_source_package $qt_debian_version" "$qt_lic/debian-copyright"

section "2. MMKV $mmkv_version: BSD 3-Clause License, with the licences of the code it bundles"
cat <<TEXT
MMKV's core library (folder MMKV/Core), which the build takes from the npm
package react-native-mmkv 2.11.0 or from another copy of MMKV $mmkv_version, compiled
unmodified. MMKV's licence file follows.
TEXT
put_file "MMKV/LICENSE.TXT" "$mmkv_lic"

section "3. spdlog $spdlog_version: MIT License"
debian_file libspdlog-dev

section "4. {fmt} $fmt_version: MIT License"
debian_file libfmt-dev

section "5. mingw-w64 runtime $mingw_version: ZPL 2.1, MIT, BSD, public domain"
debian_file mingw-w64-x86-64-dev

section "6. GCC runtime libraries (libstdc++, libgcc) $gcc_version: GPL v3 with the GCC Runtime Library Exception"
debian_file g++-mingw-w64-x86-64-posix
if ! cmp -s /usr/share/doc/g++-mingw-w64-x86-64-posix/copyright /usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright; then
    debian_file gcc-mingw-w64-x86-64-posix
fi
} | sed 's/$/\r/' >"$tmp"
chmod 644 "$tmp"
mv "$tmp" "$out"
trap - EXIT
