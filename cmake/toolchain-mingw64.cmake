# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model:
# the win32 model has no std::thread, which spdlog's async logger needs).
# Test programs run under Wine through CTest's cross-compiling emulator.
#   cmake -S . -B build/win64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DCMAKE_PREFIX_PATH="$(scripts/windows-qt.sh --prefix)"
# or, without Qt, only the Qt-free libraries and their tests: -DKELVOY_WITH_QT=OFF.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# Windows libraries come from mingw's own folder and from the prefixes given
# (the static Qt scripts/windows-qt.sh builds), never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static programs: Wine then needs none of mingw's runtime DLLs
# (libstdc++, libgcc, winpthread) on its path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest runs every test program through Wine. Debian installs the 64-bit
# loader as `wine` (wine64 is not on PATH there); prefer wine64 where it is.
find_program(KELVOY_WINE NAMES wine64 wine)
if(KELVOY_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVOY_WINE})
endif()
