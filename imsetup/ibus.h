// ibus: ibus-table's settings for 嘸蝦米 in the user's GSettings.
#pragma once

#include "imsetup/record.h"

namespace ombrix::imsetup {

// A page of ten candidates in the user's settings; true (and `record` says
// so) when it was stored, otherwise the command to run is printed.
bool SetPageSize(Record& record);
// The page size back to its default in the user's settings, or the command
// that does it.
void ResetPageSize();

}  // namespace ombrix::imsetup
