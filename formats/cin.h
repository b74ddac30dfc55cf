// The .cin table of gcin and hime (and OpenVanilla): UTF-8, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"
#include "formats/table_name.h"

namespace ombrix::formats {

ExportText CinTable(ExportRows& rows, const TableName& name = {});

}  // namespace ombrix::formats
