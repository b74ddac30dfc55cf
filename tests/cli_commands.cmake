# Runs the console program's check, export and lookup commands (under the emulator,
# when one is given) on scratch copies of the sample and of a small table.
# Arguments: EMULATOR, CLI, SAMPLE, SMALL, WORKDIR, DIR_ARG (WORKDIR as the program names it).
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}/sample" "${WORKDIR}/small")
file(COPY_FILE "${SAMPLE}" "${WORKDIR}/sample/liu-uni.tab")
file(COPY_FILE "${SMALL}" "${WORKDIR}/small/liu-uni.tab")

function(run expect_status)
  execute_process(COMMAND ${EMULATOR} "${CLI}" ${ARGN}
                  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expect_status)
    message(FATAL_ERROR "${ARGN}: exit status ${status}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(0 check --json "${DIR_ARG}/sample")
foreach(pair "\"entries_loaded\": 25069" "\"imported\": 3011" "\"entries_saved\": 28007" "\"already_patched\": false")
  string(FIND "${out}" "${pair}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "check --json lacks ${pair}:\n${out}")
  endif()
endforeach()

run(0 export --format=rime --no-import "${DIR_ARG}/small" "${DIR_ARG}/small/liu.dict.yaml")
file(READ "${WORKDIR}/small/liu.dict.yaml" dict)
foreach(line "name: liu" "sort: original" "丘\t]z" "世\t,a")
  string(FIND "${dict}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the RIME dictionary lacks ${line}:\n${dict}")
  endif()
endforeach()
# Standard output takes the export's bytes as written: LF line ends, no CR
# added by a console's text mode.
execute_process(COMMAND ${EMULATOR} "${CLI}" export --format=cin --no-import "${DIR_ARG}/small" -
                INPUT_FILE /dev/null OUTPUT_FILE "${WORKDIR}/stdout.cin" RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "export to standard output: exit status ${status}\n${err}")
endif()
file(READ "${WORKDIR}/stdout.cin" cin HEX)
# Offsets in the hex text count two digits a byte; only an even offset is a
# byte of its own.
string(REGEX MATCHALL "(..)" bytes "${cin}")
list(FIND bytes "0d" cr)
list(FIND bytes "0a" lf)
if(NOT cr EQUAL -1 OR lf EQUAL -1)
  message(FATAL_ERROR "export to standard output: a CR at byte ${cr}, the first LF at byte ${lf}")
endif()
file(REMOVE "${WORKDIR}/stdout.cin")
# lookup: a character's codes, shortest first; a character outside the BMP
# (two UTF-16 units of the argument on Windows) is one, here under no code.
run(1 lookup "${DIR_ARG}/sample" "扎泛𠀀")
set(want "扎\ta jaov yjvt\n泛\ta:2 auym idyk mzi:2\n𠀀\t（無）\n")
if(NOT out STREQUAL want)
  message(FATAL_ERROR "lookup printed:\n${out}")
endif()
# Windows has none of the input methods install serves: an unknown command.
if(EMULATOR)
  run(2 install --for=hime "${DIR_ARG}/small")
endif()
file(GLOB left RELATIVE "${WORKDIR}/small" "${WORKDIR}/small/*")
list(SORT left)
if(NOT left STREQUAL "liu-uni.tab;liu.dict.yaml")
  message(FATAL_ERROR "the folder holds ${left}")
endif()
file(READ "${SMALL}" original HEX)
file(READ "${WORKDIR}/small/liu-uni.tab" after HEX)
if(NOT original STREQUAL after)
  message(FATAL_ERROR "export changed the table")
endif()
message(STATUS "ok")
