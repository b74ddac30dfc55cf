// Decoding: the table file's entries into the code table, dropping a character
// that its key code already holds.
#include "codec/table.h"

namespace ombrix {

bool DecodeTable() {
    return GuardedStage([] {
        // The loader guarantees these; a caller that skipped it gets a refusal
        // instead of a read outside a block.
        if (IndexBlock.size() < static_cast<std::size_t>(kMinIndexSize)) return false;
        const std::uint32_t total = ReadIndexValue(IndexBlock, 1024);
        if (EntryBlock.size() < 3ull * total || HighBitsBlock.size() < (total + 3) / 4 ||
            FlagBlock.size() < (total + 7) / 8) {
            return false;
        }

        KeyLetters letters{};
        for (std::uint32_t first = 0; first < 32; ++first) {
            for (std::uint32_t second = 0; second < 32; ++second) {
                letters[0] = static_cast<std::uint8_t>(first);
                letters[1] = static_cast<std::uint8_t>(second);
                const std::uint32_t p = first * 32 + second;
                const std::uint32_t start = ReadIndexValue(IndexBlock, p);
                const std::uint32_t end = ReadIndexValue(IndexBlock, p + 1);
                if (end > total) return false;
                for (std::uint32_t i = start; i < end; ++i) {
                    letters[2] = EntryLetter3(i);
                    letters[3] = EntryLetter4(i);
                    const KeyCode code = PackKeyCode(letters);
                    const char16_t character = EntryCharacter(i);
                    const bool flag = EntryBit(FlagBlock, i);

                    // The search runs over the whole string, flag digits included.
                    if (CodeTableSlot(code).find(character) != EntryView::npos) continue;
                    const char16_t pair[2] = {character, flag ? u'1' : u'0'};
                    CodeTableAppend(code, EntryView(pair, 2));
                }
            }
        }
        return true;
    });
}

}  // namespace ombrix
