#include "formats/records.h"

#include <algorithm>
#include <cstdio>

#include "text/utf.h"

namespace ombrix::formats {

std::vector<TableEntry> BlockEntries() {
    std::vector<TableEntry> entries;
    if (IndexBlock.size() < 2050) return entries;
    entries.reserve(static_cast<std::size_t>(std::max<int>(EntryCount, 0)));
    const auto bit = [](const std::vector<std::uint8_t>& block, std::uint32_t n) {
        return n / 8 < block.size() && EntryBit(block, n);
    };
    PrefixSet prefixes;
    FindPrefixes(IndexBlock, 0, 1024, prefixes);
    for (const PrefixRun run : PrefixRuns(IndexBlock, prefixes)) {
        for (std::uint32_t n = run.start; n < run.end && n < static_cast<std::uint32_t>(EntryCount); ++n) {
            // The blocks end before an entry the index names.
            if (3 * n + 2 >= EntryBlock.size() || n / 4 >= HighBitsBlock.size()) return entries;
            const auto code = static_cast<KeyCode>((run.prefix << 10) | (EntryLetter3(n) << 5) | EntryLetter4(n));
            entries.push_back({code, EntryCharacter(n), bit(FlagBlock, n), bit(MarkBlock, n)});
        }
    }
    return entries;
}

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
        if (IsHighSurrogate(e.character) && i + 1 < entries.size() && entries[i + 1].code == e.code &&
            IsLowSurrogate(entries[i + 1].character)) {
            character += entries[++i].character;
        } else if (IsHighSurrogate(e.character) || IsLowSurrogate(e.character)) {
            problem = "U+" + Hex(e.character, 4) + " under " + *names + " is half of a surrogate pair, no character";
            return std::nullopt;
        } else if (e.character < 0x20 || e.character == 0x7F) {
            problem = "U+" + Hex(e.character, 4) + " under " + *names + " is a control character, not one to type";
            return std::nullopt;
        }
        if (rows.empty() || rows.back().keys != *names) codeStart = rows.size();
        rows.push_back({*names, ToUtf8(character), rows.size() - codeStart, 0});
    }
    // Each row's code's number of candidates, from the last row of the code.
    for (std::size_t end = rows.size(); end > 0;) {
        const std::size_t count = rows[end - 1].place + 1;
        for (std::size_t k = end - count; k < end; ++k) rows[k].candidates = count;
        end -= count;
    }
    return rows;
}

}  // namespace ombrix::formats
