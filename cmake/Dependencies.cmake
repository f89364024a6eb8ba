# Third-party dependencies. spdlog/fmt, Qt and doctest come from the system
# (Debian packages); MMKV's core is built from source (cmake/Mmkv.cmake).

if(CMAKE_CROSSCOMPILING AND WIN32)
    # Debian ships no Windows build of spdlog/fmt; both work header-only. Only
    # their two header folders are linked into the build tree: putting
    # /usr/include itself on the path would let glibc's headers shadow mingw's.
    find_path(KELVOY_SPDLOG_INCLUDE spdlog/spdlog.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_path(KELVOY_FMT_INCLUDE fmt/format.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(_kelvoy_hdr "${CMAKE_BINARY_DIR}/_deps/spdlog-headers")
    file(MAKE_DIRECTORY "${_kelvoy_hdr}")
    file(CREATE_LINK "${KELVOY_SPDLOG_INCLUDE}/spdlog" "${_kelvoy_hdr}/spdlog" SYMBOLIC)
    file(CREATE_LINK "${KELVOY_FMT_INCLUDE}/fmt" "${_kelvoy_hdr}/fmt" SYMBOLIC)
    add_library(kelvoy_spdlog INTERFACE)
    target_include_directories(kelvoy_spdlog SYSTEM INTERFACE "${_kelvoy_hdr}")
    # SPDLOG_WCHAR_FILENAMES: file names reach Windows as UTF-16; with narrow
    # names the ANSI code page would garble a non-ASCII log folder.
    target_compile_definitions(kelvoy_spdlog INTERFACE
        SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY SPDLOG_WCHAR_FILENAMES)
else()
    find_package(fmt REQUIRED)
    find_package(spdlog REQUIRED)
    # Windows (the MSVC route): the spdlog found must have wide file names.
    include(${CMAKE_CURRENT_LIST_DIR}/SpdlogWideNames.cmake)
    kelvoy_require_spdlog_wide_names(spdlog::spdlog)
    add_library(kelvoy_spdlog INTERFACE)
    target_link_libraries(kelvoy_spdlog INTERFACE spdlog::spdlog fmt::fmt)
endif()

# doctest, header-only, for the Windows test programs (tests/windows): the
# target kelvoy_doctest. In the cross build, as with spdlog, only its header
# folder is linked into the build tree, never /usr/include itself.
if(KELVOY_BUILD_TESTS AND WIN32)
    add_library(kelvoy_doctest INTERFACE)
    if(CMAKE_CROSSCOMPILING)
        find_path(KELVOY_DOCTEST_INCLUDE doctest/doctest.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
        set(_kelvoy_doctest_hdr "${CMAKE_BINARY_DIR}/_deps/doctest-headers")
        file(MAKE_DIRECTORY "${_kelvoy_doctest_hdr}")
        file(CREATE_LINK "${KELVOY_DOCTEST_INCLUDE}/doctest" "${_kelvoy_doctest_hdr}/doctest" SYMBOLIC)
        target_include_directories(kelvoy_doctest SYSTEM INTERFACE "${_kelvoy_doctest_hdr}")
    else()
        find_package(doctest REQUIRED)
        target_link_libraries(kelvoy_doctest INTERFACE doctest::doctest)
    endif()
endif()

if(KELVOY_WITH_QT)
    if(CMAKE_CROSSCOMPILING AND NOT Qt5LinguistTools_DIR)
        # The cross-built Qt (qtbase only) has no Linguist tools; lrelease runs
        # on the build machine, so the build machine's Qt provides it.
        file(GLOB _kelvoy_lt /usr/lib/*/cmake/Qt5LinguistTools/Qt5LinguistToolsConfig.cmake
                             /usr/lib/cmake/Qt5LinguistTools/Qt5LinguistToolsConfig.cmake)
        if(_kelvoy_lt)
            list(GET _kelvoy_lt 0 _kelvoy_lt)
            get_filename_component(_kelvoy_lt "${_kelvoy_lt}" DIRECTORY)
            set(Qt5LinguistTools_DIR "${_kelvoy_lt}" CACHE PATH "The build machine's Qt5LinguistTools")
        endif()
    endif()
    find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Test LinguistTools)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Mmkv.cmake)
