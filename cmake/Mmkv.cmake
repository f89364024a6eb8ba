# MMKV 1.3.0 core, built as the static library `mmkv_core`.
#
# The sources ship inside the npm package react-native-mmkv@2.11.0 (folder
# MMKV/Core). At configure time the tarball is fetched with `npm pack`, its
# SHA-512 checked against the registry's pinned integrity, and only MMKV/Core
# is built. MMKV's licence file, MMKV/LICENSE.TXT (with those of the code MMKV
# bundles), is unpacked beside Core for scripts/package-windows.sh. Point
# MMKV_SOURCE_DIR at an existing MMKV 1.3.0 Core folder to skip the download
# (its LICENSE.TXT is then looked for in the folder above).

set(MMKV_SOURCE_DIR "" CACHE PATH "Existing MMKV 1.3.0 Core source folder (skips the npm download)")

set(_mmkv_npm_spec "react-native-mmkv@2.11.0")
set(_mmkv_tarball_name "react-native-mmkv-2.11.0.tgz")
# npm integrity sha512-28PdUHjZ...MRCDQQ== as hex
set(_mmkv_sha512 "dbc3dd5078d9266030deafbccc90c001da219d93290c2ed6811509c4008e32472625ea92deee5c292fe54aad9b85fd42bda7888876075168b26ad52331108341")

if(NOT MMKV_SOURCE_DIR)
    set(_mmkv_dl "${CMAKE_BINARY_DIR}/_deps/mmkv")
    set(_mmkv_tarball "${_mmkv_dl}/${_mmkv_tarball_name}")
    set(_mmkv_core "${_mmkv_dl}/package/MMKV/Core")
    if(NOT EXISTS "${_mmkv_core}/MMKVPredef.h" OR NOT EXISTS "${_mmkv_dl}/package/MMKV/LICENSE.TXT")
        file(MAKE_DIRECTORY "${_mmkv_dl}")
        if(NOT EXISTS "${_mmkv_tarball}")
            find_program(NPM_EXECUTABLE npm REQUIRED)
            message(STATUS "Fetching MMKV core: npm pack ${_mmkv_npm_spec}")
            execute_process(
                COMMAND "${NPM_EXECUTABLE}" pack "${_mmkv_npm_spec}" --loglevel=error
                WORKING_DIRECTORY "${_mmkv_dl}"
                RESULT_VARIABLE _npm_rc OUTPUT_QUIET ERROR_VARIABLE _npm_err)
            if(NOT _npm_rc EQUAL 0 OR NOT EXISTS "${_mmkv_tarball}")
                message(FATAL_ERROR
                    "npm pack ${_mmkv_npm_spec} failed (${_npm_rc}). npm said:\n${_npm_err}\n"
                    "Usual causes: a network whose TLS certificates npm does not trust "
                    "(point npm at the CA file: `npm config set cafile /path/to/ca.pem`, "
                    "or set NODE_EXTRA_CA_CERTS=/path/to/ca.pem), or a proxy npm does not "
                    "know about (`npm config set proxy http://host:port` and "
                    "`npm config set https-proxy http://host:port`). "
                    "Or set MMKV_SOURCE_DIR to an MMKV 1.3.0 Core folder.")
            endif()
        endif()
        file(SHA512 "${_mmkv_tarball}" _got)
        if(NOT _got STREQUAL _mmkv_sha512)
            file(REMOVE "${_mmkv_tarball}")
            message(FATAL_ERROR "${_mmkv_tarball_name}: integrity mismatch (got ${_got})")
        endif()
        file(ARCHIVE_EXTRACT INPUT "${_mmkv_tarball}" DESTINATION "${_mmkv_dl}"
             PATTERNS package/MMKV/Core package/MMKV/LICENSE.TXT)
    endif()
    set(MMKV_SOURCE_DIR "${_mmkv_core}")
endif()

if(NOT EXISTS "${MMKV_SOURCE_DIR}/MMKVPredef.h")
    message(FATAL_ERROR "MMKV_SOURCE_DIR=${MMKV_SOURCE_DIR} holds no MMKVPredef.h")
endif()
file(STRINGS "${MMKV_SOURCE_DIR}/MMKVPredef.h" _mmkv_ver REGEX "MMKV_VERSION = \"v1\\.3\\.0\"")
if(NOT _mmkv_ver)
    message(FATAL_ERROR "${MMKV_SOURCE_DIR} is not MMKV v1.3.0")
endif()

# MMKV's own CMakeLists targets Android/Apple toolchains (assembler files,
# project() inside); list the portable core sources here instead.
file(GLOB _mmkv_src
    "${MMKV_SOURCE_DIR}/*.cpp"
    "${MMKV_SOURCE_DIR}/aes/*.cpp"
    "${MMKV_SOURCE_DIR}/aes/openssl/*.cpp"
    "${MMKV_SOURCE_DIR}/crc32/*.cpp"
    "${MMKV_SOURCE_DIR}/crc32/zlib/*.cpp")
add_library(mmkv_core STATIC ${_mmkv_src})
target_include_directories(mmkv_core SYSTEM PUBLIC "${MMKV_SOURCE_DIR}")
set_target_properties(mmkv_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(mmkv_core PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-w>)
find_package(Threads REQUIRED)
if(WIN32)
    target_compile_definitions(mmkv_core PUBLIC UNICODE _UNICODE)
    # mingw-w64 ships sdkddkver.h in lower case; MMKV includes SDKDDKVer.h from
    # its public MMKVPredef.h, so every user of MMKV's headers needs the shim.
    if(MINGW)
        target_include_directories(mmkv_core SYSTEM PUBLIC "${CMAKE_CURRENT_LIST_DIR}/compat/mingw")
    endif()
    target_compile_definitions(mmkv_core PUBLIC MMKV_EMBED_ZLIB=1)
else()
    find_package(ZLIB)
    if(ZLIB_FOUND)
        target_link_libraries(mmkv_core PUBLIC ZLIB::ZLIB)
    else()
        target_compile_definitions(mmkv_core PUBLIC MMKV_EMBED_ZLIB=1)
    endif()
endif()
target_link_libraries(mmkv_core PUBLIC Threads::Threads)
