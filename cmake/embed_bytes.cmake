# Writes a C++ source holding the bytes of INPUT as ombrix::kImportTableBytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace ombrix {\n"
"extern const unsigned char kImportTableBytes[];\nextern const std::size_t kImportTableSize;\n"
"const unsigned char kImportTableBytes[] = {\n${bytes}\n};\n"
"const std::size_t kImportTableSize = ${size};\n}  // namespace ombrix\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
