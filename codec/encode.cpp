// Encoding: the code table back into the index, high-bits, flag and entry
// blocks. The blocks are built aside and take the place of the loaded ones only
// when the whole table encoded.
#include "codec/stages.h"

namespace ombrix {

namespace {

// Slots below this key code hold the values that the saved file's header covers.
constexpr KeyCode kFirstUsableCode = 4096;

}  // namespace

bool EncodeTable() {
    return GuardedStage([] {
        if (IndexSize < kMinIndexSize) return false;
        // The blocks are sized for the entries the slots hold: a walk that
        // only adds up their lengths costs less than clearing blocks for the
        // most a table can have.
        std::size_t count = 0;
        CodeTableForEach([&count](KeyCode, EntryView slot) {
            count += slot.size() / 2;
            return count <= static_cast<std::size_t>(kMaxEntries);
        });
        if (count == 0 || count > static_cast<std::size_t>(kMaxEntries)) return false;
        std::vector<std::uint8_t> index(static_cast<std::size_t>(IndexSize), 0);
        std::vector<std::uint8_t> highBits((count - 1) / 4 + 1, 0);
        std::vector<std::uint8_t> flags((count - 1) / 8 + 1, 0);
        std::vector<std::uint8_t> marks(flags.size(), 0);
        std::vector<std::uint8_t> entries(3 * count);

        // Key codes ascending; each prefix's index value is the number of entries
        // under all smaller key codes. Slots never written are skipped: they hold
        // no entries.
        // The high bits and flags of four and eight entries are gathered in a
        // byte each and stored when it is full.
        std::uint32_t n = 0;
        std::uint32_t high = 0, flag = 0;
        std::size_t nextPrefix = 0;
        const bool encoded = CodeTableForEach([&](KeyCode k, EntryView slot) {
            while (nextPrefix <= static_cast<std::size_t>(k >> 10)) PutIndexValue(index, nextPrefix++, n);
            if (slot.size() < 2) return true;
            if (k < kFirstUsableCode) return false;
            if (n + slot.size() / 2 > static_cast<std::uint32_t>(kMaxEntries)) return false;
            const std::uint32_t low = static_cast<std::uint32_t>(k) & 1023;
            const auto byte0 = static_cast<std::uint8_t>(low / 4);
            const auto byte1 = static_cast<std::uint8_t>((low % 4) * 64);
            bool digitsOk = true;
            for (std::size_t j = 0; j + 1 < slot.size(); j += 2) {
                const char16_t c = slot[j];
                const auto digit = static_cast<std::uint32_t>(slot[j + 1] - u'0');
                digitsOk &= digit <= 3;
                std::uint8_t* entry = &entries[3 * n];
                entry[0] = byte0;
                entry[1] = static_cast<std::uint8_t>(byte1 | ((c >> 8) & 0x3F));
                entry[2] = static_cast<std::uint8_t>(c & 0xFF);
                high = (high << 2) | (c >> 14);
                flag = (flag << 1) | (digit & 1);  // "1" and "3"
                ++n;
                if (n % 4 == 0) highBits[n / 4 - 1] = static_cast<std::uint8_t>(high);
                if (n % 8 == 0) flags[n / 8 - 1] = static_cast<std::uint8_t>(flag);
            }
            return digitsOk;
        });
        if (!encoded) return false;
        if (n % 4) highBits[n / 4] = static_cast<std::uint8_t>(high << (2 * (4 - n % 4)));
        if (n % 8) flags[n / 8] = static_cast<std::uint8_t>(flag << (8 - n % 8));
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
