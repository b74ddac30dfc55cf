#include "formats/ibus_table.h"

#include "text/utf.h"

namespace ombrix::formats {

ExportText IbusTable(ExportRows& rows, const std::string& version, std::string author, const std::string& icon,
                     const TableName& name) {
    // One line of the definition: a line break of the setting would end it.
    for (char& c : author) c = IsAsciiControl(static_cast<unsigned char>(c)) ? ' ' : c;
    const std::string header =
        "### " + name.shown + " (" + name.id + "), from " + name.file + ", for ibus-table-createdb -s " + name.id +
        ".txt -n " + name.id + ".db\nBEGIN_DEFINITION\nNAME = " + name.shown + "\nNAME.zh_TW = " + name.shown + "\n" +
        // No author where the build names none.
        (author.empty() ? std::string() : "AUTHOR = " + author + "\n") + "DESCRIPTION = 嘸蝦米 " + version +
        "\n"
        "LANGUAGES = zh_TW\n"
        "STATUS_PROMPT = 嘸\n"
        "SYMBOL = 嘸\n" +
        (icon.empty() ? std::string() : "ICON = " + icon + "\n") + "VALID_INPUT_CHARS = " + kAllKeys +
        "\n"
        "LAYOUT = us\n"
        "MAX_KEY_LENGTH = 5\n"
        "SELECT_KEYS = 0,1,2,3,4,5,6,7,8,9\n"
        "LANGUAGE_FILTER = cm4\n"
        "AUTO_COMMIT = FALSE\n"
        "AUTO_WILDCARD = TRUE\n"
        "DYNAMIC_ADJUST = FALSE\n"
        "USER_CAN_DEFINE_PHRASE = FALSE\n"
        "END_DEFINITION\n"
        "BEGIN_TABLE\n";
    // ibus-table offers a code's candidates by falling frequency: each code's
    // first candidate has the highest, the last 1.
    ExportText out;
    out.reserve(rows.Room(kMostRowBytes) + header.size());
    Append(out, header);
    TextWriter text(out);
    rows.ForEachCode([&text](const CodeRows& code) {
        std::uint8_t* p = text.Room(kMostRowBytes * code.count);
        for (std::uint32_t k = 0; k < code.count; ++k) {
            p = PutKeys(p, code);
            *p++ = '\t';
            p = PutUtf8(p, code.characters[k]);
            *p++ = '\t';
            p = PutNumber(p, code.count - k);
            *p++ = '\n';
        }
        text.Wrote(p);
    });
    text.Finish();
    Append(out, "END_TABLE\n");
    return out;
}

}  // namespace ombrix::formats
