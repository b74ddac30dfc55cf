// libime's table text for fcitx5, and the fcitx5 input-method file that
// names it: UTF-8, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"

namespace ombrix::formats {

ExportText Fcitx5Table(ExportRows& rows);
// The input method's file; its icon is the one install puts in the user's
// hicolor icons under this name.
inline constexpr char kFcitx5Icon[] = "ombrix-liu-fcitx5";
std::string Fcitx5Conf();

}  // namespace ombrix::formats
