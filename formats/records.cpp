#include "formats/records.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <queue>
#include <utility>

#include "text/utf.h"

namespace ombrix::formats {

namespace {

// Two letters of a key code (ten bits) as key names: how many keys, and
// whether a key follows an empty letter.
struct KeyPair {
    char keys[2];
    std::uint8_t count;
    bool gap;
};
struct KeyPairs {
    KeyPair pairs[1024];
};
constexpr KeyPairs MakeKeyPairs() {
    constexpr char kFurther[] = {',', '.', '\'', '[', ']'};
    KeyPairs t{};
    for (int bits = 0; bits < 1024; ++bits) {
        KeyPair& pair = t.pairs[bits];
        const int one = bits >> 5, two = bits & 31;
        pair.gap = one == 0 && two != 0;
        for (const int letter : {one, two}) {
            if (letter != 0)
                pair.keys[pair.count++] = letter <= 26 ? static_cast<char>('a' + letter - 1) : kFurther[letter - 27];
        }
    }
    return t;
}
constexpr KeyPairs kKeyPairs = MakeKeyPairs();

}  // namespace

std::size_t KeysOf(KeyCode code, char (&keys)[8]) {
    const KeyPair& first = kKeyPairs.pairs[(code >> 10) & 1023];
    const KeyPair& last = kKeyPairs.pairs[code & 1023];
    // A key after a gap: no keys type the code.
    if (first.gap || last.gap || (first.count < 2 && last.count > 0)) return 0;
    keys[0] = first.keys[0], keys[1] = first.keys[1];
    keys[first.count] = last.keys[0], keys[first.count + 1] = last.keys[1];
    return std::size_t{first.count} + last.count;
}

std::optional<std::string> KeyNames(KeyCode code) {
    char keys[8];
    const std::size_t n = KeysOf(code, keys);
    if (n == 0) return std::nullopt;
    return std::string(keys, n);
}

namespace {

std::string Hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

}  // namespace

namespace {

// The selection codes of fewer than five keys a walk has still to write,
// lowest key code first: each comes after its own code C, where the walk
// has reached them, and some later codes.
class PendingSelections {
public:
    void Add(KeyCode code, char32_t character) { queue_.emplace(code, character); }
    // Writes those that come before `code`, and drops one that is `code`
    // (the table holds it: its own candidates come as they are).
    template <typename Write>
    void Before(KeyCode code, Write&& write) {
        while (!queue_.empty() && queue_.top().first <= code) {
            if (queue_.top().first < code) write(queue_.top().first, queue_.top().second);
            queue_.pop();
        }
    }

private:
    using Item = std::pair<KeyCode, char32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue_;
};

}  // namespace

bool ExportRows::Walk(CodeVisit visit, void* context) {
    problem_.clear();
    count_ = leftOut_ = spaces_ = selections_ = selectionSpaces_ = 0;
    PendingSelections pending;
    // One selection code as a row of its own.
    const auto select = [&](KeyCode code, std::string_view keys, char32_t character) {
        ++selections_;
        selectionSpaces_ += IsSpaceCandidate(character);
        const CodeRows row{code, keys, &character, 1, true};
        visit(context, row);
    };
    const auto selectShort = [&](KeyCode code, char32_t character) {
        char keys[8] = {};
        select(code, std::string_view(keys, KeysOf(code, keys)), character);
    };
    if (table_.IndexBlock.size() < static_cast<std::size_t>(kMinIndexSize)) return true;
    const std::uint32_t count = static_cast<std::uint32_t>(std::max<int>(table_.EntryCount, 0));
    const EntryReader block = LoadedEntries(table_);
    PrefixSet prefixes;
    FindPrefixes(table_.IndexBlock, 0, 1024, prefixes);
    // One code's characters at a time, in a buffer the codes share.
    std::vector<char32_t> characters(64);
    for (const auto [p, start, stop] : PrefixRuns(table_.IndexBlock, prefixes)) {
        const std::uint32_t end = std::min(stop, count);
        // The blocks end before an entry the index names.
        if (end > 0 && (3ull * end > table_.EntryBlock.size() || (end - 1) / 4 >= table_.HighBitsBlock.size())) break;
        for (std::uint32_t n = start; n < end;) {
            // The entries of one code stand together.
            const std::uint16_t low = block.Low(n);
            const auto code = static_cast<KeyCode>((p << 10) | low);
            char keys[8] = {};
            const std::size_t keyCount = KeysOf(code, keys);
            const std::uint32_t firstEntry = n;
            char32_t* put = characters.data();
            std::size_t spaces = 0;
            do {
                const char16_t unit = block.Character(n);
                // Room for one more character, kept as the code's rows grow.
                if (put == characters.data() + characters.size()) {
                    const std::size_t at = characters.size();
                    characters.resize(2 * at);
                    put = characters.data() + at;
                }
                if (!IsAsciiControl(unit) && !IsSurrogate(unit)) {
                    spaces += IsSpaceCandidate(unit);
                    *put++ = unit;
                } else if (IsHighSurrogate(unit) && n + 1 < end && block.Low(n + 1) == low &&
                           IsLowSurrogate(block.Character(n + 1))) {
                    *put++ = CodePointOf(unit, block.Character(n + 1));
                    ++n;
                } else if (keyCount != 0) {
                    problem_ = "U+" + Hex(unit, 4) + " under " + std::string(keys, keyCount) +
                               (IsSurrogate(unit) ? " is half of a surrogate pair, no character"
                                                  : " is a control character, not one to type");
                    return false;
                }
                ++n;
            } while (n < end && block.Low(n) == low);
            if (keyCount == 0) {
                // No keys type it (a letter missing before a later one): the
                // other input methods could never offer it, so it is left out,
                // each of its entries counted.
                leftOut_ += n - firstEntry;
                continue;
            }
            pending.Before(code, selectShort);
            const CodeRows rows{code, std::string_view(keys, keyCount), characters.data(),
                                static_cast<std::uint32_t>(put - characters.data())};
            count_ += rows.count;
            spaces_ += spaces;
            visit(context, rows);
            if (!selectionCodes_ || rows.count < 2) continue;
            if (keyCount < 4) {
                // C and a letter: a code of the table's own kind, written
                // where it falls in key-code order.
                const int shift = 5 * (3 - static_cast<int>(keyCount));
                for (std::uint32_t k = 2; k <= std::min<std::uint32_t>(rows.count, 5); ++k) {
                    const auto letter = static_cast<KeyCode>(LetterOf(kSelectionLetters[k - 2]));
                    pending.Add(code | (letter << shift), rows.characters[k - 1]);
                }
            } else {
                // A fifth key: right after C, the letters in key order (f r s v).
                for (const char letter : {'f', 'r', 's', 'v'}) {
                    const auto k = static_cast<std::uint32_t>(std::string_view(kSelectionLetters).find(letter) + 2);
                    if (k > rows.count) continue;
                    keys[4] = letter;
                    select(code, std::string_view(keys, 5), rows.characters[k - 1]);
                }
            }
        }
    }
    pending.Before(kHighestKeyCode + 1, selectShort);
    return true;
}

std::size_t ExportRows::Room(std::size_t perRow) const {
    return 1024 + perRow * static_cast<std::size_t>(std::max<int>(table_.EntryCount, 0));
}

void Append(ExportText& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

std::uint8_t* TextWriter::Grow(std::size_t bytes) {
    // The text grows a piece at a time, not a line at a time.
    constexpr std::size_t kPiece = 16384;
    out_.resize(at_ + std::max(bytes, kPiece));
    return out_.data() + at_;
}

std::uint8_t* PutNumber(std::uint8_t* p, std::uint32_t n) {
    char digits[10];
    std::size_t k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (k > 0) *p++ = static_cast<std::uint8_t>(digits[--k]);
    return p;
}

void AppendKeyedRows(ExportText& out, ExportRows& rows, char separator) {
    TextWriter text(out);
    rows.ForEachCode([&text, separator](const CodeRows& code) {
        std::uint8_t* p = text.Room(kMostRowBytes * code.count);
        for (std::uint32_t k = 0; k < code.count; ++k) {
            if (IsSpaceCandidate(code.characters[k])) continue;
            p = PutKeys(p, code);
            *p++ = static_cast<std::uint8_t>(separator);
            p = PutUtf8(p, code.characters[k]);
            *p++ = '\n';
        }
        text.Wrote(p);
    });
    text.Finish();
}

}  // namespace ombrix::formats
