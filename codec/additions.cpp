// The user's own characters: each appended under its code after everything
// else, skipped where the code holds it already.
#include <map>
#include <set>

#include "codec/stages.h"
#include "text/utf.h"

namespace ombrix {

namespace {

// Calls f(character) for each candidate of a slot: a unit, or the two units
// of a surrogate pair, without the flag digits.
template <typename F>
void ForEachCandidate(EntryView slot, F f) {
    for (std::size_t at = 0; at + 1 < slot.size();) {
        const std::size_t entries = CandidateEntries(slot, at);
        const char16_t units[2] = {slot[at], entries == 2 ? slot[at + 2] : u'\0'};
        f(std::u16string_view(units, entries));
        at += 2 * entries;
    }
}

bool Holds(EntryView slot, std::u16string_view character) {
    bool found = false;
    ForEachCandidate(slot, [&](std::u16string_view c) { found |= c == character; });
    return found;
}

// Codes under the first letters a-z take part in the longer-code marks,
// which allow a character kMostCodesPerCharacter of them.
bool CountsForMarks(KeyCode code) {
    const int first = (code >> 15) & 31;
    return first >= 1 && first <= 26;
}

}  // namespace

bool AddUserCharacters(const std::vector<UserAddition>& additions, AdditionsOutcome& outcome) {
    outcome = AdditionsOutcome{};
    return GuardedStage([&] {
        if (additions.empty()) return true;
        // How many codes under a-z hold each character to be added, as the
        // table stands: one walk over the code table.
        std::map<std::u16string, int, std::less<>> codes;
        for (const UserAddition& a : additions) codes.emplace(a.character, 0);
        CodeTableForEach([&](KeyCode code, EntryView slot) {
            if (!CountsForMarks(code)) return true;
            ForEachCandidate(slot, [&](std::u16string_view c) {
                if (const auto at = codes.find(c); at != codes.end()) ++at->second;
            });
            return true;
        });
        std::uint64_t entries = CodeTableEntries();
        std::set<std::u16string, std::less<>> appended;
        for (const UserAddition& a : additions) {
            const auto refuse = [&](AdditionsOutcome::Refusal why) {
                outcome.refusal = why;
                outcome.line = a.line;
                return false;
            };
            // The decoder reads "0" and "1" beside a candidate as flag digits
            // and drops some, depending on the code: refused wherever they stand.
            if (a.character == u"0" || a.character == u"1") return refuse(AdditionsOutcome::Refusal::FlagDigit);
            if (Holds(CodeTableSlot(a.code), a.character)) {
                ++outcome.skipped;
                continue;
            }
            if (entries + a.character.size() > static_cast<std::uint64_t>(kMaxEntries)) {
                return refuse(AdditionsOutcome::Refusal::TooManyEntries);
            }
            if (CountsForMarks(a.code) && ++codes[a.character] > kMostCodesPerCharacter) {
                return refuse(AdditionsOutcome::Refusal::TooManyCodes);
            }
            const char16_t digit = appended.find(a.character) == appended.end() ? u'2' : u'3';
            std::u16string text;
            for (const char16_t unit : a.character) {
                text += unit;
                text += digit;
            }
            if (!DecodesBack(std::u16string(CodeTableSlot(a.code)) + text)) {
                return refuse(AdditionsOutcome::Refusal::NotReadBack);
            }
            appended.insert(a.character);
            CodeTableAppend(a.code, text);
            entries += a.character.size();
            ++outcome.added;
        }
        return true;
    });
}

}  // namespace ombrix
