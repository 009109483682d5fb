# README.txt for the Windows zip: the introduction, then the option list of the exporter's own
# --help, with the CR LF line ends Windows editors expect. Run as cmake -P with EXPORTER,
# EMULATOR (Wine when cross-building; empty on Windows), INTRO, VERSION and OUTPUT; WINDOW_INTRO,
# when given, is the window's part, which comes first.
cmake_minimum_required(VERSION 3.25)
set(ENV{WINEDEBUG} -all)
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
# Into a file, not a pipe: programs Wine starts beside the exporter may keep a pipe open long
# after it ended.
execute_process(COMMAND ${EMULATOR} ${EXPORTER} --help
                OUTPUT_FILE ${OUTPUT}.usage RESULT_VARIABLE status ERROR_QUIET INPUT_FILE /dev/null)
file(READ ${OUTPUT}.usage usage)
file(REMOVE ${OUTPUT}.usage)
if(NOT status EQUAL 0 OR usage STREQUAL "")
  message(FATAL_ERROR "${EXPORTER} --help did not run (status ${status})")
endif()
# The options only: what the help says after them is said for Windows users in the introduction.
string(FIND "${usage}" "\nA file whose layer names repeat" footer)
if(footer GREATER 0)
  string(SUBSTRING "${usage}" 0 ${footer} usage)
endif()
string(FIND "${usage}" "Usage:" start)
if(start GREATER 0)
  string(SUBSTRING "${usage}" ${start} -1 usage)
endif()
file(READ ${INTRO} intro)
if(WINDOW_INTRO)
  file(READ ${WINDOW_INTRO} window)
  set(intro "${window}${intro}")
endif()
string(REPLACE "@VERSION@" "${VERSION}" intro "${intro}")
# A title's rule of = is as long as the title with the version filled in.
string(REGEX MATCHALL "[^\n]+\n=+\n" titles "${intro}")
foreach(title_and_rule IN LISTS titles)
  string(REGEX REPLACE "\n.*" "" title "${title_and_rule}")
  string(LENGTH "${title}" length)
  string(REPEAT "=" ${length} rule)
  string(REPLACE "${title_and_rule}" "${title}\n${rule}\n" intro "${intro}")
endforeach()
set(text "${intro}${usage}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
