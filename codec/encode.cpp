// Encoding: the code table back into the index, high-bits, flag and entry
// blocks. The blocks are built aside and take the place of the loaded ones only
// when the whole table encoded.
#include "codec/table.h"

namespace ombrix {

namespace {

// Slots below this key code hold the values that the saved file's header covers.
constexpr KeyCode kFirstUsableCode = 4096;

}  // namespace

bool EncodeTable() {
    return GuardedStage([] {
        if (IndexSize < kMinIndexSize) return false;
        std::vector<std::uint8_t> index(static_cast<std::size_t>(IndexSize), 0);
        std::vector<std::uint8_t> highBits(kHighBitsCapacity, 0);
        std::vector<std::uint8_t> flags(kFlagsCapacity, 0);
        std::vector<std::uint8_t> marks(kFlagsCapacity, 0);
        std::vector<std::uint8_t> entries(kEntryCapacity, 0);

        // Key codes ascending; each prefix's index value is the number of entries
        // under all smaller key codes. Slots never written are skipped: they hold
        // no entries.
        std::uint32_t n = 0;
        std::size_t nextPrefix = 0;
        for (KeyCode k = CodeTableNextUsed(0); k <= kHighestKeyCode; k = CodeTableNextUsed(k + 1)) {
            while (nextPrefix <= static_cast<std::size_t>(k >> 10)) PutIndexValue(index, nextPrefix++, n);
            const EntryView slot = CodeTableSlot(k);
            if (slot.size() < 2) continue;
            if (k < kFirstUsableCode) return false;
            const std::uint32_t low = static_cast<std::uint32_t>(k) & 1023;
            for (std::size_t j = 0; j + 1 < slot.size(); j += 2) {
                const char16_t c = slot[j];
                const char16_t digit = slot[j + 1];
                if (digit < u'0' || digit > u'3') return false;
                if (n >= static_cast<std::uint32_t>(kMaxEntries)) return false;
                const bool flag = digit == u'1' || digit == u'3';
                entries[3 * n] = static_cast<std::uint8_t>(low / 4);
                entries[3 * n + 1] = static_cast<std::uint8_t>((low % 4) * 64 + (c / 256) % 64);
                entries[3 * n + 2] = static_cast<std::uint8_t>(c % 256);
                highBits[n / 4] |= static_cast<std::uint8_t>((c / 16384) << (2 * (3 - n % 4)));
                if (flag) SetEntryBit(flags, n, true);
                ++n;
            }
        }
        while (nextPrefix <= 1024) PutIndexValue(index, nextPrefix++, n);
        // A table without entries is no table: the input method cannot use it,
        // and this tool refuses to load it.
        if (n == 0) return false;

        IndexBlock = std::move(index);
        HighBitsBlock = std::move(highBits);
        FlagBlock = std::move(flags);
        MarkBlock = std::move(marks);
        EntryBlock = std::move(entries);
        EntryCount = static_cast<std::int16_t>(n);
        HighBitsSize = HighBitsFor(EntryCount);
        FlagsSize = FlagsFor(EntryCount);
        MarksSize = FlagsSize;
        return true;
    });
}

}  // namespace ombrix
