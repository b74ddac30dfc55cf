#include "formats/records.h"

#include <algorithm>
#include <cstdio>

#include "text/utf.h"

namespace ombrix::formats {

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

}  // namespace

std::optional<std::vector<ExportRow>> ExportRows(std::string& problem, std::size_t& leftOut) {
    std::vector<ExportRow> rows;
    leftOut = 0;
    if (IndexBlock.size() < 2050) return rows;
    const std::uint32_t count = static_cast<std::uint32_t>(std::max<int>(EntryCount, 0));
    rows.reserve(count);
    const EntryReader block = LoadedEntries();
    PrefixSet prefixes;
    FindPrefixes(IndexBlock, 0, 1024, prefixes);
    KeyCode last = -1;
    std::size_t codeStart = 0;  // the first row of the current code
    for (const auto [p, start, stop] : PrefixRuns(IndexBlock, prefixes)) {
        const std::uint32_t end = std::min(stop, count);
        // The blocks end before an entry the index names.
        if (end > 0 && (3ull * end > EntryBlock.size() || (end - 1) / 4 >= HighBitsBlock.size())) return rows;
        for (std::uint32_t n = start; n < end; ++n) {
            const auto code = static_cast<KeyCode>((p << 10) | block.Low(n));
            const auto names = KeyNames(code);
            if (!names) {
                // No keys type it (a letter missing before a later one): the
                // other input methods could never offer it, so it is left out.
                ++leftOut;
                continue;
            }
            const char16_t unit = block.Character(n);
            char32_t character = unit;
            if (IsHighSurrogate(unit) && n + 1 < end && block.Low(n + 1) == block.Low(n) &&
                IsLowSurrogate(block.Character(n + 1))) {
                character = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{block.Character(n + 1)} - 0xDC00);
                ++n;
            } else if (IsSurrogate(unit)) {
                problem = "U+" + Hex(unit, 4) + " under " + *names + " is half of a surrogate pair, no character";
                return std::nullopt;
            } else if (unit < 0x20 || unit == 0x7F) {
                problem = "U+" + Hex(unit, 4) + " under " + *names + " is a control character, not one to type";
                return std::nullopt;
            }
            if (rows.empty() || code != last) codeStart = rows.size();
            last = code;
            rows.push_back({code, character, static_cast<std::uint32_t>(rows.size() - codeStart), 0});
        }
    }
    // Each row's code's number of candidates, from the last row of the code.
    for (std::size_t end = rows.size(); end > 0;) {
        const std::size_t n = rows[end - 1].place + 1;
        for (std::size_t k = end - n; k < end; ++k) rows[k].candidates = static_cast<std::uint32_t>(n);
        end -= n;
    }
    return rows;
}

std::size_t SpaceCandidates(const std::vector<ExportRow>& rows) {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), IsSpaceCandidate));
}

void Append(ExportText& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void AppendNumber(ExportText& out, std::uint32_t n) { Append(out, std::to_string(n)); }

void AppendKeys(ExportText& out, KeyCode code) {
    static constexpr char kFurther[] = {',', '.', '\'', '[', ']'};
    KeyLetters letters{};
    UnpackKeyCode(code, letters);
    for (const std::uint8_t letter : letters) {
        if (letter == 0) break;
        out.push_back(static_cast<std::uint8_t>(letter <= 26 ? 'a' + letter - 1 : kFurther[letter - 27]));
    }
}

std::size_t ExportRoom(const std::vector<ExportRow>& rows) { return 1024 + 16 * rows.size(); }

}  // namespace ombrix::formats
