#include "formats/cin.h"

namespace ombrix::formats {

std::string CinTable(const std::vector<ExportRow>& rows) {
    // gcin's and hime's converters want %selkey right after %cname, and the
    // key names before %encoding.
    std::string out = "%gen_inp\n%ename liu\n%cname 嘸蝦米\n%selkey 0123456789\n%space_style 1\n%keyname begin\n";
    for (const char c : std::string_view(kAllKeys)) {
        const char shown = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        out += std::string(1, c) + "\t" + std::string(1, shown) + "\n";
    }
    out += "%keyname end\n%encoding UTF-8\n%chardef begin\n";
    for (const ExportRow& r : rows) out += r.keys + "\t" + r.character + "\n";
    out += "%chardef end\n";
    return out;
}

}  // namespace ombrix::formats
