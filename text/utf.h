// UTF-16 <-> UTF-8, for names on POSIX, terminal output and the exported
// formats.
#pragma once

#include <string>

namespace ombrix {

std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);
// True when `text` is UTF-8 that FromUtf8 and ToUtf8 carry through unchanged.
bool IsExactUtf8(const std::string& text);

}  // namespace ombrix
