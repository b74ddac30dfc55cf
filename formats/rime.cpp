#include "formats/rime.h"

#include <algorithm>
#include <unordered_map>

#include "text/utf.h"

namespace ombrix::formats {

namespace {

// A plain scalar where it reads as one, else in double quotes.
std::string YamlString(const std::string& s) {
    bool plain = !s.empty() && s.find_first_of(":#\"'\\[]{},&*!|>%@`") == std::string::npos && s.front() != ' ' &&
                 s.front() != '-' && s.front() != '?' && s.back() != ' ';
    if (plain) return s;
    std::string quoted = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

ExportText RimeTable(ExportRows& rows, const std::string& version, const TableName& name) {
    // librime reads a line that starts with "#" as a comment, which would lose
    // a candidate "#", until the line "# no comment" turns comments off.
    ExportText out;
    out.reserve(rows.Room(kMostRowBytes));
    Append(out, "# " + name.shown + " (" + name.id + "), from " + name.file + "\n---\nname: " + name.id +
                    "\nversion: \"" + version + "\"\nsort: original\n...\n\n# no comment\n");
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

std::string RimeSchema(const std::string& version, const std::string& author, const TableName& name) {
    // The author as a YAML string in double quotes.
    std::string quoted;
    for (const char c : author) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (!IsAsciiControl(static_cast<unsigned char>(c))) quoted += c;
    }
    // The five further keys are letters of the codes: the speller takes them
    // before the punctuator, and no key binding turns "," or "." into paging.
    // 0 to 9 choose the first to the tenth of a page of ten, as the .cin's
    // selection keys read; Page_Down and Page_Up page.
    return "# " + name.shown + " (" + name.id + "), from " + name.file +
           "\n"
           "schema:\n"
           "  schema_id: " +
           name.id +
           "\n"
           "  name: " +
           YamlString(name.shown) +
           "\n"
           "  version: \"" +
           version + "\"\n" +
           // No author where the build names none.
           (author.empty() ? std::string() : "  author:\n    - \"" + quoted + "\"\n") +
           "engine:\n"
           "  processors: [ascii_composer, recognizer, speller, selector, navigator, express_editor]\n"
           "  segmentors: [ascii_segmentor, matcher, affix_segmentor@reverse_lookup, abc_segmentor, "
           "fallback_segmentor]\n"
           "  translators: [table_translator, reverse_lookup_translator]\n"
           "  filters: [lua_filter@*" +
           RimeHintModule(name.id) +
           "]\n"
           "speller:\n"
           "  alphabet: \"" +
           kAllKeys +
           "\"\n"
           "  delimiter: \" \"\n"
           "  max_code_length: 5\n"
           "translator:\n"
           "  dictionary: " +
           name.id +
           "\n"
           "  enable_charset_filter: false\n"
           "  enable_sentence: false\n"
           "  enable_completion: false\n"
           "  enable_user_dict: false\n"
           "  enable_encoder: false\n"
           "key_binder:\n"
           "  bindings: []\n"
           "menu:\n"
           "  page_size: 10\n"
           "  alternative_select_keys: \"0123456789\"\n"
           // "`" and a reading in pinyin: luna_pinyin's characters, each with
           // its codes in this dictionary as its comment.
           "reverse_lookup:\n"
           "  dictionary: luna_pinyin\n"
           "  prefix: \"`\"\n"
           "  tips: \"〔拼音〕\"\n"
           "recognizer:\n"
           "  patterns:\n"
           "    reverse_lookup: \"^`[a-z]*$\"\n";
}

namespace {

// A character's quickest way to be typed, and its slowest: a code's keys,
// plus one where it is not the code's first candidate (a selection code is
// its own first).
struct Quickest {
    std::uint32_t best = 0, worst = 0;
    std::string shown;  // the best: CODE, or CODE:N for a later candidate
};

void AppendLuaString(std::string& out, char32_t c) {
    out += '"';
    if (c == U'"' || c == U'\\') out += '\\';
    AppendUtf8(out, c);
    out += '"';
}

}  // namespace

std::string RimeHintModule(const std::string& id) { return id + "_hint"; }
std::string RimeHintFile(const std::string& id) { return "lua/" + RimeHintModule(id) + ".lua"; }

ExportText RimeHints(ExportRows& rows, const TableName& name) {
    std::unordered_map<char32_t, Quickest> quickest;
    std::vector<char32_t> order;  // the characters in table order
    rows.ForEachCode([&](const CodeRows& code) {
        const auto keys = static_cast<std::uint32_t>(code.keys.size());
        for (std::uint32_t k = 0; k < code.count; ++k) {
            const std::uint32_t cost = keys + (k > 0 ? 1 : 0);
            const auto [at, added] = quickest.try_emplace(code.characters[k]);
            Quickest& q = at->second;
            if (added) order.push_back(code.characters[k]);
            // A selection code types the k-th candidate of its first keys
            // as quickly as their code and a digit: it is shown instead.
            bool sameAsDigit = false;
            if (code.selection && !added && q.best == cost) {
                std::string digit(code.keys.substr(0, keys - 1));
                digit += ':';
                digit += static_cast<char>('2' + std::string_view(kSelectionLetters).find(code.keys.back()));
                sameAsDigit = q.shown == digit;
            }
            if (added || cost < q.best || sameAsDigit) {
                q.best = cost;
                q.shown.assign(code.keys);
                if (k > 0) {
                    q.shown += ':';
                    q.shown += std::to_string(k + 1);
                }
            }
            q.worst = std::max(q.worst, cost);
        }
    });
    std::string out = "-- " + name.shown + " (" + name.id + "), from " + name.file +
                      ": a candidate typed under a code longer\n"
                      "-- than its quickest shows that code as its comment (CODE:N for the N-th\n"
                      "-- candidate of CODE); one typed the quickest way shows nothing. A key\n"
                      "-- after the code that chooses a later candidate counts as one more.\n"
                      "local quickest = {\n";
    for (const char32_t c : order) {
        const Quickest& q = quickest[c];
        if (q.worst == q.best) continue;
        out += '[';
        AppendLuaString(out, c);
        out += "]={" + std::to_string(q.best) + ",\"" + q.shown + "\"},\n";
    }
    out +=
        "}\n"
        "return function(input, env)\n"
        "  local place = 0\n"
        "  for cand in input:iter() do\n"
        "    if cand.type == \"table\" then\n"
        "      place = place + 1\n"
        "      local q = quickest[cand.text]\n"
        "      if q and q[1] < cand._end - cand.start + (place > 1 and 1 or 0) then cand.comment = q[2] end\n"
        "    end\n"
        "    yield(cand)\n"
        "  end\n"
        "end\n";
    ExportText text;
    Append(text, out);
    return text;
}

}  // namespace ombrix::formats
