// Longer-code marks: an entry under first letters a-z is marked when its
// character has another entry there with a smaller effective length (letters,
// plus one for a candidate that is not the first under its code). Entries under
// the five further first letters are never marked.
#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include "codec/table.h"

namespace ombrix {

namespace {

constexpr std::size_t kRows = 65536;
constexpr std::uint8_t kMaxEntriesPerCharacter = 15;

// The working table: for every UTF-16 code unit, how many of its entries were
// met and the smallest effective length among them (0 while none was), and for
// every entry its effective length. A character's entries are marked when they
// are longer than that character's shortest, so the per-character list of entry
// numbers is not needed: a second walk over the entries finds them again.
struct CharSlots {
    std::uint8_t Count[kRows];
    std::uint8_t Shortest[kRows];
    std::uint8_t EffectiveLength[kMaxEntries];
};

void SetMark(std::uint32_t i, bool on) { SetEntryBit(MarkBlock, i, on); }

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

        // Pass 1: the effective length of every entry under first letters 1-26,
        // and each character's shortest.
        for (std::uint32_t p = 1 * 32; p < 27 * 32; ++p) {
            const std::uint32_t start = ReadIndexValue(IndexBlock, p);
            const std::uint32_t end = ReadIndexValue(IndexBlock, p + 1);
            std::uint32_t last3 = 255, last4 = 255, repeats = 0;
            const std::uint32_t letter1 = p / 32, letter2 = p % 32;
            for (std::uint32_t i = start; i < end; ++i) {
                const std::uint32_t l3 = EntryLetter3(i), l4 = EntryLetter4(i);
                if (l3 == last3 && l4 == last4) {
                    ++repeats;
                } else {
                    last3 = l3, last4 = l4, repeats = 0;
                }
                std::uint8_t length = l4 ? 4 : l3 ? 3 : letter2 ? 2 : letter1 ? 1 : 0;
                if (repeats) ++length;

                const std::uint16_t c = EntryCharacter(i);
                if (slots->Count[c] == kMaxEntriesPerCharacter) return false;  // a 16th entry
                ++slots->Count[c];
                slots->EffectiveLength[i] = length;
                std::uint8_t& shortest = slots->Shortest[c];
                if (shortest == 0 || shortest > length) shortest = length;
            }
        }

        // Pass 2: an entry is marked when it is longer than its character's shortest.
        for (std::uint32_t i = ReadIndexValue(IndexBlock, 1 * 32); i < ReadIndexValue(IndexBlock, 27 * 32); ++i) {
            SetMark(i, slots->EffectiveLength[i] > slots->Shortest[EntryCharacter(i)]);
        }

        // Pass 3: the further first letters are never marked.
        for (std::uint32_t p = 27 * 32; p < 1024; ++p) {
            const std::uint32_t start = ReadIndexValue(IndexBlock, p);
            const std::uint32_t end = ReadIndexValue(IndexBlock, p + 1);
            for (std::uint32_t i = start; i < end; ++i) SetMark(i, false);
        }
        return true;
    });
}

}  // namespace ombrix
