# Writes a C++ source holding the bytes of INPUT as ombrix::k${NAME}Bytes and
# their number as ombrix::k${NAME}Size (NAME ImportTable when not given).
if(NOT NAME)
  set(NAME ImportTable)
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace ombrix {\n"
"extern const unsigned char k${NAME}Bytes[];\nextern const std::size_t k${NAME}Size;\n"
"const unsigned char k${NAME}Bytes[] = {\n${bytes}\n};\n"
"const std::size_t k${NAME}Size = ${size};\n}  // namespace ombrix\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
