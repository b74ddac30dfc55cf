// Longer-code marks: an entry under first letters a-z is marked when its
// character has another entry there with a smaller effective length (letters,
// plus one for a candidate that is not the first under its code). Entries under
// the five further first letters are never marked.
#include <algorithm>
#include <memory>
#include <new>

#include "codec/table.h"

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

// Calls f(i, length) for each entry under first letters 1-26 with its
// effective length: its letters, plus one when it is not the first candidate
// of its code. Stops at the first f that returns false. The lengths are worked
// out without a branch that depends on the entries.
template <typename F>
bool ForEachLength(F f) {
    const std::uint8_t* entries = EntryBlock.data();
    for (std::uint32_t p = 1 * 32; p < 27 * 32; ++p) {
        const std::uint32_t start = ReadIndexValue(IndexBlock, p);
        const std::uint32_t end = ReadIndexValue(IndexBlock, p + 1);
        const std::uint32_t prefixLength = p % 32 ? 2 : 1;
        std::uint32_t last = 0xFFFF;
        for (std::uint32_t i = start; i < end; ++i) {
            const std::uint32_t b0 = entries[3 * i], b1 = entries[3 * i + 1];
            const std::uint32_t low = ((b0 << 2) | (b1 >> 6)) & 1023;
            const std::uint32_t l3 = low >> 5, l4 = low & 31;
            const std::uint32_t letters = l4 ? 4 : l3 ? 3 : prefixLength;
            const auto length = static_cast<std::uint8_t>(letters + (low == last));
            last = low;
            if (!f(i, length)) return false;
        }
    }
    return true;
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
        ForEachLength([rows, &sixteenth](std::uint32_t i, std::uint8_t length) {
            std::uint8_t& row = rows[EntryCharacter(i)];
            const std::uint8_t count = CountOf(row);
            sixteenth |= count == kMaxEntriesPerCharacter;
            const auto longest = static_cast<std::uint8_t>(std::max(row >> 4, 7 - length));
            row = static_cast<std::uint8_t>((longest << 4) | ((count + 1) & 15));
            return true;
        });
        if (sixteenth) return false;  // a character with a 16th entry

        // Pass 2: an entry is marked when it is longer than its character's
        // shortest. The further first letters are never marked.
        std::uint8_t* marks = MarkBlock.data();
        ForEachLength([rows, marks](std::uint32_t i, std::uint8_t length) {
            const std::uint32_t shortest = 7u - (rows[EntryCharacter(i)] >> 4);
            const auto bit = static_cast<std::uint8_t>(0x80u >> (i % 8));
            const auto on = static_cast<std::uint8_t>(-static_cast<std::int32_t>(length > shortest));
            marks[i / 8] = static_cast<std::uint8_t>((marks[i / 8] & ~bit) | (on & bit));
            return true;
        });
        for (std::uint32_t i = ReadIndexValue(IndexBlock, 27 * 32); i < total; ++i) SetEntryBit(MarkBlock, i, false);
        return true;
    });
}

}  // namespace ombrix
