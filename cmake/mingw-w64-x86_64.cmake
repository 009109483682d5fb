# Cross-building the Windows programs on Debian: the MinGW-w64 compilers with the POSIX thread
# model (std::thread), zlib built for Windows (libz-mingw-w64-dev), and Wine to run what was
# built (tests, and the read-me's option list). scripts/windows.sh uses this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PSDKVX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PSDKVX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PSDKVX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PSDKVX_MINGW_PREFIX}-windres)

# Libraries and headers for Windows come from the MinGW tree only, never from the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${PSDKVX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib linked in, so that the programs need only Windows' own DLLs.
set(ZLIB_USE_STATIC_LIBS ON)

# Header-only libraries are the same for every system: the host's are offered through a tree of
# their own, so that their include folder is not the host's whole /usr/include.
set(PSDKVX_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(pair "include/nlohmann;share/cmake/nlohmann_json" "include/CLI;share/cmake/CLI11" "include/xxhash.h")
  foreach(part ${pair})
    if(EXISTS /usr/${part} AND NOT EXISTS ${PSDKVX_HOST_HEADERS}/${part})
      get_filename_component(parent ${PSDKVX_HOST_HEADERS}/${part} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK /usr/${part} ${PSDKVX_HOST_HEADERS}/${part} SYMBOLIC)
    endif()
  endforeach()
endforeach()
list(APPEND CMAKE_FIND_ROOT_PATH ${PSDKVX_HOST_HEADERS})
# Qt for Windows, for the window: the folder scripts/windows-qt.sh installed it in, given as
# -DPSDKVX_WINDOWS_QT=<folder>. Its tools (moc, rcc, uic) are the host's (QT_HOST_PATH).
if(PSDKVX_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${PSDKVX_WINDOWS_QT})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PSDKVX_WINDOWS_QT)
set(CMAKE_PREFIX_PATH /)

# Tests and build steps run the Windows programs under Wine; its 64-bit loader is not on PATH.
find_program(PSDKVX_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PSDKVX_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PSDKVX_WINE64})
endif()
