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
        const bool encoded = CodeTableForEach([&](KeyCode k, EntryView slot) {
            while (nextPrefix <= static_cast<std::size_t>(k >> 10)) PutIndexValue(index, nextPrefix++, n);
            if (slot.size() < 2) return true;
            if (k < kFirstUsableCode) return false;
            if (n + slot.size() / 2 > static_cast<std::uint32_t>(kMaxEntries)) return false;
            const std::uint32_t low = static_cast<std::uint32_t>(k) & 1023;
            const auto byte0 = static_cast<std::uint8_t>(low / 4);
            const auto byte1 = static_cast<std::uint8_t>((low % 4) * 64);
            for (std::size_t j = 0; j + 1 < slot.size(); j += 2) {
                const char16_t c = slot[j];
                const char16_t digit = slot[j + 1];
                if (digit < u'0' || digit > u'3') return false;
                std::uint8_t* entry = &entries[3 * n];
                entry[0] = byte0;
                entry[1] = static_cast<std::uint8_t>(byte1 | ((c >> 8) & 0x3F));
                entry[2] = static_cast<std::uint8_t>(c & 0xFF);
                highBits[n / 4] |= static_cast<std::uint8_t>((c >> 14) << (2 * (3 - n % 4)));
                if (digit == u'1' || digit == u'3') flags[n / 8] |= static_cast<std::uint8_t>(0x80u >> (n % 8));
                ++n;
            }
            return true;
        });
        if (!encoded) return false;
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
