// libime's table text for fcitx5, and the fcitx5 input-method file that
// names it: UTF-8, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"

namespace ombrix::formats {

ExportText Fcitx5Table(const std::vector<ExportRow>& rows);
std::string Fcitx5Conf();

}  // namespace ombrix::formats
