# zlib for the Windows programs, built here from zlib's own source with the flags Debian builds
# the Linux zlib with (-O3, UNALIGNED_OK on x86-64): the mingw-w64 package's libz.a deflates a
# third slower, and deflate is nearly all of an export. The source is the host's zlib version
# (scripts/windows-zlib.sh fetches it), so both builds write the same bytes. Without the source
# the system's zlib for Windows is used.
set(PSDKVX_ZLIB_SOURCE "${PROJECT_BINARY_DIR}/zlib-source" CACHE PATH
    "zlib's source, built into the Windows programs (scripts/windows-zlib.sh fetches it)")
if(NOT EXISTS "${PSDKVX_ZLIB_SOURCE}/deflate.c")
  message(STATUS "No zlib source in ${PSDKVX_ZLIB_SOURCE}: the Windows programs link the system's zlib for "
                 "Windows (slower; scripts/windows-zlib.sh fetches the source)")
  return()
endif()
add_library(psdkvx_zlib STATIC)
foreach(file adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
  target_sources(psdkvx_zlib PRIVATE "${PSDKVX_ZLIB_SOURCE}/${file}.c")
endforeach()
# Its code is not ours: none of our warnings (nor -Werror) for it.
target_compile_options(psdkvx_zlib PRIVATE -O3 -w)
target_compile_definitions(psdkvx_zlib PRIVATE UNALIGNED_OK)
target_include_directories(psdkvx_zlib SYSTEM PUBLIC "${PSDKVX_ZLIB_SOURCE}")
# find_package(ZLIB) keeps a ZLIB::ZLIB that exists.
add_library(ZLIB::ZLIB ALIAS psdkvx_zlib)
message(STATUS "zlib for Windows: built from ${PSDKVX_ZLIB_SOURCE}")
