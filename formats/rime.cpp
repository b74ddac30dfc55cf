#include "formats/rime.h"

#include "text/utf.h"

namespace ombrix::formats {

ExportText RimeTable(ExportRows& rows, const std::string& version) {
    // librime reads a line that starts with "#" as a comment, which would lose
    // a candidate "#", until the line "# no comment" turns comments off.
    ExportText out;
    out.reserve(ExportRows::Room(kMostRowBytes));
    Append(out, "# 嘸蝦米 (liu), from liu-uni.tab\n---\nname: liu\nversion: \"" + version +
                    "\"\nsort: original\n...\n\n# no comment\n");
    TextWriter text(out);
    rows.ForEachCode([&text](const CodeRows& code) {
        std::uint8_t* p = text.Room(kMostRowBytes * code.count);
        for (std::uint32_t k = 0; k < code.count; ++k) {
            p = PutUtf8(p, code.characters[k]);
            *p++ = '\t';
            p = PutKeys(p, code);
            *p++ = '\n';
        }
        text.Wrote(p);
    });
    text.Finish();
    return out;
}

std::string RimeSchema(const std::string& version, const std::string& author) {
    // The author as a YAML string in double quotes.
    std::string quoted;
    for (const char c : author) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) quoted += c;
    }
    // The five further keys are letters of the codes: the speller takes them
    // before the punctuator, and no key binding turns "," or "." into paging.
    // 0 to 9 choose the first to the tenth of a page of ten, as the .cin's
    // selection keys read; Page_Down and Page_Up page.
    return "# 嘸蝦米 (liu), from liu-uni.tab\n"
           "schema:\n"
           "  schema_id: liu\n"
           "  name: 嘸蝦米\n"
           "  version: \"" +
           version + "\"\n" +
           // No author where the build names none.
           (author.empty() ? std::string() : "  author:\n    - \"" + quoted + "\"\n") +
           "engine:\n"
           "  processors: [ascii_composer, speller, selector, navigator, express_editor]\n"
           "  segmentors: [ascii_segmentor, abc_segmentor, fallback_segmentor]\n"
           "  translators: [table_translator]\n"
           "speller:\n"
           "  alphabet: \"" +
           kAllKeys +
           "\"\n"
           "  delimiter: \" \"\n"
           "  max_code_length: 5\n"
           "translator:\n"
           "  dictionary: liu\n"
           "  enable_charset_filter: false\n"
           "  enable_sentence: false\n"
           "  enable_completion: false\n"
           "  enable_user_dict: false\n"
           "  enable_encoder: false\n"
           "key_binder:\n"
           "  bindings: []\n"
           "menu:\n"
           "  page_size: 10\n"
           "  alternative_select_keys: \"0123456789\"\n";
}

}  // namespace ombrix::formats
