# SPDX-License-Identifier: MIT
# cmake -DTARN=path/to/tarn -DOUTPUT=path/to/tarn.1 -P write_man_page.cmake
# Writes tarn's manual page; a tool that cannot make it fails the build and leaves no page.
execute_process(COMMAND ${TARN} --man OUTPUT_VARIABLE page ERROR_VARIABLE problem RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR page STREQUAL "")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${TARN} --man failed (${result}): ${problem}")
endif()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT} "${page}")
