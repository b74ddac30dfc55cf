// Longer-code marks: an entry under first letters a-z is marked when its
// character has another entry there with a smaller effective length (letters,
// plus one for a candidate that is not the first under its code). Entries under
// the five further first letters are never marked.
#include <algorithm>
#include <memory>
#include <new>

#include "codec/stages.h"

namespace ombrix {

namespace {

constexpr std::size_t kRows = 65536;
constexpr std::uint8_t kMaxEntriesPerCharacter = 15;

// The working table: one byte for every UTF-16 code unit, holding how many of
// its entries were met (bits 0-3) and 7 minus the smallest effective length
// among them (bits 4-6, 0 while none was). A character's entries are marked when they are
// longer than that character's shortest, so the per-character list of entry
// numbers is not needed: a second walk over the entries finds them again and
// works their lengths out anew.
struct CharSlots {
    std::uint8_t Row[kRows];
};

constexpr std::uint8_t CountOf(std::uint8_t row) { return row & 15; }

// The letters of a key code under first letters 1-26, by whether it has a
// second letter and by its last ten bits: a code with a third or a fourth
// letter has three or four (an empty third letter before a fourth counts).
struct LetterCounts {
    std::uint8_t letters[2][1024];
};
constexpr LetterCounts MakeLetterCounts() {
    LetterCounts t{};
    for (int second = 0; second < 2; ++second) {
        for (int low = 0; low < 1024; ++low) {
            const bool third = (low >> 5) != 0, fourth = (low & 31) != 0;
            t.letters[second][low] = static_cast<std::uint8_t>(fourth ? 4 : third ? 3 : 1 + second);
        }
    }
    return t;
}
constexpr LetterCounts kLetterCounts = MakeLetterCounts();

// Calls f(i, character, length) for each entry under first letters 1-26, in
// entry order, with its effective length: its letters, plus one when it is not
// the first candidate of its code. The lengths are worked out without a branch
// that depends on the entries.
template <typename F>
void ForEachLength(F f) {
    const EntryReader block = LoadedEntries();
    for (std::uint32_t p = 1 * 32; p < 27 * 32; ++p) {
        const std::uint32_t start = ReadIndexValue(IndexBlock, p);
        const std::uint32_t end = ReadIndexValue(IndexBlock, p + 1);
        const std::uint8_t* const letters = kLetterCounts.letters[p % 32 != 0];
        std::uint32_t last = 0xFFFF;
        for (std::uint32_t i = start; i < end; ++i) {
            const std::uint32_t low = block.Low(i);
            const auto length = static_cast<std::uint8_t>(letters[low] + (low == last));
            last = low;
            f(i, static_cast<std::uint16_t>(block.Character(i)), length);
        }
    }
}

}  // namespace

std::size_t MarkWorkingTableBytes() { return sizeof(CharSlots); }

bool MarkShortestCodes() {
    return GuardedStage([] {
        // The blocks must hold every entry the index names.
        if (IndexBlock.size() < static_cast<std::size_t>(kMinIndexSize)) return false;
        std::uint32_t previous = 0;
        for (std::size_t p = 0; p <= 1024; ++p) {
            const std::uint32_t value = ReadIndexValue(IndexBlock, p);
            if (value < previous) return false;
            previous = value;
        }
        const std::uint32_t total = previous;
        if (total > static_cast<std::uint32_t>(kMaxEntries) || EntryBlock.size() < 3ull * total ||
            HighBitsBlock.size() < (total + 3) / 4 || MarkBlock.size() < (total + 7) / 8) {
            return false;
        }

        std::unique_ptr<CharSlots> slots(new (std::nothrow) CharSlots{});
        if (!slots) return false;
        std::uint8_t* rows = slots->Row;

        // Pass 1: each character's entry count and shortest effective length,
        // kept as 7 - length so that none met (0) reads as longer than any.
        bool sixteenth = false;
        ForEachLength([rows, &sixteenth](std::uint32_t, std::uint16_t character, std::uint8_t length) {
            std::uint8_t& row = rows[character];
            const std::uint8_t count = CountOf(row);
            sixteenth |= count == kMaxEntriesPerCharacter;
            const auto sevenLessShortest = static_cast<std::uint8_t>(std::max(row >> 4, 7 - length));
            row = static_cast<std::uint8_t>((sevenLessShortest << 4) | ((count + 1) & 15));
        });
        if (sixteenth) return false;  // a character with a 16th entry

        // Pass 2: an entry is marked when it is longer than its character's
        // shortest. The marks of eight entries are gathered in a byte and
        // stored together; the bits of entries outside the walk stay as they
        // are. The further first letters are never marked.
        std::uint8_t* marks = MarkBlock.data();
        std::uint32_t gathered = 0, bits = 0;  // of the byte of the last entry seen
        std::uint32_t byte = 0xFFFFFFFF;
        const auto store = [marks](std::uint32_t at, std::uint32_t value, std::uint32_t which) {
            marks[at] = static_cast<std::uint8_t>((marks[at] & ~which) | (value & which));
        };
        ForEachLength([&](std::uint32_t i, std::uint16_t character, std::uint8_t length) {
            if (i / 8 != byte) {
                if (byte != 0xFFFFFFFF) store(byte, bits, gathered);
                byte = i / 8, bits = 0, gathered = 0;
            }
            const std::uint32_t bit = 0x80u >> (i % 8);
            gathered |= bit;
            bits |= (length > 7u - (rows[character] >> 4)) ? bit : 0;
        });
        if (byte != 0xFFFFFFFF) store(byte, bits, gathered);
        for (std::uint32_t i = ReadIndexValue(IndexBlock, 27 * 32); i < total; ++i) SetEntryBit(MarkBlock, i, false);
        return true;
    });
}

}  // namespace ombrix
