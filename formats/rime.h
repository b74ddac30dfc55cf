// A RIME dictionary and the schema that uses it: UTF-8, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"

namespace ombrix::formats {

ExportText RimeTable(ExportRows& rows, const std::string& version);
// `author` empty: the schema names none.
std::string RimeSchema(const std::string& version, const std::string& author);

}  // namespace ombrix::formats
