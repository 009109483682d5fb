# The Windows exporter's zip, psdkvx-export-<version>-win64.zip (cpack -G ZIP): psdkvx-export.exe,
# the licence, and README.txt, whose option list is the program's own --help, so that the two
# never disagree. With the window built, the zip is psdkvx-<version>-win64.zip and holds the
# window too, with Qt's DLLs, plugins and licences (QtRuntime.cmake).
install(TARGETS psdkvx-export RUNTIME DESTINATION .)
set(PSDKVX_WINDOWS_ZIP_NAME psdkvx-export)
set(PSDKVX_WINDOW_INTRO "")
if(TARGET psdkvx)
  install(TARGETS psdkvx RUNTIME DESTINATION .)
  include(${CMAKE_CURRENT_LIST_DIR}/QtRuntime.cmake)
  set(PSDKVX_WINDOWS_ZIP_NAME psdkvx)
  set(PSDKVX_WINDOW_INTRO ${CMAKE_CURRENT_LIST_DIR}/Window.txt.in)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(PSDKVX_WINDOWS_README ${PROJECT_BINARY_DIR}/packaging/README.txt)
add_custom_command(
  OUTPUT ${PSDKVX_WINDOWS_README}
  COMMAND ${CMAKE_COMMAND} -DEXPORTER=$<TARGET_FILE:psdkvx-export> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
          -DINTRO=${CMAKE_CURRENT_LIST_DIR}/README.txt.in "-DWINDOW_INTRO=${PSDKVX_WINDOW_INTRO}"
          -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${PSDKVX_WINDOWS_README} -P ${CMAKE_CURRENT_LIST_DIR}/MakeReadme.cmake
  DEPENDS psdkvx-export ${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${PSDKVX_WINDOW_INTRO}
          ${CMAKE_CURRENT_LIST_DIR}/MakeReadme.cmake
  COMMENT "Writing README.txt with the exporter's options"
  VERBATIM)
add_custom_target(psdkvx_windows_readme ALL DEPENDS ${PSDKVX_WINDOWS_README})
install(FILES ${PSDKVX_WINDOWS_README} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PSDKVX_WINDOWS_ZIP_NAME})
set(CPACK_PACKAGE_VENDOR "the psdkvx authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${PSDKVX_WINDOWS_ZIP_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
