# SPDX-License-Identifier: MIT
# cmake -DRUN=EMULATOR|...|VARNHOLT -DEXAMPLE=FILE -DWORK=DIR -P golden.cmake:
# `varnholt metrics` on the example, a run whose NAME needs escaping and a
# missing file, each changed at one fixed time, to standard output and with
# --output, held byte for byte against expected.prom. Linux and both
# Windows builds (under Wine) run it, so their outputs are the same bytes.
# RUN is the command line before the verb, its words joined by '|'.
string(REPLACE "|" ";" run "${RUN}")
set(here ${CMAKE_CURRENT_LIST_DIR})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${EXAMPLE} ${WORK}/process.ini)
file(COPY_FILE ${here}/odd.ini ${WORK}/odd.ini)
execute_process(COMMAND touch -d @1700000000 process.ini odd.ini WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE touched)
if(NOT touched EQUAL 0)
  message(FATAL_ERROR "cannot set the files' time")
endif()

# A missing file is a read error: exit 2, said on standard error, and the
# output still written.
foreach(way stdout output)
  if(way STREQUAL "output")
    set(got ${WORK}/out.prom)
    execute_process(COMMAND ${run} metrics process.ini odd.ini missing.ini --output out.prom
                    WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE printed ERROR_VARIABLE err
                    RESULT_VARIABLE code)
    if(NOT printed STREQUAL "")
      message(FATAL_ERROR "--output also printed: ${printed}")
    endif()
  else()
    set(got ${WORK}/stdout.prom)
    execute_process(COMMAND ${run} metrics process.ini odd.ini missing.ini
                    WORKING_DIRECTORY ${WORK} OUTPUT_FILE ${got} ERROR_VARIABLE err
                    RESULT_VARIABLE code)
  endif()
  if(NOT code EQUAL 2 OR NOT err MATCHES "missing\\.ini")
    message(FATAL_ERROR "${way}: exit ${code}, not 2 with missing.ini named: ${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${here}/expected.prom ${got}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    file(READ ${got} text)
    message(FATAL_ERROR "${way}: the output differs from expected.prom:\n${text}")
  endif()
endforeach()
