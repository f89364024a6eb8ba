#!/usr/bin/env bash
# Installs what building Dunmarrow needs on Debian 12, skipping what is there.
#   scripts/bootstrap.sh run    the build and the tool
#   scripts/bootstrap.sh test   also the test tools (Xvfb, mingw-w64, Wine, fonts, doctest,
#                               a D-Bus daemon)
#                               and what building the Windows Qt runs (dpkg-dev, perl)
#   scripts/bootstrap.sh headless   also a private X server and the tools that drive
#                                   it (the headless demo: scripts/run.sh --demo --headless)
set -euo pipefail

profile=${1:-run}
packages=(cmake ninja-build g++ make pkg-config ca-certificates nodejs npm zlib1g-dev
          qtbase5-dev qttools5-dev qttools5-dev-tools libspdlog-dev libfmt-dev libssl-dev xdg-utils)
if [ "$profile" = headless ]; then
    packages+=(xvfb xdotool x11-utils wmctrl openbox imagemagick)
fi
if [ "$profile" = test ]; then
    packages+=(xvfb xdotool x11-utils wmctrl openbox imagemagick fonts-noto-cjk util-linux
               g++-mingw-w64-x86-64-posix wine wine64 procps locales doctest-dev
               dpkg-dev perl xz-utils patch dbus-daemon btrfs-progs bindfs)
fi

# Packages whose command may come from elsewhere: NodeSource's nodejs ships
# npm itself and conflicts with Debian's npm package.
declare -A command_of=([npm]=npm)

missing=()
for p in "${packages[@]}"; do
    if [ -n "${command_of[$p]:-}" ] && command -v "${command_of[$p]}" >/dev/null; then
        continue
    fi
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine takes the Windows user locale from the Unix one, which must exist: the
# Windows end-to-end run shows the Chinese interface under zh_CN.UTF-8.
if [ "$profile" = test ] && ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
    "${sudo[@]}" localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
