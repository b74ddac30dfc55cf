// The source that ibus-table-createdb reads: UTF-8, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"

namespace ombrix::formats {

ExportText IbusTable(const std::vector<ExportRow>& rows, const std::string& version, std::string author);

}  // namespace ombrix::formats
