/*
 * Cuts a text into lines that keep their own line ends, and Joined puts them together again byte
 * for byte.
 */
#include "imsetup/lines.h"

namespace ombrix::imsetup {

Lines Split(const std::string& text) {
    Lines l;
    std::size_t at = 0;
    if (text.starts_with("\xEF\xBB\xBF")) l.bom = text.substr(0, 3), at = 3;
    bool first = true;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        const std::size_t next = nl == std::string::npos ? text.size() : nl + 1;
        l.lines.push_back(text.substr(at, next - at));
        if (first && nl != std::string::npos) {
            // Only the first line end found decides; a text without one keeps the default "\n".
            l.eol = nl > at && text[nl - 1] == '\r' ? "\r\n" : "\n";
            first = false;
        }
        at = next;
    }
    return l;
}

std::string Joined(const Lines& l) {
    std::string text = l.bom;
    for (const std::string& line : l.lines) text += line;
    return text;
}

}  // namespace ombrix::imsetup
