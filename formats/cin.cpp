#include "formats/cin.h"

#include "text/utf.h"

namespace ombrix::formats {

ExportText CinTable(ExportRows& rows) {
    // gcin's and hime's converters want %selkey right after %cname, and the
    // key names before %encoding.
    ExportText out;
    out.reserve(ExportRows::Room(kMostRowBytes));
    Append(out, "%gen_inp\n%ename liu\n%cname 嘸蝦米\n%selkey 0123456789\n%space_style 1\n%keyname begin\n");
    for (const char c : std::string_view(kAllKeys)) {
        const char shown = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        Append(out, std::string(1, c) + "\t" + std::string(1, shown) + "\n");
    }
    Append(out, "%keyname end\n%encoding UTF-8\n%chardef begin\n");
    TextWriter text(out);
    rows.ForEachCode([&text](const CodeRows& code) {
        std::uint8_t* p = text.Room(kMostRowBytes * code.count);
        for (std::uint32_t k = 0; k < code.count; ++k) {
            if (IsSpaceCandidate(code.characters[k])) continue;
            p = PutKeys(p, code);
            *p++ = '\t';
            p = PutUtf8(p, code.characters[k]);
            *p++ = '\n';
        }
        text.Wrote(p);
    });
    text.Finish();
    Append(out, "%chardef end\n");
    return out;
}

}  // namespace ombrix::formats
