// UTF-16 <-> UTF-8, for names on POSIX, terminal output and the exported
// formats.
#pragma once

#include <string>

namespace ombrix {

std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);
// True when `text` is UTF-8 that FromUtf8 and ToUtf8 carry through unchanged.
bool IsExactUtf8(const std::string& text);

// The halves of a surrogate pair: a character outside the BMP is a high half
// followed by a low half.
constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace ombrix
