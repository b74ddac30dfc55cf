/*
 * Derives from a table's file name the id and the name shown to users, and tells whether an id is
 * well formed or already taken. NameOfTable blanks control characters, drops the extension and
 * lower-cases the rest, then takes one of three ways: the liu-uni names, an id cleaned from the
 * name, or a hash when no id letter is left. Its overload starts from that result and puts the
 * given id in its place. Neither calls IsTableId or IdUsedBy; those are separate questions for the
 * caller.
 */
#include "formats/table_name.h"

#include <cstdint>
#include <vector>

#include "formats/sha256.h"

namespace ombrix::formats {

namespace {

// ASCII ranges, whatever the locale: an upper-case letter or a byte of a multi-byte UTF-8
// character is no letter here, so NameOfTable lower-cases the name first.
bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// Changes A to Z only, byte for byte, so an offset in the result is the same offset in the
// original; NameOfTable cuts both at 7.
std::string Lower(std::string s) {
    for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

// The name without its last extension (".tab"); a name that is all
// extension (".tab") keeps it.
std::string BaseName(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The ids the input methods of Debian 12 that install serves already give
// their own input methods, schemas and engines (fcitx5's inputmethod/*.conf
// of fcitx5-chinese-addons, fcitx5-table-extra, fcitx5-rime, fcitx5-chewing,
// fcitx5-anthy, fcitx5-mozc, fcitx5-hangul, fcitx5-unikey; ibus's engines and
// ibus-table-* tables; RIME's schemas of rime-data-* and the files of its
// user folder a schema's name would meet). Ids of other letters ("keyboard-us",
// "xkb:us::eng") can never be an id here.
struct Used {
    const char* id;
    const char* by;
};
// Compared whole, first match wins: "cangjie" does not cover "cangjie3", and an id that several
// packages use has one row naming them together.
const Used kUsed[] = {
    // fcitx5
    {"pinyin", "fcitx5-chinese-addons / ibus-pinyin"},
    {"shuangpin", "fcitx5-chinese-addons"},
    {"wbx", "fcitx5-chinese-addons"},
    {"wbpy", "fcitx5-chinese-addons"},
    {"cangjie", "fcitx5-chinese-addons"},
    {"erbi", "fcitx5-chinese-addons / ibus-table-erbi"},
    {"qxm", "fcitx5-chinese-addons"},
    {"wanfeng", "fcitx5-chinese-addons"},
    {"zrm", "fcitx5-chinese-addons"},
    {"db", "fcitx5-chinese-addons"},
    {"boshiamy", "fcitx5-table-extra"},
    {"array30", "fcitx5-table-extra / ibus-table-array30 / rime-data-array"},
    {"cangjie3", "fcitx5-table-extra / ibus-table-cangjie3"},
    {"cangjie5", "fcitx5-table-extra / ibus-table-cangjie5 / rime-data-cangjie5"},
    {"cantonese", "fcitx5-table-extra / ibus-table-cantonese"},
    {"cantonhk", "fcitx5-table-extra"},
    {"jyutping", "fcitx5-table-extra / ibus-table-jyutping / rime-data-jyutping"},
    {"quick3", "fcitx5-table-extra / ibus-table-quick3"},
    {"quick5", "fcitx5-table-extra / ibus-table-quick5"},
    {"scj6", "fcitx5-table-extra / ibus-table-scj6"},
    {"stroke5", "fcitx5-table-extra / ibus-table-stroke5"},
    {"t9", "fcitx5-table-extra"},
    {"wu", "fcitx5-table-extra / ibus-table-wu"},
    {"wubi86", "fcitx5-table-extra / rime-data-wubi"},
    {"wubi98", "fcitx5-table-extra"},
    {"zhengma", "fcitx5-table-extra / ibus-table-zhengma"},
    {"rime", "fcitx5-rime / ibus-rime"},
    {"chewing", "fcitx5-chewing / ibus-chewing"},
    {"anthy", "fcitx5-anthy / ibus-anthy"},
    {"mozc", "fcitx5-mozc / ibus-mozc"},
    {"hangul", "fcitx5-hangul / ibus-hangul"},
    {"unikey", "fcitx5-unikey / ibus-unikey"},
    {"table", "fcitx5-table / ibus-table"},
    // ibus
    {"libpinyin", "ibus-libpinyin"},
    {"bopomofo", "ibus-libpinyin / rime-data-bopomofo"},
    {"latex", "ibus-table-latex"},
    // RIME
    {"luna_pinyin", "rime-data-luna-pinyin"},
    {"luna_pinyin_simp", "rime-data-luna-pinyin"},
    {"luna_pinyin_tw", "rime-data-luna-pinyin"},
    {"luna_pinyin_fluency", "rime-data-luna-pinyin"},
    {"luna_quanpin", "rime-data-luna-pinyin"},
    {"terra_pinyin", "rime-data-terra-pinyin"},
    {"double_pinyin", "rime-data-double-pinyin"},
    {"double_pinyin_abc", "rime-data-double-pinyin"},
    {"double_pinyin_flypy", "rime-data-double-pinyin"},
    {"double_pinyin_mspy", "rime-data-double-pinyin"},
    {"double_pinyin_pyjj", "rime-data-double-pinyin"},
    {"stroke", "rime-data-stroke"},
    {"cangjie5_express", "rime-data-cangjie5"},
    {"combo_pinyin", "rime-data-combo-pinyin"},
    {"wubi_pinyin", "rime-data-wubi"},
    {"wubi_trad", "rime-data-wubi"},
    {"pinyin_simp", "rime-data-pinyin-simp"},
    {"ipa_xsampa", "rime-data-ipa-xsampa"},
    {"emoji", "rime-data-emoji"},
    {"default", "RIME (default.yaml)"},
    {"user", "RIME (user.yaml)"},
    {"installation", "RIME (installation.yaml)"},
    {"symbols", "RIME (symbols.yaml)"},
    {"essay", "RIME (essay.txt)"},
    {"build", "RIME (build/)"},
    {"key_bindings", "RIME (key_bindings.yaml)"},
    {"punctuation", "RIME (punctuation.yaml)"},
};

}  // namespace

bool IsTableId(std::string_view id) {
    if (id.empty() || id.size() > kMostIdLength) return false;
    for (const char c : id) {
        if (!Letter(c)) return false;
    }
    return true;
}

const char* IdUsedBy(std::string_view id) {
    for (const Used& u : kUsed) {
        if (id == u.id) return u.by;
    }
    return nullptr;
}

TableName NameOfTable(const std::string& fileName) {
    TableName n;
    // Shown on one line of each file: no control characters.
    n.file = fileName;
    // The cast matters where char is signed: the UTF-8 bytes of a Chinese character, 0x80 and up,
    // would be negative, count as below 0x20 and be blanked.
    for (char& c : n.file) c = static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    const std::string base = BaseName(n.file), lower = Lower(base);
    // The defaults of TableName already are this table's id and shown name.
    if (lower == "liu-uni") return n;
    // The prefix is 7 bytes: "liu-uni5.tab" leaves "5", giving "liu5" and "嘸蝦米 5". "liu-uni-5.tab"
    // fails the digit test and is cleaned below to "liu_uni_5".
    if (lower.starts_with("liu-uni") && AllDigits(std::string_view(lower).substr(7))) {
        n.id = "liu" + lower.substr(7);
        n.shown = "嘸蝦米 " + base.substr(7);
        return n;
    }
    std::string id;
    bool gap = false;
    for (const char c : lower) {
        if (!Letter(c)) {
            gap = true;
            continue;
        }
        // A gap is written only once a letter follows it and one came before, so neither end gets
        // a "_": "My Table (2)" becomes "my_table_2".
        if (gap && !id.empty()) id += '_';
        gap = false;
        id += c;
    }
    if (id.size() > kMostIdLength) id.resize(kMostIdLength);
    // Hashes the name as given, extension and control characters included, so two names without a
    // single id letter still get ids of their own. The 4 + 8 characters stay within kMostIdLength.
    if (id.empty()) id = "liu_" + Sha256Hex(std::vector<std::uint8_t>(fileName.begin(), fileName.end())).substr(0, 8);
    n.id = id;
    n.shown = "嘸蝦米 (" + base + ")";
    return n;
}

TableName NameOfTable(const std::string& fileName, const std::string& id) {
    TableName n = NameOfTable(fileName);
    if (id == n.id) return n;
    // These tests need the id from the file name, so n.id is replaced after them. The plain name
    // goes with "liu": giving "liu5" to liu-uni.tab shows "嘸蝦米 (liu5)", while giving "x" to
    // liu-uni5.tab leaves "嘸蝦米 5".
    if (id == "liu") {
        n.shown = "嘸蝦米";
    } else if (n.id == "liu") {
        n.shown = "嘸蝦米 (" + id + ")";
    }
    n.id = id;
    return n;
}

}  // namespace ombrix::formats
