// UTF-16 <-> UTF-8, for names on POSIX, terminal output and the exported
// formats.
#pragma once

#include <cstdint>
#include <string>

namespace ombrix {

std::string ToUtf8(const std::u16string& text);
// Appends code point `c` as UTF-8 to `out`, any container of bytes or chars.
template <typename Out>
void AppendUtf8(Out& out, char32_t c) {
    using Unit = typename Out::value_type;
    const auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<Unit>(byte)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}
std::u16string FromUtf8(const std::string& text);
// True when `text` is UTF-8 that FromUtf8 and ToUtf8 carry through unchanged.
bool IsExactUtf8(const std::string& text);

// The halves of a surrogate pair: a character outside the BMP is a high half
// followed by a low half.
constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace ombrix
