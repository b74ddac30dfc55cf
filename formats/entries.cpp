/*
 * Turns the table held in the codec's blocks into records, and those into the text that other
 * input methods read. BlockEntries walks the blocks, state shared with the codec, so they must be
 * filled before it is called. Its entries go to ExportRows, which names their keys through
 * KeyNames, joins surrogate pairs and numbers each code's candidates. The table writers take those
 * rows in the order given and check nothing again. JsonString and Sha256Hex stand apart and work
 * on their arguments alone.
 */
#include "formats/entries.h"

#include <array>
#include <cstdio>

#include "fileops/file_ops.h"
#include "text/utf.h"

namespace ombrix::formats {

std::vector<TableEntry> BlockEntries() {
    std::vector<TableEntry> entries;
    // The loop below reads index values 0 to 1024, two bytes each, so a shorter block gives no
    // entries at all.
    if (IndexBlock.size() < 2050) return entries;
    entries.reserve(static_cast<std::size_t>(std::max<int>(EntryCount, 0)));
    const auto bit = [](const std::vector<std::uint8_t>& block, std::uint32_t n) {
        return n / 8 < block.size() && EntryBit(block, n);
    };
    for (std::uint32_t p = 0; p < 1024; ++p) {
        // Entries are grouped by the first two letters of their code: prefix p owns those from its
        // index value up to that of p + 1. Prefixes 0 to 3 start at entry 0 without reading their
        // own value.
        const std::uint32_t first = p < 4 ? 0 : ReadIndexValue(IndexBlock, p);
        const std::uint32_t end = ReadIndexValue(IndexBlock, p + 1);
        for (std::uint32_t n = first; n < end && n < static_cast<std::uint32_t>(EntryCount); ++n) {
            // An entry takes three bytes of EntryBlock and a quarter of a byte of HighBitsBlock:
            // entry 5 needs bytes 15 to 17 and byte 1. Where either block ends early, the entries
            // read so far are the result.
            if (3 * n + 2 >= EntryBlock.size() || n / 4 >= HighBitsBlock.size()) return entries;
            // Four letters of five bits, the first one highest. Letters 1, 2, 3, 0 have p = 34, so
            // the code is 34 * 1024 + 3 * 32 + 0 = 34912, which KeyNames turns into "abc".
            const auto code = static_cast<KeyCode>((p << 10) | (EntryLetter3(n) << 5) | EntryLetter4(n));
            entries.push_back({code, EntryCharacter(n), bit(FlagBlock, n), bit(MarkBlock, n)});
        }
    }
    return entries;
}

// Zero letters may stand only at the end: 1, 2, 0, 0 gives "ab", while 1, 0, 2, 0 gives nothing,
// and so does a code of four zeros.
std::optional<std::string> KeyNames(KeyCode code) {
    static constexpr char kFurther[] = {',', '.', '\'', '[', ']'};
    KeyLetters letters{};
    UnpackKeyCode(code, letters);
    std::string keys;
    bool ended = false;
    for (const std::uint8_t letter : letters) {
        if (letter == 0) {
            ended = true;
            continue;
        }
        if (ended) return std::nullopt;  // a key after a gap
        // Letters 1 to 26 are a to z, and 27 to 31 index kFurther, so 28 gives ".". Five bits hold
        // no more than 31, which keeps the index inside the array.
        keys += letter <= 26 ? static_cast<char>('a' + letter - 1) : kFurther[letter - 27];
    }
    if (keys.empty()) return std::nullopt;
    return keys;
}

namespace {

std::string Hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Relies on the entries of one code standing together, as BlockEntries leaves them: joining and
// numbering look only at neighbours. The key check comes first, so a bad character under a code no
// keys type is counted in `leftOut` and does not fail the export.
std::optional<std::vector<ExportRow>> ExportRows(const std::vector<TableEntry>& entries, std::string& problem,
                                                 std::size_t& leftOut) {
    std::vector<ExportRow> rows;
    leftOut = 0;
    rows.reserve(entries.size());
    std::size_t codeStart = 0;  // the first row of the current code
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TableEntry& e = entries[i];
        const auto names = KeyNames(e.code);
        if (!names) {
            // No keys type it (a letter missing before a later one): the
            // other input methods could never offer it, so it is left out.
            ++leftOut;
            continue;
        }
        std::u16string character(1, e.character);
        // Both halves must be neighbours under the same code. D83D then DE00 become the one
        // character U+1F600, and the extra step of i keeps the low half from being met again as a
        // lone one.
        if (IsHigh(e.character) && i + 1 < entries.size() && entries[i + 1].code == e.code &&
            IsLow(entries[i + 1].character)) {
            character += entries[++i].character;
        } else if (IsHigh(e.character) || IsLow(e.character)) {
            problem = "U+" + Hex(e.character, 4) + " under " + *names + " is half of a surrogate pair, no character";
            return std::nullopt;
        } else if (e.character < 0x20 || e.character == 0x7F) {
            problem = "U+" + Hex(e.character, 4) + " under " + *names + " is a control character, not one to type";
            return std::nullopt;
        }
        // Different keys mean a new code, since no two codes share their keys. The row is not yet
        // added, so rows.size() is its own index and a code's first row gets place 0.
        if (rows.empty() || rows.back().keys != *names) codeStart = rows.size();
        rows.push_back({*names, ToUtf8(character), rows.size() - codeStart, 0});
    }
    // Each row's code's number of candidates, from the last row of the code.
    for (std::size_t end = rows.size(); end > 0;) {
        // The last row's place plus one is the code's size: places 0, 1, 2 give 3, written to all
        // three rows before `end` moves on to the code before. It is at least 1, so the loop ends.
        const std::size_t count = rows[end - 1].place + 1;
        for (std::size_t k = end - count; k < end; ++k) rows[k].candidates = count;
        end -= count;
    }
    return rows;
}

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

// Length=4 matches the four letters of a code. The lines keep the order of `rows`, which
// Fcitx5Conf depends on with OrderPolicy=No.
std::string Fcitx5Table(const std::vector<ExportRow>& rows) {
    std::string out = std::string("KeyCode=") + kAllKeys + "\nLength=4\n[Data]\n";
    for (const ExportRow& r : rows) out += r.keys + " " + r.character + "\n";
    return out;
}

std::string Fcitx5Conf() {
    // The table's order is the order to offer the candidates in, and a code
    // offers only its own candidates, as in the input method the table is for.
    return "[InputMethod]\n"
           "Name=嘸蝦米\n"
           "Icon=fcitx-table\n"
           "Label=蝦\n"
           "LangCode=zh_TW\n"
           "Addon=table\n"
           "Configurable=True\n"
           "\n"
           "[Table]\n"
           "File=table/liu.main.dict\n"
           "OrderPolicy=No\n"
           "ExactMatch=True\n"
           "AutoSelect=False\n"
           "NoMatchAutoSelectLength=0\n"
           "Learning=False\n"
           "\n"
           "[Table/Selection]\n"
           "0=0\n1=1\n2=2\n3=3\n4=4\n5=5\n6=6\n7=7\n8=8\n9=9\n";
}

// `version` goes in as it is, so it must hold no line break, which would end the DESCRIPTION line.
std::string IbusTable(const std::vector<ExportRow>& rows, const std::string& version) {
    std::string out =
        "### 嘸蝦米 (liu), from liu-uni.tab, for ibus-table-createdb -s liu.txt -n liu.db\n"
        "BEGIN_DEFINITION\n"
        "NAME = Liu\n"
        "NAME.zh_TW = 嘸蝦米\n"
        "DESCRIPTION = 嘸蝦米 " +
        version +
        "\n"
        "LANGUAGES = zh_TW\n"
        "STATUS_PROMPT = 蝦\n"
        "VALID_INPUT_CHARS = " +
        kAllKeys +
        "\n"
        "LAYOUT = us\n"
        "MAX_KEY_LENGTH = 4\n"
        "SELECT_KEYS = 0,1,2,3,4,5,6,7,8,9\n"
        "LANGUAGE_FILTER = cm4\n"
        "AUTO_COMMIT = FALSE\n"
        "AUTO_WILDCARD = FALSE\n"
        "DYNAMIC_ADJUST = FALSE\n"
        "USER_CAN_DEFINE_PHRASE = FALSE\n"
        "END_DEFINITION\n"
        "BEGIN_TABLE\n";
    // ibus-table offers a code's candidates by falling frequency: each code's
    // first candidate has the highest, the last 1.
    for (const ExportRow& r : rows) {
        out += r.keys + "\t" + r.character + "\t" + std::to_string(r.candidates - r.place) + "\n";
    }
    out += "END_TABLE\n";
    return out;
}

// The character comes before the keys here, the reverse of the other tables. "sort: original"
// keeps the order of the rows. `version` stands in a quoted YAML string, so it must hold no quote
// or backslash.
std::string RimeTable(const std::vector<ExportRow>& rows, const std::string& version) {
    std::string out =
        "# 嘸蝦米 (liu), from liu-uni.tab\n---\nname: liu\nversion: \"" + version + "\"\nsort: original\n...\n\n";
    for (const ExportRow& r : rows) out += r.character + "\t" + r.keys + "\n";
    return out;
}

// The dictionary named here must stay the name RimeTable writes, "liu". kAllKeys can stand in
// double quotes because it holds neither a double quote nor a backslash.
std::string RimeSchema(const std::string& version) {
    // The five further keys are letters of the codes: the speller takes them
    // before the punctuator, and no key binding turns "," or "." into paging.
    return "# 嘸蝦米 (liu), from liu-uni.tab\n"
           "schema:\n"
           "  schema_id: liu\n"
           "  name: 嘸蝦米\n"
           "  version: \"" +
           version +
           "\"\n"
           "engine:\n"
           "  processors: [ascii_composer, speller, selector, navigator, express_editor]\n"
           "  segmentors: [ascii_segmentor, abc_segmentor, fallback_segmentor]\n"
           "  translators: [table_translator]\n"
           "speller:\n"
           "  alphabet: \"" +
           kAllKeys +
           "\"\n"
           "  delimiter: \" \"\n"
           "  max_code_length: 4\n"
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
           "  page_size: 10\n";
}

std::string JsonString(std::u16string_view text) {
    std::string out = "\"";
    char buffer[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        } else if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            // The two halves are converted together, since neither has a UTF-8 form alone.
            out += ToUtf8(std::u16string(text.substr(i, 2)));
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        } else {
            out += ToUtf8(std::u16string(1, c));
        }
    }
    return out + "\"";
}

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<std::uint8_t> message = bytes;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // Padding fills whole blocks of 64 bytes: the byte 0x80, zeros up to 56 past a block's start,
    // then the length in bits, highest byte first. Three bytes make 3 + 1 + 52 + 8 = 64, one
    // block; 56 bytes leave no room for the length and make two.
    message.push_back(0x80);
    while (message.size() % 64 != 56) message.push_back(0);
    for (int shift = 56; shift >= 0; shift -= 8) message.push_back(static_cast<std::uint8_t>(bits >> shift));
    const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[64];
        for (int t = 0; t < 16; ++t) {
            const std::uint8_t* b = &message[block + 4 * static_cast<std::size_t>(t)];
            w[t] = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
        }
        // The sums here and in the rounds below must wrap at 32 bits, which unsigned arithmetic
        // guarantees.
        for (int t = 16; t < 64; ++t) {
            const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int t = 0; t < 64; ++t) {
            const std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[t] + w[t];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's old value before that is
            // overwritten, and e needs d before d becomes c.
            hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string out;
    for (const std::uint32_t word : h) {
        char buffer[9];
        // Leading zeros keep each word at eight digits and the result at 64; a word of 0xabcd
        // gives "0000abcd".
        std::snprintf(buffer, sizeof buffer, "%08x", word);
        out += buffer;
    }
    return out;
}

}  // namespace ombrix::formats
