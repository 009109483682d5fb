# What the window needs beside psdkvx.exe on Windows, laid out as Qt looks for it (and as Qt's
# own deployment tool lays it out): Qt's DLLs beside the program, its plugins in platforms/ and
# styles/ under the program's folder, and the MinGW-w64 run-time DLLs that Qt's DLLs use. The
# build folder gets the same layout, so the programs and tests run there as from the zip.
find_package(Qt6 REQUIRED COMPONENTS Widgets) # its plugins are targets of this folder too
set(PSDKVX_QT_DLLS Qt6::Core Qt6::Gui Qt6::Widgets)
set(PSDKVX_QT_PLUGINS
    "platforms;Qt6::QWindowsIntegrationPlugin"
    # The tests draw with no display at all.
    "platforms;Qt6::QOffscreenIntegrationPlugin"
    # The look Windows' own programs have.
    "styles;Qt6::QWindowsVistaStylePlugin")
set(PSDKVX_MINGW_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(path "${path}" REALPATH)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "The MinGW-w64 run-time DLL ${dll} was not found beside ${CMAKE_CXX_COMPILER}")
  endif()
  list(APPEND PSDKVX_MINGW_DLLS "${path}")
endforeach()
# Qt's licence texts and the note of where its source came from (scripts/windows-qt.sh).
get_filename_component(PSDKVX_QT_PREFIX "${Qt6_DIR}/../../.." REALPATH)
set(PSDKVX_QT_LICENSES ${PSDKVX_QT_PREFIX}/licenses)

set(copies)
foreach(target ${PSDKVX_QT_DLLS})
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${PROJECT_BINARY_DIR})
  install(FILES $<TARGET_FILE:${target}> DESTINATION .)
endforeach()
list(LENGTH PSDKVX_QT_PLUGINS count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET PSDKVX_QT_PLUGINS ${i} folder)
  list(GET PSDKVX_QT_PLUGINS ${j} target)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/${folder}
       COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${PROJECT_BINARY_DIR}/${folder})
  if(NOT target STREQUAL "Qt6::QOffscreenIntegrationPlugin")
    install(FILES $<TARGET_FILE:${target}> DESTINATION ${folder})
  endif()
endforeach()
# The run-time DLLs without their debugging sections (libstdc++'s are nine tenths of it).
set(stripped)
foreach(dll ${PSDKVX_MINGW_DLLS})
  get_filename_component(name ${dll} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}
                     COMMAND ${CMAKE_STRIP} --strip-debug -o ${PROJECT_BINARY_DIR}/${name} ${dll}
                     DEPENDS ${dll} VERBATIM)
  list(APPEND stripped ${PROJECT_BINARY_DIR}/${name})
endforeach()
add_custom_target(psdkvx_qt_runtime ALL ${copies} DEPENDS ${stripped}
                  COMMENT "Putting Qt's DLLs and plugins beside the programs" VERBATIM)
add_dependencies(psdkvx psdkvx_qt_runtime)

install(FILES ${stripped} DESTINATION .)
# Their licences, as Debian's packages of them state them: GCC's run-time library exception,
# and winpthreads' Expat licence, whose notice goes with every copy.
foreach(pair "gcc-mingw-w64-x86-64-posix-runtime;gcc-runtime" "mingw-w64-x86-64-dev;mingw-w64")
  list(GET pair 0 package)
  list(GET pair 1 name)
  if(EXISTS /usr/share/doc/${package}/copyright)
    install(FILES /usr/share/doc/${package}/copyright DESTINATION licenses/MinGW-w64 RENAME ${name}-copyright.txt)
  else()
    message(WARNING "/usr/share/doc/${package}/copyright (the licence of MinGW-w64's run-time DLLs) is missing")
  endif()
endforeach()
install(DIRECTORY ${PSDKVX_QT_LICENSES}/ DESTINATION licenses/Qt)
