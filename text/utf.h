// UTF-16 <-> UTF-8, for names on POSIX, terminal output and the exported
// formats.
#pragma once

#include <cstdint>
#include <string>

namespace ombrix {

std::string ToUtf8(const std::u16string& text);
// Writes code point `c` as UTF-8 at `p` and gives the byte after it.
inline std::uint8_t* PutUtf8(std::uint8_t* p, char32_t c) {
    if (c < 0x80) {
        *p++ = static_cast<std::uint8_t>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        *p++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<std::uint8_t>(0xE0 | (c >> 12));
        *p++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<std::uint8_t>(0xF0 | (c >> 18));
        *p++ = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    }
    return p;
}
// Appends code point `c` as UTF-8 to `out`, any container of bytes or chars.
template <typename Out>
void AppendUtf8(Out& out, char32_t c) {
    using Unit = typename Out::value_type;
    std::uint8_t bytes[4];
    const std::uint8_t* end = PutUtf8(bytes, c);
    for (const std::uint8_t* b = bytes; b != end; ++b) out.push_back(static_cast<Unit>(*b));
}
std::u16string FromUtf8(const std::string& text);
// True when `text` is UTF-8 that FromUtf8 and ToUtf8 carry through unchanged.
bool IsExactUtf8(const std::string& text);

// The halves of a surrogate pair: a character outside the BMP is a high half
// followed by a low half.
constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The control characters, in two widths. The C0 controls and DEL (U+0000 to
// U+001F, U+007F) are what no line of text carries as itself: an export's
// row, a JSON string unescaped, a setting written into a line of a file.
constexpr bool IsAsciiControl(char32_t c) { return c < 0x20 || c == 0x7F; }
// Those and the C1 controls (U+0080 to U+009F): nothing anyone types as a
// character, which the user's own characters may not be. An export still
// carries a C1 control that a table holds (U+0085 reads back through every
// input method's converter), so the two are not one rule.
constexpr bool IsControlCharacter(char32_t c) { return IsAsciiControl(c) || (c >= 0x80 && c <= 0x9F); }
// The character a high and a low half stand for.
constexpr char32_t CodePointOf(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}

}  // namespace ombrix
