// libime's table text for fcitx5, and the fcitx5 input-method file that
// names it: UTF-8, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"
#include "formats/table_name.h"

namespace ombrix::formats {

ExportText Fcitx5Table(ExportRows& rows);
// The input method's file (ID.conf), naming its table table/ID.main.dict;
// its icon is the one install puts in the user's hicolor icons under the
// name Fcitx5Icon gives.
std::string Fcitx5Icon(const std::string& id);
std::string Fcitx5Conf(const TableName& name = {});

}  // namespace ombrix::formats
