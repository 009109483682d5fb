# README.txt for the Windows zip: the introduction, then the exporter's own --help, with the
# CR LF line ends Windows editors expect. Run as cmake -P with EXPORTER, EMULATOR (Wine when
# cross-building; empty on Windows), INTRO, VERSION and OUTPUT.
set(ENV{WINEDEBUG} -all)
execute_process(COMMAND ${EMULATOR} ${EXPORTER} --help
                OUTPUT_VARIABLE usage RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR usage STREQUAL "")
  message(FATAL_ERROR "${EXPORTER} --help did not run (status ${status})")
endif()
file(READ ${INTRO} intro)
string(REPLACE "@VERSION@" "${VERSION}" intro "${intro}")
set(text "${intro}${usage}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
