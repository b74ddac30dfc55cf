// The source that ibus-table-createdb reads: UTF-8, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"
#include "formats/table_name.h"

namespace ombrix::formats {

// `author` empty: the definition names none. `icon`, when given, is the path of the engine's icon (install puts one).
// The engine is table:ID, its database ID.db.
ExportText IbusTable(ExportRows& rows, const std::string& version, std::string author, const std::string& icon = {},
                     const TableName& name = {});

}  // namespace ombrix::formats
