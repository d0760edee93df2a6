# Renders the manual page as plain text for the Windows package: no
# bold, underline or colour sequences, lines ended by CR LF.
#
#   cmake -DGROFF=groff -DPAGE=cnmapper.1 -DTEXT=cnmapper.txt -P render_manual.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbu ${PAGE}
  OUTPUT_VARIABLE text ERROR_VARIABLE problems RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT problems STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE}: ${problems}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
