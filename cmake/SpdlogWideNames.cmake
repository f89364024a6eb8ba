# kelvoy_require_spdlog_wide_names(<target>)
#
# On Windows the log file's name must reach the system as UTF-16: spdlog built
# without SPDLOG_WCHAR_FILENAMES passes it through the ANSI code page, which
# garbles a log folder with non-ASCII characters (or fails to create it) on
# users' machines, silently. Configuration stops instead when the spdlog found
# (an imported target, with its compile definitions) has narrow file names.
# Elsewhere file names are UTF-8 bytes already and nothing is checked.
function(kelvoy_require_spdlog_wide_names target)
    if(NOT WIN32)
        return()
    endif()
    set(_dir "${CMAKE_BINARY_DIR}/CMakeFiles/kelvoy_spdlog_wide_names")
    file(WRITE "${_dir}/probe.cpp" [=[
#include <spdlog/common.h>
#include <string>
#include <type_traits>
static_assert(std::is_same<spdlog::filename_t, std::wstring>::value,
              "spdlog::filename_t is narrow: SPDLOG_WCHAR_FILENAMES is not in effect");
int main() { return 0; }
]=])
    try_compile(_wide "${_dir}/build" "${_dir}/probe.cpp"
        LINK_LIBRARIES ${target}
        CXX_STANDARD 17
        OUTPUT_VARIABLE _out)
    if(NOT _wide)
        file(WRITE "${_dir}/probe.log" "${_out}")
        get_target_property(_inc ${target} INTERFACE_INCLUDE_DIRECTORIES)
        message(FATAL_ERROR
            "The spdlog found (${target}: ${_inc}) has narrow log file names "
            "(SPDLOG_WCHAR_FILENAMES off). On Windows the log folder's name would go "
            "through the ANSI code page and a non-ASCII folder would get a garbled or "
            "no log. Use an spdlog built with SPDLOG_WCHAR_FILENAMES=ON; vcpkg sets it "
            "only from a triplet: see the README, \"Building on Windows\" "
            "(compiler output: ${_dir}/probe.log)")
    endif()
endfunction()
