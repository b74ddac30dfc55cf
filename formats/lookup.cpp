/*
 * Splits text into characters, gathers the codes of those characters in one pass over the code
 * table, and formats each result as a line. Characters are strings of one or two units throughout,
 * so a surrogate pair compares as one key.
 */
#include "formats/lookup.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "codec/code_table.h"
#include "formats/records.h"
#include "text/utf.h"

namespace ombrix::formats {

std::vector<std::u16string> CharactersOf(std::u16string_view text) {
    std::vector<std::u16string> characters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool pair = IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        characters.emplace_back(text.substr(i, pair ? 2 : 1));
        // Adds 1 after a pair, so that the loop's own step lands past the low half.
        i += pair;
    }
    return characters;
}

std::vector<CharacterCodes> LookUpCodes(const std::vector<std::u16string>& characters) {
    // Each character asked for, once, with the codes found for it in key-code order.
    std::map<std::u16string, std::vector<CodeOf>> found;
    // The pass adds codes only to characters entered here; one asked for twice shares an entry.
    for (const std::u16string& c : characters) found.emplace(c, std::vector<CodeOf>{});
    CodeTableForEach([&found](KeyCode code, EntryView slot) {
        std::uint32_t position = 0;
        // A slot holds pairs of a unit and its flag digit.
        for (std::size_t at = 0; at + 1 < slot.size();) {
            const std::size_t entries = CandidateEntries(slot, at);
            // Counted before the search, since candidates nobody asked for still take a place.
            ++position;
            const char16_t units[2] = {slot[at], entries == 2 ? slot[at + 2] : u'\0'};
            const std::u16string character(units, entries);
            // Two units an entry: a pair's halves stand at `at` and `at + 2`, so it moves on by 4.
            at += 2 * entries;
            const auto it = found.find(character);
            if (it == found.end()) continue;
            if (auto keys = KeyNames(code)) it->second.push_back({std::move(*keys), position});
        }
        return true;
    });
    // "ab" at place 2 weighs 3, as does "abc" at place 1; the stable sort then leaves them in the
    // order the pass found them.
    const auto effective = [](const CodeOf& c) { return c.keys.size() + (c.position > 1 ? 1 : 0); };
    for (auto& [character, codes] : found) {
        std::stable_sort(codes.begin(), codes.end(),
                         [&effective](const CodeOf& a, const CodeOf& b) { return effective(a) < effective(b); });
    }
    std::vector<CharacterCodes> result;
    result.reserve(characters.size());
    // Copied, not moved: a character asked for twice needs its codes again.
    for (const std::u16string& c : characters) result.push_back({c, found[c]});
    return result;
}

std::u16string LookupLine(const CharacterCodes& found) {
    std::u16string line;
    if (found.character.size() == 1 && IsSurrogate(found.character[0])) {
        char shown[8];
        std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(found.character[0]));
        line = FromUtf8(shown);
    } else {
        line = found.character;
    }
    line += u'\t';
    if (found.codes.empty()) return line + u"（無）";
    for (std::size_t k = 0; k < found.codes.size(); ++k) {
        if (k > 0) line += u' ';
        line += FromUtf8(found.codes[k].keys);
        if (found.codes[k].position > 1) line += u':' + FromUtf8(std::to_string(found.codes[k].position));
    }
    return line;
}

}  // namespace ombrix::formats
