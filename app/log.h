// The progress log, always the main window's txt_Msg. It is written only by
// appending; a text without a line break continues the current line.
#pragma once

#include <string_view>

namespace ombrix {

void ClearLog();
void AppendLog(std::u16string_view text);
// Ends the current line when something stands on it, so that what is appended
// next starts a line of its own.
void StartLogLine();

}  // namespace ombrix
