# Third-party dependencies. spdlog/fmt and Qt come from the system (Debian
# packages); MMKV's core is built from source (cmake/Mmkv.cmake).

if(CMAKE_CROSSCOMPILING AND WIN32)
    # Debian ships no Windows build of spdlog/fmt; both work header-only.
    find_path(KELVOY_SPDLOG_INCLUDE spdlog/spdlog.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    add_library(kelvoy_spdlog INTERFACE)
    target_include_directories(kelvoy_spdlog SYSTEM INTERFACE ${KELVOY_SPDLOG_INCLUDE})
    target_compile_definitions(kelvoy_spdlog INTERFACE
        SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY SPDLOG_WCHAR_FILENAMES)
else()
    find_package(fmt REQUIRED)
    find_package(spdlog REQUIRED)
    add_library(kelvoy_spdlog INTERFACE)
    target_link_libraries(kelvoy_spdlog INTERFACE spdlog::spdlog fmt::fmt)
endif()

if(KELVOY_WITH_QT)
    set(CMAKE_AUTOMOC ON)
    find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Test LinguistTools)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Mmkv.cmake)
