# Runs the console program (under the emulator, when one is given) on a
# scratch copy of the sample table and compares the result with the expected
# file. Arguments: EMULATOR, CLI, SAMPLE, EXPECTED, BACKUP_EXPECTED, WORKDIR, DIR_ARG.
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
file(COPY_FILE "${SAMPLE}" "${WORKDIR}/liu-uni.tab")
execute_process(COMMAND ${EMULATOR} "${CLI}" "${DIR_ARG}"
                INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\n${out}\n${err}")
endif()
if(NOT out MATCHES "原始碼數: 25069.*匯入碼數: 3011.*最終碼數: 28007")
  message(FATAL_ERROR "the counts are missing from the log:\n${out}")
endif()
foreach(pair "liu-uni.tab=${EXPECTED}" "liu-uni.tab.bak=${BACKUP_EXPECTED}")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORKDIR}/${name}" "${expected}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${name} differs from ${expected}")
  endif()
endforeach()
message(STATUS "ok")
