// Rare-character import: adds each character of the built-in import table under
// each of its codes, and fills an empty code ending in "v" or "r" first with the
// second or third candidate of the code without that last letter.
#include <stdexcept>

#include "codec/stages.h"
#include "text/utf.h"

namespace ombrix {

std::optional<std::vector<std::uint8_t>> ImportTable;
std::int32_t ImportCount = 0;

namespace {

constexpr std::uint8_t kCharacterItem = 0x40;

// The walk relies on these: whole 3-byte items, a character item first, and
// every code a key code of at least one letter.
bool ImportTableIsWellFormed(const std::vector<std::uint8_t>& table) {
    if (table.size() % 3 != 0) return false;
    if (!table.empty() && !(table[2] & kCharacterItem)) return false;
    for (std::size_t i = 0; i < table.size(); i += 3) {
        if (table[i + 2] & kCharacterItem) continue;
        const std::uint32_t key = table[i] | (table[i + 1] << 8) | (table[i + 2] << 16);
        if (key > static_cast<std::uint32_t>(kHighestKeyCode) || key == 0) return false;
    }
    return true;
}

// The flag digit's value; a unit that is no digit is a failure of the stage.
int DigitValue(char16_t unit) {
    if (unit < u'0' || unit > u'9') throw std::invalid_argument("flag digit");
    return unit - u'0';
}

// Copies candidate `which` (2 or 3) of the shorter code into the empty slot of
// `key` when that candidate came from the table file. Candidates are counted
// as characters: a surrogate pair is one, and it is copied whole. Returns the
// entries added.
int CarryOver(KeyCode key, KeyLetters& letters) {
    UnpackKeyCode(key, letters);
    int last = 3;
    while (last >= 0 && letters[static_cast<std::size_t>(last)] == 0) --last;
    if (last < 0) return 0;
    int which;
    if (letters[static_cast<std::size_t>(last)] == LetterOf('v'))
        which = 2;
    else if (letters[static_cast<std::size_t>(last)] == LetterOf('r'))
        which = 3;
    else
        return 0;

    letters[static_cast<std::size_t>(last)] = 0;
    const EntryView shorter = CodeTableSlot(PackKeyCode(letters));
    // The place of candidate `which` in the shorter code's string, and how
    // many entries it has.
    std::size_t at = 0, entries = 0;
    for (int k = 1;; ++k) {
        if (at + 1 >= shorter.size()) return 0;
        entries = CandidateEntries(shorter, at);
        if (k == which) break;
        at += 2 * entries;
    }
    if (DigitValue(shorter[at + 1]) >= 2) return 0;
    char16_t carried[4] = {shorter[at], u'3', 0, u'3'};
    if (entries == 2) carried[2] = shorter[at + 2];
    CodeTableReplace(key, EntryView(carried, 2 * entries));
    return static_cast<int>(entries);
}

}  // namespace

bool ImportRareChars() { return ImportRareChars(ImportTable ? &*ImportTable : nullptr, nullptr); }

bool ImportRareChars(const std::vector<std::uint8_t>* given, StageFacts* facts) {
    if (facts) {
        facts->carriedOver = 0;
        facts->importedCharacters.clear();
    }
    return GuardedStage([given, facts] {
        ImportCount = 0;
        if (!given) return false;
        const std::vector<std::uint8_t>& table = *given;
        if (!ImportTableIsWellFormed(table)) return false;

        char16_t character = 0;
        bool firstCode = false;
        KeyLetters letters{};
        for (std::size_t i = 0; i + 2 < table.size(); i += 3) {
            if (table[i + 2] & kCharacterItem) {
                character = static_cast<char16_t>(table[i] | (table[i + 1] << 8));
                firstCode = true;
                continue;
            }
            const auto key = static_cast<KeyCode>(table[i] | (table[i + 1] << 8) | (table[i + 2] << 16));
            const EntryView slot = CodeTableSlot(key);
            if (slot.find(character) != EntryView::npos) continue;
            if (slot.empty()) {
                const int carried = CarryOver(key, letters);
                ImportCount += carried;
                if (facts) facts->carriedOver += carried;
                // A carried candidate that is the character itself: the code
                // holds it now, and the character is skipped as under any code
                // that holds it, so that no code holds a character twice.
                if (carried && CodeTableSlot(key).find(character) != EntryView::npos) continue;
            }
            const char16_t pair[2] = {character, firstCode ? u'2' : u'3'};
            CodeTableAppend(key, EntryView(pair, 2));
            ++ImportCount;
            // A character's items follow each other, so one added again is the last one listed.
            if (facts && (facts->importedCharacters.empty() || facts->importedCharacters.back() != character)) {
                facts->importedCharacters.push_back(character);
            }
            firstCode = false;
        }
        return true;
    });
}

}  // namespace ombrix
