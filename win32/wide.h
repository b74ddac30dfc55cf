// UTF-16 text as the wide Windows calls take it: wchar_t and char16_t are the
// same 16-bit units on Windows, so a string passes as it is.
#pragma once

#include <string>
#include <string_view>

namespace ombrix::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 strings pass to the wide calls as they are");

inline const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline std::u16string U(std::u16string_view text) { return std::u16string(text); }

}  // namespace ombrix::win32
