// UTF-16 <-> UTF-8 conversion. A lone surrogate is kept as its own 3-byte
// sequence, so that any UTF-16 name survives the round trip; bytes that are no
// UTF-8 become U+FFFD.
#include "text/utf.h"

namespace ombrix {

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    // A unit takes at most 3 bytes, and a pair 4 for its two units, so the string never has to
    // grow.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = CodePointOf(text[i], text[i + 1]);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0xFFFD;
        std::size_t extra = 0;
        // The smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, so
        // the overlong form is refused.
        std::uint32_t least = 0;
        if (b0 < 0x80) {
            c = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            c = b0 & 0x1F, extra = 1, least = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            c = b0 & 0x0F, extra = 2, least = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            c = b0 & 0x07, extra = 3, least = 0x10000;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        bool valid = i + extra < text.size();
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (b & 0x3F);
        }
        // Values D800 to DFFF pass, which the round trip of lone surrogates needs. A failure skips
        // one byte only, so what follows is read afresh: E4 B8 41 gives two U+FFFD and then A.
        if (!valid || c < least || c > 0x10FFFF) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Bad bytes come back as EF BF BD, and two 3-byte surrogate halves that form a pair come back as
// one 4-byte sequence, so both give false.
bool IsExactUtf8(const std::string& text) { return ToUtf8(FromUtf8(text)) == text; }

}  // namespace ombrix
