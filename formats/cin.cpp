#include "formats/cin.h"

namespace ombrix::formats {

ExportText CinTable(ExportRows& rows, const TableName& name) {
    // gcin's and hime's converters want %selkey right after %cname, and the
    // key names before %encoding.
    ExportText out;
    out.reserve(rows.Room(kMostRowBytes));
    Append(out, "%gen_inp\n%ename " + name.id + "\n%cname " + name.shown +
                    "\n%selkey 0123456789\n%space_style 1\n%keyname begin\n");
    for (const char c : std::string_view(kAllKeys)) {
        const char shown = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        Append(out, std::string(1, c) + "\t" + std::string(1, shown) + "\n");
    }
    Append(out, "%keyname end\n%encoding UTF-8\n%chardef begin\n");
    AppendKeyedRows(out, rows, '\t');
    Append(out, "%chardef end\n");
    return out;
}

}  // namespace ombrix::formats
