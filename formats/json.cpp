/*
 * Turns UTF-16 text into a quoted JSON string in one pass, one unit at a time, or two where a high
 * surrogate has its low half next.
 */
#include "formats/json.h"

#include <cstdio>

#include "text/utf.h"

namespace ombrix::formats {

std::string JsonString(std::u16string_view text) {
    std::string out = "\"";
    char buffer[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (IsAsciiControl(c)) {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out += ToUtf8(std::u16string(text.substr(i, 2)));
            // Steps over the low half just written, which would otherwise be escaped as a lone
            // one.
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        } else {
            out += ToUtf8(std::u16string(1, c));
        }
    }
    return out + "\"";
}

}  // namespace ombrix::formats
